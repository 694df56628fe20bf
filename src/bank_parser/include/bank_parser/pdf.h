// Statement PDFs: turning them into checked rows. Their text comes from the
// document text library.
#pragma once

#include "bank_parser/bank_parser.h"
#include "document_text/pdf_text.h"

#include <QString>
#include <optional>

namespace bank_parser {

// The PDF text and its OCR settings are document_text's; callers of the
// statement driver still name them through this namespace.
using namespace document_text;

// Rows of one statement PDF, how they were read (method(): the label the
// user sees), and the text parser whose rows were taken (empty for table
// readers and for no rows).
struct PdfStatement
{
    Transactions rows;
    core::Reading reading;
    QString layout;
    QString method() const { return reading.label(); }
};

// The text parse_pdf starts from and the label of how it was read: the text
// layer, or OCR whose readings of each page are chosen by how well their rows
// follow their running balances. Arguments and errors as for extract_pdf_text.
PdfText statement_pdf_text(const OcrSettings& settings, const QString& pdf_path, bool use_ocr = true,
                           const std::optional<QString>& password = std::nullopt, bool force_ocr = false,
                           const StatusCallback& status_callback = {});
PdfText statement_pdf_text(const OcrSettings& settings, const PdfDocument& document, bool use_ocr = true,
                           bool force_ocr = false, const StatusCallback& status_callback = {});
// The same with the settings read from the environment for this one call.
PdfText statement_pdf_text(const QString& pdf_path, bool use_ocr = true,
                           const std::optional<QString>& password = std::nullopt, bool force_ocr = false,
                           const StatusCallback& status_callback = {});

// Reads one statement PDF into prepared rows, falling back from the text
// layer to OCR, OCR.space and scanned-table reading when the rows look wrong;
// every route uses `settings`. No rows with a label is a normal result;
// errors are those of extract_pdf_text.
PdfStatement parse_pdf(const OcrSettings& settings, const QString& pdf_path, bool use_ocr = true,
                       const std::optional<QString>& password = std::nullopt,
                       const StatusCallback& status_callback = {});
// The same for a document already opened (and unlocked): every route reads it.
PdfStatement parse_pdf(const OcrSettings& settings, const PdfDocument& document, bool use_ocr = true,
                       const StatusCallback& status_callback = {});
// The same with the settings read from the environment for this one call.
PdfStatement parse_pdf(const QString& pdf_path, bool use_ocr = true,
                       const std::optional<QString>& password = std::nullopt,
                       const StatusCallback& status_callback = {});

} // namespace bank_parser
