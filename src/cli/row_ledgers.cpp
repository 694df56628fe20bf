// Each row's own counter ledger on the command line: --rules and
// --learn-from-tally read once, then applied to every file's rows.
#include "cli_internal.h"

#include <QFileInfo>

namespace cli {

RowLedgerOptions row_ledger_options(const std::function<bool(const char*)>& given,
                                    const std::function<QString(const char*)>& value,
                                    const QList<const char*>& learning_only)
{
    RowLedgerOptions options;
    if (!given("learn-from-tally")) {
        for (const char* name : learning_only + QList<const char*>{"since"}) {
            if (given(name))
                throw UsageError(
                    QStringLiteral("--%1 is only for --learn-from-tally").arg(QLatin1String(name)));
        }
    }
    if (given("rules"))
        options.rules_file = value("rules");
    options.learn = given("learn-from-tally");
    if (given("since")) {
        const std::optional<QDate> since = core::read_iso_date(value("since").trimmed());
        if (!since)
            throw UsageError(QStringLiteral("--since needs a date YYYY-MM-DD"));
        options.since = *since;
    }
    if (given("port")) {
        bool ok = false;
        options.port = value("port").trimmed().toInt(&ok);
        if (!ok || options.port < 1 || options.port > 65535)
            throw UsageError(QStringLiteral("Tally port must be a number."));
    }
    if (given("company"))
        options.company = value("company");
    if (given("bank-ledger"))
        options.bank_ledger = value("bank-ledger");
    if (options.learn && options.bank_ledger.trimmed().isEmpty())
        throw UsageError(QStringLiteral("--learn-from-tally needs --bank-ledger NAME"));
    return options;
}

RowLedgers prepare_row_ledgers(const RowLedgerOptions& options, QIODevice& err)
{
    RowLedgers ledgers;
    if (!options.rules_file.isEmpty()) {
        if (!QFileInfo(options.rules_file).isFile())
            throw core::UserError(
                QStringLiteral("The ledger rules %1 do not exist.").arg(options.rules_file));
        ledgers.rules = ledger_choice::RuleMatcher(ledger_choice::read_ledger_rules(options.rules_file));
    }
    if (options.learn) {
        const QDate today = QDate::currentDate();
        const QDate from =
            options.since.isValid() ? options.since : ledger_choice::default_learning_start(today);
        const QString bank_ledger = options.bank_ledger.trimmed();
        const QString company = options.company.trimmed();
        const auto timeout = std::chrono::seconds(options.timeout);
        ledgers.learner.emplace();
        const int learned =
            ledger_choice::learn_from_tally(*ledgers.learner, QStringLiteral("127.0.0.1"), options.port,
                                            timeout, company, bank_ledger, from, today);
        ledgers.contra_ledgers = tally_export::contra_ledger_names(
            tally_export::fetch_tally_ledgers(QStringLiteral("127.0.0.1"), options.port, timeout, company));
        write(err, QStringLiteral("Learned from %1 vouchers of %2 in TallyPrime, %3 to %4\n")
                       .arg(learned)
                       .arg(bank_ledger, from.toString(Qt::ISODate), today.toString(Qt::ISODate)));
    }
    return ledgers;
}

void choose_row_ledgers(core::Transactions& rows, const RowLedgers& ledgers, QIODevice& err,
                        const QString& prefix)
{
    const ledger_choice::LedgerChoiceCounts counts =
        ledger_choice::choose_ledgers(rows, ledgers.rules, ledgers.learner ? &*ledgers.learner : nullptr);
    write(err, QStringLiteral(
                   "%1Ledgers: %2 by rule, %3 from the books, %4 set by hand, %5 on the default ledger\n")
                   .arg(prefix)
                   .arg(counts.by_rule)
                   .arg(counts.from_books)
                   .arg(counts.by_user)
                   .arg(counts.on_default));
}

} // namespace cli
