// Bank of India: the statement with the columns Date, Narration, Cheque No.,
// Withdrawals, Deposits and Balance. One amount is printed per row; its side
// comes from the movement of the running balance.
#include "layouts/layouts.h"
#include "row_layout.h"

namespace bank_parser {

namespace {

const RowLayout& bank_of_india_layout()
{
    static const RowLayout layout{
        .body_start = _compile(u"Date\\s+Narration\\s+Cheque\\s+No\\.\\s+Withdrawals\\s+Deposits\\s+Balance"),
        .opening = _compile(u"Opening\\s+Balance\\s+(-?\\d[\\d,]*\\.\\d{2})"),
        .opening_reading = FigureReading::Signed,
        .cut = RowLayout::Cut::LineStarts,
        // A date followed directly by an amount is a figure of the row above
        // (such as a value date printed in the amount column), not a new row.
        .row_start = _compile(
            QStringLiteral("%1\\s++(?!\\d[\\d,]*\\.\\d{1,2}\\b)").arg(SEPARATED_DATE_TOKEN.toString())),
        .row_head = _compile(QStringLiteral("^\\s*(%1)\\s+").arg(SEPARATED_DATE_TOKEN.toString()), true,
                             QRegularExpression::DotMatchesEverythingOption),
        .furniture = {FOOTER_CUT_PATTERN,
                      // The bank's own notices on the last page.
                      _compile(
                          u"\\b(?:Your\\s+consolidated\\s+statement|Beware\\s+of\\s+cyber\\s+criminals"
                          u"|Bank\\s+of\\s+India\\s+registered\\s+office)\\b|\\bWebsite:(?=[A-Za-z0-9])")},
        .balance_reading = FigureReading::Signed,
        .side = RowLayout::Side::BalanceMovement,
        .reconcile = [](Transactions& rows, double) { _infer_debit_credit(rows); },
    };
    return layout;
}

} // namespace

Transactions _parse_bank_of_india_statement(const QString& text, const QString& source)
{
    return _read_row_layout(text, bank_of_india_layout(), source);
}

} // namespace bank_parser
