// Row clean-up: letterheads, addresses, footers and page-break repeats that the
// text layer mixes into statement rows.
#include "internal.h"

#include <cmath>

namespace bank_parser {

namespace {

bool same_amount(double a, double b)
{
    return _round2(a) == _round2(b);
}

} // namespace

bool _is_bank_address_noise(const QString& line)
{
    static const QRegularExpression transaction_signal =
        _compile(u"\\b(?:UPI|IMPS|NEFT|RTGS|ATM|POS|CHQ|CHEQUE|TRANSFER|CASH|DEBIT|CREDIT|PAID|RECEIVED)\\b");
    const QString text = _collapse(line);
    if (text.isEmpty())
        return true;
    if (!BANK_ADDRESS_NOISE_PATTERN.match(text).hasMatch())
        return false;
    return !transaction_signal.match(text).hasMatch() && !DECIMAL_AMOUNT_PATTERN.match(text).hasMatch();
}

QString _clean_transaction_narration(const QString& narration)
{
    QString text = _collapse(narration);
    // Letterhead that ran into a narration is cut away; a narration that
    // begins with such words ("CUSTOMER CARE REFUND") is the narration.
    const auto cut = NARRATION_CUT_PATTERN.match(text);
    if (cut.hasMatch() && cut.capturedStart() > 0)
        text.truncate(cut.capturedStart());
    // "Page N of M" needs the word; most narrations do not hold it.
    if (_contains_ascii_nocase(text, u"page"))
        text.remove(PAGE_MARKER_PATTERN);
    text = _strip_chars(_collapse(text), u" -|:,.");
    return text.isEmpty() ? QStringLiteral("Bank transaction") : text;
}

Transactions _clean_parsed_transactions(const Transactions& rows)
{
    return _clean_parsed_transactions(Transactions(rows));
}

Transactions _clean_parsed_transactions(Transactions&& rows)
{
    // Cleaned in place: a second array of every row would be new memory to
    // fault in, which on a long statement costs more than the cleaning.
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Transaction& row = rows[i];
        row.narration = _clean_transaction_narration(row.narration);
        row.raw = _cut_at(row.raw, RAW_CUT_PATTERN);
        const bool has_amount = row.debit != 0.0 || row.credit != 0.0;
        if (!has_amount && row.amount_hint == 0.0 && _is_bank_address_noise(row.narration))
            continue;
        if (!has_amount && row.narration.compare(QLatin1String("Bank transaction"), Qt::CaseInsensitive) == 0)
            continue;
        if (kept != i)
            rows[kept] = std::move(row);
        ++kept;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
    return _drop_pagebreak_duplicate_rows(std::move(rows));
}

Transactions _drop_pagebreak_duplicate_rows(Transactions rows)
{
    // Kept rows are moved down in place: a statement of a hundred thousand
    // rows is not copied to drop a few.
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Transaction& row = rows[i];
        if (kept > 0) {
            const Transaction& before = rows[kept - 1];
            // A row printed again at the top of the next page: same row, and a
            // page marker between the two copies. The raw texts are cut at
            // letterhead here, where a copy is suspected, so a caller need not
            // cut every row's (cutting twice changes nothing).
            if (before.date == row.date && same_amount(before.debit, row.debit) &&
                same_amount(before.credit, row.credit) && same_amount(before.balance, row.balance) &&
                _normalize_narration_key(before.narration) == _normalize_narration_key(row.narration) &&
                PAGE_MARKER_PATTERN
                    .match(_cut_at(before.raw, RAW_CUT_PATTERN) + QLatin1Char(' ') +
                           _cut_at(row.raw, RAW_CUT_PATTERN))
                    .hasMatch())
                continue;
        }
        if (kept != i)
            rows[kept] = std::move(row);
        ++kept;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
    return rows;
}

QString _normalize_narration_key(const QString& narration)
{
    QString key;
    const QString upper = narration.toUpper();
    key.reserve(qMin<qsizetype>(upper.size(), 80));
    for (const QChar c : upper) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            key.append(c);
            if (key.size() == 80)
                break;
        }
    }
    return key;
}

bool _has_valid_transaction_date(const Transaction& row)
{
    const auto date = read_iso_date(row.date.trimmed());
    if (!date)
        return false;
    // Read the clock at each call: a long-running session may cross a new year.
    const int current_year = QDate::currentDate().year();
    return date->year() >= 2000 && date->year() <= current_year + 1;
}

Transactions _drop_safe_zero_amount_rows(const Transactions& rows, double tolerance)
{
    Transactions kept;
    for (const Transaction& row : rows) {
        if (_has_valid_transaction_date(row) &&
            (std::fabs(row.debit) > tolerance || std::fabs(row.credit) > tolerance))
            kept.push_back(row);
    }
    return kept;
}

Transactions _prepare_transactions(const Transactions& rows)
{
    return _drop_safe_zero_amount_rows(rows);
}

QString _classify_by_narration(const QString& narration)
{
    static const QRegularExpression credit_phrase = _compile(
        u"\\b(?:BY\\s+TRANSFER|BY\\s+CLEARING|BY\\s+CASH|CASH\\s+DEPOSIT|CHEQUE\\s+DEPOSIT|DEPOSIT)\\b");
    return credit_phrase.match(narration.toUpper()).hasMatch() ? QStringLiteral("credit")
                                                               : QStringLiteral("debit");
}

} // namespace bank_parser
