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

// The number of pages of a PDF (unlocked with `password` when it needs one);
// errors as for extract_pdf_text.
int pdf_page_count(const QString& pdf_path, const std::optional<QString>& password = std::nullopt);

// While one lives, offline OCR on the calling thread reads scans of up to
// `pages` pages: the user agreed to wait for a longer scan. Not shared with
// other threads, so one import's answer never changes another's.
class OcrPageLimit
{
  public:
    explicit OcrPageLimit(int pages);
    ~OcrPageLimit();
    OcrPageLimit(const OcrPageLimit&) = delete;
    OcrPageLimit& operator=(const OcrPageLimit&) = delete;

  private:
    int previous_;
};

// The status text of the offline OCR of one page ("OCR page 2 of 6"), and
// the page and page count read back from such a text (nothing for others).
QString ocr_page_status(int page, int pages);
std::optional<std::pair<int, int>> read_ocr_page_status(const QString& message);

} // namespace bank_parser
