// Each row's own counter ledger through corvane-cli: --rules, and
// --learn-from-tally against the simulator over real HTTP.
#include "cli/cli.h"
#include "support/full_disk.h"
#include "support/sim_fixture.h"
#include "tally_export/tally_export.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run_cli(const QStringList& arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const int status = cli::run(arguments, out, err);
    return {status, out.data(), err.data()};
}

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write fixture");
    return path;
}

// A May statement of a small trading business.
const QByteArray STATEMENT = "01-05-2025 Opening Balance 2,00,000.00\n"
                             "02-05-2025 NEFT-HDFC0000123-ACME TRADERS-N122250012345 12,000.00 1,88,000.00\n"
                             "05-05-2025 ATM CASH WDL 1234 MG ROAD 10,000.00 1,78,000.00\n"
                             "09-05-2025 BY CLG CHQ 004512 GUPTA ENTERPRISES 48,000.00 2,26,000.00\n"
                             "12-05-2025 SMS CHARGES 17.70 2,25,982.30\n";

const QByteArray RULES = R"([{"contains": "ACME", "ledger": "Acme Traders"},
                             {"pattern": "^ATM\\b", "side": "debit", "ledger": "Cash"}])";

QStringList element_texts(const QByteArray& xml, const QString& tag)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == tag)
            texts.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    return texts;
}

} // namespace

class TestCliLedgers : public QObject
{
    Q_OBJECT

  private slots:
    void parseWithRules();
    void csvLedgerColumnOnlyWhenAsked();
    void tallyXmlWithRules();
    void reviewedCsvLedgerStands();
    void parseKeepsTheLedgerColumn_data();
    void parseKeepsTheLedgerColumn();
    void bankLedgerOnBothSidesIsRefused_data();
    void fullDiskKeepsTheDocumentWritten_data();
    void fullDiskKeepsTheDocumentWritten();
    void bankLedgerOnBothSidesIsRefused();
    void postLearnsFromTheBooks();
    void usageErrors_data();
    void usageErrors();
    void brokenRulesFileStopsBeforeReading();

  private:
    QTemporaryDir m_dir;
};

void TestCliLedgers::parseWithRules()
{
    const QString statement = write_file(m_dir, "may.txt", STATEMENT);
    const QString rules = write_file(m_dir, "ledger_rules.json", RULES);
    const Run run = run_cli({"parse", "--rules", rules, statement});
    QCOMPARE(run.status, 0);
    const QJsonArray rows =
        QJsonDocument::fromJson(run.out).object()["files"].toArray().at(0).toObject()["rows"].toArray();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].toObject()["ledger"].toString(), QStringLiteral("Acme Traders"));
    QCOMPARE(rows[0].toObject()["ledger_from"].toString(), QStringLiteral("rule"));
    QCOMPARE(rows[1].toObject()["ledger"].toString(), QStringLiteral("Cash"));
    QCOMPARE(rows[2].toObject()["ledger"].toString(), QString());
    QCOMPARE(rows[2].toObject()["ledger_from"].toString(), QStringLiteral("default"));
    QVERIFY2(run.err.contains("Ledgers: 2 by rule, 0 from the books, 0 set by hand, 2 on the default ledger"),
             run.err.constData());
}

void TestCliLedgers::csvLedgerColumnOnlyWhenAsked()
{
    const QString statement = write_file(m_dir, "may.txt", STATEMENT);
    const QString rules = write_file(m_dir, "ledger_rules.json", RULES);
    const Run plain = run_cli({"parse", "--format", "csv", statement});
    QCOMPARE(plain.status, 0);
    QVERIFY(plain.out.startsWith("\xEF\xBB\xBF"
                                 "Date,Narration,Reference,Debit,Credit,Balance,Source\r\n"));
    const Run ruled = run_cli({"parse", "--format", "csv", "--rules", rules, statement});
    QCOMPARE(ruled.status, 0);
    const QList<QByteArray> lines = ruled.out.split('\n');
    QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBF"
                                  "Date,Narration,Reference,Debit,Credit,Balance,Source,Ledger\r"));
    QVERIFY2(lines[1].endsWith(",may.txt,Acme Traders\r"), lines[1].constData());
    QVERIFY2(lines[3].endsWith(",may.txt,\r"), lines[3].constData());
}

