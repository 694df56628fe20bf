// The row record every reader produces and every writer consumes, the
// errors that carry the user's message, and the checks and exports that need
// nothing but rows.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// The record keeps the namespace of the parsing core it was born in, so that
// every name is found where the parsers use it.
namespace core {

// Who chose the counter ledger a row posts against: nobody (the counter
// ledger of the settings), a ledger rule, the vote learned from the books, or
// the user by hand. A hand-set ledger is never overwritten by rules or
// learning.
enum class LedgerFrom { Default, Rule, Books, User };

// "default", "rule", "books", "user": the texts of the command line's JSON and
// of the review file.
QString ledger_from_text(LedgerFrom from);
// The LedgerFrom of such a text; Default for any other text.
LedgerFrom read_ledger_from(const QString& text);

// One row of a bank statement. Amounts are rupees; debit, credit and
// amount_hint are magnitudes (the field is the side), balance is signed and
// 0.0 means "no balance known".
struct Transaction
{
    QString date;
    QString narration;
    QString reference;
    double debit = 0.0;
    double credit = 0.0;
    double balance = 0.0;
    QString source;
    // Used only while parsing: the text the row came from (page-break
    // duplicate test) and an amount whose side is not settled yet.
    QString raw;
    double amount_hint = 0.0;
    // The counter ledger of the row's voucher; empty posts against the
    // counter ledger of the settings. `ledger_confidence` (0 to 1) is the
    // share of the vote a ledger learned from the books won.
    QString ledger = {};
    LedgerFrom ledger_from = LedgerFrom::Default;
    double ledger_confidence = 0.0;
};

using Transactions = std::vector<Transaction>;

// Ends the source of a row whose amount OCR could not read right and that was
// worked out from the running balance around it; the audit asks for a check.
inline constexpr QLatin1StringView AMOUNT_FROM_BALANCE_MARK(" [amount from running balance]");

// Ends the source of a row whose side no figure of the statement proves (no
// balance movement, opening balance or printed total): its words chose it, and
// the audit asks for a check.
inline constexpr QLatin1StringView SIDE_UNPROVEN_MARK(" [side not proven by the balance]");

// Amounts of 10^13 rupees or more are held by a double only to a few paise
// or worse, and no bank statement carries them: such a figure is a misread.
inline constexpr double AMOUNT_LIMIT = 1e13;

// A row that a reader met but could not read and left out of its rows: an
// unreadable date or amount. It is reported, never dropped in silence.
// `row_index` is where it stood among the rows that were read (the number of
// rows read before it); `where` tells the user where to look ("line 7").
struct SkippedRow
{
    int row_index = 0;
    QString where;
    QString field;  // "date", "amount" or "balance"
    QString reason; // the user's message, naming the unreadable text
};

using SkippedRows = std::vector<SkippedRow>;

// A row whose balance does not follow from its predecessor's balance and its
// own amounts.
struct BalanceMismatch
{
    int row_index = 0;
    double expected_balance = 0.0;
    double actual_balance = 0.0;
    double previous_balance = 0.0;
};

// Errors that reach the user carry the user's message.
class UserError : public std::runtime_error
{
  public:
    explicit UserError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Raised when a PDF needs an opening password that was not supplied; the
// caller asks the user and tries again.
class PdfPasswordRequired : public UserError
{
  public:
    explicit PdfPasswordRequired(
        const QString& message = QStringLiteral("This PDF is protected with an opening password."))
        : UserError(message)
    {
    }
};

// A "YYYY-MM-DD" date (month and day may have one digit) read as a date;
// nothing when the text is not one, or not a real calendar date.
std::optional<QDate> read_iso_date(const QString& text);

// Rows whose balance does not follow from the row before them in time.
std::vector<BalanceMismatch> balance_mismatches(const Transactions& rows, double tolerance = 0.05);

// A text field or a number field of a CSV export.
using CsvValue = std::variant<QString, double>;

// The CSV export form: UTF-8 with a byte-order mark, a header line, CR LF line
// ends, fields quoted only when they hold a comma, quote or line break, and
// numbers in the form of csv_number.
QByteArray records_csv(const QStringList& headers, const std::vector<std::vector<CsvValue>>& records);

// The CSV export of statement rows: header
// Date,Narration,Reference,Debit,Credit,Balance,Source, and Ledger after them
// when `with_ledger` (the row's own ledger; empty for the counter ledger of
// the settings).
QByteArray transactions_csv(const Transactions& rows, bool with_ledger = false);

// An amount as the exports write it: the shortest text that reads back to the
// same double, with at least one digit after the point (100.0, 234.5).
QString csv_number(double value);

} // namespace core
