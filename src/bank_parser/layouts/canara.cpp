// Canara Bank: the statement with Withdrawals and Deposits columns, and the
// one whose text puts the date, the narration and the figures on lines of
// their own.
#include "layouts/layouts.h"

#include <cmath>

namespace bank_parser {

// Reads two Canara text layouts with two independent parsers. The first needs its column header,
// rejoins rows broken by a page change, cuts the text at each date and settles debit or credit
// itself from the running balance. The second walks line by line, holding a date and its narration
// lines until a line of figures completes the row, and leaves unsigned amounts open until the
// opening balance is applied at the end.
Transactions _parse_canara_withdrawal_deposit_statement(const QString& text, const QString& source)
{
    static const QRegularExpression header =
        _compile(u"Date\\s+Particulars\\s+Withdrawals\\s+Deposits\\s+Balance");
    // A page break that falls inside a row's date: the day and month with the
    // first part of the row end one page, the year and the rest of the
    // narration begin the next, after the page number and the column header.
    static const QRegularExpression split_row =
        _compile(u"^[ \\t]*(\\d{2}-\\d{2}-)[ \\t]+(\\S.*?)[ \\t]+(\\d[\\d,]*\\.\\d{2})[ "
                 u"\\t]+(\\d[\\d,]*\\.\\d{2})[ \\t]*\\n"
                 u"[ \\t]*Page\\s+\\d+\\s+of\\s+\\d+[ \\t]*\\n"
                 u"[ \\t]*Date\\s+Particulars\\s+Withdrawals\\s+Deposits\\s+Balance[ \\t]*\\n"
                 u"[ \\t]*(\\d{4})[ \\t]+([^\\n]*)",
                 true, QRegularExpression::MultilineOption);
    // Page numbers, repeated headers and summary lines follow the last row of a page without a
    // date of their own, so they would otherwise be taken into that row.
    static const QRegularExpression body_cut =
        _compile(u"\\b(?:Page\\s+\\d+\\s+of\\s+\\d+|Date\\s+Particulars\\s+Withdrawals\\s+Deposits\\s+Balance"
                 u"|Statement\\s+Summary|Opening\\s+Balance|Closing\\s+Balance)\\b");
    // Used only when the balance can't settle the side; a narration without any of these words
    // makes a debit.
    static const QRegularExpression credit_word = _compile(u"\\bBY\\b|CREDIT|DEPOSIT");

    if (!header.match(text).hasMatch())
        return {};
    QString cleaned = _clean_bank_text(text);
    // Must run before the text is cut at dates, as half a date starts no row. "05-04- UPI 500.00
    // 1,500.00", then the page lines, then "2025 GROCERY" becomes "05-04-2025 UPI GROCERY 500.00
    // 1,500.00".
    cleaned.replace(split_row, QStringLiteral("\\1\\5 \\2 \\6 \\3 \\4"));

    Transactions rows;
    double previous = 0.0;
    for (const auto& [date, rest] : _split_date_chunks(cleaned, u"\\d{2}-\\d{2}-\\d{4}")) {
        const QString body = _cut_at(rest, body_cut);
        const auto tail = _row_tail(body);
        if (!tail)
            continue;
        const double amount = _money(tail->amount_text);
        Transaction row;
        row.date = _parse_date(date);
        row.narration = _layout_narration(body.left(tail->amount_start));
        row.reference = _extract_reference(row.narration);
        row.balance = _money_signed(tail->balance_text);
        row.source = source;
        row.raw = date + QLatin1Char(' ') + rest;
        const double movement = _round2(row.balance - previous);
        bool credit = false;
        // With 1,000.00 before and 1,500.00 now, an amount of 500.00 matches the rise and is a
        // credit; a fall to 500.00 makes it a debit. Up to 0.05 of difference is accepted. A
        // previous balance of zero counts as unknown, which covers the first row.
        if (previous != 0.0 && std::fabs(_round2(std::fabs(movement)) - amount) <= 0.05 + 1e-9)
            credit = movement > 0;
        else
            credit = credit_word.match(row.narration).hasMatch();
        (credit ? row.credit : row.debit) = amount;
        // Taken over even when the movement did not match, so one odd row does not upset the check
        // of those after the next.
        previous = row.balance;
        rows.push_back(std::move(row));
    }
    return rows;
}

Transactions _parse_canara(const QString& text, const QString& source)
{
    static const QRegularExpression opening_pattern = _compile(u"Opening Balance\\s+(\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression skipped = _compile(u"^(?:page\\s*\\d|Date Particulars|Opening Balance)");
    static const QRegularExpression date_line = _compile(u"^\\d{2}-\\d{2}-\\d{4}$");
    static const QRegularExpression amount_line =
        _compile(u"^([-+]?\\d[\\d,]*\\.\\d{2})(?:\\s+(\\d[\\d,]*\\.\\d{2}))?$");
    static const QRegularExpression cheque_line = _compile(u"^Chq:");

    const double opening = _amount_after(text, opening_pattern);
    Transactions rows;
    QString date;
    QStringList collected;
    for (const QString& raw_line : text.split(QLatin1Char('\n'))) {
        const QString line = _collapse(raw_line);
        if (line.isEmpty() || skipped.match(line).hasMatch())
            continue;
        if (date_line.match(line).hasMatch()) {
            date = line;
            collected.clear();
            continue;
        }
        // Text before the first date, or between a finished row and the next date, belongs to no
        // row.
        if (date.isEmpty())
            continue;
        const auto figures = amount_line.match(line);
        if (!figures.hasMatch()) {
            collected.append(line);
            continue;
        }
        const QString amount_text = figures.captured(1);
        const QString balance_text = figures.hasCaptured(2) ? figures.captured(2) : amount_text;
        QStringList narration_lines;
        // Cheque lines stay out of the narration but remain in the collected lines, where the
        // reference is looked for.
        for (const QString& collected_line : std::as_const(collected))
            if (!cheque_line.match(collected_line).hasMatch())
                narration_lines.append(collected_line);
        Transaction row;
        row.date = _parse_date(date);
        row.narration = narration_lines.join(QLatin1Char(' ')).trimmed();
        if (row.narration.isEmpty())
            row.narration = QStringLiteral("Bank transaction");
        row.reference = _extract_reference(collected.join(QLatin1Char(' ')));
        row.balance = _money_signed(balance_text);
        // A minus before the amount marks money coming in.
        const double amount = _money_signed(amount_text);
        // An unsigned amount does not tell its side here, so it goes into amount_hint instead of
        // debit or credit.
        if (amount < 0)
            row.credit = std::fabs(amount);
        else
            row.amount_hint = amount;
        row.source = source;
        row.raw = QStringList{date, collected.join(QLatin1Char(' ')), amount_text, balance_text}.join(
            QLatin1Char(' '));
        rows.push_back(std::move(row));
        // Clearing the date closes the row: a second line of figures can't produce another row
        // until a new date appears.
        date.clear();
        collected.clear();
    }
    // Comes last because it works on the complete list of rows; the loop itself skips the opening
    // balance line.
    _apply_opening_balance(rows, opening);
    return rows;
}

} // namespace bank_parser