void TestCliLedgers::tallyXmlWithRules()
{
    const QString statement = write_file(m_dir, "may.txt", STATEMENT);
    const QString rules = write_file(m_dir, "ledger_rules.json", RULES);
    const Run run = run_cli({"tally-xml", "--company", "Sharma Electricals", "--bank-ledger", "HDFC Bank",
                             "--rules", rules, statement});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(element_texts(run.out, "VOUCHERTYPENAME"),
             (QStringList{"Payment", "Contra", "Receipt", "Payment"}));
    QCOMPARE(element_texts(run.out, "LEDGERNAME"),
             (QStringList{"Acme Traders", "HDFC Bank", "HDFC Bank", "Cash", "Suspense", "HDFC Bank",
                          "Suspense", "HDFC Bank"}));
    // Without rules the document is the one it always was.
    const Run plain =
        run_cli({"tally-xml", "--company", "Sharma Electricals", "--bank-ledger", "HDFC Bank", statement});
    QCOMPARE(plain.status, 0);
    QCOMPARE(element_texts(plain.out, "VOUCHERTYPENAME"),
             (QStringList{"Payment", "Payment", "Receipt", "Payment"}));
    QVERIFY(!plain.err.contains("Ledgers:"));
}

void TestCliLedgers::reviewedCsvLedgerStands()
{
    const QString rules = write_file(m_dir, "ledger_rules.json", RULES);
    const QString reviewed =
        write_file(m_dir, "reviewed.csv",
                   "Date,Narration,Reference,Debit,Credit,Balance,Source,Ledger\r\n"
                   "2025-05-02,NEFT-HDFC0000123-ACME TRADERS,,12000.0,0.0,188000.0,may.txt,Acme Advance\r\n"
                   "2025-05-05,ATM CASH WDL 1234,,10000.0,0.0,178000.0,may.txt,\r\n");
    const Run run = run_cli({"tally-xml", "--bank-ledger", "HDFC Bank", "--rules", rules, reviewed});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(element_texts(run.out, "LEDGERNAME"),
             (QStringList{"Acme Advance", "HDFC Bank", "HDFC Bank", "Cash"}));
    QVERIFY2(run.err.contains("Ledgers: 1 by rule, 0 from the books, 1 set by hand"), run.err.constData());
}

void TestCliLedgers::parseKeepsTheLedgerColumn_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("ledgers");     // of the three rows, as parse gives them
    QTest::addColumn<QStringList>("ledger_from"); // the same in JSON; empty for CSV output
    QTest::newRow("the file's own ledgers")
        << QStringList{} << QStringList{"Acme Advance", "", ""} << QStringList{"user", "default", "default"};
    // A ledger the user set stands over a rule; the rows without one follow the rules.
    QTest::newRow("with rules") << QStringList{"--rules", "RULES"} << QStringList{"Acme Advance", "Cash", ""}
                                << QStringList{"user", "rule", "default"};
    QTest::newRow("as CSV") << QStringList{"--format", "csv"} << QStringList{"Acme Advance", "", ""}
                            << QStringList{};
    QTest::newRow("as CSV with rules") << QStringList{"--format", "csv", "--rules", "RULES"}
                                       << QStringList{"Acme Advance", "Cash", ""} << QStringList{};
}

