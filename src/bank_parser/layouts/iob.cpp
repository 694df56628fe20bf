// Indian Overseas Bank: the report-style statement ("DEBIT AMT", "CREDIT AMT",
// balances suffixed DR or CR), read as one line so that any arrangement of
// its table cells reads alike, and the statement with the columns
// "Debit(Rs)", "Credit(Rs)", "Balance(Rs)".
#include "layouts/layouts.h"

namespace bank_parser {

// Works on one flattened line: each dd-mm-yyyy date opens a chunk that runs to the next date, and
// a chunk counts as a row only if it holds a balance with DR or CR and an amount before it. The
// amount stays unsided in amount_hint until _apply_opening_balance has all the rows.
Transactions _parse_iob_html(const QString& text, const QString& source)
{
    static const QRegularExpression opening_pattern =
        _compile(u"Account\\s+Opening\\s+balance\\s*:\\s*(\\d[\\d,]*\\.\\d{2})(DR|CR)?");
    static const QRegularExpression report_end =
        _compile(u"\\b(?:Closing\\s+Balance|Grand\\s+Total|End\\s+of\\s+Report)\\b");
    // No word boundary closes the date, so a narration printed straight after the year still
    // starts a row.
    static const QRegularExpression row_date = _compile(u"\\b\\d{2}-\\d{2}-\\d{4}");
    static const QRegularExpression piece_pattern = _compile(u"^(\\d{2}-\\d{2}-\\d{4})\\s*(.*)$");
    // The page footer and the next page's heading follow the last row of a
    // page inside its chunk: the row's text ends there (skipping the chunk
    // would lose the last row of every page).
    static const QRegularExpression page_furniture =
        _compile(u"\\b(?:Page\\s+\\d+|Report\\s+for\\s+the\\s+Period)\\b");
    static const QRegularExpression not_a_row =
        _compile(u"\\b(?:Brought\\s+Forward|Account\\s+Opening\\s+balance)\\b");
    // The suffix is required: it tells the balance from the plain transaction amount before it.
    static const QRegularExpression balance_pattern = _compile(u"(\\d[\\d,]*\\.\\d{2})(DR|CR)\\b");
    static const QRegularExpression leading_date =
        _compile(QStringLiteral("^\\s*%1\\s*").arg(DATE_TOKEN.toString()));
    // An instrument or serial number printed before the narration.
    static const QRegularExpression leading_number = _compile(u"^[A-Z]?\\d+\\s+(?:\\d+\\s+)?", false);

    QString flat = text;
    // Non-breaking spaces become plain ones first, so that the collapse and the patterns treat
    // them like any other gap.
    flat.replace(QChar(0x00A0), QLatin1Char(' '));
    flat = _collapse(flat);
    const auto opening_match = opening_pattern.match(flat);
    const double opening = opening_match.hasMatch()
                               ? _signed_balance(opening_match.captured(1), opening_match.captured(2))
                               : 0.0;
    // The first closing phrase ends the body; otherwise the last chunk would run on into the
    // totals.
    const auto end = report_end.match(flat);
    const QString body = end.hasMatch() ? flat.left(end.capturedStart()) : flat;

    QList<qsizetype> starts;
    for (auto it = row_date.globalMatch(body); it.hasNext();)
        starts.append(it.next().capturedStart());

    Transactions rows;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype stop = i + 1 < starts.size() ? starts[i + 1] : body.size();
        const QString chunk = body.mid(starts[i], stop - starts[i]);
        const QString kept = _cut_at(chunk, page_furniture);
        // Tested after the cut, so a phrase in the page furniture cannot discard the row above it.
        if (not_a_row.match(kept).hasMatch())
            continue;
        const auto piece = piece_pattern.match(kept);
        if (!piece.hasMatch())
            continue;
        // The first suffixed figure is the balance and the last amount before it is the
        // transaction. In "05-04-2024 12345 NEFT ABC 1,500.00 20,000.00CR" the balance is
        // 20,000.00CR and the amount 1,500.00; a figure earlier in the narration is passed over.
        const auto balance = balance_pattern.match(kept);
        if (!balance.hasMatch())
            continue;
        const auto amounts = _amount_matches(kept.left(balance.capturedStart()));
        if (amounts.isEmpty())
            continue;
        const auto& amount = amounts.last();
        const QString before_amount = kept.left(amount.capturedStart());

        QString narration = before_amount;
        narration.remove(leading_date);
        // Trimmed first because the pattern is anchored at the start: "12345 NEFT ABC" becomes
        // "NEFT ABC".
        narration = narration.trimmed().remove(leading_number);

        Transaction row;
        row.date = _parse_date(piece.captured(1));
        row.narration = _layout_narration(narration);
        // Read from the text as it was before the leading number was removed, so that number can
        // still be found as the reference.
        row.reference = _extract_reference(before_amount);
        row.balance = _signed_balance(balance.captured(1), balance.captured(2));
        row.amount_hint = _money(amount.captured(0));
        row.source = source;
        row.raw = chunk;
        rows.push_back(std::move(row));
    }
    _apply_opening_balance(rows, opening);
    return rows;
}

