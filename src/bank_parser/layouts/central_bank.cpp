// Central Bank of India: one line a row (posting date, value date, narration,
// amount, balance), the narration going on over lines that begin with dots.
#include "bank_parser/layouts/layouts.h"

namespace bank_parser {

Transactions _parse_central_bank(const QString& text, const QString& source)
{
    static const QRegularExpression opening_pattern =
        _compile(u"BROUGHT\\s+FORWARD\\s*:\\s*(\\d[\\d,]*\\.\\d{2})(CR|DR)?");
    static const QRegularExpression heading =
        _compile(u"\\b(?:Page\\s+Summary|TOLL\\s+FREE|Statement\\s+From|Value\\s+Post\\s+Details|Date\\s+Date)\\b");
    static const QRegularExpression row_line =
        _compile(u"^\\s*(\\d{1,2}/\\d{1,2}/\\d{2,4})\\s+\\d{1,2}/\\d{1,2}/\\d{2,4}\\s+(.*)$");
    static const QRegularExpression continuation = _compile(u"^\\s*\\.\\s*\\.");
    static const QRegularExpression leading_to = _compile(u"^TO\\b");
    static const QRegularExpression leading_by = _compile(u"^BY\\b");

    if (!text.toUpper().contains(QLatin1String("CENTRAL BANK OF INDIA")))
        return {};

    double previous = 0.0;
    if (const auto m = opening_pattern.match(text); m.hasMatch())
        previous = _signed_balance(m.captured(1), m.captured(2));

    Transactions rows;
    std::optional<Transaction> open;
    auto finish = [&rows, &open]() {
        if (!open)
            return;
        open->narration = _collapse(open->narration);
        if (open->narration.isEmpty())
            open->narration = QStringLiteral("Bank transaction");
        rows.push_back(std::move(*open));
        open.reset();
    };

    for (QString raw_line : text.split(QLatin1Char('\n'))) {
        raw_line.replace(QChar(0x00A0), QLatin1Char(' '));
        const QString line = _collapse(raw_line);
        if (line.isEmpty())
            continue;
        if (_is_summary_line(line) || heading.match(line).hasMatch()) {
            finish();
            continue;
        }
        if (const auto m = row_line.match(line); m.hasMatch()) {
            finish();
            const QString rest = m.captured(2);
            const auto tail = _row_tail(rest);
            if (!tail)
                continue;
            const double amount = _money(tail->amount_text);
            Transaction row;
            row.date = _parse_date(m.captured(1));
            row.narration = _strip_chars(rest.left(tail->amount_start), u" -|.");
            row.reference = _extract_reference(rest);
            row.balance = _balance_money(tail->balance_text);
            row.source = source;
            row.raw = line;
            const QString upper = row.narration.toUpper();
            bool credit = false;
            if (leading_to.match(upper).hasMatch())
                credit = false;
            else if (leading_by.match(upper).hasMatch())
                credit = true;
            else if (previous != 0.0)
                credit = _round2(row.balance - previous) > 0;
            (credit ? row.credit : row.debit) = amount;
            previous = row.balance;
            open = std::move(row);
            continue;
        }
        if (open && continuation.match(raw_line).hasMatch()) {
            const QString more = _strip_chars(line, u" .");
            open->narration += QLatin1Char(' ') + more;
            if (open->reference.isEmpty())
                open->reference = _extract_reference(more);
        }
        // Any other line leaves the open row as it is.
    }
    finish();
    return rows;
}

} // namespace bank_parser
