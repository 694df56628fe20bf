// Ledger rules: the file, its checks, and the first match.
#include "internal.h"

#include "core/whole_file.h"
#include "tally_export/voucher_parts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ledger_choice {

using core::UserError;

namespace {

QString field_text(LedgerRule::Field field)
{
    switch (field) {
    case LedgerRule::Field::Reference:
        return QStringLiteral("reference");
    case LedgerRule::Field::Either:
        return QStringLiteral("either");
    case LedgerRule::Field::Narration:
        break;
    }
    return QStringLiteral("narration");
}

QString side_text(LedgerRule::Side side)
{
    return side == LedgerRule::Side::Debit ? QStringLiteral("debit") : QStringLiteral("credit");
}

QString rule_text(LedgerRule::Field field, const Transaction& row)
{
    switch (field) {
    case LedgerRule::Field::Reference:
        return row.reference;
    case LedgerRule::Field::Either:
        return row.narration + QLatin1Char('\n') + row.reference;
    case LedgerRule::Field::Narration:
        break;
    }
    return row.narration;
}

} // namespace

QString _fold(const QString& text)
{
    // Full folding (ß as ss), as the narration presets compare.
    return tally_export::_case_fold(text);
}

QString ledger_rule_problem(const LedgerRule& rule)
{
    if (rule.ledger.trimmed().isEmpty())
        return QStringLiteral("no ledger is named");
    // TallyPrime's names hold none; written into the voucher document one
    // would be blanked, and the row posted to a ledger no one named.
    for (const QChar c : rule.ledger) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the ledger \"%1\" holds a control character (U+%2)")
                .arg(QString(rule.ledger).replace(c, QChar(0xFFFD)))
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    if (rule.text.trimmed().isEmpty())
        return rule.match == LedgerRule::Match::Pattern ? QStringLiteral("the pattern is empty")
                                                        : QStringLiteral("the text to look for is empty");
    if (rule.match == LedgerRule::Match::Pattern) {
        const QRegularExpression pattern(rule.text);
        if (!pattern.isValid())
            return QStringLiteral("the pattern \"%1\" is not valid: %2")
                .arg(rule.text, pattern.errorString());
    }
    return QString();
}

LedgerRules ledger_rules_from_json(const QByteArray& json)
{
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        throw UserError(QStringLiteral("not readable JSON (%1 at character %2)")
                            .arg(parse_error.errorString())
                            .arg(parse_error.offset));
    if (!document.isArray())
        throw UserError(
            QStringLiteral("the rules must be a list: [{\"contains\": \"...\", \"ledger\": \"...\"}]"));
    LedgerRules rules;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto fail = [i](const QString& why) {
            return UserError(QStringLiteral("rule %1: %2").arg(i + 1).arg(why));
        };
        if (!array.at(i).isObject())
            throw fail(QStringLiteral("not an object"));
        const QJsonObject object = array.at(i).toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            static const QStringList known = {QStringLiteral("contains"), QStringLiteral("pattern"),
                                              QStringLiteral("field"), QStringLiteral("side"),
                                              QStringLiteral("ledger")};
            if (!known.contains(it.key()))
                throw fail(QStringLiteral("unknown key \"%1\"").arg(it.key()));
            if (!it.value().isString())
                throw fail(QStringLiteral("\"%1\" is not a text").arg(it.key()));
        }
        LedgerRule rule;
        const bool contains = object.contains(QLatin1String("contains"));
        const bool pattern = object.contains(QLatin1String("pattern"));
        if (contains == pattern)
            throw fail(QStringLiteral("give either \"contains\" or \"pattern\""));
        rule.match = pattern ? LedgerRule::Match::Pattern : LedgerRule::Match::Contains;
        rule.text = object.value(pattern ? QLatin1String("pattern") : QLatin1String("contains")).toString();
        rule.ledger = object.value(QLatin1String("ledger")).toString().trimmed();
        const QString field = object.value(QLatin1String("field")).toString(QStringLiteral("narration"));
        if (field == QLatin1String("narration"))
            rule.field = LedgerRule::Field::Narration;
        else if (field == QLatin1String("reference"))
            rule.field = LedgerRule::Field::Reference;
        else if (field == QLatin1String("either"))
            rule.field = LedgerRule::Field::Either;
        else
            throw fail(QStringLiteral("\"field\" is \"narration\", \"reference\" or \"either\", not \"%1\"")
                           .arg(field));
        const QString side = object.value(QLatin1String("side")).toString();
        if (side.isEmpty())
            rule.side = LedgerRule::Side::Any;
        else if (side == QLatin1String("debit"))
            rule.side = LedgerRule::Side::Debit;
        else if (side == QLatin1String("credit"))
            rule.side = LedgerRule::Side::Credit;
        else
            throw fail(QStringLiteral("\"side\" is \"debit\" or \"credit\", not \"%1\"").arg(side));
        if (const QString problem = ledger_rule_problem(rule); !problem.isEmpty())
            throw fail(problem);
        rules.push_back(rule);
    }
    return rules;
}

