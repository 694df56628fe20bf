// Poppler's complaints about damaged files, counted instead of written out.
// A hostile PDF (deeply nested objects, a broken cross-reference table)
// makes Poppler complain once per bad object: tens of megabytes on standard
// error for one file, with nothing in it a user could act on. The count is
// what is worth saying, in one line, by whoever read the file.
#include "internal.h"

#include <QVariant>
#include <atomic>
#include <mutex>
#include <poppler-qt6.h>

namespace document_text {

namespace {

// One count for the whole program: readers on several threads (the text
// layer's readers, the OCR workers, overlapping imports) add to it at once.
std::atomic<qint64> warnings{0};

void count_qt_message(const QString&, const QVariant&)
{
    warnings.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void _count_pdf_reader_warnings()
{
    // Poppler's Qt wrapper hands every complaint of its core to this one
    // function, whichever thread the document was read on. It is set once,
    // before the first document is opened, and never changed again, so no
    // reader sees it half set.
    static std::once_flag installed;
    std::call_once(installed, [] { Poppler::setDebugErrorFunction(count_qt_message, QVariant()); });
}

void _note_pdf_reader_warning()
{
    warnings.fetch_add(1, std::memory_order_relaxed);
}

qint64 pdf_reader_warning_count()
{
    return warnings.load(std::memory_order_relaxed);
}

QString pdf_reader_warnings_text(qint64 count)
{
    if (count <= 0)
        return QString();
    return count == 1 ? QStringLiteral("1 warning from the PDF reader was not shown")
                      : QStringLiteral("%1 warnings from the PDF reader were not shown").arg(count);
}

} // namespace document_text
