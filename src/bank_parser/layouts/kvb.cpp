// Karur Vysya Bank: five text shapes of the same statement, depending on the
// channel that issued it and on how the PDF's text comes out. They are tried
// in a fixed order and the first that reads rows wins.
#include "layouts/layouts.h"

#include <algorithm>

namespace bank_parser {

namespace {

// Start offsets of every match of `pattern` in `text`.
QList<qsizetype> starts_of(const QRegularExpression& pattern, const QString& text)
{
    QList<qsizetype> starts;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        starts.append(it.next().capturedStart());
    return starts;
}

// The pieces of `text` cut before every offset in `starts`.
QStringList pieces_at(const QString& text, const QList<qsizetype>& starts)
{
    // Text before the first offset is left out, and the last piece runs to the end of the text. No
    // offsets give no pieces.
    QStringList pieces;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        pieces.append(text.mid(starts[i], end - starts[i]));
    }
    return pieces;
}

// Sets what the layouts have in common; the caller fills in the figures and the reference. Some
// callers pass an empty narration and set it once the figures have been found.
Transaction make_row(const QString& date, const QString& narration, const QString& source, const QString& raw)
{
    Transaction row;
    row.date = _parse_date(date);
    row.narration = narration;
    row.source = source;
    row.raw = raw;
    return row;
}

} // namespace

