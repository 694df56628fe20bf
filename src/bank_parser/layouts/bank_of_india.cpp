// Bank of India: the statement with the columns Date, Narration, Cheque No.,
// Withdrawals, Deposits and Balance. One amount is printed per row; its side
// comes from the movement of the running balance.
#include "bank_parser/layouts/layouts.h"

namespace bank_parser {

Transactions _parse_bank_of_india_statement(const QString& text, const QString& source)
{
    static const QRegularExpression opening_pattern =
        _compile(u"Opening\\s+Balance\\s+(-?\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression column_header =
        _compile(u"Date\\s+Narration\\s+Cheque\\s+No\\.\\s+Withdrawals\\s+Deposits\\s+Balance");
    // A date followed directly by an amount is a figure of the row above
    // (such as a value date printed in the amount column), not a new row.
    static const QRegularExpression row_start =
        _compile(QStringLiteral("%1\\s++(?!\\d[\\d,]*\\.\\d{1,2}\\b)").arg(SEPARATED_DATE_TOKEN.toString()));
    static const QRegularExpression piece_pattern =
        _compile(QStringLiteral("^\\s*(%1)\\s+(.*)$").arg(SEPARATED_DATE_TOKEN.toString()), true,
                 QRegularExpression::DotMatchesEverythingOption);
    // The bank's own notices on the last page, besides the common footer.
    static const QRegularExpression notices =
        _compile(u"\\b(?:Your\\s+consolidated\\s+statement|Beware\\s+of\\s+cyber\\s+criminals"
                 u"|Bank\\s+of\\s+India\\s+registered\\s+office)\\b|\\bWebsite:(?=[A-Za-z0-9])");

    double previous = _amount_after(text, opening_pattern, _money_signed);
    const auto header = column_header.match(text);
    const QString body = header.hasMatch() ? text.mid(header.capturedEnd()) : text;

    Transactions rows;
    for (const QString& piece : _line_chunks(body, row_start)) {
        const auto m = piece_pattern.match(piece);
        if (!m.hasMatch())
            continue;
        const QString kept = _cut_at(_cut_at(m.captured(2), FOOTER_CUT_PATTERN), notices);
        const auto tail = _row_tail(kept);
        if (!tail)
            continue;
        const double amount = _money(tail->amount_text);
        Transaction row;
        row.date = _parse_date(m.captured(1));
        row.narration = _layout_narration(kept.left(tail->amount_start));
        row.reference = _extract_reference(row.narration);
        row.balance = _money_signed(tail->balance_text);
        _side_from_balance_movement(row, amount, previous);
        if (row.debit == 0.0 && row.credit == 0.0)
            row.amount_hint = amount;
        row.source = source;
        row.raw = m.captured(1) + QLatin1Char(' ') + kept;
        rows.push_back(std::move(row));
    }
    _infer_debit_credit(rows);
    return rows;
}

} // namespace bank_parser
