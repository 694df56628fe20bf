// Scanning a command's arguments: options anywhere before "--", and usage
// mistakes named as the user typed them.
#include "cli_internal.h"

#include <QSet>

namespace cli {

Scan scan_arguments(QCommandLineParser& parser, const QStringList& arguments,
                    const QList<QCommandLineOption>& options, const QHash<QString, QString>& value_hints)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    parser.addOptions(options);
    Scan scan;
    if (parser.parse(QStringList{QStringLiteral("corvane-cli")} + arguments)) {
        scan.help = parser.isSet(help);
        return scan;
    }
    QSet<QString> flags{QStringLiteral("h"), QStringLiteral("help")};
    QSet<QString> with_value;
    for (const QCommandLineOption& option : options) {
        for (const QString& name : option.names())
            (option.valueName().isEmpty() ? flags : with_value).insert(name);
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-"))
            continue;
        const QString spelled = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString name = spelled.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("h") || name == QLatin1String("help")) {
            scan.help = true;
            return scan;
        }
        if (!with_value.contains(name) && !flags.contains(name)) {
            scan.error = QStringLiteral("unknown option '%1'").arg(arg);
            return scan;
        }
        if (with_value.contains(name) && !spelled.contains(QLatin1Char('='))) {
            if (i + 1 >= arguments.size()) {
                scan.error = QStringLiteral("%1 needs a value%2").arg(arg, value_hints.value(name));
                return scan;
            }
            ++i;
        }
    }
    scan.error = parser.errorText();
    return scan;
}

QCommandLineOption value_option(const char* name)
{
    return QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
}

QCommandLineOption flag_option(const char* name)
{
    return QCommandLineOption(QString::fromLatin1(name));
}

std::optional<int> scan_reader_arguments(QCommandLineParser& parser, const QStringList& arguments,
                                         const QList<QCommandLineOption>& options, QIODevice& out,
                                         QIODevice& err, ReaderArguments& read)
{
    const Scan scan =
        scan_arguments(parser, arguments,
                       QList<QCommandLineOption>{value_option("format"), value_option("password")} + options,
                       {{QStringLiteral("format"), QStringLiteral(" (json or csv)")}});
    if (scan.help)
        return write_usage(out);
    if (!scan.error.isEmpty())
        return usage_error(err, scan.error);
    read.format = parser.isSet(QStringLiteral("format")) ? parser.value(QStringLiteral("format"))
                                                         : QStringLiteral("json");
    if (read.format != QLatin1String("json") && read.format != QLatin1String("csv"))
        return usage_error(err, QStringLiteral("unknown format '%1' (json or csv)").arg(read.format));
    if (parser.isSet(QStringLiteral("password")))
        read.password = parser.value(QStringLiteral("password"));
    read.files = parser.positionalArguments();
    return std::nullopt;
}

TallyOptions parse_tally_options(const QStringList& arguments, const QStringList& allowed, bool wants_files)
{
    static const QStringList flags = {QStringLiteral("allow-duplicates"), QStringLiteral("hsn-as-item-name"),
                                      QStringLiteral("learn-from-tally")};
    QList<QCommandLineOption> options;
    for (const QString& name : allowed)
        options.append(flags.contains(name) ? QCommandLineOption(name)
                                            : QCommandLineOption(name, QString(), QStringLiteral("value")));
    QCommandLineParser parser;
    const Scan scan = scan_arguments(parser, arguments, options);
    // (Help was answered before: see run_tally_command.)
    if (!scan.error.isEmpty())
        throw UsageError(scan.error);

    TallyOptions result;
    result.files = parser.positionalArguments();
    if (!wants_files && !result.files.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument '%1'").arg(result.files.first()));
    // Only the command's own options are asked for (the others are unknown to the parser).
    const auto given = [&parser, &allowed](const char* name) {
        return allowed.contains(QLatin1String(name)) && parser.isSet(QString::fromLatin1(name));
    };
    const auto text = [&parser, &given](const char* name, QString& field) {
        if (given(name))
            field = parser.value(QString::fromLatin1(name));
    };
    const auto number = [&parser, &given](const char* name, int minimum, int maximum, const QString& message,
                                          int& field) {
        if (!given(name))
            return;
        bool ok = false;
        const int parsed = parser.value(QString::fromLatin1(name)).trimmed().toInt(&ok);
        if (!ok || parsed < minimum || parsed > maximum)
            throw UsageError(message);
        field = parsed;
    };
    text("company", result.company);
    text("bank-ledger", result.bank_ledger);
    text("counter-ledger", result.counter_ledger);
    text("cash-ledger", result.cash_ledger);
    text("presets", result.presets_file);
    text("o", result.output);
    text("diagnostics", result.diagnostics);
    text("party-ledger", result.party_ledger);
    text("purchase-ledger", result.purchase_ledger);
    text("cgst-ledger", result.cgst_ledger);
    text("sgst-ledger", result.sgst_ledger);
    text("igst-ledger", result.igst_ledger);
    text("masters-dir", result.masters_dir);
    if (given("password"))
        result.password = parser.value(QStringLiteral("password"));
    result.hsn_as_item_name = given("hsn-as-item-name");
    number("port", 1, 65535, QStringLiteral("Tally port must be a number."), result.port);
    number("timeout", 1, 86400, QStringLiteral("--timeout needs a whole number of seconds"), result.timeout);
    number("batch-pause-ms", 0, 600000, QStringLiteral("--batch-pause-ms needs a whole number"),
           result.batch_pause_ms);
    result.allow_duplicates = given("allow-duplicates");
    // tally-xml talks to TallyPrime only to learn from it.
    const bool writes_document = !allowed.contains(QLatin1String("timeout"));
    result.row_ledgers = row_ledger_options(
        given, [&parser](const char* name) { return parser.value(QString::fromLatin1(name)); },
        writes_document ? QList<const char*>{"port"} : QList<const char*>{});
    result.row_ledgers.timeout = result.timeout;
    if (wants_files && result.files.isEmpty())
        throw UsageError(QStringLiteral("needs at least one FILE"));
    return result;
}

} // namespace cli
