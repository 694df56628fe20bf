// City Union Bank: a row begins at a line starting with a date such as
// 05-Apr-2025; its particulars may stand above and below that line, and the
// text does not always print the amount and the balance in the same place,
// so the pair that continues the running balance is looked for.
#include "layouts/layouts.h"
#include "pending_row.h"

#include <cmath>
#include <tuple>

namespace bank_parser {

namespace {

// A row holds a handful of figures; past this many the text is not a row and
// the pair search (quadratic in them) is not run.
constexpr qsizetype kMaxPairSearchAmounts = 32;

// A figure of a row, read both as an amount and as a balance.
struct Figure
{
    qsizetype start;
    qsizetype end;
    double amount;  // magnitude
    double balance; // with its sign
};

bool continues(double previous, double balance, double amount)
{
    return std::fabs(std::fabs(_round2(balance - previous)) - amount) <= 0.05 + 1e-9;
}

// The pair (balance, amount) of two different figures that continues the
// running balance best: smallest difference, then smallest amount, then two
// figures standing next to each other, then the balance printed first.
std::optional<std::pair<qsizetype, qsizetype>> best_pair(const std::vector<Figure>& figures, double previous)
{
    std::optional<std::pair<qsizetype, qsizetype>> best;
    std::tuple<double, double, int, qsizetype> best_key;
    const qsizetype n = qsizetype(figures.size());
    for (qsizetype b = 0; b < n; ++b) {
        const double movement = std::fabs(_round2(figures[b].balance - previous));
        if (movement <= 0.05 + 1e-9)
            continue;
        for (qsizetype a = 0; a < n; ++a) {
            if (a == b)
                continue;
            const double difference = std::fabs(movement - figures[a].amount);
            if (difference > 0.05 + 1e-9)
                continue;
            const int apart = std::abs(a - b) == 1 ? 0 : 1;
            const auto key = std::make_tuple(_round2(difference), figures[a].amount, apart, b);
            if (!best || key < best_key) {
                best = std::make_pair(b, a);
                best_key = key;
            }
        }
    }
    return best;
}

} // namespace

Transactions _parse_city_union_bank(const QString& text, const QString& source)
{
    static const QRegularExpression opening_pattern =
        _compile(u"Opening\\s+Balance\\s+as\\s+on\\s+\\d{1,2}-[A-Za-z]{3}-\\d{4}\\s+(-?\\d[\\d,]*\\.\\d{2})");
    // Keywords ending in a colon count only where a value follows it directly.
    static const QRegularExpression heading = _compile(
        u"\\b(?:CITY\\s+UNION\\s+BANK|Branch\\s*:|Ref\\s+No|STATEMENT\\s+OF\\s+ACCOUNT|Visit\\s+www"
        u"|Dial\\s+your\\s+bank|Account\\s+No\\s*:|Account\\s+Type\\s*:|Customer\\s+No\\s*:|CKYC|Opening\\s+"
        u"Balance"
        u"|Amt\\s+Brought\\s+Forward|Date\\s+Particulars|Page\\s+\\d+\\s+of\\s+\\d+|Regd\\.?\\s+Office"
        u"|Telephone\\s+No|Website\\s*:|CIN\\s*:|Mode\\s+Of\\s+Operation|Date\\s+of\\s+Opening|Limit\\s*:)"
        u"\\b");
    static const QRegularExpression footer_cut = _compile(
        u"\\b(?:Page\\s+\\d+\\s+of\\s+\\d+|Regd\\.?\\s+Office|Telephone\\s+No|Website\\s*:|CIN\\s*:)\\b");
    static const QRegularExpression date_line = _compile(u"^\\s*(\\d{1,2}-[A-Za-z]{3}-\\d{4})\\b\\s*(.*)$");
    static const QRegularExpression credit_word = _compile(u"(?:^|\\s)BY\\b|/CR/");

    const QString upper = text.toUpper();
    if (!(upper.contains(QLatin1String("CITY UNION BANK")) || upper.contains(QLatin1String("CIUB"))) ||
        !upper.contains(QLatin1String("STATEMENT OF ACCOUNT")) ||
        !upper.contains(QLatin1String("DATE PARTICULARS")))
        return {};

    const QString cleaned = _clean_bank_text(text);
    double previous = _amount_after(cleaned, opening_pattern, _money_signed);

    Transactions rows;
    // Where the date line's own text begins in the pending row's joined parts:
    // lead lines printed above the date come before it.
    qsizetype own_text_start = 0;
    auto flush_pending = [&](const QString& date, const QString& joined) {
        const QString body = _cut_at(joined, footer_cut);
        const auto matches = _amount_matches(body);
        const qsizetype n = matches.size();
        if (n < 2)
            return;
        std::vector<Figure> figures;
        for (const auto& m : matches) {
            const QString figure = m.captured(0);
            figures.push_back({m.capturedStart(), m.capturedEnd(), _money(figure), _money_signed(figure)});
        }
        // The balance came first when the row's own line (not the particulars
        // printed above it) begins with an amount; a cheque number there is
        // not a balance.
        qsizetype amount = n - 2;
        qsizetype balance = n - 1;
        if (matches[0].capturedStart() == own_text_start) {
            balance = 0;
            amount = n - 1;
        }
        if (previous != 0.0 && !continues(previous, figures[balance].balance, figures[amount].amount) &&
            n <= kMaxPairSearchAmounts) {
            if (const auto pair = best_pair(figures, previous)) {
                balance = pair->first;
                amount = pair->second;
            }
        }
        QString narration = body;
        for (const qsizetype i : {std::max(amount, balance), std::min(amount, balance)})
            narration.replace(figures[i].start, figures[i].end - figures[i].start, QStringLiteral(" "));

        Transaction row;
        row.date = _parse_date(date);
        row.narration = _layout_narration(narration);
        row.reference = _extract_reference(body);
        row.balance = figures[balance].balance;
        const double value = figures[amount].amount;
        bool credit = false;
        if (previous != 0.0 && continues(previous, row.balance, value))
            credit = _round2(row.balance - previous) > 0;
        else
            credit = credit_word.match(row.narration.toUpper()).hasMatch();
        (credit ? row.credit : row.debit) = value;
        row.source = source;
        row.raw = date + QLatin1Char(' ') + body;
        previous = row.balance;
        rows.push_back(std::move(row));
    };

    PendingRow pending;
    // Every line without an amount outside a row may be the next row's particulars.
    const auto no_amount = [](const QString& line) { return !DECIMAL_AMOUNT_PATTERN.match(line).hasMatch(); };
    for (QString line : cleaned.split(QLatin1Char('\n'))) {
        line.replace(QChar(0x00A0), QLatin1Char(' '));
        line.replace(QChar(0xFFFE), QLatin1Char(' '));
        line = _collapse(line);
        if (line.isEmpty() || _is_summary_line(line) || heading.match(line).hasMatch()) {
            if (pending.has_amounts())
                pending.flush(flush_pending);
            pending.clear_lead();
            continue;
        }
        if (const auto m = date_line.match(line); m.hasMatch()) {
            pending.flush(flush_pending);
            const qsizetype lead_size = pending.lead_text_size();
            pending.open(m.captured(1), m.captured(2));
            own_text_start = lead_size;
            continue;
        }
        if (pending.is_open())
            pending.append(line);
        else
            pending.add_lead(line, no_amount);
    }
    pending.flush(flush_pending);
    return rows;
}

} // namespace bank_parser
