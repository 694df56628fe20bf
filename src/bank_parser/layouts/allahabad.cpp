// Allahabad Bank: the "Statement of Account" whose rows begin with a post date
// and a value date and end with one amount and the balance marked CR or DR.
// With a single amount column the side comes from the balance movement when
// it matches the amount, and from the narration otherwise.
#include "layouts/layouts.h"
#include "row_layout.h"

namespace bank_parser {

namespace {

QString squeezed(const QString& text)
{
    static const QRegularExpression blank_lines = _compile(u"\\n{2,}");
    QString cleaned = _clean_bank_text(text);
    cleaned.replace(blank_lines, QStringLiteral("\n"));
    return cleaned;
}

QString allahabad_narration(const QString& text_before_amount)
{
    static const QRegularExpression tilde = _compile(u"\\s*~\\s*");
    QString narration = text_before_amount;
    narration.replace(tilde, QStringLiteral(" "));
    return _layout_narration(narration);
}

const RowLayout& allahabad_layout()
{
    static const RowLayout layout{
        .prepare = squeezed,
        .cut = RowLayout::Cut::LineStarts,
        .row_start = _compile(u"\\d{2}/\\d{2}/\\d{4}\\s+\\d{2}/\\d{2}/\\d{4}\\b"),
        .row_head = _compile(u"^\\s*(\\d{2}/\\d{2}/\\d{4})\\s+\\d{2}/\\d{2}/\\d{4}\\s+", true,
                             QRegularExpression::DotMatchesEverythingOption),
        .furniture = {SUMMARY_PATTERN},
        // The column headers and the bank name repeated at the top of the next page.
        .page_heading = _compile(
            u"^[ \\t]*(?:Post\\s+Date\\s+Value\\b|Date\\b[ \\t]*$|Description\\s+DR\\s+CR\\s+Balance\\b"
            u"|Allahabad\\s+Bank\\b)",
            true, QRegularExpression::MultilineOption),
        .tail_pattern = _compile(
            u"(?<![\\w/.,\\-])(\\d[\\d,]*\\.\\s*\\d{1,2})\\s+(\\d[\\d,]*\\.\\s*\\d{1,2})\\s*(CR|DR)\\b"),
        .narration = allahabad_narration,
        .raw = RowLayout::Raw::Uncut,
        .side = RowLayout::Side::MovementElseWords,
    };
    return layout;
}

} // namespace

Transactions _parse_allahabad_bank(const QString& text, const QString& source)
{
    return _read_row_layout(text, allahabad_layout(), source);
}

} // namespace bank_parser