void TestCliLedgers::parseKeepsTheLedgerColumn()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, ledgers);
    QFETCH(QStringList, ledger_from);
    const QString rules = write_file(m_dir, "ledger_rules.json", RULES);
    options.replaceInStrings(QStringLiteral("RULES"), rules);
    const QString reviewed =
        write_file(m_dir, "reviewed.csv",
                   "\xEF\xBB\xBF"
                   "Date,Narration,Reference,Debit,Credit,Balance,Source,Ledger\r\n"
                   "2025-05-02,NEFT-HDFC0000123-ACME TRADERS,,12000.0,0.0,188000.0,may.txt,Acme Advance\r\n"
                   "2025-05-05,ATM CASH WDL 1234,,10000.0,0.0,178000.0,may.txt,\r\n"
                   "2025-05-09,BY CLG CHQ 004512 GUPTA ENTERPRISES,,0.0,48000.0,226000.0,may.txt,\r\n");
    const Run run = run_cli(QStringList{"parse"} + options + QStringList{reviewed});
    QVERIFY2(run.status == 0, run.err.constData());
    if (ledger_from.isEmpty()) {
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBF"
                                      "Date,Narration,Reference,Debit,Credit,Balance,Source,Ledger\r"));
        for (int i = 0; i < ledgers.size(); ++i)
            QVERIFY2(lines[i + 1].endsWith(",may.txt," + ledgers[i].toUtf8() + "\r"),
                     lines[i + 1].constData());
        return;
    }
    const QJsonObject file = QJsonDocument::fromJson(run.out).object()["files"].toArray()[0].toObject();
    QVERIFY(file["error"].isNull());
    const QJsonArray rows = file["rows"].toArray();
    QCOMPARE(rows.size(), ledgers.size());
    for (int i = 0; i < ledgers.size(); ++i) {
        QCOMPARE(rows[i].toObject()["ledger"].toString(), ledgers[i]);
        QCOMPARE(rows[i].toObject()["ledger_from"].toString(), ledger_from[i]);
        QCOMPARE(rows[i].toObject()["source"].toString(), QStringLiteral("may.txt"));
    }
}

void TestCliLedgers::bankLedgerOnBothSidesIsRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QByteArray>("ledgers"); // the Ledger column of the reviewed rows
    QTest::addColumn<QString>("refused");    // empty: the document is written
    QTest::newRow("by rule") << "tally-xml" << QByteArray(R"([{"contains": "GUPTA", "ledger": "HDFC Bank"}])")
                             << QByteArray(",") << "Row 3: its ledger \"HDFC Bank\"";
    QTest::newRow("by rule, case and spacing folded")
        << "tally-xml" << QByteArray(R"([{"contains": "ATM", "ledger": "hdfc  BANK"}])") << QByteArray(",")
        << "Row 2: its ledger \"hdfc  BANK\"";
    QTest::newRow("set by hand") << "tally-xml" << QByteArray() << QByteArray("hdfc bank,")
                                 << "Row 1: its ledger \"hdfc bank\"";
    QTest::newRow("set by hand, posting")
        << "post" << QByteArray() << QByteArray("hdfc bank,") << "Row 1: its ledger \"hdfc bank\"";
    QTest::newRow("another bank stays a Contra")
        << "tally-xml" << QByteArray() << QByteArray("HDFC Bank 2,") << QString();
}

void TestCliLedgers::bankLedgerOnBothSidesIsRefused()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, rules);
    QFETCH(QByteArray, ledgers);
    QFETCH(QString, refused);
    const QList<QByteArray> ledger = ledgers.split(',');
    const QString reviewed =
        write_file(m_dir, "reviewed.csv",
                   "Date,Narration,Reference,Debit,Credit,Balance,Source,Ledger\r\n"
                   "2025-05-02,NEFT-HDFC0000123-ACME TRADERS,,12000.0,0.0,188000.0,may.txt," +
                       ledger[0] +
                       "\r\n"
                       "2025-05-05,ATM CASH WDL 1234,,10000.0,0.0,178000.0,may.txt," +
                       ledger[1] +
                       "\r\n"
                       "2025-05-09,BY CLG CHQ 004512 GUPTA ENTERPRISES,,0.0,48000.0,226000.0,may.txt,\r\n");
    QStringList arguments = {command, "--bank-ledger", "HDFC Bank"};
    if (command == "post")
        arguments << "--port"
                  << "1";
    if (!rules.isEmpty())
        arguments << "--rules" << write_file(m_dir, "ledger_rules.json", rules);
    const Run run = run_cli(arguments << reviewed);
    if (refused.isEmpty()) {
        QVERIFY2(run.status == 0, run.err.constData());
        QVERIFY(element_texts(run.out, "LEDGERNAME").contains("HDFC Bank 2"));
        return;
    }
    // Refused before anything is written or sent (nothing listens on port 1).
    QCOMPARE(run.status, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("Bank ledger on both sides"), run.err.constData());
    QVERIFY2(run.err.contains(refused.toUtf8() + " is the bank ledger \"HDFC Bank\""), run.err.constData());
}

