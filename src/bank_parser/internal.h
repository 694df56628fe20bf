// Module-private helpers of bank_parser. Layout parsers and tests include this
// header; nothing outside the module should. It brings the private helpers of
// the libraries the parsers are built on (core, document text, sheets).
#pragma once

#include "bank_parser/bank_parser.h"
#include "bank_parser/pdf.h"
#include "core/field_readers.h"
#include "document_text/pdf_reading.h"
#include "document_text/ruled_tables.h"
#include "sheets/sheet_cell.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bank_parser {

// The spreadsheet reader's cells, as the parsers name them.
using namespace sheets;

// ---- Page furniture (phrases.cpp) ----------------------------------------------
// The word "total" where it names a total: by its kind ("Page Total", "Grand
// Total") or followed by its figures or what it adds up ("TOTAL 1,025.00",
// "Total :", "Total Withdrawals"). Followed by another word it is a merchant's
// name ("POS TOTAL ENERGIES"), and a row that names one is still a row.
// Pattern text, for layouts that build it into their own patterns.
inline constexpr QStringView TOTAL_PHRASE =
    u"(?:(?:sub|grand|page|transactions?|statement)[ \\t\\-]*totals?"
    u"|totals?(?=[ \\t]*(?:[:|(=\\-]|\\d|\\r?\\n|$|\\x{20B9}|(?:rs|inr|debits?|credits?|withdrawals?"
    u"|deposits?|dr|cr|amounts?|balance|transactions?|txns?|count|payments?|receipts?|no|number|of|for"
    u"|charges?)\\b)))";
// Summary rows: totals, opening and closing balances, brought/carried forward.
extern const QRegularExpression SUMMARY_PATTERN;
// Footer and summary rows of spreadsheet statements.
extern const QRegularExpression EXCEL_FOOTER_PATTERN;
// Letterhead, address and contact lines.
extern const QRegularExpression BANK_ADDRESS_NOISE_PATTERN;
// Page marker such as "Page 2 of 5".
extern const QRegularExpression PAGE_MARKER_PATTERN;
// A line that is a page footer (page number, "Closing Balance", notices).
extern const QRegularExpression FOOTER_LINE_PATTERN;
// Where a row's text ends and the footer begins (footer phrases and "Brought Forward").
extern const QRegularExpression FOOTER_CUT_PATTERN;
// Where a row's text ends and footer or letterhead begins.
extern const QRegularExpression ROW_CUT_PATTERN;
// Where a narration ends and letterhead or footer begins.
extern const QRegularExpression NARRATION_CUT_PATTERN;
// The same for a row's raw text, less the bank name and the address phrases.
extern const QRegularExpression RAW_CUT_PATTERN;
bool _is_summary_line(const QString& line);
// A summary line, or a line matching FOOTER_LINE_PATTERN.
bool _is_footer_line(const QString& line);
// A line that opens with a balance or total label ("Available Balance: 709.00",
// "Closing Balance", "Total"): its figures are its own, never a row's.
bool _is_balance_label_line(const QString& line);
// A line after which the transaction table is over: a closing or available
// balance, "End of Statement", a statement or account summary, or the heading
// of another section (loan, deposit or nominee details).
bool _is_table_end_line(const QString& line);
// A date followed by a time of day and no figures: the print time a browser
// or a statement program puts on the page, not a row's date.
bool _is_print_stamp(const QString& line);

// ---- Dispatcher and generic line parser ----------------------------------------
Transactions _parse_generic(const QString& text, const QString& source = QString());
// `side_from_words`, when given, is set when the row's side came from its
// narration's words alone (no Dr or Cr, no minus printed with the amount).
std::optional<Transaction> _parse_transaction(const QString& line, const QString& source,
                                              bool* side_from_words = nullptr);
bool _looks_like_transaction(const QString& line);
QString _strip_optional_value_date(const QString& text);
void _infer_debit_credit(Transactions& rows);
QString _repair_split_year_suffix_rows(const QString& text);
// The two year-first date repairs that follow the split-year repair.
QString _repair_broken_year_first_dates(const QString& text);

// ---- Balance reconciliation --------------------------------------------------
enum class RowOrder { Detect, NewestFirst, OldestFirst };
void _reconcile_from_running_balance(Transactions& rows, double tolerance = 0.05,
                                     RowOrder order = RowOrder::Detect, double amount_ratio = 0.35);
