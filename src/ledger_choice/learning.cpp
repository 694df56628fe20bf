// The vote for a row's counter ledger learned from narrations: multinomial
// naive Bayes over the words that stay the same from one month to the next.
#include "internal.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace ledger_choice {

namespace {

// Add-alpha smoothing: a word never seen with a ledger lowers its score
// without ruling it out. Small, since a party's name is seen with one ledger
// only: a word seen twice with a ledger then outweighs the ledgers that never
// had it twenty to one.
constexpr double SMOOTHING = 0.1;

// Words that name how money moved (the channel, the instrument) or that
// carry no meaning for a counterparty. They appear in most narrations, so
// on their own they would carry a row to whatever ledger they were seen with
// most: "NEFT RENT LANDLORD" to Salaries because salaries went by NEFT. They
// neither vote nor are learned. Case-folded, as narration_tokens gives words.
const QSet<QString>& non_party_words()
{
    static const QSet<QString> words = {
        // channels and instruments
        QStringLiteral("upi"), QStringLiteral("neft"), QStringLiteral("imps"), QStringLiteral("rtgs"),
        QStringLiteral("atm"), QStringLiteral("pos"), QStringLiteral("chq"), QStringLiteral("cheque"),
        QStringLiteral("nach"), QStringLiteral("ecs"), QStringLiteral("ach"), QStringLiteral("clg"),
        QStringLiteral("clearing"), QStringLiteral("trf"), QStringLiteral("transfer"), QStringLiteral("inb"),
        QStringLiteral("ib"), QStringLiteral("mb"), QStringLiteral("txn"), QStringLiteral("tran"),
        QStringLiteral("transaction"),
        // what every payment is, and the small words around names
        QStringLiteral("payment"), QStringLiteral("pay"), QStringLiteral("paid"), QStringLiteral("cr"),
        QStringLiteral("dr"), QStringLiteral("credit"), QStringLiteral("debit"), QStringLiteral("ref"),
        QStringLiteral("no"), QStringLiteral("to"), QStringLiteral("by"), QStringLiteral("from"),
        QStringLiteral("for"), QStringLiteral("via"), QStringLiteral("the"), QStringLiteral("of"),
        QStringLiteral("and")};
    return words;
}

bool is_masked_number(const QString& token)
{
    // Banks print account and card numbers as XXXXXX1234; the digits go as a
    // run, and what stays is a row of x that says nothing.
    return std::all_of(token.begin(), token.end(), [](QChar c) { return c == QLatin1Char('x'); });
}

} // namespace

QString _side_token(bool debit)
{
    // Not a word a narration can hold: it is split on anything but letters
    // and digits.
    return debit ? QStringLiteral("<debit>") : QStringLiteral("<credit>");
}

QStringList narration_tokens(const QString& narration)
{
    const QString folded = _fold(narration);
    QStringList tokens;
    QSet<QString> seen;
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n;) {
        if (!folded[i].isLetterOrNumber()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool digits = false;
        bool letters = false;
        for (; i < n && folded[i].isLetterOrNumber(); ++i) {
            if (folded[i].isDigit())
                digits = true;
            else
                letters = true;
        }
        // Digit runs are amounts, dates and references; words mixed with
        // digits are references too (IFSC codes, UTRs, cheque ids), and both
        // change from one payment to the next.
        if (digits || !letters || i - start < 2)
            continue;
        const QString token = folded.mid(start, i - start);
        if (is_masked_number(token) || seen.contains(token))
            continue;
        seen.insert(token);
        tokens.append(token);
    }
    return tokens;
}

int LedgerLearner::ledger_index(const QString& ledger)
{
    const auto found = m_ledger_index.constFind(ledger);
    if (found != m_ledger_index.constEnd())
        return *found;
    const int index = static_cast<int>(m_ledgers.size());
    m_ledgers.append(ledger);
    m_ledger_index.insert(ledger, index);
    m_ledger_examples.push_back(0);
    m_ledger_tokens.push_back(0);
    return index;
}

void LedgerLearner::learn(const QString& narration, bool debit, const QString& ledger, int weight)
{
    const QString name = ledger.trimmed();
    if (name.isEmpty() || weight <= 0)
        return;
    QStringList words = narration_tokens(narration);
    words.removeIf([](const QString& token) { return non_party_words().contains(token); });
    if (words.isEmpty())
        return;
    const int index = ledger_index(name);
    m_ledger_examples[static_cast<std::size_t>(index)] += weight;
    m_examples += weight;
    const auto count = [&](const QString& token) {
        // Only the ledgers a word was seen with are kept: with a ledger per
        // voucher, a count for every ledger under every word grows as their
        // product.
        LedgerCounts& counts = m_token_counts[token];
        const auto at =
            std::lower_bound(counts.begin(), counts.end(), index,
                             [](const std::pair<int, int>& seen, int wanted) { return seen.first < wanted; });
        if (at == counts.end() || at->first != index)
            counts.insert(at, {index, weight});
        else
            at->second += weight;
        m_ledger_tokens[static_cast<std::size_t>(index)] += weight;
    };
    for (const QString& token : words)
        count(token);
    count(_side_token(debit));
}

LedgerSuggestion LedgerLearner::suggest(const QString& narration, bool debit) const
{
    const std::size_t ledgers = m_ledgers.size();
    if (ledgers == 0)
        return {};
    // Only the words seen in learning vote, and only those that can name a
    // party: a row none of whose such words were ever seen gets no
    // suggestion, whatever its channel or side says.
    std::vector<const LedgerCounts*> known;
    for (const QString& token : narration_tokens(narration)) {
        if (non_party_words().contains(token))
            continue;
        const auto found = m_token_counts.constFind(token);
        if (found != m_token_counts.constEnd())
            known.push_back(&*found);
    }
    if (known.empty())
        return {};
    const auto side = m_token_counts.constFind(_side_token(debit));
    if (side != m_token_counts.constEnd())
        known.push_back(&*side);

    // Every known word counts as unseen with every ledger first, then the
    // ledgers it was seen with are put right: the work follows what was
    // learned, not words times ledgers.
    const double vocabulary = static_cast<double>(m_token_counts.size());
    const double unseen = std::log(SMOOTHING);
    std::vector<double> scores(ledgers);
    for (std::size_t c = 0; c < ledgers; ++c) {
        const double prior =
            std::log((m_ledger_examples[c] + 1.0) / (m_examples + static_cast<double>(ledgers)));
        const double denominator = std::log(static_cast<double>(m_ledger_tokens[c]) + SMOOTHING * vocabulary);
        scores[c] = prior + static_cast<double>(known.size()) * (unseen - denominator);
    }
    for (const LedgerCounts* counts : known) {
        for (const auto& [ledger, seen] : *counts)
            scores[static_cast<std::size_t>(ledger)] += std::log(seen + SMOOTHING) - unseen;
    }
    // The winner's share of the vote: scores are logarithms, so they are
    // taken relative to the best before they are raised again.
    const auto best = std::max_element(scores.begin(), scores.end());
    double total = 0.0;
    for (const double score : scores)
        total += std::exp(score - *best);
    return {m_ledgers[static_cast<qsizetype>(best - scores.begin())], 1.0 / total};
}

} // namespace ledger_choice