void TestCliLedgers::fullDiskKeepsTheDocumentWritten_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("tally-xml -o") << "tally-xml";
}

void TestCliLedgers::fullDiskKeepsTheDocumentWritten()
{
#ifndef CORVANE_HAS_FULL_DISK
    QSKIP("no file size limit to stand in for a full disk here");
#else
    QFETCH(QString, command);
    const QString statement = write_file(m_dir, "may.txt", STATEMENT);
    const QString output = m_dir.filePath("may.xml");
    const QStringList arguments = {command, "--bank-ledger", "HDFC Bank", "-o", output, statement};
    QCOMPARE(run_cli(arguments).status, 0);
    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    written.close();
    QVERIFY(before.size() > 1000);
    Run run;
    {
        FullDisk disk(500);
        run = run_cli(arguments);
    }
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Cannot write " + output.toUtf8()) && run.err.contains("previous copy is kept"),
             run.err.constData());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), before);
#endif
}

void TestCliLedgers::postLearnsFromTheBooks()
{
    tally_sim::Options options;
    options.books.company = QStringLiteral("Sharma Electricals");
    options.books.ledgers = tally_sim::Books::default_ledgers();
    options.books.ledgers.push_back({QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts")});
    options.books.ledgers.push_back({QStringLiteral("Petty Cash"), QStringLiteral("Cash-in-Hand")});
    options.books.ledgers.push_back({QStringLiteral("Acme Traders"), QStringLiteral("Sundry Creditors")});
    options.books.ledgers.push_back({QStringLiteral("Gupta Enterprises"), QStringLiteral("Sundry Debtors")});
    test_support::SimThread sim(options);
    QVERIFY(sim.started());
    const QString port = QString::number(sim.port());

    // Last quarter, as the accountant posted it.
    core::Transactions past;
    const auto add = [&past](const char* date, const char* narration, double debit, double credit,
                             const char* ledger) {
        core::Transaction row;
        row.date = QString::fromUtf8(date);
        row.narration = QString::fromUtf8(narration);
        row.debit = debit;
        row.credit = credit;
        row.ledger = QString::fromUtf8(ledger);
        row.ledger_from = core::LedgerFrom::User;
        past.push_back(row);
    };
    add("2025-02-03", "NEFT-HDFC0000123-ACME TRADERS-N034250011111", 9000, 0, "Acme Traders");
    add("2025-03-03", "NEFT-HDFC0000123-ACME TRADERS-N062250022222", 11000, 0, "Acme Traders");
    add("2025-02-20", "BY CLG CHQ 003311 GUPTA ENTERPRISES", 0, 52000, "Gupta Enterprises");
    add("2025-03-20", "BY CLG CHQ 003398 GUPTA ENTERPRISES", 0, 30000, "Gupta Enterprises");
    add("2025-03-25", "ATM CASH WDL 9921 KORAMANGALA", 5000, 0, "Petty Cash");
    add("2025-04-25", "ATM CASH WDL 4410 INDIRANAGAR", 8000, 0, "Petty Cash");
    const QString answer = tally_export::send_to_tally(
        tally_export::tally_xml(past, "Sharma Electricals", "HDFC Bank", "Suspense", {}, "Cash",
                                {"Petty Cash", "HDFC Bank"}),
        QStringLiteral("127.0.0.1"), sim.port(), 10);
    QVERIFY2(!tally_export::tally_response_has_error(answer), qPrintable(answer));

    const QString statement = write_file(m_dir, "may.txt", STATEMENT);
    const Run run = run_cli({"post", "--port", port, "--company", "Sharma Electricals", "--bank-ledger",
                             "HDFC Bank", "--learn-from-tally", "--since", "2025-01-01", "--batch-pause-ms",
                             "0", "--diagnostics", m_dir.filePath("diag"), statement});
    QVERIFY2(run.status == 0, run.err.constData());
    QVERIFY2(run.err.contains("Learned from 6 vouchers of HDFC Bank in TallyPrime, 2025-01-01 to "),
             run.err.constData());
    QVERIFY2(run.err.contains("Ledgers: 0 by rule, 3 from the books, 0 set by hand, 1 on the default ledger"),
             run.err.constData());

    const tally_sim::Books books = sim.books();
    QCOMPARE(books.vouchers.size(), past.size() + 4);
    QStringList types;
    QStringList counters;
    for (std::size_t i = past.size(); i < books.vouchers.size(); ++i) {
        const tally_sim::Voucher& voucher = books.vouchers[i];
        types.append(voucher.type);
        for (const tally_sim::Entry& entry : voucher.entries) {
            if (entry.ledger != QLatin1String("HDFC Bank"))
                counters.append(entry.ledger);
        }
    }
    // Petty Cash stands under Cash-in-Hand: the withdrawal is a Contra.
    QCOMPARE(types, (QStringList{"Payment", "Contra", "Receipt", "Payment"}));
    QCOMPARE(counters, (QStringList{"Acme Traders", "Petty Cash", "Gupta Enterprises", "Suspense"}));
}

void TestCliLedgers::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("learning needs the bank ledger") << QStringList{"parse", "--learn-from-tally", "x.txt"}
                                                    << "parse: --learn-from-tally needs --bank-ledger NAME";
    QTest::newRow("since is a date") << QStringList{"tally-xml", "--learn-from-tally", "--bank-ledger", "B",
                                                    "--since",   "01/05/2025",         "x.txt"}
                                     << "tally-xml: --since needs a date YYYY-MM-DD";
    QTest::newRow("since is a real date")
        << QStringList{"post", "--learn-from-tally", "--bank-ledger", "B", "--since", "2025-02-30", "x.txt"}
        << "post: --since needs a date YYYY-MM-DD";
    QTest::newRow("port") << QStringList{"parse",         "--learn-from-tally",
                                         "--bank-ledger", "B",
                                         "--port",        "none",
                                         "x.txt"}
                          << "parse: Tally port must be a number.";
    QTest::newRow("port is for learning") << QStringList{"tally-xml", "--port", "9000", "x.txt"}
                                          << "tally-xml: --port is only for --learn-from-tally";
    QTest::newRow("since is for learning") << QStringList{"post", "--since", "2025-01-01", "x.txt"}
                                           << "post: --since is only for --learn-from-tally";
    QTest::newRow("parse's bank ledger is for learning")
        << QStringList{"parse", "--bank-ledger", "HDFC", "x.txt"}
        << "parse: --bank-ledger is only for --learn-from-tally";
}

void TestCliLedgers::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = run_cli(arguments);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.startsWith(("corvane-cli: " + message).toUtf8()), run.err.constData());
}

void TestCliLedgers::brokenRulesFileStopsBeforeReading()
{
    const QString statement = write_file(m_dir, "may.txt", STATEMENT);
    const QString rules =
        write_file(m_dir, "broken_rules.json", R"([{"pattern": "ACME(", "ledger": "Acme"}])");
    Run run = run_cli({"parse", "--rules", rules, statement});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("rule 1: the pattern \"ACME(\" is not valid"), run.err.constData());
    QVERIFY(run.out.isEmpty());
    run = run_cli({"tally-xml", "--rules", m_dir.filePath("missing.json"), statement});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("missing.json do not exist"), run.err.constData());
    // Learning from a TallyPrime that is not there stops parse before any file is read.
    run = run_cli({"parse", "--learn-from-tally", "--bank-ledger", "HDFC Bank", "--port",
                   QString::number(test_support::closed_port()), statement});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Could not connect to TallyPrime"), run.err.constData());
}

QTEST_GUILESS_MAIN(TestCliLedgers)
#include "test_cli_ledgers.moc"