// Needs no inference of sides: the debit and credit columns are both printed, with "-" in an empty
// one. The heading must be present, and each chunk takes its figures from the last triplet before
// the footer.
Transactions _parse_iob_debit_credit_balance_text(const QString& text, const QString& source)
{
    static const QRegularExpression header = _compile(u"Debit\\(Rs\\)\\s+Credit\\(Rs\\)\\s+Balance\\(Rs\\)");
    static const QRegularExpression date_line =
        _compile(u"\\d{2}-[A-Za-z]{3}-\\d{2}[ \\t]*$", true, QRegularExpression::MultilineOption);
    static const QRegularExpression piece_pattern = _compile(u"^\\s*(\\d{2}-[A-Za-z]{3}-\\d{2})(.*)$", true,
                                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression footer =
        _compile(u"\\b(?:Effective\\s+available\\s+balance|This\\s+is\\s+a\\s+computer\\s+generated|Page\\s+"
                 u"\\d+\\s+of\\s+\\d+)\\b");
    // The lookarounds keep a match from starting or ending inside a longer figure, or at a hyphen
    // within a word. The balance must be a figure; only the first two columns accept "-".
    static const QRegularExpression triplet =
        _compile(u"(?<![\\w.,\\-])(-|\\d[\\d,]*\\.\\d{2})\\s+(-|\\d[\\d,]*\\.\\d{2})\\s+(\\d[\\d,]*\\.\\d{2})"
                 u"(?![\\w.,])");
    // A bracketed note above the narration, which may run over two lines.
    static const QRegularExpression leading_note = _compile(u"^\\s*\\([^)]*\\)\\s*");

    if (!header.match(text).hasMatch())
        return {};
    const QString cleaned = _clean_bank_text(text);

    auto read = [](const QString& figure) { return figure == QLatin1String("-") ? 0.0 : _money(figure); };
    Transactions rows;
    for (const QString& chunk : _line_chunks(cleaned, date_line)) {
        const auto piece = piece_pattern.match(chunk);
        if (!piece.hasMatch())
            continue;
        const QString rest = _cut_at(piece.captured(2), footer);
        // The last match wins, since the narration may hold figures of its own. "- 500.00
        // 12,500.00" gives debit 0, credit 500 and balance 12,500.
        QRegularExpressionMatch last;
        for (auto it = triplet.globalMatch(rest); it.hasNext();)
            last = it.next();
        if (!last.hasMatch())
            continue;
        QString narration = rest.left(last.capturedStart());
        narration.remove(leading_note);

        Transaction row;
        row.date = _parse_date(piece.captured(1));
        row.narration = _layout_narration(narration);
        row.reference = _extract_reference(row.narration);
        row.debit = read(last.captured(1));
        row.credit = read(last.captured(2));
        row.balance = _money(last.captured(3));
        row.source = source;
        row.raw = chunk.trimmed();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace bank_parser
