// Central Bank of India: one line a row (posting date, value date, narration,
// amount, balance), the narration going on over lines that begin with dots.
#include "layouts/layouts.h"
#include "row_layout.h"

namespace bank_parser {

namespace {

QString central_narration(const QString& text_before_amount)
{
    return _strip_chars(text_before_amount, u" -|.");
}

const RowLayout& central_bank_layout()
{
    static const RowLayout layout{
        .required_words = {QStringLiteral("CENTRAL BANK OF INDIA")},
        .opening = _compile(u"BROUGHT\\s+FORWARD\\s*:\\s*(\\d[\\d,]*\\.\\d{2})(CR|DR)?"),
        .opening_marker = true,
        .cut = RowLayout::Cut::DatedLines,
        .row_head = _compile(u"^\\s*(\\d{1,2}/\\d{1,2}/\\d{2,4})\\s+\\d{1,2}/\\d{1,2}/\\d{2,4}\\s+"),
        .continuation = _compile(u"^\\s*\\.\\s*\\."),
        .furniture = {_compile(u"\\b(?:Page\\s+Summary|TOLL\\s+FREE|Statement\\s+From|Value\\s+Post\\s+"
                               u"Details|Date\\s+Date)\\b")},
        .balance_reading = FigureReading::TrailingDr,
        .narration = central_narration,
        .reference = RowLayout::Reference::FromRowText,
        .side = RowLayout::Side::WordsElseMovement,
        // "TO ..." pays out, "BY ..." comes in.
        .debit_words = _compile(u"^TO\\b"),
        .credit_words = _compile(u"^BY\\b"),
    };
    return layout;
}

} // namespace

Transactions _parse_central_bank(const QString& text, const QString& source)
{
    return _read_row_layout(text, central_bank_layout(), source);
}

} // namespace bank_parser
