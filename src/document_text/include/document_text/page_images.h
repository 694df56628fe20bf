// Pages of a statement PDF as pictures, for a reader that looks at the page
// rather than its text layer (the AI review).
#pragma once

#include "document_text/pdf_document.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace document_text {

// PNG images of the first `max_pages` pages at 144 dpi, scaled down to at
// most 1600 x 2200 pixels, unlocked as the text reader unlocks them (with
// `password`, or a blank one). Empty when the file cannot be opened; a page
// that cannot be drawn is left out.
QList<QByteArray> render_pdf_pages_png(const QString& pdf_path, int max_pages,
                                       const std::optional<QString>& password = std::nullopt);
// The same for a document already opened; empty when it cannot be drawn.
QList<QByteArray> render_pdf_pages_png(const PdfDocument& document, int max_pages);

} // namespace document_text
