// Indian Bank: the branch statement, whose transaction and value dates stand
// on lines of their own above the narration, and the "ACCOUNT ACTIVITY"
// statement with INR amounts and "-" for an empty column.
#include "layouts/layouts.h"

namespace bank_parser {

// Uses each pair of date lines as the beginning of a row, and the last two amounts before the next
// pair as the amount and the balance. The loop sets no side; that is left to the opening balance
// step at the end.
Transactions _parse_indian_bank(const QString& text, const QString& source)
{
    // Joins "05/04/" and "2024" on the next line to "05/04/2024". This must happen before the date
    // pairs are searched, because they need each date whole on its line.
    static const QRegularExpression wrapped_year = _compile(u"(\\d{2}/\\d{2}/)[ \\t]*\\r?\\n\\s*(\\d{4})");
    static const QRegularExpression opening_pattern = _compile(u"BALANCE\\s+B/F\\s+(\\d[\\d,]*\\.\\d{2})");
    // Two successive lines that hold nothing but a date each. MultilineOption lets the anchors
    // match at every line, so a date within a narration does not start a row. Only the first date
    // is captured.
    static const QRegularExpression date_pair =
        _compile(u"^[ \\t]*(\\d{2}/\\d{2}/\\d{4})[ \\t]*\\r?\\n[ \\t]*\\d{2}/\\d{2}/\\d{4}[ \\t]*$", true,
                 QRegularExpression::MultilineOption);
    static const QRegularExpression body_cut =
        _compile(u"\\b(?:END\\s+OF\\s+STATEMENT|Unless\\s+a\\s+constituent)\\b");

    // The replacement works on a copy, and all positions used below refer to this joined text, not
    // to the argument.
    const QString joined = QString(text).replace(wrapped_year, QStringLiteral("\\1\\2"));
    double opening = 0.0;
    if (const auto m = opening_pattern.match(joined); m.hasMatch())
        opening = _money(m.captured(1));

    QList<QRegularExpressionMatch> pairs;
    auto it = date_pair.globalMatch(joined);
    while (it.hasNext())
        pairs.append(it.next());

    Transactions rows;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const auto& pair = pairs[i];
        const qsizetype end = i + 1 < pairs.size() ? pairs[i + 1].capturedStart() : joined.size();
        QString body = joined.mid(pair.capturedEnd(), end - pair.capturedEnd());
        if (const auto cut = body_cut.match(body); cut.hasMatch())
            body.truncate(cut.capturedStart());
        const auto amounts = _amount_matches(body);
        const qsizetype n = amounts.size();
        // A row needs both an amount and a balance; the indexes n - 2 and n - 1 below rely on this
        // check.
        if (n < 2)
            continue;
        QStringList lines;
        // The narration ends where the second-last amount begins, so an earlier amount inside it
        // remains part of the narration.
        const auto body_lines = body.left(amounts[n - 2].capturedStart()).split(QLatin1Char('\n'));
        for (const QString& line : body_lines) {
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
        }
        // A code and a one- or two-character marker head some narration blocks.
        if (lines.size() >= 2 && lines[1].size() <= 2)
            lines = lines.mid(2);

        Transaction row;
        row.date = _parse_date(pair.captured(1));
        row.narration = _layout_narration(lines.join(QLatin1Char(' ')));
        row.reference = _extract_reference(row.narration);
        row.balance = _money_with_balance_marker(amounts[n - 1].captured(0));
        row.amount_hint = _money(amounts[n - 2].captured(0));
        row.source = source;
        // Takes the text from the date pair to the next one, including whatever body_cut removed
        // from the body.
        row.raw = joined.mid(pair.capturedStart(), end - pair.capturedStart()).trimmed();
        rows.push_back(std::move(row));
    }
    _apply_opening_balance(rows, opening);
    return rows;
}

// Cuts the table at dates that begin a line and takes the last two INR amounts of each piece. The
// side follows from the position of the "-" for the empty column, so no comparison of balances is
// needed.
Transactions _parse_indian_bank_activity(const QString& text, const QString& source)
{
    static const QRegularExpression gate =
        _compile(u"ACCOUNT\\s+ACTIVITY\\s+Date\\s+Transaction\\s+Details\\s+Debits\\s+Credits\\s+Balance");
    // The date must stand at the beginning of a line, so one in the middle of the details does not
    // split a row.
    static const QRegularExpression row_start =
        _compile(QStringLiteral("^[ \\t]*(?=(?:%1)\\b)").arg(TEXT_MONTH_DATE_TOKEN.toString()), true,
                 QRegularExpression::MultilineOption);
    // TEXT_MONTH_DATE_TOKEN must not contain capturing groups, as the loop expects the date in
    // group 1 and the rest in group 2.
    static const QRegularExpression piece_pattern =
        _compile(QStringLiteral("^\\s*(%1)\\s+(.*)$").arg(TEXT_MONTH_DATE_TOKEN.toString()), true,
                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression header_line =
        _compile(u"^[ \\t]*Date\\s+Transaction\\s+Details\\s+Debits\\s+Credits\\s+Balance[ \\t]*$", true,
                 QRegularExpression::MultilineOption);
    static const QRegularExpression inr_amount = _compile(u"INR\\s+(\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression empty_column_before = _compile(u"-\\s*$");
    static const QRegularExpression broken_branch = _compile(u"\\s*/?\\s*BR\\s*ANCH\\s*:");

    if (!gate.match(text).hasMatch())
        return {};
    const qsizetype activity = text.indexOf(QLatin1String("ACCOUNT ACTIVITY"));
    // 16 is the length of "ACCOUNT ACTIVITY". The gate allows other spacing between the two words,
    // so the exact text may be absent; then the whole text is searched.
    const QString body = activity >= 0 ? text.mid(activity + 16) : text;

    QList<qsizetype> starts;
    auto it = row_start.globalMatch(body);
    while (it.hasNext())
        starts.append(it.next().capturedStart());

    Transactions rows;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : body.size();
        QString piece = body.mid(starts[i], end - starts[i]);
        // When a row runs across a page break, the repeated column heading would otherwise end up
        // in its narration.
        piece.replace(header_line, QString());
        const auto m = piece_pattern.match(piece);
        if (!m.hasMatch())
            continue;
        const QString rest = m.captured(2);
        QList<QRegularExpressionMatch> money;
        auto values = inr_amount.globalMatch(rest);
        while (values.hasNext())
            money.append(values.next());
        if (money.size() < 2)
            continue;
        // The last INR amount is the balance and the one before it the transaction. Credits read
        // "- INR 500.00 INR 1,500.00" and debits "INR 500.00 - INR 1,500.00", so only the text
        // before the amount is checked for the dash.
        const auto& amount_match = money[money.size() - 2];
        const double amount = _money(amount_match.captured(1));
        const QString before = rest.left(amount_match.capturedStart());

        Transaction row;
        row.date = _parse_date(m.captured(1));
        QString narration = _collapse(before);
        // Mends a word broken by a line wrap: "/BR ANCH :" becomes " /BRANCH :". It comes before
        // the reference is extracted, so that step works on the mended narration.
        narration.replace(broken_branch, QStringLiteral(" /BRANCH :"));
        row.narration = _layout_narration(narration);
        row.reference = _extract_reference(row.narration);
        // A "-" in the Debits column puts the amount in the Credits column.
        if (empty_column_before.match(before).hasMatch())
            row.credit = amount;
        else
            row.debit = amount;
        row.balance = _money(money.last().captured(1));
        row.source = source;
        row.raw = piece.trimmed();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace bank_parser
