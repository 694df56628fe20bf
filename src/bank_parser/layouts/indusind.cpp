// IndusInd Bank: the "Statement of Account" with year-first dates, which the
// PDF text layer often breaks after the year ("2025-" at the end of a line,
// "04-17" at the start of the next).
#include "bank_parser/layouts/layouts.h"

namespace bank_parser {

Transactions _parse_indusind_split_date_statement(const QString& text, const QString& source)
{
    static const QRegularExpression split_date = _compile(u"\\b(20\\d{2}-)[ \\t]*\\n\\s*(\\d{2}-\\d{2})");
    static const QRegularExpression blank_lines = _compile(u"\\n{2,}");
    static const QRegularExpression furniture = _compile(
        u"\\b(?:Date\\s+Particulars\\s+Ref\\s+No|Statement\\s+Of\\s+Account|Page\\s*\\d+|Opening\\s+Balance"
        u"|Closing\\s+Balance|Generated\\s+on)\\b");
    // A year whose month and day went elsewhere opens a further row of the same date.
    static const QRegularExpression bare_year = _compile(u"\\b20\\d{2}-(?=\\s+\\S)");
    static const QRegularExpression opening_pattern =
        _compile(u"\\bOpening\\s+Balance\\b[ \\t:]*(-?\\d[\\d,]*\\.\\d{2}(?:[ \\t]*(?:Cr|Dr)\\b)?)");

    const QString upper = text.toUpper();
    if (!upper.contains(QLatin1String("INDUSIND BANK")) ||
        !upper.contains(QLatin1String("STATEMENT OF ACCOUNT")))
        return {};

    QString joined = text;
    joined.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    joined.replace(split_date, QStringLiteral("\\1\\2"));
    joined.replace(blank_lines, QStringLiteral("\n"));

    Transactions rows;
    for (const auto& [date, rest] : _split_date_chunks(joined, u"20\\d{2}-\\d{2}-\\d{2}")) {
        const QString chunk = _cut_at(rest, furniture);
        QList<qsizetype> cuts{0};
        for (auto it = bare_year.globalMatch(chunk); it.hasNext();)
            cuts.append(it.next().capturedStart());
        for (qsizetype i = 0; i < cuts.size(); ++i) {
            const qsizetype end = i + 1 < cuts.size() ? cuts[i + 1] : chunk.size();
            QString segment = chunk.mid(cuts[i], end - cuts[i]);
            if (const auto year = bare_year.match(segment); year.hasMatch() && year.capturedStart() == 0)
                segment = segment.mid(year.capturedEnd());
            segment = segment.trimmed();
            const auto tail = _row_tail(segment);
            if (!tail)
                continue;
            Transaction row;
            row.date = _parse_date(date);
            row.narration = _layout_narration(segment.left(tail->amount_start));
            row.balance = _money_signed(tail->balance_text);
            row.amount_hint = _money(tail->amount_text);
            row.source = source;
            row.raw = date + QLatin1Char(' ') + segment;
            rows.push_back(std::move(row));
        }
    }
    // The oldest row has no row before it to take its side from; without the
    // opening balance it would keep an unsided amount and be dropped later.
    _settle_oldest_row(rows, _amount_after(joined, opening_pattern, _money_with_balance_marker));
    _infer_debit_credit(rows);
    return _clean_parsed_transactions(rows);
}

} // namespace bank_parser
