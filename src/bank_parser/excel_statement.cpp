// Spreadsheet statements. Banks' downloads differ in everything but their
// header words, so the header row is found by column-name synonyms
// (_header_columns) and every field is read through it; the running balance
// then settles the sides.
#include "bank_parser/excel_statement.h"

#include "internal.h"

#include "core/reading.h"
#include "sheets/csv_reader.h"
#include "sheets/xlsx_reader.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace bank_parser {

namespace {

const SheetCell& cell_at(const SheetRow& row, std::optional<qsizetype> column)
{
    static const SheetCell empty;
    if (!column || *column >= static_cast<qsizetype>(row.size()))
        return empty;
    return row[static_cast<size_t>(*column)];
}

// A decimal number as Python writes it: the shortest text that reads back to
// the same double, fixed notation with at least one decimal for moderate
// exponents, scientific otherwise (1000.0, 0.0001, 1e+16, 1.5e-05).
QString float_text(double value)
{
    char buffer[400];
    auto sci = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<size_t>(sci.ptr - buffer));
    const size_t e = scientific.find('e');
    int exponent = 0;
    const char* exponent_start = scientific.data() + e + 1;
    if (*exponent_start == '+')
        ++exponent_start;
    std::from_chars(exponent_start, sci.ptr, exponent);
    if (exponent < -4 || exponent >= 16) {
        const std::string_view mantissa = scientific.substr(0, e);
        return QStringLiteral("%1e%2%3")
            .arg(QLatin1StringView(mantissa.data(), static_cast<qsizetype>(mantissa.size())),
                 exponent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
            .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, fixed.ptr - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

const QRegularExpression& dr_word()
{
    static const QRegularExpression re = _compile(u"\\bDR\\b");
    return re;
}

const QRegularExpression& cr_word()
{
    static const QRegularExpression re = _compile(u"\\bCR\\b");
    return re;
}

bool is_blank_amount_text(const QString& text)
{
    return text.isEmpty() || text == u"-" || text == u"--";
}

// A cell of an amount column that holds something, but nothing that reads as
// an amount: NaN, 1e309, a word. Reading it as 0.0 would lose the row.
bool is_unreadable_amount(const SheetCell& cell)
{
    static const QRegularExpression zero =
        _compile(u"^[-+(]?\\s*(?:INR\\s*)?0*(?:[.,]0*)?\\s*\\)?\\s*(?:CR|DR)?\\.?$");
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return false;
    case SheetCell::Kind::Number:
        return !std::isfinite(cell.number);
    case SheetCell::Kind::DateTime:
    case SheetCell::Kind::Boolean:
        return true;
    case SheetCell::Kind::Text:
        break;
    }
    const QString text = _excel_cell_text(cell);
    if (is_blank_amount_text(text) || _money_signed(text) != 0.0)
        return false;
    return !zero.match(text).hasMatch();
}

} // namespace

SheetRows _excel_rows_from_path(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv")
        return read_csv_rows(path);
    if (suffix == u"xlsx" || suffix == u"xlsm")
        return read_xlsx_active_sheet(path);
    throw UserError(
        QStringLiteral("Only .xlsx, .xlsm and .csv bank statements are supported for Excel import."));
}

QString _excel_cell_text(const SheetCell& cell)
{
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return QString();
    case SheetCell::Kind::DateTime:
        return cell.date.toString(QStringLiteral("yyyy-MM-dd"));
    case SheetCell::Kind::Boolean:
        return cell.boolean ? QStringLiteral("True") : QStringLiteral("False");
    case SheetCell::Kind::Number:
        return cell.integer ? QString::number(cell.number, 'f', 0) : float_text(cell.number);
    case SheetCell::Kind::Text:
        break;
    }
    return cell.text.trimmed();
}

double _excel_cell_amount(const SheetCell& cell)
{
    if (cell.kind == SheetCell::Kind::Empty)
        return 0.0;
    if (cell.kind == SheetCell::Kind::Number)
        return cell.number;
    const QString text = _excel_cell_text(cell);
    if (is_blank_amount_text(text))
        return 0.0;
    const double amount = _money_signed(text);
    // The marker may also stand right after the digits (500.00Dr).
    static const QRegularExpression glued_dr = _compile(u"\\dDR\\.?$");
    static const QRegularExpression glued_cr = _compile(u"\\dCR\\.?$");
    if (dr_word().match(text).hasMatch() || glued_dr.match(text).hasMatch())
        return -std::abs(amount);
    if (cr_word().match(text).hasMatch() || glued_cr.match(text).hasMatch())
        return std::abs(amount);
    return amount;
}

