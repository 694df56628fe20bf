// The counter ledger of each row: the user's rules (first match wins), the
// vote learned from the vouchers already in the books, and the user's own
// choices, which neither ever overwrites.
#pragma once

#include "core/transaction.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <chrono>
#include <utility>
#include <vector>

namespace ledger_choice {

using core::LedgerFrom;
using core::Transaction;
using core::Transactions;

// ---- Rules ----------------------------------------------------------------------------

// The rules file in the application folder.
inline constexpr QLatin1StringView LEDGER_RULES_FILE_NAME("ledger_rules.json");
// Rules are written by hand or by the window, a few hundred bytes each: a
// larger file is no rules file and is refused before it is read.
inline constexpr qint64 LEDGER_RULES_FILE_LIMIT = 4LL * 1024 * 1024;

// One rule: `text` is found in the row's narration (and/or reference) as a
// plain text (`contains`) or as a pattern, both regardless of case; `side`
// limits it to payments or receipts. In the file:
//   [{"contains": "ACME TRADERS", "ledger": "Acme Traders"},
//    {"pattern": "^ATM\\b", "side": "debit", "ledger": "Cash"},
//    {"contains": "CHQ 0045", "field": "reference", "ledger": "Rent"}]
// `field` is "narration" (the default), "reference", or "either".
struct LedgerRule
{
    enum class Match { Contains, Pattern };
    enum class Field { Narration, Reference, Either };
    enum class Side { Any, Debit, Credit };
    Match match = Match::Contains;
    QString text;
    Field field = Field::Narration;
    Side side = Side::Any;
    QString ledger;
};
using LedgerRules = std::vector<LedgerRule>;

// Why a rule cannot be used ("the pattern ... is not valid: ..."); empty
// when it can.
QString ledger_rule_problem(const LedgerRule& rule);

// The rules of a JSON text; throws UserError naming the rule ("rule 3: ...").
LedgerRules ledger_rules_from_json(const QByteArray& json);
// The JSON text of rules, one rule a line, keys only where they differ from
// the defaults.
QByteArray ledger_rules_json(const LedgerRules& rules);
// The rules of a file; no rules when there is no file. Throws UserError with
// the file's name.
LedgerRules read_ledger_rules(const QString& path);
// Writes the rules file (creating its folder). Throws UserError.
void write_ledger_rules(const QString& path, const LedgerRules& rules);

// Rules with their patterns compiled once.
class RuleMatcher
{
  public:
    RuleMatcher() = default;
    // Throws UserError for a rule that cannot be used.
    explicit RuleMatcher(LedgerRules rules);
    // The position of the first rule that matches the row; -1 when none does.
    int match(const Transaction& row) const;
    const LedgerRules& rules() const { return m_rules; }
    bool empty() const { return m_rules.empty(); }

  private:
    LedgerRules m_rules;
    std::vector<QString> m_folded;              // the folded text of each contains rule
    std::vector<QRegularExpression> m_patterns; // the compiled pattern of each pattern rule
};

// ---- Learning -------------------------------------------------------------------------

// A suggestion is taken only when its share of the vote reaches this: below
// it the row stays on the default ledger for the user to decide.
inline constexpr double LEDGER_CONFIDENCE_THRESHOLD = 0.9;

// The words of a narration that say who or what a payment is: case-folded,
// without digit runs, reference-like words (letters mixed with digits, masked
// numbers such as XXXX), single letters and repeats.
// "UPI/DR/412345678901/SHARMA ELEC/okaxis" gives upi, dr, sharma, elec, okaxis.
QStringList narration_tokens(const QString& narration);

struct LedgerSuggestion
{
    QString ledger; // empty: nothing learned says anything about this row
    double confidence = 0.0;
};

// A naive-Bayes vote of narration words (and the side of the row) for the
// counter ledger, learned from examples. Words that only name the channel
// (UPI, NEFT, ATM, ...) or that say nothing of a party (TO, PAYMENT, REF)
// neither vote nor are learned: a suggestion needs a word that can name the
// party.
class LedgerLearner
{
  public:
    void learn(const QString& narration, bool debit, const QString& ledger, int weight = 1);
    LedgerSuggestion suggest(const QString& narration, bool debit) const;
    // The examples learned (a weighted example counts its weight).
    int examples() const { return m_examples; }
    QStringList ledgers() const { return m_ledgers; }

