// Steps that several bank layouts share.
#include "layouts/layouts.h"

#include <QHash>

#include <cmath>

namespace bank_parser {

std::optional<RowTail> _row_tail(const QString& text)
{
    const auto amounts = _amount_matches(text);
    const qsizetype n = amounts.size();
    if (n < 2)
        return std::nullopt;
    const auto& amount = amounts[n - 2];
    const auto& balance = amounts[n - 1];
    return RowTail{amount.captured(0),   balance.captured(0),     amount.capturedStart(),
                   amount.capturedEnd(), balance.capturedStart(), balance.capturedEnd()};
}

QString _layout_narration(const QString& text)
{
    const QString narration = _strip_chars(_collapse(text), u" -|");
    return narration.isEmpty() ? QStringLiteral("Bank transaction") : narration;
}

double _amount_after(const QString& text, const QRegularExpression& pattern, double (*read)(const QString&))
{
    const auto m = pattern.match(text);
    return m.hasMatch() ? read(m.captured(1)) : 0.0;
}

QStringList _line_chunks(const QString& text, const QRegularExpression& line_start)
{
    // One scan over the whole text: matching at each line's start on its own
    // would check the whole text again for every line. The blanks are taken
    // possessively, so the pattern is tried only where the line's text begins.
    thread_local QHash<QString, QRegularExpression> cache;
    const QString key =
        QString::number(int(line_start.patternOptions())) + QLatin1Char(':') + line_start.pattern();
    auto found = cache.find(key);
    if (found == cache.end()) {
        found =
            cache.insert(key, _compile(QStringLiteral("^[ \\t]*+(?=(?:%1))").arg(line_start.pattern()), false,
                                       line_start.patternOptions() | QRegularExpression::MultilineOption));
    }
    QList<qsizetype> starts;
    for (auto it = found->globalMatch(text); it.hasNext();)
        starts.append(it.next().capturedStart());
    QStringList chunks;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        chunks.append(text.mid(starts[i], end - starts[i]));
    }
    return chunks;
}

void _side_from_balance_movement(Transaction& row, double amount, double& previous_balance)
{
    if (previous_balance != 0.0) {
        const double movement = _round2(row.balance - previous_balance);
        if (movement > 0)
            row.credit = amount;
        else if (movement < 0)
            row.debit = amount;
    }
    previous_balance = row.balance;
}

bool _is_reference_token(const QString& token)
{
    static const QRegularExpression reference = _compile(u"^[A-Za-z0-9/\\-]*\\d[A-Za-z0-9/\\-]*$");
    return reference.match(token).hasMatch();
}

MovementSide _side_by_movement(double previous, double balance, double amount, double margin, bool inclusive)
{
    if (previous == 0.0)
        return MovementSide::None;
    const double movement = _round2(balance - previous);
    const double gap = std::fabs(std::fabs(movement) - amount);
    if (inclusive ? gap > margin : gap >= margin)
        return MovementSide::None;
    return movement < 0 ? MovementSide::Debit : MovementSide::Credit;
}

std::optional<double> _opening_balance_above(const QString& text_before_rows)
{
    static const QRegularExpression phrase = _compile(
        u"\\bopening\\s+bal(?:ance)?\\b|\\bbrought\\s+forward\\b|(?<![A-Za-z])B\\s*/\\s*F(?![A-Za-z])");
    std::optional<double> opening;
    const auto lines = text_before_rows.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const auto m = phrase.match(line);
        if (!m.hasMatch())
            continue;
        const auto amounts = _amount_matches(line.mid(m.capturedEnd()));
        if (!amounts.isEmpty())
            opening = _money_with_balance_marker(amounts.last().captured(0));
    }
    return opening;
}

void _settle_oldest_row(Transactions& rows, double opening_balance)
{
    if (rows.empty() || opening_balance == 0.0)
        return;
    Transaction& oldest = _is_newest_first(rows) ? rows.back() : rows.front();
    if (oldest.debit == 0.0 && oldest.credit == 0.0 && oldest.balance != 0.0)
        _side_from_opening_balance(oldest, opening_balance);
}

} // namespace bank_parser