bool _excel_has_amount(const SheetCell& cell)
{
    if (cell.kind == SheetCell::Kind::Empty)
        return false;
    if (cell.kind == SheetCell::Kind::Number)
        return true;
    // Text parsers want decimals to tell an amount from a cheque number; a
    // cell of an amount column has no such neighbours, and many downloads
    // write whole rupees as 58300 or 1,00,000. The whole cell must be the
    // number, so a date or a word with digits is still no amount.
    static const QRegularExpression whole_rupees =
        _compile(u"^(?:INR)?\\s*\\(?[-+]?(?:\\d+|\\d{1,3}(?:,\\d{2,3})+)\\)?(?:\\s*(?:CR|DR)\\.?)?$");
    const QString text = _excel_cell_text(cell);
    return !is_blank_amount_text(text) &&
           (DECIMAL_AMOUNT_PATTERN.match(text).hasMatch() || whole_rupees.match(text).hasMatch());
}

QString _parse_excel_date(const SheetCell& cell)
{
    if (cell.kind == SheetCell::Kind::Empty)
        return QString();
    if (cell.kind == SheetCell::Kind::DateTime)
        return cell.date.toString(QStringLiteral("yyyy-MM-dd"));
    if (cell.kind == SheetCell::Kind::Number && cell.number >= 1 && cell.number <= 60000) {
        // A serial day number whose cell carries no date format.
        return QDate(1899, 12, 30)
            .addDays(static_cast<qint64>(std::floor(cell.number)))
            .toString(QStringLiteral("yyyy-MM-dd"));
    }
    static const QRegularExpression iso = _compile(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}$", false);
    // Exports from banking software stamp the time of day on the date
    // (02/04/2025 10:31:22, 2025-04-02T10:31:22, 02-Apr-2025 10:31 AM); the
    // day is what a voucher needs.
    static const QRegularExpression time_of_day =
        _compile(u"(?<=\\w)(?:T|\\s+)\\d{1,2}:\\d{2}(?::\\d{2}(?:[.,]\\d+)?)?(?:\\s*[AP]\\.?M\\.?)?"
                 u"(?:\\s*(?:Z|UTC|IST|GMT|[+-]\\d{2}:?\\d{2}))?\\s*$");
    QString text = _excel_cell_text(cell);
    if (const auto time = time_of_day.match(text); time.hasMatch())
        text.truncate(time.capturedStart());
    const QString parsed = _parse_date(text);
    return iso.match(parsed).hasMatch() ? parsed : QString();
}

QString _normalize_excel_header(const SheetCell& cell)
{
    const QString folded = _excel_cell_text(cell).toCaseFolded();
    QString normalized;
    normalized.reserve(folded.size());
    for (const QChar c : folded) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            normalized += c;
    }
    return normalized;
}

std::optional<qsizetype> _excel_column_index(const QStringList& headers, const QStringList& synonyms)
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (synonyms.contains(headers.at(i)))
            return i;
    }
    // Banks decorate their headers (Withdrawal Amt (INR)); a synonym of four or
    // more letters inside a header still names the column. Two-letter ones
    // such as "dr" would match far too much.
    for (qsizetype i = 0; i < headers.size(); ++i) {
        for (const QString& synonym : synonyms) {
            if (synonym.size() >= 4 && headers.at(i).contains(synonym))
                return i;
        }
    }
    return std::nullopt;
}

QString _excel_row_text(const SheetRow& row)
{
    QStringList texts;
    for (const SheetCell& cell : row) {
        QString text = _excel_cell_text(cell);
        if (!text.isEmpty())
            texts.append(std::move(text));
    }
    return texts.join(QLatin1Char(' '));
}

