// Learning from the vouchers already in the books, and from the user's own
// choices in the grid.
#include "internal.h"

#include "core/whole_file.h"
#include "tally_export/voucher_parts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace ledger_choice {

namespace {

// A user's choice counts as this many vouchers of the books: it was made
// knowingly, while the books may hold a year of one old habit.
constexpr int CHOICE_WEIGHT = 3;

} // namespace

QDate default_learning_start(const QDate& today)
{
    return today.addMonths(-12);
}

std::pair<QDate, QDate> learning_period(const Transactions& rows, const QDate& today)
{
    QDate first;
    QDate last;
    for (const Transaction& row : rows) {
        if (const std::optional<QDate> date = core::read_iso_date(row.date)) {
            if (!first.isValid() || *date < first)
                first = *date;
            if (!last.isValid() || *date > last)
                last = *date;
        }
    }
    if (!first.isValid())
        return {default_learning_start(today), today};
    return {first.addYears(-1), last};
}

int learn_from_tally(LedgerLearner& learner, const QString& host, int port, std::chrono::milliseconds timeout,
                     const QString& company, const QString& bank_ledger, const QDate& from, const QDate& to,
                     const QStringList& unassigned)
{
    // The same ledger-vouchers collection the duplicate check reads: each
    // voucher comes with all its entries, so the counter ledger is there.
    const QString format = QStringLiteral("yyyyMMdd");
    const QString request =
        tally_export::_bank_vouchers_xml(company, bank_ledger, from.toString(format), to.toString(format));
    const QString response = tally_export::send_to_tally(request, host, port, timeout);
    QString problem;
    const auto vouchers = tally_export::_parse_bank_vouchers(response, bank_ledger, &problem);
    if (!vouchers)
        throw core::UserError(QStringLiteral("Could not read the vouchers of %1 from TallyPrime: %2")
                                  .arg(bank_ledger, problem));
    int learned = 0;
    for (const tally_export::ExistingVoucher& voucher : *vouchers) {
        if (voucher.counter_ledger.isEmpty() || voucher.bank_paise == 0 ||
            is_unassigned_ledger(voucher.counter_ledger, unassigned))
            continue;
        // A positive bank amount credits the bank: money went out, a debit
        // on the statement.
        learner.learn(voucher.narration, voucher.bank_paise > 0, voucher.counter_ledger);
        ++learned;
    }
    return learned;
}

LedgerChoices read_ledger_choices(const QString& path, QString* notice)
{
    QString problem;
    const std::optional<QByteArray> json = core::read_whole_file(path, LEDGER_CHOICES_FILE_LIMIT, &problem);
    QJsonParseError parse_error{};
    const QJsonDocument document = json ? QJsonDocument::fromJson(*json, &parse_error) : QJsonDocument();
    if (json && problem.isEmpty() && parse_error.error != QJsonParseError::NoError)
        problem =
            QStringLiteral("not JSON (%1 at byte %2)").arg(parse_error.errorString()).arg(parse_error.offset);
    else if (json && problem.isEmpty() && !document.isArray())
        problem = QStringLiteral("not a list of choices");
    if (!problem.isEmpty()) {
        QString why;
        const QString aside = core::move_damaged_file_aside(path, &why);
        const QString told =
            aside.isEmpty()
                ? QStringLiteral("The ledger choices %1 cannot be read (%2) nor moved aside (%3); "
                                 "no choice is saved until it is mended or removed.")
                      .arg(path, problem, why)
                : QStringLiteral("The ledger choices %1 could not be read (%2); the file is kept as "
                                 "%3 and new choices start afresh.")
                      .arg(path, problem, aside);
        if (aside.isEmpty())
            throw core::UserError(told);
        if (notice)
            *notice = told;
        return {};
    }
    LedgerChoices choices;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        LedgerChoice choice{object.value(QLatin1String("narration")).toString(),
                            object.value(QLatin1String("side")).toString() != QLatin1String("credit"),
                            object.value(QLatin1String("ledger")).toString().trimmed()};
        if (!choice.narration.isEmpty() && !choice.ledger.isEmpty())
            choices.push_back(choice);
    }
    return choices;
}

void remember_ledger_choices(const QString& path, const Transactions& rows, QString* notice)
{
    LedgerChoices choices = read_ledger_choices(path, notice);
    bool changed = false;
    for (const Transaction& row : rows) {
        if (row.ledger_from != LedgerFrom::User || row.ledger.isEmpty() || row.narration.trimmed().isEmpty())
            continue;
        const bool debit = row.debit != 0;
        const auto same = std::find_if(choices.begin(), choices.end(), [&](const LedgerChoice& choice) {
            return choice.debit == debit && choice.narration == row.narration;
        });
        if (same != choices.end() && same->ledger == row.ledger)
            continue;
        if (same != choices.end())
            choices.erase(same);
        choices.push_back({row.narration, debit, row.ledger});
        changed = true;
    }
    if (!changed)
        return;
    QJsonArray array;
    for (const LedgerChoice& choice : choices)
        array.append(QJsonObject{
            {QStringLiteral("narration"), choice.narration},
            {QStringLiteral("side"), choice.debit ? QStringLiteral("debit") : QStringLiteral("credit")},
            {QStringLiteral("ledger"), choice.ledger}});
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString problem;
    if (!core::save_whole_file(path, QJsonDocument(array).toJson(), &problem))
        throw core::UserError(QStringLiteral("Could not save the ledger choices %1: %2").arg(path, problem));
}

void learn_choices(LedgerLearner& learner, const LedgerChoices& choices)
{
    for (const LedgerChoice& choice : choices)
        learner.learn(choice.narration, choice.debit, choice.ledger, CHOICE_WEIGHT);
}

} // namespace ledger_choice