// Splits the text at row starts and gives each row its side at once, from the balance of the row
// before, so amount_hint is not used. This takes the rows as oldest first; without an opening
// balance the first one is measured from 0.0. Without the column heading nothing is read and
// _parse_kvb goes on to the next layout.
Transactions _parse_kvb_branch_layout(const QString& text, const QString& source)
{
    static const QRegularExpression header =
        _compile(u"Transaction\\s+Date\\s+Value\\s+Date\\s+Branch\\s+Cheque\\s+No\\s+Description\\s+Debit\\s+"
                 u"Credit\\s+Balance");
    // An overdrawn account opens with a balance marked "Dr" (or signed): it
    // is read as negative, so that the first row's movement comes out right.
    static const QRegularExpression opening_pattern =
        _compile(u"Opening\\s+Balance\\s*\\(\\s*Balance\\s+B/"
                 u"F\\s*\\)\\s*(-?\\d[\\d,]*\\.\\d{2}(?:\\s*(?:Cr|Dr)\\b\\.?)?)");
    // Time, value date and branch code are all required, so a bare date in a narration does not
    // open a row.
    static const QRegularExpression row_start = _compile(
        u"^[ \\t]*(\\d{2}-\\d{2}-\\d{4})\\s+\\d{2}:\\d{2}:\\d{2}\\s+\\d{2}-\\d{2}-\\d{4}\\s+\\d{3,4}\\b",
        true, QRegularExpression::MultilineOption);
    // Only the page line itself is removed, not what follows, so a row that runs over a page keeps
    // its amounts.
    static const QRegularExpression page_line = _compile(
        u"^[ \\t]*Page\\s+No\\.?[ \\t]*:?[ \\t]*\\d+[ \\t]*$", true, QRegularExpression::MultilineOption);
    static const QRegularExpression rest_cut =
        _compile(u"\\b(?:Closing\\s+Balance|Searched\\s+by|Generated\\s+On|End\\s+of\\s+Statement)\\b");
    // Needs a second word, so a narration of a single word is never taken for a cheque number.
    static const QRegularExpression leading_token = _compile(u"^(\\S+)\\s+(\\S.*)$");
    // Letters on either side rule the match out, digits do not: "DR" counts in "12DR/" but not in
    // "ADRIAN".
    static const QRegularExpression dr_word = _compile(u"(?<![A-Za-z])DR(?![A-Za-z])");

    if (!header.match(text).hasMatch())
        return {};
    double previous = 0.0;
    if (const auto m = opening_pattern.match(text); m.hasMatch())
        previous = _money_with_balance_marker(m.captured(1));

    Transactions rows;
    const QStringList pieces = pieces_at(text, starts_of(row_start, text));
    for (const QString& piece : pieces) {
        const auto start = row_start.match(piece);
        if (!start.hasMatch() || start.capturedStart() != 0)
            continue;
        QString rest = piece.mid(start.capturedEnd());
        rest.replace(page_line, QString());
        // Closing text after the last row may hold figures that would otherwise be taken for its
        // amount and balance.
        if (const auto cut = rest_cut.match(rest); cut.hasMatch())
            rest.truncate(cut.capturedStart());
        if (_is_summary_line(rest.left(120)))
            continue;
        const auto amounts = _amount_matches(rest);
        if (amounts.size() < 2)
            continue;
        // The last two amounts count, so figures in the narration are passed over: in "NEFT 12.00
        // ABC 1,500.00 8,500.00" the amount is 1,500.00 and the balance 8,500.00.
        const double amount = _money(amounts[amounts.size() - 2].captured(0));
        const double balance = _money_with_balance_marker(amounts.last().captured(0));

        QString narration =
            _strip_chars(_collapse(rest.left(amounts[amounts.size() - 2].capturedStart())), u" -|");
        QString reference;
        if (const auto token = leading_token.match(narration); token.hasMatch()) {
            const QString cheque = token.captured(1);
            // Besides looking like a reference, the token must have six or more characters or a
            // leading zero: "0045" can pass, "4521" stays in the narration.
            if (_is_reference_token(cheque) && (cheque.size() >= 6 || cheque.startsWith(QLatin1Char('0')))) {
                reference = cheque;
                narration = token.captured(2);
            }
        }
        Transaction row = make_row(start.captured(1), _layout_narration(narration), source, piece);
        row.reference = reference.isEmpty() ? _extract_reference(row.narration) : reference;
        row.balance = balance;
        switch (_side_by_movement(previous, balance, amount, 0.02, false)) {
        case MovementSide::Debit:
            row.debit = amount;
            break;
        case MovementSide::Credit:
            row.credit = amount;
            break;
        // When the movement decides nothing, DR as a word of its own makes a debit and anything
        // else a credit, so a row never leaves here without a side.
        case MovementSide::None:
            if (dr_word.match(row.narration).hasMatch())
                row.debit = amount;
            else
                row.credit = amount;
            break;
        }
        // Rows skipped above leave this alone; the next movement then spans the gap and may not
        // fit its amount.
        previous = balance;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each non-empty line is one cell, and two date cells in a row open a transaction. After them come
// an optional branch code, the narration, an optional reference, the amount and the balance. Bars
// are only put in when the cells are joined for `raw`. Sides are left to _apply_opening_balance at
// the end.
Transactions _parse_kvb_pipe_layout(const QString& text, const QString& source)
{
    static const QRegularExpression date_token = _compile(u"^\\d{2}/\\d{2}/\\d{4}$");
    static const QRegularExpression amount_token = _compile(u"^-?\\d[\\d,]*\\.\\d{2}$");
    static const QRegularExpression branch_code = _compile(u"^\\d{3,4}$");
    // The repeated page header. "Messrs" opens the address block with the
    // account holder's name, whoever that is.
    static const QRegularExpression furniture =
        _compile(u"\\b(?:Karur\\s+Vysya\\s+Bank\\s+does\\s+not|Account\\s+Statement|Messrs\\s+\\S|"
                 u"Customer\\s+ID|Txn|Date"
                 u"|Particulars)\\b");

    QStringList tokens;
    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString token = _collapse(line);
        if (!token.isEmpty())
            tokens.append(token);
    }
    auto is_date = [&](qsizetype i) { return i < tokens.size() && date_token.match(tokens[i]).hasMatch(); };
    auto is_amount = [&](const QString& token) { return amount_token.match(token).hasMatch(); };

    QList<qsizetype> starts;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        if (is_date(i) && is_date(i + 1))
            starts.append(i);
    }
    if (starts.isEmpty())
        return {};

    double opening = 0.0;
    // An amount on the line right after "TRANSACTIONS" is the opening balance; unless it is zero,
    // it takes precedence over a B/F row.
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].compare(QLatin1String("TRANSACTIONS"), Qt::CaseInsensitive) == 0 &&
            is_amount(tokens[i + 1])) {
            opening = _money_signed(tokens[i + 1]);
            break;
        }
    }

    Transactions rows;
    for (qsizetype s = 0; s < starts.size(); ++s) {
        const qsizetype end = s + 1 < starts.size() ? starts[s + 1] : tokens.size();
        const QStringList row_tokens = tokens.mid(starts[s], end - starts[s]);
        if (row_tokens.size() < 4)
            continue;
        QStringList cells = row_tokens.mid(2);
        if (!cells.isEmpty() && branch_code.match(cells.first()).hasMatch())
            cells.removeFirst();
        // A page header after a row falls into that row's cells; the row ends at the first header
        // cell and keeps what stands before it.
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (furniture.match(cells[i]).hasMatch()) {
                cells = cells.mid(0, i);
                break;
            }
        }
        const bool brought_forward = std::any_of(
            cells.begin(), cells.end(), [](const QString& c) { return c.contains(QLatin1String("B/F")); });
        if (brought_forward) {
            // The balance brought forward is the last amount of its row. It serves as the opening
            // balance and gives no transaction.
            if (opening == 0.0) {
                for (qsizetype i = cells.size() - 1; i >= 0; --i) {
                    if (is_amount(cells[i])) {
                        opening = _money_signed(cells[i]);
                        break;
                    }
                }
            }
            continue;
        }
        // The first two amounts count here, since each must fill a whole cell and a figure inside
        // a narration cell cannot match. With the cells "NEFT ABC", "500.00", "9,500.00" the
        // positions are 1 and 2.
        QList<qsizetype> amount_at;
        for (qsizetype i = 0; i < cells.size() && amount_at.size() < 2; ++i) {
            if (is_amount(cells[i]))
                amount_at.append(i);
        }
        if (amount_at.size() < 2)
            continue;
        QStringList narration_cells = cells.mid(0, amount_at[0]);
        QString reference;
        if (!narration_cells.isEmpty() && _is_reference_token(narration_cells.last()))
            reference = narration_cells.takeLast();
        Transaction row =
            make_row(row_tokens.first(), _layout_narration(narration_cells.join(QLatin1Char(' '))), source,
                     row_tokens.join(QLatin1String(" | ")));
        row.amount_hint = _money(cells[amount_at[0]]);
        row.balance = _money_signed(cells[amount_at[1]]);
        row.reference = reference.isEmpty() ? _extract_reference(row.narration) : reference;
        rows.push_back(std::move(row));
    }
    _apply_opening_balance(rows, opening);
    return rows;
}