void _reconcile_excel_running_balance(Transactions& rows, double tolerance, std::optional<double> opening)
{
    // The first row has a predecessor only when the sheet printed the balance
    // it starts from; without it a signed amount in the first row keeps the
    // side of its column.
    for (size_t i = opening ? 0 : 1; i < rows.size(); ++i) {
        Transaction& row = rows[i];
        // Both sides filled is for the user to settle: choosing one here would
        // drop the other amount without a word.
        if (row.debit != 0.0 && row.credit != 0.0)
            continue;
        const double before = i == 0 ? *opening : rows[i - 1].balance;
        const double movement = _round2(row.balance - before);
        double printed = row.debit != 0.0 ? row.debit : row.credit != 0.0 ? row.credit : row.amount_hint;
        printed = _round2(printed);
        if (std::abs(movement) <= tolerance || printed == 0.0)
            continue;
        if (std::abs(std::abs(movement) - printed) > std::max(tolerance, 0.02 * printed))
            continue;
        row.debit = movement < 0 ? printed : 0.0;
        row.credit = movement > 0 ? printed : 0.0;
        row.amount_hint = 0.0;
    }
}

std::pair<Transactions, QString> parse_excel_statement(const QString& path, SkippedRows* skipped)
{
    return parse_sheet_statement(_excel_rows_from_path(path), QFileInfo(path).fileName(), skipped);
}

