// The text layer of a PDF through Poppler, in its physical layout (each
// printed row on one line with its columns apart, which is what the line
// parsers read best); qpdf's repair of a damaged file for a second try.
#include "internal.h"

#include <QThread>
#include <QtConcurrent>
#include <algorithm>
#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace document_text {

std::unique_ptr<Poppler::Document> _open_with_poppler(const QString& path)
{
    _count_pdf_reader_warnings();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A user-password file reports isLocked(), not a failed load.
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
}

namespace {

// Below this many pages a second reader costs more than it saves.
constexpr int PAGES_PER_READER = 16;

QStringList pages_text(const Poppler::Document& document, int first, int end,
                       Poppler::Page::TextLayout layout)
{
    QStringList pages;
    for (int i = first; i < end; ++i) {
        const std::unique_ptr<Poppler::Page> page = document.page(i);
        pages.append(page ? page->text(QRectF(), layout) : QString());
    }
    return pages;
}

// A long statement's pages are read by several readers at once, each with a
// document of its own: a Poppler document serves one thread at a time.
QString document_text(const QString& path, const Poppler::Document& document,
                      Poppler::Page::TextLayout layout)
{
    const int count = document.numPages();
    const int readers = std::clamp(std::min(QThread::idealThreadCount(), count / PAGES_PER_READER), 1, 8);
    if (readers == 1)
        return pages_text(document, 0, count, layout).join(QLatin1Char('\n'));
    auto range_start = [count, readers](int reader) { return int(qint64(count) * reader / readers); };
    QList<QFuture<std::optional<QStringList>>> others;
    for (int reader = 1; reader < readers; ++reader) {
        others.append(QtConcurrent::run([&path, layout, first = range_start(reader),
                                         end = range_start(reader + 1)]() -> std::optional<QStringList> {
            const auto own = _open_with_poppler(path);
            if (!own || own->numPages() < end)
                return std::nullopt;
            return pages_text(*own, first, end, layout);
        }));
    }
    QStringList pages = pages_text(document, 0, range_start(1), layout);
    for (int reader = 1; reader < readers; ++reader) {
        const std::optional<QStringList> part = others[reader - 1].result();
        // A reader that could not open its own copy leaves its pages to this one.
        pages += part ? *part : pages_text(document, range_start(reader), range_start(reader + 1), layout);
    }
    return pages.join(QLatin1Char('\n'));
}

} // namespace

TextLayer _primary_text_layer(const QString& path)
{
    const auto document = _open_with_poppler(path);
    if (!document)
        return {};
    return {document_text(path, *document, Poppler::Page::PhysicalLayout), document->numPages()};
}

// qpdf recovers files that Poppler gives up on (a broken cross-reference
// table, a truncated tail); Poppler then reads the repaired bytes in raw order.
TextLayer _secondary_text_layer(const QString& path)
{
    TextLayer layer;
    QByteArray repaired;
    try {
        const auto pdf = _open_with_qpdf(path, nullptr);
        layer.page_count = static_cast<int>(pdf->getAllPages().size());
        QPDFWriter writer(*pdf);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        repaired = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                              static_cast<qsizetype>(buffer->getSize()));
    } catch (const std::exception& error) {
        _throw_not_readable(error.what());
    }
    _count_pdf_reader_warnings();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(repaired);
    if (!document || document->isLocked())
        return layer;
    QStringList pages;
    for (int i = 0; i < layer.page_count; ++i) {
        const std::unique_ptr<Poppler::Page> page = i < document->numPages() ? document->page(i) : nullptr;
        pages.append(page ? page->text(QRectF(), Poppler::Page::RawOrderLayout) : QString());
    }
    layer.text = pages.join(QLatin1Char('\n'));
    return layer;
}

int pdf_page_count(const QString& pdf_path, const std::optional<QString>& password)
{
    return pdf_page_count(*PdfDocument::open(pdf_path, password));
}

int pdf_page_count(const PdfDocument& pdf)
{
    if (const auto document = _open_with_poppler(pdf.readable_path()))
        return document->numPages();
    return _primary_text_layer(pdf.readable_path()).page_count;
}

} // namespace document_text
