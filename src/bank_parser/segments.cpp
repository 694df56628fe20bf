// Segment tools for layouts whose rows run on without line breaks, or whose
// rows are best cut at the dates that begin them.
#include "internal.h"

#include <QHash>

namespace bank_parser {

std::optional<Transaction> _parse_decimal_segment(const QString& date, const QString& body,
                                                  const QString& source, bool reverse_amounts)
{
    const auto amounts = _amount_matches(body);
    const qsizetype n = amounts.size();
    if (n < 2)
        return std::nullopt;
    QString amount_text;
    QString balance_text;
    QString narration;
    if (reverse_amounts) {
        // Amount and balance printed before the narration.
        amount_text = amounts[0].captured(0);
        balance_text = amounts[1].captured(0);
        narration = body.mid(amounts[1].capturedEnd());
    } else {
        amount_text = amounts[n - 2].captured(0);
        balance_text = amounts[n - 1].captured(0);
        narration = body.left(amounts[n - 2].capturedStart());
    }
    narration = _strip_chars(narration, u" -|");
    Transaction row;
    row.date = _parse_date(date);
    row.narration = narration.isEmpty() ? QStringLiteral("Bank transaction") : narration;
    row.reference = _extract_reference(body);
    row.balance = _money(balance_text);
    row.amount_hint = _money(amount_text);
    row.source = source;
    row.raw = date + QLatin1Char(' ') + body;
    return row;
}

Transactions _parse_glued_date_segments(const QString& text, const QString& source)
{
    static const QRegularExpression cut =
        _compile(QStringLiteral("(?<!\\d)%1(?=\\s)").arg(SEPARATED_DATE_TOKEN.toString()));
    static const QRegularExpression piece_pattern =
        _compile(QStringLiteral("^(%1)\\s+(.*)$").arg(SEPARATED_DATE_TOKEN.toString()), true,
                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression boi_opening = _compile(u"Balance\\s+-+\\s+(\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression brought_forward = _compile(u"^\\s*B\\s*/?\\s*F");

    QList<qsizetype> starts;
    auto it = cut.globalMatch(text);
    while (it.hasNext())
        starts.append(it.next().capturedStart());

    auto last_amount = [](const QString& s) {
        const auto amounts = _amount_matches(s);
        return amounts.isEmpty() ? 0.0 : _money(amounts.last().captured(0));
    };

    double opening = last_amount(text.left(starts.isEmpty() ? text.size() : starts.first()));
    if (text.toUpper().contains(QLatin1String("BANK OF INDIA"))) {
        if (const auto m = boi_opening.match(text); m.hasMatch())
            opening = _money(m.captured(1));
    }

    Transactions rows;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const QString piece = text.mid(starts[i], end - starts[i]);
        const auto m = piece_pattern.match(piece);
        if (!m.hasMatch())
            continue;
        const QString body = m.captured(2);
        if (brought_forward.match(body).hasMatch()) {
            if (const auto amounts = _amount_matches(body); !amounts.isEmpty())
                opening = _money(amounts.last().captured(0));
            continue;
        }
        if (SUMMARY_PATTERN.match(body.section(QLatin1Char('\n'), 0, 0)).hasMatch()) {
            // A summary word in a narration ("POS TOTAL ENERGIES") leaves the
            // row whole when its balance follows on from the row before.
            auto whole = _parse_decimal_segment(m.captured(1), body.section(QLatin1Char('\n'), 0, 0), source);
            if (whole && !rows.empty() && _follows_balance(rows.back(), *whole)) {
                rows.push_back(std::move(*whole));
                continue;
            }
        }
        if (_is_summary_line(body.left(40)))
            continue;
        QString kept = body;
        if (const auto summary = SUMMARY_PATTERN.match(kept); summary.hasMatch())
            kept.truncate(summary.capturedStart());
        kept = kept.section(QLatin1Char('\n'), 0, 0);
        if (auto row = _parse_decimal_segment(m.captured(1), kept, source))
            rows.push_back(std::move(*row));
    }

    if (!rows.empty() && opening != 0.0)
        _side_from_opening_balance(rows.front(), opening);
    _finalize_running_balance_sides(rows, 0.2);
    _reconcile_from_running_balance(rows, 0.05, RowOrder::Detect, 3.0);
    return rows;
}

std::vector<std::pair<QString, QString>> _split_date_chunks(const QString& text, QStringView date_pattern)
{
    // Callers pass one of a few date shapes; compile each once per thread.
    struct Compiled
    {
        QRegularExpression line_start;
        QRegularExpression piece;
    };
    thread_local QHash<QString, Compiled> cache;
    const QString date = date_pattern.toString();
    auto found = cache.find(date);
    if (found == cache.end()) {
        found = cache.insert(date, {_compile(QStringLiteral("^[ \\t]*(?=(?:%1)\\b)").arg(date), true,
                                             QRegularExpression::MultilineOption),
                                    _compile(QStringLiteral("^\\s*(%1)\\b\\s+(.*)$").arg(date), true,
                                             QRegularExpression::DotMatchesEverythingOption)});
    }
    const QRegularExpression& line_start = found->line_start;
    const QRegularExpression& piece_pattern = found->piece;

    QList<qsizetype> starts;
    auto it = line_start.globalMatch(text);
    while (it.hasNext())
        starts.append(it.next().capturedStart());

    std::vector<std::pair<QString, QString>> chunks;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const auto m = piece_pattern.match(QStringView(text).mid(starts[i], end - starts[i]));
        if (m.hasMatch())
            chunks.emplace_back(m.captured(1), m.captured(2));
    }
    return chunks;
}

} // namespace bank_parser