std::pair<Transactions, QString> parse_sheet_statement(const SheetRows& rows, const QString& source,
                                                       SkippedRows* skipped)
{
    std::optional<size_t> header_row;
    HeaderColumns columns;
    for (size_t i = 0; i < std::min<size_t>(rows.size(), 40); ++i) {
        QStringList headers;
        headers.reserve(static_cast<qsizetype>(rows[i].size()));
        for (const SheetCell& cell : rows[i])
            headers.append(_normalize_excel_header(cell));
        const HeaderColumns found = _header_columns(headers);
        if (found.score() >= 3) {
            header_row = i;
            columns = found;
            break;
        }
    }
    if (!header_row)
        throw UserError(QStringLiteral("Excel bank statement header was not found. Required columns: date, "
                                       "narration/description, amount or debit/credit, and balance."));
    // Without a balance no row can be read or checked: say so rather than
    // return an empty statement.
    if (!columns.balance)
        throw UserError(QStringLiteral("Excel bank statement has no balance column. Required columns: date, "
                                       "narration/description, amount or debit/credit, and balance."));

    static const QRegularExpression type_credit = _compile(u"\\b(?:cr|credit|deposit)\\b");
    static const QRegularExpression type_debit = _compile(u"\\b(?:dr|debit|withdrawal)\\b");
    // The balance a sheet carries in from the period before, on a row of its own.
    static const QRegularExpression opening_phrase = _compile(
        u"\\bopening\\s+bal(?:ance)?\\b|\\b(?:balance\\s+)?brought\\s+forward\\b|\\bbalance\\s+forward\\b"
        u"|(?<![A-Za-z])B\\s*/\\s*F(?![A-Za-z])");

    // Statements repeat each date over many rows; reading a date is pure, so
    // each distinct date text is read once.
    QHash<QString, QString> dates;
    const auto row_date = [&dates](const SheetCell& cell) {
        if (cell.kind != SheetCell::Kind::Text)
            return _parse_excel_date(cell);
        auto it = dates.constFind(cell.text);
        if (it == dates.cend())
            it = dates.insert(cell.text, _parse_excel_date(cell));
        return *it;
    };

    Transactions parsed;
    parsed.reserve(rows.size() - *header_row);
    SkippedRows left_out;
    const auto skip = [&](size_t line, const QString& field, const QString& reason) {
        // row_index holds the line until the rows that are kept are known.
        left_out.push_back({static_cast<int>(line), QStringLiteral("line %1").arg(line + 1), field, reason});
    };
    std::optional<double> opening;
    // Past a footer row come summaries (counts, totals, the closing balance
    // under headings of their own) that are no transactions: a row there that
    // does not read as one is passed over without a report.
    bool after_footer = false;
    int empty_run = 0;
    for (size_t i = *header_row + 1; i < rows.size(); ++i) {
        const SheetRow& row = rows[i];
        // The row's text is wanted only for rows the figures do not make a
        // transaction; a hundred thousand rows are not joined for nothing.
        const bool blank = std::all_of(row.begin(), row.end(), [](const SheetCell& cell) {
            return cell.kind == SheetCell::Kind::Empty ||
                   (cell.kind == SheetCell::Kind::Text && cell.text.trimmed().isEmpty());
        });
        if (blank) {
            // Blank rows inside a statement happen; three in a row end it.
            if (!parsed.empty() && ++empty_run >= 3)
                break;
            continue;
        }
        empty_run = 0;

        const SheetCell& debit_cell = cell_at(row, columns.debit);
        const SheetCell& credit_cell = cell_at(row, columns.credit);
        const SheetCell& amount_cell = cell_at(row, columns.amount);
        const SheetCell& balance_cell = cell_at(row, columns.balance);
        // A row with an amount in an amount column is a transaction the user
        // expects to see: if its date cannot be read it is reported, not lost.
        // (A repeated header row holds words there, not amounts.)
        const auto is_amount = [](const SheetCell& cell) {
            return _excel_has_amount(cell) || _excel_cell_amount(cell) != 0.0;
        };
        const bool holds_amount = is_amount(debit_cell) || is_amount(credit_cell) || is_amount(amount_cell);
        const auto moves = [](const SheetCell& cell) {
            const double value = _excel_cell_amount(cell);
            return value != 0.0 && std::isfinite(value);
        };
        const bool has_movement_amount = moves(debit_cell) || moves(credit_cell) || moves(amount_cell);

        const SheetCell& date_cell = cell_at(row, columns.row_date());
        const QString date = row_date(date_cell);

        // Words decide only for a row the numbers do not make a transaction:
        // "POS TOTAL ENERGIES", "PAGE INDUSTRIES" or "Customer Care" with a
        // date and an amount is a payment like any other. A footer is passed
        // over and the rows after it are still read, since sheets converted
        // from PDF carry a page footer between every two pages of rows.
        if (date.isEmpty() || !has_movement_amount) {
            const QString row_text = _excel_row_text(row);
            if (parsed.empty() && !opening && !has_movement_amount &&
                opening_phrase.match(row_text).hasMatch() && _excel_has_amount(balance_cell)) {
                opening = _excel_cell_amount(balance_cell);
                continue;
            }
            if (EXCEL_FOOTER_PATTERN.match(row_text).hasMatch()) {
                after_footer = after_footer || !parsed.empty();
                continue;
            }
        }
        if (date.isEmpty()) {
            const QString printed = _excel_cell_text(date_cell);
            if (!printed.isEmpty() && holds_amount && !after_footer)
                skip(i, QStringLiteral("date"), QStringLiteral("unreadable date %1").arg(printed));
            continue;
        }
        QString narration = _excel_cell_text(cell_at(row, columns.narration)).simplified();
        if (narration.isEmpty())
            narration = QStringLiteral("Bank transaction");

        // The amount column matters only to a row whose debit and credit are
        // empty; what else it holds (a date, a word) is not this row's concern.
        double debit = std::abs(_excel_cell_amount(debit_cell));
        double credit = std::abs(_excel_cell_amount(credit_cell));
        const bool needs_amount =
            !(std::isfinite(debit) && debit != 0.0) && !(std::isfinite(credit) && credit != 0.0);
        if (const SheetCell* bad = is_unreadable_amount(debit_cell)                    ? &debit_cell
                                   : is_unreadable_amount(credit_cell)                 ? &credit_cell
                                   : needs_amount && is_unreadable_amount(amount_cell) ? &amount_cell
                                                                                       : nullptr) {
            if (!after_footer)
                skip(i, QStringLiteral("amount"),
                     QStringLiteral("unreadable amount %1").arg(_excel_cell_text(*bad)));
            continue;
        }
        double amount = needs_amount ? _excel_cell_amount(amount_cell) : 0.0;
        const double balance = _excel_cell_amount(balance_cell);

        const bool has_movement = debit != 0.0 || credit != 0.0 || amount != 0.0 ||
                                  _excel_has_amount(debit_cell) || _excel_has_amount(credit_cell) ||
                                  (needs_amount && _excel_has_amount(amount_cell));
        if (!has_movement)
            continue;
        if (!_excel_has_amount(balance_cell)) {
            const QString printed = _excel_cell_text(balance_cell);
            if (!after_footer)
                skip(i, QStringLiteral("balance"),
                     printed.isEmpty() ? QStringLiteral("no balance")
                                       : QStringLiteral("unreadable balance %1").arg(printed));
            continue;
        }

        if (debit == 0.0 && credit == 0.0 && amount != 0.0) {
            const QString type_text = _excel_cell_text(cell_at(row, columns.type));
            const QString amount_text = _excel_cell_text(amount_cell);
            if (type_credit.match(type_text).hasMatch() ||
                (amount > 0 && cr_word().match(amount_text).hasMatch()))
                credit = std::abs(amount);
            else if (type_debit.match(type_text).hasMatch() || amount < 0)
                debit = std::abs(amount);
            else
                amount = std::abs(amount);
        }

        Transaction transaction;
        transaction.date = date;
        transaction.narration = narration;
        transaction.reference = _excel_cell_text(cell_at(row, columns.reference));
        if (transaction.reference.isEmpty())
            transaction.reference = _extract_reference(narration);
        transaction.debit = debit;
        transaction.credit = credit;
        transaction.balance = balance;
        // The row's cells as one text serve only to tell a row repeated over a
        // page break by the "Page 2 of 5" between the copies; a marker lies
        // within one text cell, so rows without one keep no text.
        const bool page_word = std::any_of(row.begin(), row.end(), [](const SheetCell& cell) {
            return cell.kind == SheetCell::Kind::Text &&
                   cell.text.contains(QLatin1String("page"), Qt::CaseInsensitive);
        });
        if (page_word) {
            QStringList raw;
            raw.reserve(static_cast<qsizetype>(row.size()));
            for (const SheetCell& cell : row)
                raw.append(_excel_cell_text(cell));
            transaction.raw = raw.join(QStringLiteral(" | "));
        }
        transaction.amount_hint = amount != 0.0 && debit == 0.0 && credit == 0.0 ? std::abs(amount) : 0.0;
        // Until the clean-up has run, the source carries the row's line in the
        // file, so that skipped rows can be placed among the rows it keeps.
        transaction.source = QString::number(i);
        parsed.push_back(std::move(transaction));
    }

    // The clean-up of text rows cuts a narration at letterhead phrases that
    // a PDF's text layer runs into a row; a cell holds nothing but its own
    // text, so a narration such as "Customer Care refund" keeps all its
    // words. A row without a debit or a credit is passed over as letterhead
    // only when it carries no amount at all: a row of an Amount column with a
    // blank narration is a transaction whose side the balance tells.
    const auto letterhead = [](Transaction& row) {
        if (row.debit == 0.0 && row.credit == 0.0 && row.amount_hint == 0.0) {
            const QString cleaned = _clean_transaction_narration(row.narration);
            if (_is_bank_address_noise(cleaned) ||
                cleaned.compare(QLatin1String("Bank transaction"), Qt::CaseInsensitive) == 0)
                return true;
        }
        const QString tidy = _strip_chars(row.narration, u" -|:,.");
        row.narration = tidy.isEmpty() ? QStringLiteral("Bank transaction") : tidy;
        return false;
    };
    parsed.erase(std::remove_if(parsed.begin(), parsed.end(), letterhead), parsed.end());
    Transactions cleaned = _drop_pagebreak_duplicate_rows(std::move(parsed));
    std::vector<size_t> kept_lines;
    kept_lines.reserve(cleaned.size());
    for (Transaction& row : cleaned) {
        kept_lines.push_back(row.source.toULongLong());
        row.source = source;
    }
    if (skipped) {
        for (SkippedRow& row : left_out) {
            const size_t line = static_cast<size_t>(row.row_index);
            row.row_index = static_cast<int>(std::lower_bound(kept_lines.begin(), kept_lines.end(), line) -
                                             kept_lines.begin());
            skipped->push_back(std::move(row));
        }
    }
    _infer_debit_credit(cleaned);
    _reconcile_excel_running_balance(cleaned, 0.05, opening);
    core::Reading reading;
    reading.text = core::TextRoute::Sheet;
    return {std::move(cleaned), reading.label()};
}

} // namespace bank_parser
