// South Indian Bank: rows that begin with the date, particulars that may wrap,
// the amount and the running balance; "B/F" gives the opening balance and
// "Grand Total" ends the statement.
#include "bank_parser/layouts/layouts.h"

namespace bank_parser {

Transactions _parse_sib(const QString& text, const QString& source)
{
    static const QRegularExpression statement_end = _compile(u"\\bGrand\\s+Total\\b");
    static const QRegularExpression opening_pattern = _compile(u"\\bB/F\\s+(\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression row_start = _compile(u"\\d{2}-\\d{2}-(?:\\d{4}|\\d{2})\\s");
    static const QRegularExpression row_date = _compile(u"^\\s*(\\d{2}-\\d{2}-(?:\\d{4}|\\d{2}))\\s");
    // The page total and the next page's heading block; the ones ending in a
    // colon count only where the value follows the colon directly.
    static const QRegularExpression furniture =
        _compile(u"\\b(?:Page\\s+Total|Visit\\s+us\\s+at|STATEMENT\\s+OF\\s+ACCOUNT|PARTICULARSDATE|TYPE\\s+:"
                 u"|CURRENCY\\s+CODE:|DATE:)\\b");

    const auto end = statement_end.match(text);
    const QString body = end.hasMatch() ? text.left(end.capturedStart()) : text;
    const double opening = _amount_after(body, opening_pattern);

    Transactions rows;
    for (const QString& chunk : _line_chunks(body, row_start)) {
        const QString piece = _cut_at(chunk, furniture);
        const auto date = row_date.match(piece);
        if (!date.hasMatch() || _is_summary_line(piece))
            continue;
        const QString after_date = piece.mid(date.capturedEnd());
        const auto tail = _row_tail(after_date);
        if (!tail)
            continue;
        Transaction row;
        row.date = _parse_date(date.captured(1));
        row.narration = _layout_narration(after_date.left(tail->amount_start));
        row.reference = _extract_reference(row.narration);
        row.balance = _money(tail->balance_text);
        row.amount_hint = _money(tail->amount_text);
        row.source = source;
        row.raw = piece;
        rows.push_back(std::move(row));
    }
    _apply_opening_balance(rows, opening);
    // Without a brought-forward balance only the first row's own figures are
    // left to judge its side by.
    if (opening == 0.0 && !rows.empty() && rows.front().amount_hint != 0.0) {
        Transaction& first = rows.front();
        (first.balance > first.amount_hint ? first.credit : first.debit) = first.amount_hint;
    }
    return rows;
}

} // namespace bank_parser
