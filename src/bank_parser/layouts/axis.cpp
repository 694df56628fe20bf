// Axis Bank: rows between the "OPENING BALANCE" line and the closing block,
// each with its amount (sometimes marked Cr or Dr) and the running balance.
// Unlike most layouts the parser settles every side itself.
#include "layouts/layouts.h"
#include "row_layout.h"

namespace bank_parser {

namespace {

QString axis_narration(const QString& text_before_amount)
{
    static const QRegularExpression line_break = _compile(u"\\s*\\n\\s*");
    // Branch or SOL code printed at the end of the narration.
    static const QRegularExpression branch_code = _compile(u"\\s+\\d{3,8}$");
    QString narration = _strip_optional_value_date(text_before_amount.trimmed());
    narration.replace(line_break, QStringLiteral(" "));
    narration = _layout_narration(narration);
    narration.remove(branch_code);
    return narration.isEmpty() ? QStringLiteral("Bank transaction") : narration;
}

const RowLayout& axis_layout()
{
    static const RowLayout layout{
        .prepare = _clean_bank_text,
        .body_end =
            _compile(u"\\b(?:TRANSACTION\\s+TOTAL|Cheque\\s+Return\\s+Details|CLOSING\\s+BALANCE)\\b"),
        .opening = _compile(u"\\bOPENING\\s+BALANCE\\s+([-+]?\\d[\\d,]*\\.\\d{2})"),
        .opening_reading = FigureReading::Signed,
        .cut = RowLayout::Cut::DateChunks,
        .row_dates = QStringLiteral("\\d{2}-\\d{2}-\\d{4}"),
        .furniture = {_compile(
            u"\\b(?:Tran\\s+Date|OPENING\\s+BALANCE|Statement\\s+of\\s+Account|Page\\s+\\d+)\\b")},
        // Unlike the shared amount, a sign may stand before an opening bracket and
        // a hyphen directly before the number does not hide it (ABC-500.00).
        .amount_token =
            _compile(u"(?<![\\w/.,])(?:INR\\s*)?[-+]?\\(?\\d[\\d,]*[.,]\\s*\\d{1,2}\\)?(?:\\s*(?:CR|DR)\\.?)?"
                     u"(?![\\w/.,\\-])"),
        .balance_reading = FigureReading::Signed,
        .narration = axis_narration,
        .raw = RowLayout::Raw::Uncut,
        .side = RowLayout::Side::MovementElseWords,
        .side_markers = true,
    };
    return layout;
}

} // namespace

Transactions _parse_axis(const QString& text, const QString& source)
{
    return _read_row_layout(text, axis_layout(), source);
}

} // namespace bank_parser
