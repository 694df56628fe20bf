// How a statement or invoice was read, as typed values: the route its text
// took, what the reader made of it, and whether it was left for review. The
// label the user sees ("PDF text", "OCR (auto-unlocked) fallback", ...) is
// worked out from them here and nowhere else; other code asks the values.
#pragma once

#include <QString>

namespace core {

// Where the text came from.
enum class TextRoute : unsigned char {
    TextLayer,  // the PDF's own text
    OfflineOcr, // Tesseract on the rendered pages
    OcrSpace,   // the OCR.space service
    // Nothing was read: the scan has more pages than offline OCR reads
    // without asking, and OCR.space did not read it either.
    OverOcrPageLimit,
    StatementText, // a text file's lines
    Sheet,         // a workbook, an HTML table, CSV or tab-separated text
    ExportCsv,     // our own CSV export: reviewed rows, taken as they stand
    AiVision,      // the AI review read the page images
};

// Why OCR.space read the file (Direct: it was asked to, or nothing else was tried).
enum class OcrSpaceCause : unsigned char { Direct, OfflineSkipped, TesseractUnavailable, OfflineWeak };

enum class Unlocked : unsigned char { No, Silently, WithPassword };

// Where the rows came from.
enum class RowsFrom : unsigned char {
    Text,         // the text as read
    PdfTable,     // a bank's ruled-table reader (Reading::table names it)
    ScannedTable, // a scan's table read cell by cell
};

// What came of the reading.
enum class ReadingStep : unsigned char {
    AsRead,
    Fallback,   // the first reading failed; this one read the rows
    Unreadable, // no route read the rows
    Unreliable, // the rows read did not hold together, and no other route did better
};

struct Reading
{
    TextRoute text = TextRoute::TextLayer;
    OcrSpaceCause ocr_space_cause = OcrSpaceCause::Direct;
    // With OverOcrPageLimit: whether the file has a text layer at all (a
    // scan without one is "not accepted"), and the limit that stopped it.
    bool has_text_layer = false;
    int ocr_page_limit = 0;
    Unlocked unlocked = Unlocked::No;
    RowsFrom rows_from = RowsFrom::Text;
    QString table; // the table reader's name ("ICICI PDF table") with RowsFrom::PdfTable
    ReadingStep step = ReadingStep::AsRead;
    bool left_for_review = false; // the audit left items for the user

    // The label the user sees.
    QString label() const;

    bool by_ocr() const { return text == TextRoute::OfflineOcr || text == TextRoute::OcrSpace; }
    // No row because the offline OCR page limit stopped the read.
    bool stopped_by_ocr_page_limit() const { return text == TextRoute::OverOcrPageLimit; }
    bool failed() const { return step == ReadingStep::Unreadable || step == ReadingStep::Unreliable; }
};

} // namespace core
