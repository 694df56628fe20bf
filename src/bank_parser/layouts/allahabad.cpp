// Allahabad Bank: the "Statement of Account" whose rows begin with a post date
// and a value date and end with one amount and the balance marked CR or DR.
// With a single amount column the side comes from the balance movement when
// it matches the amount, and from the narration otherwise.
#include "bank_parser/layouts/layouts.h"

namespace bank_parser {

Transactions _parse_allahabad_bank(const QString& text, const QString& source)
{
    static const QRegularExpression blank_lines = _compile(u"\\n{2,}");
    static const QRegularExpression row_start = _compile(u"\\d{2}/\\d{2}/\\d{4}\\s+\\d{2}/\\d{2}/\\d{4}\\b");
    static const QRegularExpression piece_pattern =
        _compile(u"^\\s*(\\d{2}/\\d{2}/\\d{4})\\s+(\\d{2}/\\d{2}/\\d{4})\\s+(.*)$", true,
                 QRegularExpression::DotMatchesEverythingOption);
    // The column headers and the bank name repeated at the top of the next page.
    static const QRegularExpression page_header =
        _compile(u"^[ \\t]*(?:Post\\s+Date\\s+Value\\b|Date\\b[ \\t]*$|Description\\s+DR\\s+CR\\s+Balance\\b"
                 u"|Allahabad\\s+Bank\\b)",
                 true, QRegularExpression::MultilineOption);
    static const QRegularExpression amount_balance =
        _compile(u"(?<![\\w/.,\\-])(\\d[\\d,]*\\.\\s*\\d{1,2})\\s+(\\d[\\d,]*\\.\\s*\\d{1,2})\\s*(CR|DR)\\b");
    static const QRegularExpression tilde = _compile(u"\\s*~\\s*");

    QString cleaned = _clean_bank_text(text);
    cleaned.replace(blank_lines, QStringLiteral("\n"));

    Transactions rows;
    double previous = 0.0;
    for (const QString& piece : _line_chunks(cleaned, row_start)) {
        const auto m = piece_pattern.match(piece);
        if (!m.hasMatch())
            continue;
        QString rest = m.captured(3);
        if (const qsizetype first_line_end = rest.indexOf(QLatin1Char('\n')); first_line_end >= 0) {
            if (const auto header = page_header.match(rest, first_line_end + 1); header.hasMatch())
                rest.truncate(header.capturedStart());
        }
        rest = _cut_at(rest, SUMMARY_PATTERN);

        QRegularExpressionMatch last;
        for (auto it = amount_balance.globalMatch(rest); it.hasNext();)
            last = it.next();
        if (!last.hasMatch())
            continue;
        const double amount = _money(last.captured(1));
        QString narration = rest.left(last.capturedStart());
        narration.replace(tilde, QStringLiteral(" "));

        Transaction row;
        row.date = _parse_date(m.captured(1));
        row.narration = _layout_narration(narration);
        row.reference = _extract_reference(row.narration);
        row.balance = _signed_balance(last.captured(2), last.captured(3));
        switch (_side_by_movement(previous, row.balance, amount, 0.05 + 1e-9, true)) {
        case MovementSide::Credit:
            row.credit = amount;
            break;
        case MovementSide::Debit:
            row.debit = amount;
            break;
        case MovementSide::None:
            (_classify_by_narration(row.narration) == QLatin1String("credit") ? row.credit : row.debit) =
                amount;
            break;
        }
        row.source = source;
        row.raw = piece.trimmed();
        previous = row.balance;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace bank_parser
