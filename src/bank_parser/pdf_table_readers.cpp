// Table readers for the banks whose statement PDFs carry ruled tables (Bank
// of Baroda, Dhanlaxmi, ICICI, PNB): the cells keep withdrawals and deposits
// apart where the text layer runs them together. A reader never raises: a
// file it cannot read, or any failure on the way, gives no rows, and the
// driver goes on to the text path.
#include "internal.h"

#include <algorithm>
#include <cmath>

namespace bank_parser {

namespace {

using Pages = std::vector<PageTables>;

Transactions guarded(const QString& pdf_path, const QString& source, const std::optional<QString>& password,
                     Transactions (*read)(const Pages&, const QString&))
{
    try {
        return read(_read_pdf_tables(pdf_path, password), source);
    } catch (...) {
        return {};
    }
}

QString joined_cells(const QStringList& row)
{
    QStringList texts;
    for (const QString& cell : row)
        texts.append(_pdf_cell_text(cell));
    return texts.join(QStringLiteral(" | "));
}

QString without_side_markers(const QString& text)
{
    static const QRegularExpression markers = _compile(u"\\b(?:Cr|Dr)\\b\\.?");
    return QString(text).remove(markers);
}

bool has_dr_marker(const QString& cell)
{
    static const QRegularExpression dr = _compile(u"\\bDr\\b");
    return dr.match(cell).hasMatch();
}

// "234.5 0": a decimal split by the cell's line break or a stray blank.
QString repair_split_digit(const QString& text)
{
    static const QRegularExpression split_digit = _compile(u"(\\d)\\.(\\d)\\s+(\\d)(?!\\d)");
    return QString(text).replace(split_digit, QStringLiteral("\\1.\\2\\3"));
}

// A printed balance with its side: "Dr" marks an overdrawn account, whose
// balance is negative (read as positive, every row of such an account would
// fail the balance check and the whole table would be thrown away).
double cell_balance(const QString& cell)
{
    const double value = _pdf_cell_money(cell);
    return has_dr_marker(cell) ? -std::fabs(value) : value;
}

// Both sides, one side, or a balance of nothing: not a row.
bool unusable_amounts(double debit, double credit, double balance)
{
    return balance == 0.0 || (debit != 0.0 && credit != 0.0) || (debit == 0.0 && credit == 0.0);
}

// The first column whose header key contains one of `words`, or -1.
int column_of(const QStringList& keys, std::initializer_list<const char*> words)
{
    for (int i = 0; i < int(keys.size()); ++i) {
        for (const char* word : words) {
            if (keys[i].contains(QLatin1StringView(word)))
                return i;
        }
    }
    return -1;
}

QStringList header_keys(const QStringList& row)
{
    QStringList keys;
    for (const QString& cell : row)
        keys.append(_pdf_header_key(cell));
    return keys;
}

// A header row: no cell holds a digit, and its words name the withdrawal,
// deposit and balance columns (by the synonyms the spreadsheet reader uses).
std::optional<HeaderColumns> amount_header(const QStringList& row)
{
    for (const QString& cell : row) {
        for (const QChar c : cell) {
            if (c.isDigit())
                return std::nullopt;
        }
    }
    const HeaderColumns columns = _header_columns(header_keys(row));
    if (!columns.debit || !columns.credit || !columns.balance)
        return std::nullopt;
    return columns;
}

// Where a row's cells are read. A header row names the columns of the rows
// as wide as itself, on its page and the pages after; other rows are read by
// the bank's usual positions.
struct TableColumns
{
    qsizetype width = -1; // of the header the columns came from; -1 before any
    HeaderColumns named;
};

// A table continued from an earlier page has no header of its own; it shows
// itself by its first cells. The first row may be the wrapped tail of the
// last row of the page before, so the first few rows are looked at.
bool continues_table(const TableRows& table, const QRegularExpression& first_cell)
{
    const qsizetype look = std::min<qsizetype>(5, table.size());
    for (qsizetype i = 0; i < look; ++i) {
        if (!table[i].isEmpty() && first_cell.match(_pdf_cell_text(table[i].first())).hasMatch())
            return true;
    }
    return false;
}

// Side settlement and reconciliation walk the rows oldest first.
template <typename Step> void oldest_first(Transactions& rows, Step step)
{
    const bool newest_first = _is_newest_first(rows);
    if (newest_first)
        std::reverse(rows.begin(), rows.end());
    step(rows);
    if (newest_first)
        std::reverse(rows.begin(), rows.end());
}

} // namespace

QString _pdf_cell_text(const QString& cell)
{
    return _collapse(QString(cell).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

QString _pdf_header_key(const QString& cell)
{
    QString key;
    for (const QChar c : cell.toLower()) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            key.append(c);
    }
    return key;
}

double _pdf_cell_money(const QString& cell)
{
    QString text = _pdf_cell_text(cell);
    const QString upper = text.toUpper();
    if (text.isEmpty() || upper == QLatin1String("-") || upper == QLatin1String("NA") ||
        upper == QLatin1String("NIL"))
        return 0.0;
    static const QRegularExpression point_then_blank = _compile(u"(\\d[\\d,]*)\\.\\s+(\\d{2})(?!\\d)");
    static const QRegularExpression blank_then_point = _compile(u"(\\d[\\d,]*)\\s+\\.\\s*(\\d{2})(?!\\d)");
    text = repair_split_digit(without_side_markers(text));
    text.replace(point_then_blank, QStringLiteral("\\1.\\2"))
        .replace(blank_then_point, QStringLiteral("\\1.\\2"));
    if (!text.contains(QLatin1Char('.'))) {
        // Some tables print paise without the point ("450" for 4.50); a
        // figure grouped by thousands ("1,234") is whole rupees, though.
        static const QRegularExpression grouped = _compile(u"\\d,\\d");
        const bool whole_rupees = grouped.match(text).hasMatch();
        QString digits;
        for (const QChar c : text) {
            if (c.isDigit())
                digits.append(c);
        }
        if (!whole_rupees && digits.size() > 2)
            digits.insert(digits.size() - 2, QLatin1Char('.'));
        text = digits;
    }
    return _money_signed(text);
}

// ---- Bank of Baroda -----------------------------------------------------------------

Transactions _read_bob_pdf_tables(const std::vector<PageTables>& pages, const QString& source)
{
    static const QRegularExpression header = _compile(u"No\\s+Date\\s+Date\\s+Number");
    // Serial number, transaction date, value date and narration share the first cell.
    static const QRegularExpression first_cell =
        _compile(u"^(.*?)\\b(\\d{1,5})\\s+(\\d{2}-\\d{2}-\\d{4})(?:\\s*(\\d{2}-\\d{2}-\\d{4}))?\\s*(.*)$",
                 true, QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression opening = _compile(u"\\bOpening\\s+Balance\\b");
    const QString ends = QStringLiteral(" -|");
    Transactions rows;
    TableColumns columns;
    for (const PageTables& page : pages) {
        for (const TableRows& table : page.tables) {
            for (const QStringList& row : table) {
                if (const auto named = amount_header(row)) {
                    columns = {row.size(), *named};
                    continue;
                }
                if (row.size() < 5)
                    continue;
                const QString first = _pdf_cell_text(row[0]);
                if (first.isEmpty() || header.match(row[0]).hasMatch())
                    continue;
                const QRegularExpressionMatch match = first_cell.match(first);
                if (!match.hasMatch())
                    continue;
                QStringList parts;
                for (const QString& part : {match.captured(1), match.captured(5)}) {
                    const QString stripped = _strip_chars(part, ends);
                    if (!stripped.isEmpty())
                        parts.append(stripped);
                }
                const QString narration = parts.join(QLatin1Char(' '));
                if (_is_summary_line(narration) || opening.match(narration).hasMatch())
                    continue;
                // Without a header the amounts are the last three cells.
                const qsizetype n = row.size();
                const bool named = row.size() == columns.width;
                Transaction t;
                t.debit = std::fabs(_pdf_cell_money(row[named ? *columns.named.debit : n - 3]));
                t.credit = std::fabs(_pdf_cell_money(row[named ? *columns.named.credit : n - 2]));
                t.balance = cell_balance(row[named ? *columns.named.balance : n - 1]);
                if (unusable_amounts(t.debit, t.credit, t.balance))
                    continue;
                t.date = _parse_date(match.captured(3));
                t.narration = narration.isEmpty() ? QStringLiteral("Bank transaction") : narration;
                t.reference = _extract_reference(narration);
                t.source = source;
                t.raw = joined_cells(row);
                rows.push_back(t);
            }
        }
    }
    return _clean_parsed_transactions(rows);
}

Transactions _parse_bob_pdf_tables(const QString& pdf_path, const QString& source,
                                   const std::optional<QString>& password)
{
    return guarded(pdf_path, source, password, _read_bob_pdf_tables);
}

// ---- Dhanlaxmi Bank -------------------------------------------------------------------

Transactions _read_dhanlaxmi_pdf_tables(const std::vector<PageTables>& pages, const QString& source)
{
    // The usual columns: date, value date, narration, cheque, withdrawal, deposit, balance.
    HeaderColumns usual;
    usual.date = 0;
    usual.narration = 2;
    usual.reference = 3;
    usual.debit = 4;
    usual.credit = 5;
    usual.balance = 6;
    static const QRegularExpression iso_date = _compile(u"^\\d{4}-\\d{2}-\\d{2}$");
    static const QRegularExpression brought_forward = _compile(u"\\bB\\s*/?\\s*F\\b");
    Transactions rows;
    TableColumns columns;
    for (const PageTables& page : pages) {
        for (const TableRows& table : page.tables) {
            for (const QStringList& row : table) {
                if (const auto named = amount_header(row); named && named->date && named->narration) {
                    columns = {row.size(), *named};
                    continue;
                }
                const HeaderColumns& c = row.size() == columns.width ? columns.named : usual;
                const qsizetype date_at = *c.date, narration_at = *c.narration, withdrawal_at = *c.debit,
                                deposit_at = *c.credit, balance_at = *c.balance;
                const qsizetype last = std::max(
                    {date_at, narration_at, withdrawal_at, deposit_at, balance_at, c.reference.value_or(0)});
                if (row.size() <= last)
                    continue;
                if (_pdf_header_key(row[date_at]).contains(QLatin1String("date")) &&
                    _pdf_header_key(row[balance_at]).contains(QLatin1String("balance")))
                    continue;
                const QString narration = _pdf_cell_text(row[narration_at]);
                const QString date_text = _pdf_cell_text(row[date_at]);
                if (date_text.isEmpty()) {
                    // A narration that wrapped into a row of its own.
                    const bool no_amounts = _pdf_cell_money(row[withdrawal_at]) == 0.0 &&
                                            _pdf_cell_money(row[deposit_at]) == 0.0 &&
                                            _pdf_cell_money(row[balance_at]) == 0.0;
                    if (!rows.empty() && !narration.isEmpty() && no_amounts) {
                        rows.back().narration += QLatin1Char(' ') + narration;
                        rows.back().raw += QStringLiteral(" | ") + joined_cells(row);
                    }
                    continue;
                }
                Transaction t;
                t.date = _parse_date(date_text);
                if (!iso_date.match(t.date).hasMatch())
                    continue;
                if (_is_summary_line(narration) || brought_forward.match(narration).hasMatch())
                    continue;
                t.debit = std::fabs(_pdf_cell_money(row[withdrawal_at]));
                t.credit = std::fabs(_pdf_cell_money(row[deposit_at]));
                t.balance = cell_balance(row[balance_at]);
                if (unusable_amounts(t.debit, t.credit, t.balance))
                    continue;
                const QString cheque = c.reference ? _pdf_cell_text(row[*c.reference]) : QString();
                t.reference = cheque.isEmpty() ? _extract_reference(narration) : cheque;
                t.narration = narration.isEmpty() ? QStringLiteral("Bank transaction") : narration;
                t.source = source;
                t.raw = joined_cells(row);
                rows.push_back(t);
            }
        }
    }
    return _clean_parsed_transactions(rows);
}

Transactions _parse_dhanlaxmi_pdf_tables(const QString& pdf_path, const QString& source,
                                         const std::optional<QString>& password)
{
    return guarded(pdf_path, source, password, _read_dhanlaxmi_pdf_tables);
}

// ---- ICICI Bank -----------------------------------------------------------------------

Transactions _read_icici_pdf_tables(const std::vector<PageTables>& pages, const QString& source)
{
    static const QRegularExpression opening_pattern =
        _compile(u"(?:Opening\\s+Bal(?:ance)?|B/F)\\s*:?\\s*(-?[\\d,]+\\.\\d{2})");
    static const QRegularExpression serial = _compile(u"^\\d{1,5}$");
    double opening = 0.0;
    bool opening_found = false;
    QStringList headers;
    Transactions rows;
    for (const PageTables& page : pages) {
        if (!opening_found) {
            const QRegularExpressionMatch match = opening_pattern.match(page.text);
            if (match.hasMatch()) {
                opening = _money_signed(match.captured(1));
                opening_found = true;
            }
        }
        for (const TableRows& table : page.tables) {
            if (table.isEmpty())
                continue;
            const QStringList keys = header_keys(table.first());
            qsizetype first_data = 0;
            if (column_of(keys, {"transactionremarks", "description"}) >= 0) {
                headers = keys;
                first_data = 1;
            } else if (headers.isEmpty() || !continues_table(table, serial)) {
                continue;
            }
            // The columns by the synonyms the spreadsheet reader uses. The
            // reference is ICICI's own: its "Cheque Number" column is empty
            // on most rows, whose reference is in the remarks.
            const HeaderColumns named = _header_columns(headers);
            if (!named.date || !named.narration || !named.debit || !named.credit || !named.balance)
                continue;
            const int date = int(*named.date), remarks = int(*named.narration),
                      withdrawal = int(*named.debit), deposit = int(*named.credit),
                      balance = int(*named.balance);
            const int reference = column_of(headers, {"chequenorefno", "refno"});
            // Statements with a transaction id and a plain "description" column
            // print the bank's own view: their withdrawal column is money in.
            const bool sides_swapped =
                column_of(headers, {"transactionid"}) >= 0 && headers.contains(QStringLiteral("description"));
            const int required = std::max({date, remarks, withdrawal, deposit, balance});
            for (qsizetype r = first_data; r < table.size(); ++r) {
                const QStringList& row = table[r];
                if (row.size() <= required)
                    continue;
                Transaction t;
                t.date = _parse_date(_pdf_cell_text(row[date]));
                if (t.date.isEmpty())
                    continue;
                const QString narration = _pdf_cell_text(row[remarks]);
                t.narration = narration.isEmpty() ? QStringLiteral("Bank transaction") : narration;
                if (_is_summary_line(t.narration))
                    continue;
                const double out = std::fabs(_pdf_cell_money(row[withdrawal]));
                const double in = std::fabs(_pdf_cell_money(row[deposit]));
                t.debit = sides_swapped ? in : out;
                t.credit = sides_swapped ? out : in;
                t.balance = std::fabs(_pdf_cell_money(row[balance]));
                if ((t.debit == 0.0 && t.credit == 0.0) || t.balance == 0.0)
                    continue;
                t.reference = reference >= 0 && reference < row.size() ? _pdf_cell_text(row[reference])
                                                                       : _extract_reference(t.narration);
                t.source = source;
                t.raw = joined_cells(row);
                rows.push_back(t);
            }
        }
    }
    if (rows.size() >= 3) {
        oldest_first(rows, [opening](Transactions& ordered) {
            _finalize_running_balance_sides(ordered);
            _reconcile_to_running_balance(ordered, 0.05, opening);
        });
    }
    return rows;
}

Transactions _parse_icici_pdf_tables(const QString& pdf_path, const QString& source,
                                     const std::optional<QString>& password)
{
    return guarded(pdf_path, source, password, _read_icici_pdf_tables);
}

// ---- Punjab National Bank -------------------------------------------------------------

namespace {

// PNB prints no paise-only figures, so there is no implied point here, and
// "NIL" is not a figure of its tables.
double pnb_money(const QString& cell)
{
    const QString text = _pdf_cell_text(cell);
    if (text.isEmpty() || text == QLatin1String("-") || text.toUpper() == QLatin1String("NA"))
        return 0.0;
    return _money_signed(repair_split_digit(without_side_markers(text)));
}

bool pnb_blank(const QString& text)
{
    return text.isEmpty() || text.compare(QLatin1String("ll"), Qt::CaseInsensitive) == 0 ||
           text.compare(QLatin1String("undefined"), Qt::CaseInsensitive) == 0;
}

} // namespace

Transactions _read_pnb_pdf_tables(const std::vector<PageTables>& pages, const QString& source)
{
    static const QRegularExpression leading_date = _compile(u"^(\\d{1,2}-\\d{1,2}-\\d{4})");
    QStringList headers;
    Transactions rows;
    for (const PageTables& page : pages) {
        for (const TableRows& table : page.tables) {
            if (table.isEmpty())
                continue;
            const QStringList keys = header_keys(table.first());
            qsizetype first_data = 0;
            if (keys.contains(QStringLiteral("trandate")) && column_of(keys, {"withdrawal"}) >= 0) {
                headers = keys;
                first_data = 1;
            } else if (headers.isEmpty() || !continues_table(table, leading_date)) {
                continue;
            }
            // The columns by the synonyms the spreadsheet reader uses; PNB's
            // reference is its cheque number and "Alpha" code together, and
            // its "Additional Info" continues the narration.
            const HeaderColumns named = _header_columns(headers);
            const std::optional<qsizetype> date_column = named.date ? named.date : named.value_date;
            if (!date_column || !named.narration || !named.debit || !named.credit || !named.balance)
                continue;
            const int date = int(*date_column), withdrawal = int(*named.debit), deposit = int(*named.credit),
                      balance = int(*named.balance), narration_column = int(*named.narration);
            const int alpha = column_of(headers, {"alpha"});
            const int cheque = column_of(headers, {"chqno", "chequeno"});
            const int additional = column_of(headers, {"additionalinfo"});
            const int required = std::max({date, withdrawal, deposit, balance, narration_column});
            auto cell = [](const QStringList& row, int column) {
                return column >= 0 && column < row.size() ? _pdf_cell_text(row[column]) : QString();
            };
            for (qsizetype r = first_data; r < table.size(); ++r) {
                const QStringList& row = table[r];
                if (row.size() <= required)
                    continue;
                const QRegularExpressionMatch dated = leading_date.match(_pdf_cell_text(row[date]));
                if (!dated.hasMatch())
                    continue;
                QString narration = cell(row, narration_column);
                if (const QString extra = cell(row, additional); !pnb_blank(extra))
                    narration += QLatin1Char(' ') + extra;
                narration = narration.trimmed();
                if (narration.isEmpty() || _is_summary_line(narration))
                    continue;
                Transaction t;
                t.date = _parse_date(dated.captured(1));
                t.narration = narration;
                // Withdrawals are debits on either side of zero; an overdrawn
                // balance ("Dr") is negative, so the balance check follows it
                // through zero.
                t.debit = std::fabs(pnb_money(row[withdrawal]));
                t.credit = std::fabs(pnb_money(row[deposit]));
                const double magnitude = std::fabs(pnb_money(row[balance]));
                if (magnitude == 0.0 || (t.debit == 0.0 && t.credit == 0.0))
                    continue;
                t.balance = has_dr_marker(row[balance]) ? -magnitude : magnitude;
                QStringList references;
                for (const int column : {alpha, cheque}) {
                    if (const QString text = cell(row, column); !pnb_blank(text))
                        references.append(text);
                }
                t.reference =
                    references.isEmpty() ? _extract_reference(narration) : references.join(QLatin1Char(' '));
                t.source = source;
                t.raw = joined_cells(row);
                rows.push_back(t);
            }
        }
    }
    _finalize_running_balance_sides(rows);
    return rows;
}

Transactions _parse_pnb_pdf_tables(const QString& pdf_path, const QString& source,
                                   const std::optional<QString>& password)
{
    return guarded(pdf_path, source, password, _read_pnb_pdf_tables);
}

} // namespace bank_parser