// Sides no balance movement proves, from the statement's other figures: an
// opening balance printed anywhere (above the table, "B/F", a summary at the
// end) for the oldest row, the printed totals of debits and credits for any
// row; what no figure proves is sided by the row's words and its source ends
// in SIDE_UNPROVEN_MARK. Every row with a printed amount has a side after it.
void _settle_sides_from_printed_figures(Transactions& rows, const QString& text);
void _finalize_running_balance_sides(Transactions& rows, double amount_ratio = 0.2);
// The one settlement every reader's rows go through: wherever a row's printed
// amount is the movement of the running balance (within the tolerance), the
// movement gives its side, whatever its narration or a side marker says. Words
// decide only where no movement is known. The oldest row is measured from
// `opening_balance` when one was printed. A row whose amount disagrees with
// the movement, or that has both sides filled, is left as read.
void _settle_sides_from_balance(Transactions& rows, std::optional<double> opening_balance = std::nullopt,
                                double tolerance = 0.05);
void _reconcile_to_running_balance(Transactions& rows, double minimum_difference = 10.0,
                                   double initial_balance = 0.0);
void _reconcile_smaller_running_balance_movements(Transactions& rows, double tolerance = 0.05);
// The side of a row whose side is not printed, from the movement between the
// opening balance printed above the table and the row's own balance.
void _side_from_opening_balance(Transaction& row, double opening_balance);
void _apply_opening_balance(Transactions& rows, double opening_balance);
Transactions _reorder_same_date_by_running_balance(const Transactions& rows, double tolerance = 0.05);

// Whether `row`'s balance follows from `before`'s balance and its own amount;
// a row whose side is not settled chains when its amount is the movement's size.
bool _balance_chains(const Transaction& before, const Transaction& row);
// Whether `row` continues the running balance of the row listed before it:
// the movement is its own amount (oldest first) or `before`'s amount (newest
// first). Sides are not trusted here: they may have come from words. A row
// that holds a summary word ("POS TOTAL ENERGIES", "B/F") is kept as a row
// when this holds.
bool _follows_balance(const Transaction& before, const Transaction& row);
// How the rows read from one OCR page chain, the oldest with the last row of
// the previous page (when rows run oldest first).
OcrPageReading _judge_page_rows(const Transactions& rows, const Transactions& previous_page_rows);
// Judges OCR page texts by parsing them as statement text.
OcrPageJudge _statement_page_judge(const QString& source);
// An amount OCR read wrong or not at all, worked out from the balances around
// it when the balance before it is confirmed by its own predecessor and the
// row's balance by the row after: the side and amount follow from the
// movement, and the row's source ends in AMOUNT_FROM_BALANCE_MARK. At most
// one unknown per row; a balance is never changed (an unreadable amount
// leaves one figure, which is the balance when the next row confirms it).
void _infer_amounts_from_balance(Transactions& rows);

// ---- Clean-up and preparation --------------------------------------------------
bool _is_bank_address_noise(const QString& line);
QString _clean_transaction_narration(const QString& narration);
Transactions _clean_parsed_transactions(const Transactions& rows);
Transactions _clean_parsed_transactions(Transactions&& rows);
Transactions _drop_pagebreak_duplicate_rows(Transactions rows);
QString _normalize_narration_key(const QString& narration);
bool _has_valid_transaction_date(const Transaction& row);
Transactions _drop_safe_zero_amount_rows(const Transactions& rows, double tolerance = 0.05);
Transactions _prepare_transactions(const Transactions& rows);
QString _classify_by_narration(const QString& narration);

// ---- Loose OCR parser and segment tools ------------------------------------------
Transactions _parse_loose_ocr_statement(const QString& text, const QString& source = QString());
QString _clean_loose_ocr_line(const QString& line);
Transactions _parse_glued_date_segments(const QString& text, const QString& source = QString());
std::optional<Transaction> _parse_decimal_segment(const QString& date, const QString& body,
                                                  const QString& source, bool reverse_amounts = false);
std::vector<std::pair<QString, QString>> _split_date_chunks(const QString& text,
                                                            QStringView date_pattern = SEPARATED_DATE_TOKEN);

// ---- Layout detection (layout_rules.cpp) -------------------------------------------
using LayoutParser = Transactions (*)(const QString& text, const QString& source);

// What the detection tests look at: T the repaired text, U the same upper-cased,
// S the source label upper-cased.
struct LayoutInput
{
    const QString& T;
    QString U;
    QString S;
};

// One keyword of a rule: a plain substring of U, T, S or of U or S, or a
// pattern searched there.
struct LayoutKeyword
{
    enum class In : unsigned char { U, T, S, U_or_S };
    In where = In::U;
    QString text;
    std::optional<QRegularExpression> pattern;
    bool found(const LayoutInput& in) const;
};

// Every keyword of `all`, at least one of `any` (when it has any) and none of `none`.
struct LayoutKeywords
{
    std::vector<LayoutKeyword> all;
    std::vector<LayoutKeyword> any;
    std::vector<LayoutKeyword> none;
    bool hold(const LayoutInput& in) const;
};

