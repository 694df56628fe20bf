// IDBI Bank: the layout whose row lines carry a "Cr." or "Dr." marker and an
// INR amount glued to the value date, and the serial-numbered layout.
#include "layouts/layouts.h"

namespace bank_parser {

// Each row must stand complete on one line. The marker states the side, so no balances need to be
// compared, and an empty result tells _parse_idbi to try the other layout.
Transactions _parse_idbi_cr_dr(const QString& text, const QString& source)
{
    // Exactly two decimals separate the amount from the date glued to it: "INR 1,500.002024-04-05
    // 10:15:30.00012 25,300.45" gives 1,500.00, skips the timestamp and the digits 12, and gives
    // the balance 25,300.45. DATE_TOKEN must not contain capturing groups, since the loop reads
    // the groups by number.
    static const QRegularExpression row_pattern =
        _compile(QStringLiteral("^(%1)\\s+(.*?)\\s+(Cr|Dr)\\.\\s+INR\\s+(\\d[\\d,]*\\.\\d{2})"
                                "(?:%1\\s+\\d{1,2}:\\d{2}:\\d{2}\\s*(?:AM|PM)|\\d{4}-\\d{2}-\\d{2}\\s+\\d{2}:"
                                "\\d{2}:\\d{2}\\.\\d{3})"
                                "\\d+\\s+(-?\\d[\\d,]*\\.\\d{2})")
                     .arg(DATE_TOKEN.toString()));

    Transactions rows;
    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        const auto m = row_pattern.match(trimmed);
        if (!m.hasMatch())
            continue;
        const QString narration = _collapse(m.captured(2));
        if (narration.isEmpty() || _is_summary_line(narration))
            continue;
        Transaction row;
        row.date = _parse_date(m.captured(1));
        row.narration = narration;
        row.reference = _extract_reference(narration);
        const double amount = _money(m.captured(4));
        // The pattern admits only Cr and Dr, so whatever is not Dr is a credit.
        if (m.captured(3).compare(QLatin1String("Dr"), Qt::CaseInsensitive) == 0)
            row.debit = amount;
        else
            row.credit = amount;
        row.balance = _money_signed(m.captured(5));
        row.source = source;
        row.raw = m.captured(0);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The marker layout is tried first, and its rows are returned as they are. Only when it finds none
// is the text cut at each serial number followed by a date and a time.
Transactions _parse_idbi(const QString& text, const QString& source)
{
    static const QRegularExpression serial_start =
        _compile(u"\\b\\d+\\s+\\d{2}/\\d{2}/\\d{4}\\s+\\d{2}:\\d{2}:\\d{2}\\s");
    // Group 1 is the transaction date; the time and the second date are skipped, and the remaining
    // text, line breaks included, goes to _parse_decimal_segment.
    static const QRegularExpression piece_pattern =
        _compile(u"^\\d+\\s+(\\d{2}/\\d{2}/\\d{4})\\s+\\d{2}:\\d{2}:\\d{2}\\s+\\d{2}/\\d{2}/\\d{4}\\s+(.*)$",
                 true, QRegularExpression::DotMatchesEverythingOption);

    Transactions rows = _parse_idbi_cr_dr(text, source);
    if (!rows.empty())
        return rows;

    QList<qsizetype> starts;
    auto it = serial_start.globalMatch(text);
    while (it.hasNext())
        starts.append(it.next().capturedStart());
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const QString piece = text.mid(starts[i], end - starts[i]);
        const auto m = piece_pattern.match(piece);
        if (!m.hasMatch())
            continue;
        QString body = m.captured(2);
        // The page footer begins with the bank's name, written exactly so.
        if (const qsizetype footer = body.indexOf(QLatin1String("IDBI Bank Ltd.")); footer >= 0)
            body.truncate(footer);
        if (auto row = _parse_decimal_segment(m.captured(1), body, source))
            rows.push_back(std::move(*row));
    }
    // Rows at this point come from the loop above, so a non-empty list also means that starts has
    // a first element. The opening balance is searched only above that first row, and the oldest
    // row is settled before the sides of the others are inferred.
    if (!rows.empty()) {
        // Only the opening balance above the table tells the oldest row's side.
        if (const auto opening = _opening_balance_above(text.left(starts.first())))
            _settle_oldest_row(rows, *opening);
    }
    _infer_debit_credit(rows);
    return rows;
}

} // namespace bank_parser