  private:
    int ledger_index(const QString& ledger);

    QStringList m_ledgers;
    QHash<QString, int> m_ledger_index;
    std::vector<int> m_ledger_examples;  // examples per ledger
    std::vector<qint64> m_ledger_tokens; // tokens counted per ledger
    // Per token, its count with each ledger it was seen with, by ledger index.
    using LedgerCounts = std::vector<std::pair<int, int>>;
    QHash<QString, LedgerCounts> m_token_counts;
    int m_examples = 0;
};

// What choose_ledgers did.
struct LedgerChoiceCounts
{
    int by_rule = 0;
    int from_books = 0;
    int by_user = 0;
    int on_default = 0;
};

// Sets the counter ledger of every row the user has not set by hand: the
// first matching rule, else the learner's suggestion when its confidence
// reaches `threshold`, else the default (a ledger an earlier rule or
// suggestion set is taken back). Without a learner, ledgers learned before
// stay as they are unless a rule now covers the row.
// A suggestion of a ledger of `never_suggest` (compared with case and
// spacing folded; the posting's default ledger), or of a suspense ledger, is
// no suggestion: such a ledger holds the rows nobody has decided yet, and a
// row put there by learning would hide among the decided ones.
LedgerChoiceCounts choose_ledgers(Transactions& rows, const RuleMatcher& rules, const LedgerLearner* learner,
                                  double threshold = LEDGER_CONFIDENCE_THRESHOLD,
                                  const QStringList& never_suggest = {});

// True for a ledger that holds undecided rows: one of `unassigned` (case and
// spacing folded) or one whose name says suspense.
bool is_unassigned_ledger(const QString& ledger, const QStringList& unassigned = {});

// ---- Learning from the books ----------------------------------------------------------

// Where learning starts by default: twelve months before `today`.
QDate default_learning_start(const QDate& today);

// The days whose vouchers teach the ledgers of `rows`: from a year before
// their first date to their last, so that a statement of an earlier year
// learns from its own books. Without a dated row: the twelve months up to
// `today`.
std::pair<QDate, QDate> learning_period(const Transactions& rows, const QDate& today);

// Learns every voucher of `bank_ledger` dated `from` to `to` that TallyPrime
// lists (its narration and side, and its largest entry on another ledger),
// except those whose counter ledger holds undecided rows
// (is_unassigned_ledger with `unassigned`): a voucher left on Suspense
// teaches nothing about where its row belongs. Returns the number of
// vouchers learned. Throws TallyError or UserError.
int learn_from_tally(LedgerLearner& learner, const QString& host, int port, std::chrono::milliseconds timeout,
                     const QString& company, const QString& bank_ledger, const QDate& from, const QDate& to,
                     const QStringList& unassigned = {});

// ---- The user's own choices -----------------------------------------------------------

// The rows' ledgers the user set by hand, kept beside the rules so that they
// are learned again next time.
inline constexpr QLatin1StringView LEDGER_CHOICES_FILE_NAME("ledger_choices.json");
// Years of choices made one row at a time stay far below this.
inline constexpr qint64 LEDGER_CHOICES_FILE_LIMIT = 32LL * 1024 * 1024;

struct LedgerChoice
{
    QString narration;
    bool debit = true;
    QString ledger;
};
using LedgerChoices = std::vector<LedgerChoice>;

// The choices in a file; none when there is no file or it cannot be read
// (they are a convenience, never a reason to stop). A file that cannot be
// read is moved aside (core::move_damaged_file_aside), so that the next
// choice saved does not replace it, and `notice` says where it went.
LedgerChoices read_ledger_choices(const QString& path, QString* notice = nullptr);
// Adds the hand-set rows of `rows` to the file (a narration and side chosen
// again replaces the older choice), moving a damaged file aside first as
// read_ledger_choices does. Throws UserError when the file cannot be saved;
// the file as it was is kept.
void remember_ledger_choices(const QString& path, const Transactions& rows, QString* notice = nullptr);
// Each choice learned with more weight than one voucher of the books: the
// user chose it knowingly.
void learn_choices(LedgerLearner& learner, const LedgerChoices& choices);

} // namespace ledger_choice
