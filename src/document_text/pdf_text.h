// Text of documents: the text layer of PDFs (unlocking protected files),
// Tesseract OCR of scanned pages and the OCR.space service.
#pragma once

#include "core/transaction.h"

#include <QString>
#include <functional>
#include <optional>

namespace bank_parser {

// Receives short progress texts ("Offline OCR finished. OCR.space API using.").
// Called on the thread that runs the extraction.
using StatusCallback = std::function<void(const QString& message)>;

// The text of a PDF and the label that says how it was obtained ("PDF text",
// "OCR", "OCR.space API after offline OCR weak", ...; an unlocked file adds
// " (auto-unlocked)" or " (password-unlocked)").
struct PdfText
{
    QString text;
    QString method;
};

// Reads the text of a PDF. `password` is the user's opening password (none:
// the silent passwords are tried). Throws PdfPasswordRequired when a password
// is needed, and UserError for a wrong password, a file that is not a
// readable PDF, or a scanned file that no OCR route can read.
PdfText extract_pdf_text(const QString& pdf_path, bool use_ocr = true,
                         const std::optional<QString>& password = std::nullopt, bool force_ocr = false,
                         const StatusCallback& status_callback = {});

} // namespace bank_parser
