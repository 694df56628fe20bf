// corvane-tally-sim: see tally_sim.h.
#include "corvane/version.h"
#include "tally_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-tally-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A TallyPrime-compatible XML server on 127.0.0.1 holding the books of one open company.\n"
        "GET /state returns the books as JSON. Requests over 64 MB get HTTP 413; requests with a DTD\n"
        "or elements nested over 256 deep are refused with a line error."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0 picks a free one)."),
                      QStringLiteral("PORT"), QStringLiteral("9000")});
    parser.addOption({QStringLiteral("company"), QStringLiteral("Name of the open company."),
                      QStringLiteral("NAME"), QStringLiteral("My Company")});
    parser.addOption({QStringLiteral("ledger"),
                      QStringLiteral("A ledger of the company, repeatable; replaces the default ledgers. "
                                     "GROUP defaults to \"Suspense A/c\"."),
                      QStringLiteral("NAME[:GROUP]")});
    parser.addOption(
        {QStringLiteral("state"),
         QStringLiteral("JSON file holding the books: loaded at start when it exists (it then wins over "
                        "--company and --ledger; a file that does not read as books stops the start), "
                        "saved before an import that changed them is answered (an import that cannot "
                        "be saved is undone and answered with a line error)."),
         QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("strict-masters"),
                      QStringLiteral("Refuse a master that already exists instead of altering it.")});
    parser.addOption(
        {QStringLiteral("fault"),
         QStringLiteral(
             "Fault on the Nth POST, repeatable: N:hang, N:reset, N:empty, N:http500, "
             "N:notxml, N:cut (carried out, its answer cut off halfway), N:refuse (listening stops "
             "before it) or N:delay:MS."),
         QStringLiteral("N:KIND")});
    parser.addOption({QStringLiteral("quiet"), QStringLiteral("Do not log requests on standard error.")});
    parser.addOption({QStringLiteral("idle-timeout-ms"),
                      QStringLiteral("Answer 408 and close a connection whose request stops arriving for MS "
                                     "milliseconds."),
                      QStringLiteral("MS"), QStringLiteral("30000")});
    parser.addOption({QStringLiteral("request-deadline-ms"),
                      QStringLiteral("Answer 408 and close a connection whose whole request has not arrived "
                                     "MS milliseconds after it opened, however steadily it arrives."),
                      QStringLiteral("MS"), QStringLiteral("30000")});
    parser.addOption(
        {QStringLiteral("max-connections"),
         QStringLiteral("Open connections kept at most; the longest-idle one is closed for a new one."),
         QStringLiteral("N"), QStringLiteral("256")});
    parser.process(app);

    const auto fail = [](const QString& message) {
        std::fprintf(stderr, "corvane-tally-sim: %s\n", qPrintable(message));
        return 2;
    };

    tally_sim::Options options;
    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));
    options.port = static_cast<quint16>(port);
    options.books.company = parser.value(QStringLiteral("company"));
    const QStringList ledgers = parser.values(QStringLiteral("ledger"));
    if (ledgers.isEmpty()) {
        options.books.ledgers = tally_sim::Books::default_ledgers();
    } else {
        for (const QString& ledger_text : ledgers) {
            const qsizetype colon = ledger_text.lastIndexOf(QLatin1Char(':'));
            tally_sim::Ledger ledger{colon < 0 ? ledger_text : ledger_text.left(colon),
                                     colon < 0 ? QStringLiteral("Suspense A/c") : ledger_text.mid(colon + 1)};
            ledger.name = ledger.name.trimmed();
            ledger.parent = ledger.parent.trimmed();
            if (ledger.name.isEmpty())
                return fail(QStringLiteral("--ledger needs a name"));
            if (!options.books.has_group(ledger.parent))
                return fail(QStringLiteral("group '%1' of ledger '%2' is not a TallyPrime group")
                                .arg(ledger.parent, ledger.name));
            options.books.ledgers.push_back(ledger);
        }
    }
    options.state_file = parser.value(QStringLiteral("state"));
    options.strict_masters = parser.isSet(QStringLiteral("strict-masters"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    options.idle_timeout_ms = parser.value(QStringLiteral("idle-timeout-ms")).toInt(&ok);
    if (!ok || options.idle_timeout_ms < 1)
        return fail(QStringLiteral("--idle-timeout-ms needs a positive number"));
    options.request_deadline_ms = parser.value(QStringLiteral("request-deadline-ms")).toInt(&ok);
    if (!ok || options.request_deadline_ms < 1)
        return fail(QStringLiteral("--request-deadline-ms needs a positive number"));
    options.max_connections = parser.value(QStringLiteral("max-connections")).toInt(&ok);
    if (!ok || options.max_connections < 1)
        return fail(QStringLiteral("--max-connections needs a positive number"));
    for (const QString& fault_text : parser.values(QStringLiteral("fault"))) {
        QString error;
        const auto fault = tally_sim::parse_fault(fault_text, &error);
        if (!fault)
            return fail(error);
        options.faults.push_back(*fault);
    }

    tally_sim::Server server(std::move(options));
    QString error;
    if (!server.start(&error))
        return fail(error);
    // Tests read this line to learn the port when they asked for port 0.
    std::printf("corvane-tally-sim listening on 127.0.0.1:%u, company '%s'\n",
                static_cast<unsigned>(server.port()), qPrintable(server.books().company));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
