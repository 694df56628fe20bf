// How the statement driver reads a PDF through the document text library:
// the text layer, the OCR cascade with a judge of its own, OCR.space, the
// scanned-table reading, and the OCR page limit in force.
#pragma once

#include "document_text/pdf_text.h"

#include <QString>
#include <functional>
#include <optional>

namespace document_text {

// The page limit in force for a reading with `settings`: an OcrPageLimit on
// this thread (the user agreed to read a longer scan), else the settings'.
int _max_tesseract_ocr_pages(const OcrSettings& settings);
// The same for a reading whose settings come from the environment.
int _max_tesseract_ocr_pages();

// The text layer of every page, pages joined by line breaks.
struct TextLayer
{
    QString text;
    int page_count = 0;
};

// Text-quality measures of OCR output.
struct OcrScore
{
    int dates_and_amounts = -1;
    int amounts = -1;
    int characters = -1;
    auto operator<=>(const OcrScore&) const = default;
};
OcrScore _score_ocr_text(const QString& text);
bool _ocr_text_is_usable(const QString& text);

// How one OCR reading of a page reads as statement rows.
struct OcrPageReading
{
    int rows = 0;
    int chained = 0;    // rows whose balance follows from the row before (the first: from the previous page)
    int mismatches = 0; // rows whose balance does not
    // At least one row and every row chains: no other reading of the page is needed.
    bool complete() const { return rows > 0 && chained == rows; }
};
// Judges the text of a page read after `previous_page_text` (empty for the first page).
using OcrPageJudge =
    std::function<OcrPageReading(const QString& page_text, const QString& previous_page_text)>;

struct OcrOptions
{
    // None: every image variant of a page is read and the text with the most
    // dates and amounts kept. One: readings are chosen by their balances and a
    // page stops at the first reading whose every row chains.
    OcrPageJudge judge;
    int* tesseract_runs = nullptr; // counts the Tesseract runs made, when given
};

// extract_pdf_text with a choice of how Tesseract readings are picked.
PdfText _extract_pdf_text(const OcrSettings& settings, const QString& pdf_path, bool use_ocr,
                          const std::optional<QString>& password, bool force_ocr,
                          const StatusCallback& status_callback, const OcrOptions& options);
PdfText _extract_pdf_text(const OcrSettings& settings, const PdfDocument& document, bool use_ocr,
                          bool force_ocr, const StatusCallback& status_callback, const OcrOptions& options);
// The same with the settings read from the environment for this one call.
PdfText _extract_pdf_text(const QString& pdf_path, bool use_ocr, const std::optional<QString>& password,
                          bool force_ocr, const StatusCallback& status_callback, const OcrOptions& options);

// OCR.space's text of every page; empty when there is no key or the exchange fails.
PdfText _extract_ocr_space_pdf_text(const OcrSpaceSettings& settings, const QString& pdf_path,
                                    const std::optional<QString>& password = std::nullopt,
                                    const StatusCallback& status_callback = {});
PdfText _extract_ocr_space_pdf_text(const OcrSpaceSettings& settings, const PdfDocument& document,
                                    const StatusCallback& status_callback = {});
// The same with the settings read from the environment for this one call.
PdfText _extract_ocr_space_pdf_text(const QString& pdf_path,
                                    const std::optional<QString>& password = std::nullopt,
                                    const StatusCallback& status_callback = {});

// One text line per table row of a scanned statement (at most 12 pages), read
// cell by cell by the settings' Tesseract; empty when it cannot help. Only
// password errors are raised.
QString _extract_scanned_table_text(const OcrSettings& settings, const QString& pdf_path,
                                    const std::optional<QString>& password = std::nullopt);
QString _extract_scanned_table_text(const OcrSettings& settings, const PdfDocument& document);
// The same with the settings read from the environment for this one call.
QString _extract_scanned_table_text(const QString& pdf_path,
                                    const std::optional<QString>& password = std::nullopt);

} // namespace document_text