namespace {

// A row's narration printed line by line above its amounts: a bare reference
// number on the last line is the cheque or reference column.
void narration_from_lines(const QString& text, Transaction& row)
{
    QStringList lines;
    const auto raw_lines = text.split(QLatin1Char('\n'));
    for (const QString& line : raw_lines) {
        const QString collapsed = _collapse(line);
        if (!collapsed.isEmpty())
            lines.append(collapsed);
    }
    QString reference;
    if (!lines.isEmpty() && _is_reference_token(lines.last()))
        reference = lines.takeLast();
    row.narration = _layout_narration(lines.join(QLatin1Char(' ')));
    row.reference = reference.isEmpty() ? _extract_reference(row.narration) : reference;
}

// Debit, credit and balance columns: the last three amounts of a row.
bool read_three_columns(const QString& body, Transaction& row, qsizetype* debit_start)
{
    // With fewer than three amounts, `row` and `debit_start` are left untouched and the caller
    // drops the row. Both columns must hold a figure, 0.00 on the empty side: "500.00 0.00
    // 9,500.00" is a debit of 500.00. The last three are used, so earlier figures stay in the
    // narration.
    const auto amounts = _amount_matches(body);
    const qsizetype n = amounts.size();
    if (n < 3)
        return false;
    row.debit = _money(amounts[n - 3].captured(0));
    row.credit = _money(amounts[n - 2].captured(0));
    row.balance = _money(amounts[n - 1].captured(0));
    *debit_start = amounts[n - 3].capturedStart();
    return true;
}

} // namespace

