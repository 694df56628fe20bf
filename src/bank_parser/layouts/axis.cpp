// Axis Bank: rows between the "OPENING BALANCE" line and the closing block,
// each with its amount (sometimes marked Cr or Dr) and the running balance.
// Unlike most layouts the parser settles every side itself.
#include "bank_parser/layouts/layouts.h"

#include <cmath>

namespace bank_parser {

Transactions _parse_axis(const QString& text, const QString& source)
{
    // Unlike the shared amount, a sign may stand before an opening bracket and
    // a hyphen directly before the number does not hide it (ABC-500.00).
    static const QRegularExpression amount_token =
        _compile(u"(?<![\\w/.,])(?:INR\\s*)?[-+]?\\(?\\d[\\d,]*[.,]\\s*\\d{1,2}\\)?(?:\\s*(?:CR|DR)\\.?)?"
                 u"(?![\\w/.,\\-])");
    static const QRegularExpression opening_pattern = _compile(u"\\bOPENING\\s+BALANCE\\s+([-+]?\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression closing_block =
        _compile(u"\\b(?:TRANSACTION\\s+TOTAL|Cheque\\s+Return\\s+Details|CLOSING\\s+BALANCE)\\b");
    static const QRegularExpression page_cut =
        _compile(u"\\b(?:Tran\\s+Date|OPENING\\s+BALANCE|Statement\\s+of\\s+Account|Page\\s+\\d+)\\b");
    static const QRegularExpression line_break = _compile(u"\\s*\\n\\s*");
    // Branch or SOL code printed at the end of the narration.
    static const QRegularExpression branch_code = _compile(u"\\s+\\d{3,8}$");
    static const QRegularExpression dr_marker = _compile(u"\\bDR\\b\\.?");
    static const QRegularExpression cr_marker = _compile(u"\\bCR\\b");

    const QString cleaned = _clean_bank_text(text);
    double previous = _amount_after(cleaned, opening_pattern, _money_signed);
    const auto closing = closing_block.match(cleaned);
    const QString body = closing.hasMatch() ? cleaned.left(closing.capturedStart()) : cleaned;

    Transactions rows;
    for (const auto& [date, rest] : _split_date_chunks(body, u"\\d{2}-\\d{2}-\\d{4}")) {
        const QString kept = _cut_at(rest, page_cut);
        QList<QRegularExpressionMatch> amounts;
        for (auto it = amount_token.globalMatch(kept); it.hasNext();)
            amounts.append(it.next());
        if (amounts.size() < 2)
            continue;
        const auto& amount_match = amounts[amounts.size() - 2];
        const auto& balance_match = amounts.last();
        const double amount = _money(amount_match.captured(0));
        const double balance = _money_signed(balance_match.captured(0));

        QString narration = _strip_optional_value_date(kept.left(amount_match.capturedStart()).trimmed());
        narration.replace(line_break, QStringLiteral(" "));
        narration = _layout_narration(narration);
        narration.remove(branch_code);
        if (narration.isEmpty())
            narration = QStringLiteral("Bank transaction");

        Transaction row;
        row.date = _parse_date(date);
        row.narration = narration;
        row.reference = _extract_reference(narration);
        row.balance = balance;
        row.source = source;
        row.raw = date + QLatin1Char(' ') + rest;

        const QString marker =
            kept.mid(amount_match.capturedStart(), balance_match.capturedStart() - amount_match.capturedStart())
                .toUpper();
        bool credit = false;
        if (dr_marker.match(marker).hasMatch()) {
            credit = false;
        } else if (cr_marker.match(marker).hasMatch()) {
            credit = true;
        } else if (const double movement = _round2(balance - previous);
                   previous != 0.0 && std::fabs(_round2(std::fabs(movement)) - amount) <= 0.05 + 1e-9) {
            credit = movement > 0;
        } else {
            credit = _classify_by_narration(narration) == QLatin1String("credit");
        }
        (credit ? row.credit : row.debit) = amount;
        previous = balance;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace bank_parser