// A rule's test: one or more keyword sets, any of which recognises the layout.
// Copies share their keywords, so a rule repeated at another place in the
// order is the same test, and compares equal.
class LayoutTest
{
  public:
    LayoutTest(std::initializer_list<LayoutKeywords> alternatives);
    bool operator()(const LayoutInput& in) const;
    bool operator==(const LayoutTest& other) const { return m_alternatives == other.m_alternatives; }

  private:
    std::shared_ptr<const std::vector<LayoutKeywords>> m_alternatives;
};

struct LayoutAttempt
{
    const char* name = nullptr;    // the parser's name, reported as the layout
    LayoutParser parser = nullptr; // nullptr while that layout has no parser yet
};

struct LayoutRule
{
    int number;
    LayoutTest detect;
    LayoutAttempt first;
    LayoutAttempt second; // tried when the first gives no rows; may be empty
};

// The text layout keywords are looked for in: the statement less its rows,
// that is the lines above the first line that reads as a row (a date, an
// amount and a balance) and below the last. A text without such a line is
// all furniture.
QString _statement_furniture(const QString& text);

// The ordered rule table (generic and loose fallbacks excluded).
const std::vector<LayoutRule>& _layout_rules();

// ---- Column headers (header_columns.cpp) ------------------------------------------
// The columns a table's header row names (each header normalised to lower-case
// letters and digits), found by synonyms of each field's name: exact names
// first, then names inside decorated headers ("Withdrawal Amt (INR)").
struct HeaderColumns
{
    std::optional<qsizetype> date, value_date, narration, reference, debit, credit, balance, amount, type;

    int score() const
    {
        return int(date || value_date) + int(narration.has_value()) + int(balance.has_value()) +
               int(debit || credit || amount);
    }
    // The column the row's date is read from.
    std::optional<qsizetype> row_date() const { return date ? date : value_date; }
};
HeaderColumns _header_columns(const QStringList& headers);

// ---- Spreadsheet statements ------------------------------------------------------
SheetRows _excel_rows_from_path(const QString& path);
QString _excel_cell_text(const SheetCell& cell);
double _excel_cell_amount(const SheetCell& cell);
bool _excel_has_amount(const SheetCell& cell);
QString _parse_excel_date(const SheetCell& cell);
QString _normalize_excel_header(const SheetCell& cell);
std::optional<qsizetype> _excel_column_index(const QStringList& headers, const QStringList& synonyms);
QString _excel_row_text(const SheetRow& row);
// Sides from the balance movement, oldest first; `opening` is the balance
// before the first row when the sheet prints one.
void _reconcile_excel_running_balance(Transactions& rows, double tolerance = 0.05,
                                      std::optional<double> opening = std::nullopt);

// ---- The statement driver ----------------------------------------------------------
bool _ocr_rows_look_unreliable(const QString& text, const Transactions& rows);

// ---- PDF table readers (pdf_table_readers.cpp) ----------------------------------------
// A cell's text with its whitespace collapsed to single blanks.
QString _pdf_cell_text(const QString& cell);
// A cell's amount, signed; "-", "NA" and "NIL" are nothing.
double _pdf_cell_money(const QString& cell);
// A header cell's letters a to z, lower case ("Withdrawal Amt." gives "withdrawalamt").
QString _pdf_header_key(const QString& cell);
// Each reader takes the PDF's ruled tables and returns no rows when the file
// does not fit or cannot be read; none raises. The _read_ forms take tables
// already read, one entry per page.
Transactions _parse_bob_pdf_tables(const QString& pdf_path, const QString& source,
                                   const std::optional<QString>& password = std::nullopt);
Transactions _parse_dhanlaxmi_pdf_tables(const QString& pdf_path, const QString& source,
                                         const std::optional<QString>& password = std::nullopt);
Transactions _parse_icici_pdf_tables(const QString& pdf_path, const QString& source,
                                     const std::optional<QString>& password = std::nullopt);
Transactions _parse_pnb_pdf_tables(const QString& pdf_path, const QString& source,
                                   const std::optional<QString>& password = std::nullopt);
Transactions _read_bob_pdf_tables(const std::vector<PageTables>& pages, const QString& source);
Transactions _read_dhanlaxmi_pdf_tables(const std::vector<PageTables>& pages, const QString& source);
Transactions _read_icici_pdf_tables(const std::vector<PageTables>& pages, const QString& source);
Transactions _read_pnb_pdf_tables(const std::vector<PageTables>& pages, const QString& source);

} // namespace bank_parser