// A row here is a line with only a date, followed by a line that starts with a time and a value
// date. Debit and credit come from their own columns, so no inference follows.
Transactions _parse_kvb_paginated_layout(const QString& text, const QString& source)
{
    static const QRegularExpression date_line =
        _compile(u"^[ \\t]*\\d{2}-[A-Za-z]{3}-\\d{4}[ \\t]*$", true, QRegularExpression::MultilineOption);
    static const QRegularExpression piece_pattern =
        _compile(u"^\\s*(\\d{2}-[A-Za-z]{3}-\\d{4})[ \\t]*\\r?\\n[ "
                 u"\\t]*\\d{1,2}:\\d{2}:\\d{2}\\s+\\d{2}-[A-Za-z]{3}-\\d{4}\\s+(.*)$",
                 true, QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rest_cut =
        _compile(u"\\b(?:ACCOUNT\\s+SUMMARY|Note:|Txn\\s+Date\\s+Value\\s+Date|Current\\s+Balance|Acc\\.No\\."
                 u"|Customer\\s+ID)\\b");

    Transactions rows;
    const QStringList pieces = pieces_at(text, starts_of(date_line, text));
    for (const QString& piece : pieces) {
        const auto m = piece_pattern.match(piece);
        if (!m.hasMatch())
            continue;
        QString rest = m.captured(2);
        // Page headings and the account summary after a row must go before the amounts are read,
        // because these are counted from the end.
        if (const auto cut = rest_cut.match(rest); cut.hasMatch())
            rest.truncate(cut.capturedStart());
        if (_is_summary_line(rest.left(80)))
            continue;
        Transaction row = make_row(m.captured(1), QString(), source, piece);
        qsizetype debit_start = 0;
        if (!read_three_columns(rest, row, &debit_start))
            continue;
        narration_from_lines(rest.left(debit_start), row);
        rows.push_back(std::move(row));
    }
    return rows;
}

// One pattern takes the whole row, with a single unsided amount. Sides are worked out only after
// all rows are read: first the oldest row from the opening balance, then the others, and last
// comes the pass over the running balance.
Transactions _parse_kvb_same_line_layout(const QString& text, const QString& source)
{
    // The narration is matched lazily but the two figures must end the line, so "NEFT 12.00 ABC
    // 500.00 9,500.00" keeps 12.00 in the narration. The date token must hold no capturing group,
    // or the later groups would shift.
    static const QRegularExpression row_pattern = _compile(
        QStringLiteral(
            "^[ \\t]*(%1)\\s+(?:%1)\\s+([^\\n]+?)\\s+(\\d[\\d,]*\\.\\d{2})\\s+(\\d[\\d,]*\\.\\d{2})[ \\t]*$")
            .arg(SEPARATED_DATE_TOKEN.toString()),
        true, QRegularExpression::MultilineOption);

    Transactions rows;
    qsizetype first_row_at = -1;
    auto it = row_pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (_is_summary_line(m.captured(2)))
            continue;
        if (first_row_at < 0)
            first_row_at = m.capturedStart();
        Transaction row =
            make_row(m.captured(1), _layout_narration(m.captured(2)), source, m.captured(0).trimmed());
        row.reference = _extract_reference(m.captured(2));
        row.amount_hint = _money(m.captured(3));
        row.balance = _money_signed(m.captured(4));
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return rows;
    // Nothing but an opening balance above the table tells the oldest row's
    // side; without it that row would keep an unsided amount and be lost.
    if (const auto opening = _opening_balance_above(text.left(first_row_at)))
        _settle_oldest_row(rows, *opening);
    _infer_debit_credit(rows);
    _reconcile_from_running_balance(rows, 0.05, RowOrder::Detect, 3.0);
    return rows;
}

// Asks less than the paginated layout: the date line may be followed by any text. The account
// summary is cut off before the text is split, so no piece can take its figures.
Transactions _parse_kvb_date_line_layout(const QString& text, const QString& source)
{
    static const QRegularExpression summary_cut = _compile(u"\\bACCOUNT\\s+SUMMARY\\b");
    static const QRegularExpression date_line =
        _compile(u"^\\d{2}-[A-Za-z]{3}-\\d{4}[ \\t]*$", true, QRegularExpression::MultilineOption);
    static const QRegularExpression piece_pattern =
        _compile(u"^(\\d{2}-[A-Za-z]{3}-\\d{4})[ \\t]*\\r?\\n(.*)$", true,
                 QRegularExpression::DotMatchesEverythingOption);
    // The value date: the same form with the month in capitals.
    static const QRegularExpression value_date = _compile(u"\\b\\d{2}-[A-Z]{3}-\\d{4}\\b", false);

    QString read = text;
    if (const auto cut = summary_cut.match(read); cut.hasMatch())
        read.truncate(cut.capturedStart());

    Transactions rows;
    const QStringList pieces = pieces_at(read, starts_of(date_line, read));
    for (const QString& piece : pieces) {
        const auto m = piece_pattern.match(piece);
        if (!m.hasMatch() || _is_summary_line(piece))
            continue;
        QString body = m.captured(2).split(QLatin1Char('\n')).join(QLatin1Char(' '));
        // Everything up to the value date goes: "10:15:00 01-APR-2024 NEFT ABC" leaves "NEFT ABC".
        // Without a match the body stays whole.
        if (const auto value = value_date.match(body); value.hasMatch())
            body = body.mid(value.capturedEnd()).trimmed();
        Transaction row = make_row(m.captured(1), QString(), source, piece);
        qsizetype debit_start = 0;
        if (!read_three_columns(body, row, &debit_start))
            continue;
        row.narration = _layout_narration(body.left(debit_start));
        row.reference = _extract_reference(body);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The date-line layout has to come last. Its pattern can also fit text in the paginated form, but
// the time and a mixed-case value date would then stay in the narration. An empty result means
// that none of the five read a row.
Transactions _parse_kvb(const QString& text, const QString& source)
{
    for (LayoutParser parser : {_parse_kvb_branch_layout, _parse_kvb_pipe_layout, _parse_kvb_paginated_layout,
                                _parse_kvb_same_line_layout}) {
        Transactions rows = parser(text, source);
        if (!rows.empty())
            return rows;
    }
    return _parse_kvb_date_line_layout(text, source);
}

} // namespace bank_parser
