// Module-private helpers of bank_parser. Layout parsers and tests include this
// header; nothing outside the module should.
#pragma once

#include "bank_parser/bank_parser.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>

namespace bank_parser {

// ---- Pattern texts shared by the parsers -----------------------------------------
// A date separator is one of "-", "/" or "."; the separators of one date may differ.
inline constexpr QStringView DATE_TOKEN =
    u"(?:\\d{4}[-/.]\\d{1,2}[-/.]\\d{1,2}"
    u"|\\d{1,2}[-/.](?:\\d{1,2}|[A-Za-z]{3})[-/.](?:\\d{4}|\\d{2})"
    u"|\\d{6})";
inline constexpr QStringView SEPARATED_DATE_TOKEN =
    u"(?:\\d{1,2}[-/.](?:\\d{1,2}|[A-Za-z]{3})[-/.](?:\\d{4}|\\d{2}))";
inline constexpr QStringView SBI_DATE_TOKEN = u"(?:\\d{1,2}\\s+[A-Za-z]{3}\\s+\\d{4})";
inline constexpr QStringView TEXT_MONTH_DATE_TOKEN = u"(?:\\d{1,2}\\s+[A-Za-z]{3}\\s+\\d{4})";

// Compiles a pattern once: any letter case (unless told otherwise), Unicode
// digits, word characters and word boundaries.
QRegularExpression _compile(QStringView pattern, bool any_case = true,
                            QRegularExpression::PatternOptions extra = {});

// ---- Compiled module patterns (created at load time, read-only afterwards) -------
extern const QRegularExpression DATE_PATTERN;
extern const QRegularExpression SECOND_DATE_PATTERN;
extern const QRegularExpression DECIMAL_AMOUNT_PATTERN;
extern const QRegularExpression SUMMARY_PATTERN;
extern const QRegularExpression EXCEL_FOOTER_PATTERN;
extern const QRegularExpression BANK_ADDRESS_NOISE_PATTERN;

// ---- Small shared helpers ------------------------------------------------------
// Round to 2 decimals, ties to even, on the exact value of the double.
double _round2(double value);
// Whitespace runs to one blank, ends trimmed.
QString _collapse(const QString& text);
// Strip any of `chars` from both ends.
QString _strip_chars(const QString& text, QStringView chars);
// Newest first: at least two rows, first and last dates read, first later than last.
bool _is_newest_first(const Transactions& rows);
// All amount matches of a text, left to right.
QList<QRegularExpressionMatch> _amount_matches(const QString& text);
// Cut `text` at the first match of `cut` and trim what comes before it.
QString _cut_at(const QString& text, const QRegularExpression& cut);

// ---- Field readers -----------------------------------------------------------
QString _parse_date(const QString& text);
double _money(const QString& text);
double _money_signed(const QString& text);
double _money_with_balance_marker(const QString& text);
double _balance_money(const QString& text);
double _signed_balance(const QString& value, const QString& marker = QString());
QString _extract_reference(const QString& text);
QString _clean_bank_text(const QString& text);

// ---- Dispatcher and generic line parser ----------------------------------------
Transactions _parse_generic(const QString& text, const QString& source = QString());
std::optional<Transaction> _parse_transaction(const QString& line, const QString& source);
bool _looks_like_transaction(const QString& line);
bool _is_summary_line(const QString& line);
QString _strip_optional_value_date(const QString& text);
void _infer_debit_credit(Transactions& rows);
QString _repair_split_year_suffix_rows(const QString& text);
// The two year-first date repairs that follow the split-year repair.
QString _repair_broken_year_first_dates(const QString& text);

// ---- Balance reconciliation --------------------------------------------------
enum class RowOrder { Detect, NewestFirst, OldestFirst };
void _reconcile_from_running_balance(Transactions& rows, double tolerance = 0.05,
                                     RowOrder order = RowOrder::Detect, double amount_ratio = 0.35);
void _finalize_running_balance_sides(Transactions& rows, double amount_ratio = 0.2);
void _reconcile_to_running_balance(Transactions& rows, double minimum_difference = 10.0,
                                   double initial_balance = 0.0);
void _reconcile_smaller_running_balance_movements(Transactions& rows, double tolerance = 0.05);
void _apply_opening_balance(Transactions& rows, double opening_balance);
Transactions _reorder_same_date_by_running_balance(const Transactions& rows, double tolerance = 0.05);

// ---- Clean-up and preparation --------------------------------------------------
bool _is_bank_address_noise(const QString& line);
QString _clean_transaction_narration(const QString& narration);
Transactions _clean_parsed_transactions(const Transactions& rows);
Transactions _drop_pagebreak_duplicate_rows(const Transactions& rows);
QString _normalize_narration_key(const QString& narration);
bool _has_valid_transaction_date(const Transaction& row);
Transactions _drop_safe_zero_amount_rows(const Transactions& rows, double tolerance = 0.05);
Transactions _prepare_transactions(const Transactions& rows);
QString _classify_by_narration(const QString& narration);
// Page marker such as "Page 2 of 5".
extern const QRegularExpression PAGE_MARKER_PATTERN;

// ---- Loose OCR parser and segment tools ------------------------------------------
Transactions _parse_loose_ocr_statement(const QString& text, const QString& source = QString());
QString _clean_loose_ocr_line(const QString& line);
Transactions _parse_glued_date_segments(const QString& text, const QString& source = QString());
std::optional<Transaction> _parse_decimal_segment(const QString& date, const QString& body,
                                                  const QString& source, bool reverse_amounts = false);
std::vector<std::pair<QString, QString>> _split_date_chunks(const QString& text,
                                                            QStringView date_pattern = SEPARATED_DATE_TOKEN);

// ---- Layout detection ----------------------------------------------------------
using LayoutParser = Transactions (*)(const QString& text, const QString& source);

// What the detection tests look at: T the repaired text, U the same upper-cased,
// S the source label upper-cased.
struct LayoutInput
{
    const QString& T;
    QString U;
    QString S;
};

struct LayoutAttempt
{
    const char* name;   // the parser's name, reported as the layout
    LayoutParser parser; // nullptr while that layout has no parser yet
};

struct LayoutRule
{
    int number;
    bool (*detect)(const LayoutInput& in);
    LayoutAttempt first;
    LayoutAttempt second; // tried when the first gives no rows; may be empty
};

// The ordered rule table (generic and loose fallbacks excluded).
const std::vector<LayoutRule>& _layout_rules();

} // namespace bank_parser

