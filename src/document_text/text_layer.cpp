// The text layer of a PDF through Poppler, in its physical layout (each
// printed row on one line with its columns apart, which is what the line
// parsers read best); qpdf's repair of a damaged file for a second try.
#include "document_text/internal.h"

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace bank_parser {

std::unique_ptr<Poppler::Document> _open_with_poppler(const QString& path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A user-password file reports isLocked(), not a failed load.
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
}

namespace {

QString document_text(const Poppler::Document& document, Poppler::Page::TextLayout layout)
{
    QStringList pages;
    const int count = document.numPages();
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<Poppler::Page> page = document.page(i);
        pages.append(page ? page->text(QRectF(), layout) : QString());
    }
    return pages.join(QLatin1Char('\n'));
}

} // namespace

TextLayer _primary_text_layer(const QString& path)
{
    const auto document = _open_with_poppler(path);
    if (!document)
        return {};
    return {document_text(*document, Poppler::Page::PhysicalLayout), document->numPages()};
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
    const UnlockResult unlocked = _unlock_pdf_for_extraction(pdf_path, password);
    const TemporaryPdfCopy copy(unlocked.temporary_path);
    if (const auto document = _open_with_poppler(unlocked.extraction_path))
        return document->numPages();
    return _primary_text_layer(unlocked.extraction_path).page_count;
}

} // namespace bank_parser
