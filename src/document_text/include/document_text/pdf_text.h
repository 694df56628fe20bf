// Text of documents: the text layer of PDFs (unlocking protected files),
// Tesseract OCR of scanned pages and the OCR.space service.
#pragma once

#include "core/reading.h"
#include "core/transaction.h"
#include "document_text/pdf_document.h"

#include <QString>
#include <functional>
#include <optional>

namespace document_text {

// Receives short progress texts ("Offline OCR finished. OCR.space API using.").
// Called on the thread that runs the extraction.
using StatusCallback = std::function<void(const QString& message)>;

// The text of a PDF and how it was obtained; method() is the label the user
// sees ("PDF text", "OCR", "OCR.space API after offline OCR weak", ...; an
// unlocked file adds " (auto-unlocked)" or " (password-unlocked)").
struct PdfText
{
    QString text;
    core::Reading reading;
    QString method() const { return reading.label(); }
};

// The OCR.space service as a reading uses it. The key is a secret: it goes
// to the service in the request's header and nowhere else (never to a log,
// a status text or an error message).
struct OcrSpaceSettings
{
    // Nothing: looked up (as below) when the service is first needed, so that
    // a statement with a text layer never wakes the key store. Empty: the
    // service is never asked.
    std::optional<QString> api_key;
    QString endpoint = QStringLiteral("https://api.ocr.space/parse/image");
    int timeout_seconds = 240; // the whole request, the upload included
    // The form's options, sent as given.
    QString language = QStringLiteral("eng");
    QString table = QStringLiteral("true");
    QString engine = QStringLiteral("2");
};

// What the OCR routes depend on beyond the document itself. A program reads
// it once (ocr_settings_from_environment) for an import or a command and
// passes it down, so that every file and every fallback of that import uses
// the same key, limit and engine.
struct OcrSettings
{
    OcrSpaceSettings ocr_space;
    // Offline OCR reads scans of at most this many pages; a longer scan goes
    // to OCR.space or stays unread. An OcrPageLimit on the thread wins.
    int max_ocr_pages = 3;
    // The Tesseract program; empty when none was found.
    QString tesseract;
};

// The settings as this PC gives them now:
// - the OCR.space key (left to be looked up when the service is first
//   needed) from OCR_SPACE_API_KEY or HARROWELL_OCR_SPACE_API_KEY,
//   else the key store, else an ocr_space_api_key.txt under PROGRAMDATA or
//   LOCALAPPDATA or beside the program, else the build's own key;
// - its address, timeout and form options from HARROWELL_OCR_SPACE_URL /
//   OCR_SPACE_URL, ..._TIMEOUT (30 seconds at least), ..._LANGUAGE,
//   ..._TABLE and ..._ENGINE;
// - the page limit from HARROWELL_MAX_OCR_PAGES (3 when absent, and when not
//   a whole number of 0 or more, with a warning naming the value);
// - Tesseract bundled beside the program, else on the search path, else in
//   the Windows program folders.
// May ask the system credential store, so call it off the window's thread.
OcrSettings ocr_settings_from_environment();

// Reads the text of a PDF. `password` is the user's opening password (none:
// the silent passwords are tried). Throws PdfPasswordRequired when a password
// is needed, and UserError for a wrong password, a file that is not a
// readable PDF, or a scanned file that no OCR route can read.
PdfText extract_pdf_text(const OcrSettings& settings, const QString& pdf_path, bool use_ocr = true,
                         const std::optional<QString>& password = std::nullopt, bool force_ocr = false,
                         const StatusCallback& status_callback = {});
// The same for a document already opened.
PdfText extract_pdf_text(const OcrSettings& settings, const PdfDocument& document, bool use_ocr = true,
                         bool force_ocr = false, const StatusCallback& status_callback = {});
// The same with the settings read from the environment for this one call.
PdfText extract_pdf_text(const QString& pdf_path, bool use_ocr = true,
                         const std::optional<QString>& password = std::nullopt, bool force_ocr = false,
                         const StatusCallback& status_callback = {});

// The number of pages of a PDF (unlocked with `password` when it needs one);
// errors as for extract_pdf_text.
int pdf_page_count(const QString& pdf_path, const std::optional<QString>& password = std::nullopt);
int pdf_page_count(const PdfDocument& document);

// Poppler's warnings about a damaged PDF (one per bad object, tens of
// megabytes for a hostile file) are counted, never written out. The count
// is the program's so far, over every thread; a caller says how many came
// from its own reading (the count after less the count before) in one line,
// pdf_reader_warnings_text: "N warnings from the PDF reader were not shown",
// or nothing for none.
qint64 pdf_reader_warning_count();
QString pdf_reader_warnings_text(qint64 count);

// While one lives, offline OCR on the calling thread reads scans of up to
// `pages` pages, whatever the settings say: the user agreed to wait for a
// longer scan. Not shared with other threads, so one import's answer never
// changes another's.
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

} // namespace document_text