namespace bank_parser {
// CSV export helpers.
QString _csv_field(const QString& text);
} // namespace bank_parser

// ---- Spreadsheet statements ------------------------------------------------------
#include "bank_parser/sheet_cell.h"

namespace bank_parser {
SheetRows _excel_rows_from_path(const QString& path);
QString _excel_cell_text(const SheetCell& cell);
double _excel_cell_amount(const SheetCell& cell);
bool _excel_has_amount(const SheetCell& cell);
QString _parse_excel_date(const SheetCell& cell);
QString _normalize_excel_header(const SheetCell& cell);
std::optional<qsizetype> _excel_column_index(const QStringList& headers, const QStringList& synonyms);
QString _excel_row_text(const SheetRow& row);
void _reconcile_excel_running_balance(Transactions& rows, double tolerance = 0.05);
} // namespace bank_parser

// ---- PDF text extraction, OCR and the statement driver ---------------------------
#include "bank_parser/pdf.h"

#include <QImage>
#include <QList>

namespace bank_parser {

// Read once at start from HARROWELL_MAX_OCR_PAGES (3 when absent, empty or not a
// whole number): a PDF with more pages never goes to offline OCR.
extern const int MAX_TESSERACT_OCR_PAGES;

// Where to read a PDF from after unlocking it. `temporary_path` names the
// decrypted copy (empty when the file was not encrypted); whoever receives it
// deletes it, usually through TemporaryPdfCopy.
struct UnlockResult
{
    QString extraction_path;
    QString temporary_path;
    QString unlock_label; // "", "auto-unlocked" or "password-unlocked"
};
UnlockResult _unlock_pdf_for_extraction(const QString& pdf_path,
                                        const std::optional<QString>& password = std::nullopt);

// Deletes a decrypted copy on every way out of the scope that owns it.
class TemporaryPdfCopy
{
public:
    explicit TemporaryPdfCopy(QString path) : m_path(std::move(path)) {}
    ~TemporaryPdfCopy();
    TemporaryPdfCopy(const TemporaryPdfCopy&) = delete;
    TemporaryPdfCopy& operator=(const TemporaryPdfCopy&) = delete;
    void release() { m_path.clear(); }

private:
    QString m_path;
};

// " (auto-unlocked)" for a decrypted copy, nothing otherwise.
QString _unlock_suffix(const UnlockResult& unlocked);

// Text-quality measures of OCR output.
int _ocr_token_count(const QString& text);
struct OcrScore
{
    int dates_and_amounts = -1;
    int amounts = -1;
    int characters = -1;
    auto operator<=>(const OcrScore&) const = default;
};
OcrScore _score_ocr_text(const QString& text);
bool _ocr_text_is_usable(const QString& text);
// Matches of the plain two-decimal shape (digit, digits or commas, point, two digits).
int _plain_amount_count(const QString& text);

// The page images to try OCR on: the page alone when it is a clean light scan,
// otherwise seven enhanced versions.
QList<QImage> _dark_scan_variants(const QImage& image);
// Index of the text kept from OCR runs over the variants of one page: a later
// text replaces the kept one only when it scores strictly higher.
qsizetype _best_ocr_variant(const QStringList& texts);

// Full path of the Tesseract executable, or empty text.
QString _find_tesseract();
// Makes `executable` the engine of every recognition call and points
// TESSDATA_PREFIX at a tessdata folder beside it.
void _use_tesseract(const QString& executable);
// One Tesseract run over `image` with `options` ("--psm 6 -c ..."), with
// OpenMP limited to one thread. Throws UserError when the engine fails.
QString _run_tesseract(const QImage& image, const QString& options);
// Runs one Tesseract job per image, up to one process per core; results in input order.
QStringList _run_tesseract_batch(const QList<QImage>& images, const QString& options);

// ---- OCR.space client ---------------------------------------------------------------
QString _ocr_space_api_key();
int _ocr_space_timeout_seconds();
QString _ocr_space_endpoint();
// The key used when no environment variable or key file gives one; a
// deployment setting, empty unless the build configured one.
QString _ocr_space_default_key();
struct MultipartBody
{
    QByteArray content_type;
    QByteArray body;
};
// The form as bytes, exactly as the upload sends it (the request streams the
// same parts from the file through QHttpMultiPart). An empty `boundary` gets
// a fresh one. Throws std::runtime_error when the file cannot be read.
MultipartBody _ocr_space_multipart_body(const QList<std::pair<QString, QString>>& fields, const QString& file_path,
                                        const QByteArray& boundary = QByteArray());
QString _extract_ocr_space_text_from_path(const QString& path);
PdfText _extract_ocr_space_pdf_text(const QString& pdf_path, const std::optional<QString>& password = std::nullopt,
                                    const StatusCallback& status_callback = {});

// ---- Scanned table reconstruction and the statement driver --------------------------
QString _extract_scanned_table_text(const QString& pdf_path, const std::optional<QString>& password = std::nullopt);
bool _ocr_rows_look_unreliable(const QString& text, const Transactions& rows);

} // namespace bank_parser
