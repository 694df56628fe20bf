// Learning from the vouchers already in the books, and from the user's own
// choices in the grid.
#include "internal.h"

#include "tally_export/voucher_parts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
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

int learn_from_tally(LedgerLearner& learner, const QString& host, int port, std::chrono::milliseconds timeout,
                     const QString& company, const QString& bank_ledger, const QDate& from, const QDate& to)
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
        if (voucher.counter_ledger.isEmpty() || voucher.bank_paise == 0)
            continue;
        // A positive bank amount credits the bank: money went out, a debit
        // on the statement.
        learner.learn(voucher.narration, voucher.bank_paise > 0, voucher.counter_ledger);
        ++learned;
    }
    return learned;
}

LedgerChoices read_ledger_choices(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    LedgerChoices choices;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        LedgerChoice choice{object.value(QLatin1String("narration")).toString(),
                            object.value(QLatin1String("side")).toString() != QLatin1String("credit"),
                            object.value(QLatin1String("ledger")).toString().trimmed()};
        if (!choice.narration.isEmpty() && !choice.ledger.isEmpty())
            choices.push_back(choice);
    }
    return choices;
}

void remember_ledger_choices(const QString& path, const Transactions& rows)
{
    LedgerChoices choices = read_ledger_choices(path);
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson()) < 0 || !file.commit())
        throw core::UserError(
            QStringLiteral("Could not save the ledger choices %1: %2").arg(path, file.errorString()));
}

void learn_choices(LedgerLearner& learner, const LedgerChoices& choices)
{
    for (const LedgerChoice& choice : choices)
        learner.learn(choice.narration, choice.debit, choice.ledger, CHOICE_WEIGHT);
}

} // namespace ledger_choice
