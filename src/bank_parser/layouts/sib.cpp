// South Indian Bank: rows that begin with the date, particulars that may wrap,
// the amount and the running balance; "B/F" gives the opening balance and
// "Grand Total" ends the statement.
#include "layouts/layouts.h"
#include "row_layout.h"

namespace bank_parser {

namespace {

void settle_sides(Transactions& rows, double opening)
{
    _apply_opening_balance(rows, opening);
    // Without a brought-forward balance only the first row's own figures are
    // left to judge its side by.
    if (opening == 0.0 && !rows.empty() && rows.front().amount_hint != 0.0) {
        Transaction& first = rows.front();
        (first.balance > first.amount_hint ? first.credit : first.debit) = first.amount_hint;
    }
}

const RowLayout& sib_layout()
{
    static const RowLayout layout{
        .body_end = _compile(u"\\bGrand\\s+Total\\b"),
        .opening = _compile(u"\\bB/F\\s+(\\d[\\d,]*\\.\\d{2})"),
        .opening_in_body = true,
        .cut = RowLayout::Cut::LineStarts,
        .row_start = _compile(u"\\d{2}-\\d{2}-(?:\\d{4}|\\d{2})\\s"),
        .row_head = _compile(u"^\\s*(\\d{2}-\\d{2}-(?:\\d{4}|\\d{2}))\\s"),
        // The page total and the next page's heading block; the ones ending in a
        // colon count only where the value follows the colon directly.
        .furniture = {_compile(
            u"\\b(?:Page\\s+Total|Visit\\s+us\\s+at|STATEMENT\\s+OF\\s+ACCOUNT|PARTICULARSDATE"
            u"|TYPE\\s+:|CURRENCY\\s+CODE:|DATE:)\\b")},
        .cut_whole_piece = true,
        .skip_summary_pieces = true,
        .reconcile = settle_sides,
    };
    return layout;
}

} // namespace

Transactions _parse_sib(const QString& text, const QString& source)
{
    return _read_row_layout(text, sib_layout(), source);
}

} // namespace bank_parser
