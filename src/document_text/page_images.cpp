#include "document_text/page_images.h"
#include "internal.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <memory>
#include <poppler-qt6.h>

namespace document_text {

QList<QByteArray> render_pdf_pages_png(const QString& pdf_path, int max_pages,
                                       const std::optional<QString>& password)
{
    // Poppler cannot open what qpdf has to unlock first; render the decrypted
    // copy, which goes when this scope ends.
    std::shared_ptr<const PdfDocument> pdf;
    try {
        pdf = PdfDocument::open(pdf_path, password);
    } catch (const std::exception&) {
        return {};
    }
    return render_pdf_pages_png(*pdf, max_pages);
}

QList<QByteArray> render_pdf_pages_png(const PdfDocument& pdf, int max_pages)
{
    QList<QByteArray> images;
    const std::unique_ptr<Poppler::Document> document = _open_with_poppler(pdf.readable_path());
    if (!document)
        return images;
    const int pages = std::min(document->numPages(), max_pages);
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page)
            continue;
        QImage image = page->renderToImage(144.0, 144.0).convertToFormat(QImage::Format_RGB888);
        if (image.isNull())
            continue;
        if (image.width() > 1600 || image.height() > 2200)
            image = image.scaled(1600, 2200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Quality 0 asks for the strongest PNG compression: smaller requests.
        if (image.save(&buffer, "PNG", 0))
            images.append(png);
    }
    return images;
}

} // namespace document_text