QByteArray ledger_rules_json(const LedgerRules& rules)
{
    QByteArray out = "[";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const LedgerRule& rule = rules[i];
        QJsonObject object;
        object.insert(rule.match == LedgerRule::Match::Pattern ? QStringLiteral("pattern")
                                                               : QStringLiteral("contains"),
                      rule.text);
        if (rule.field != LedgerRule::Field::Narration)
            object.insert(QStringLiteral("field"), field_text(rule.field));
        if (rule.side != LedgerRule::Side::Any)
            object.insert(QStringLiteral("side"), side_text(rule.side));
        object.insert(QStringLiteral("ledger"), rule.ledger);
        out += i == 0 ? "\n  " : ",\n  ";
        out += QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    out += rules.empty() ? "]\n" : "\n]\n";
    return out;
}

LedgerRules read_ledger_rules(const QString& path)
{
    QString problem;
    const std::optional<QByteArray> json = core::read_whole_file(path, LEDGER_RULES_FILE_LIMIT, &problem);
    if (!problem.isEmpty())
        throw UserError(QStringLiteral("Could not read the ledger rules %1: %2").arg(path, problem));
    if (!json)
        return {};
    try {
        return ledger_rules_from_json(*json);
    } catch (const UserError& error) {
        throw UserError(QStringLiteral("The ledger rules %1 cannot be used: %2").arg(path, error.message()));
    }
}

void write_ledger_rules(const QString& path, const LedgerRules& rules)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString problem;
    if (!core::save_whole_file(path, ledger_rules_json(rules), &problem))
        throw UserError(QStringLiteral("Could not save the ledger rules %1: %2").arg(path, problem));
}

RuleMatcher::RuleMatcher(LedgerRules rules) : m_rules(std::move(rules))
{
    m_folded.resize(m_rules.size());
    m_patterns.resize(m_rules.size());
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        const LedgerRule& rule = m_rules[i];
        if (const QString problem = ledger_rule_problem(rule); !problem.isEmpty())
            throw UserError(QStringLiteral("rule %1: %2").arg(i + 1).arg(problem));
        if (rule.match == LedgerRule::Match::Pattern) {
            m_patterns[i] = QRegularExpression(rule.text, QRegularExpression::CaseInsensitiveOption |
                                                              QRegularExpression::UseUnicodePropertiesOption);
            m_patterns[i].optimize();
        } else {
            m_folded[i] = _fold(rule.text.trimmed());
        }
    }
}

int RuleMatcher::match(const Transaction& row) const
{
    const bool debit = row.debit != 0;
    const bool credit = !debit && row.credit != 0;
    QString folded[3]; // per field, folded on first use
    bool have[3] = {false, false, false};
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        const LedgerRule& rule = m_rules[i];
        if ((rule.side == LedgerRule::Side::Debit && !debit) ||
            (rule.side == LedgerRule::Side::Credit && !credit))
            continue;
        if (rule.match == LedgerRule::Match::Pattern) {
            if (m_patterns[i].match(rule_text(rule.field, row)).hasMatch())
                return static_cast<int>(i);
            continue;
        }
        const int f = static_cast<int>(rule.field);
        if (!have[f]) {
            folded[f] = _fold(rule_text(rule.field, row));
            have[f] = true;
        }
        if (folded[f].contains(m_folded[i]))
            return static_cast<int>(i);
    }
    return -1;
}

bool is_unassigned_ledger(const QString& ledger, const QStringList& unassigned)
{
    const auto folded = [](const QString& name) { return name.simplified().toCaseFolded(); };
    const QString name = folded(ledger);
    if (name.contains(QLatin1String("suspense")))
        return true;
    for (const QString& other : unassigned) {
        if (!other.trimmed().isEmpty() && folded(other) == name)
            return true;
    }
    return false;
}

LedgerChoiceCounts choose_ledgers(Transactions& rows, const RuleMatcher& rules, const LedgerLearner* learner,
                                  double threshold, const QStringList& never_suggest)
{
    LedgerChoiceCounts counts;
    for (Transaction& row : rows) {
        if (row.ledger_from == LedgerFrom::User && !row.ledger.isEmpty()) {
            ++counts.by_user;
            continue;
        }
        if (const int rule = rules.match(row); rule >= 0) {
            row.ledger = rules.rules()[static_cast<std::size_t>(rule)].ledger;
            row.ledger_from = LedgerFrom::Rule;
            row.ledger_confidence = 1.0;
            ++counts.by_rule;
            continue;
        }
        if (learner) {
            const LedgerSuggestion suggestion = learner->suggest(row.narration, row.debit != 0);
            if (!suggestion.ledger.isEmpty() && suggestion.confidence >= threshold &&
                !is_unassigned_ledger(suggestion.ledger, never_suggest)) {
                row.ledger = suggestion.ledger;
                row.ledger_from = LedgerFrom::Books;
                row.ledger_confidence = suggestion.confidence;
                ++counts.from_books;
                continue;
            }
        } else if (row.ledger_from == LedgerFrom::Books && !row.ledger.isEmpty() &&
                   !is_unassigned_ledger(row.ledger, never_suggest)) {
            ++counts.from_books;
            continue;
        }
        row.ledger.clear();
        row.ledger_from = LedgerFrom::Default;
        row.ledger_confidence = 0.0;
        ++counts.on_default;
    }
    return counts;
}

} // namespace ledger_choice
