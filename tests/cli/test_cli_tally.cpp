// corvane-cli's TallyPrime commands end to end, each run once: the real
// corvane-tally-sim executable on a free port, and corvane-cli run as a
// process against it. Posting the same rows again is in
// test_cli_tally_repost.cpp.
#include "tally_cli_fixture.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString HINT = QStringLiteral("Keep TallyPrime open on Gateway/normal screen, then try again.");

QJsonObject state_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QString money(double value)
{
    return QString::asprintf("%.2f", value);
}

} // namespace

class TestCliTally : public QObject
{
    Q_OBJECT

  private slots:
    void postsSixtyRowsEndToEnd();
    void secondCompanyIsRefused();
    void unknownLedgerIsALineErrorAndPostingGoesOn();
    void faultOnSecondBatchStops_data();
    void faultOnSecondBatchStops();
    void unreadableAnswerStopsWithConfirmedCount();
    void unsavedDiagnosticsAreSaidSo();
    void postRefusesUnreadableDates();
    void postReadsDatesASpreadsheetWrote();
    void tallyXmlWritesTheDocument();
    void tallyXmlDocumentParsesWhateverTheNarrationHolds();
    void companiesAndLedgers();
};

void TestCliTally::postsSixtyRowsEndToEnd()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    const auto rows = write_rows(dir.filePath("rows.csv"), 60);
    Sim sim({});
    QVERIFY(sim.port() > 0);
    const Run run = cli(post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv")));
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    const QString diag = QDir(dir.filePath("diag")).absolutePath();
    QCOMPARE(run.out,
             "Tally transfer complete\nEntries were sent to TallyPrime. Check Tally import statistics.\n\n"
             "Diagnostic folder:\n" +
                 diag + "\n\nSaved posting summary:\n" + diag +
                 "/tally_last_posting_summary.txt\n\nPosted in 3 batch(es), max 25 entries per batch.\n");
    QVERIFY(run.err.contains(
        "Sending batch 2: rows 26-50 of 60...\nSending: 25/60 vouchers\nPosted: 50/60 vouchers\n"
        "Waiting: 50/60 vouchers\n"));
    QVERIFY(run.err.endsWith("Posted: 60/60 vouchers\nEntries sent to TallyPrime.\n"));

    const QDir folder(diag);
    for (const char* name :
         {"tally_last_request_batch_001.xml", "tally_last_request_batch_002.xml",
          "tally_last_request_batch_003.xml", "tally_last_response_batch_001.xml",
          "tally_last_response_batch_002.xml", "tally_last_response_batch_003.xml", "tally_last_request.xml",
          "tally_last_response.xml", "tally_last_posting_summary.txt"})
        QVERIFY2(folder.exists(QLatin1String(name)), name);
    QVERIFY(!folder.exists("tally_last_request_batch_004.xml"));
    QVERIFY(read(folder.filePath("tally_last_response_batch_003.xml")).contains("<CREATED>10</CREATED>"));
    const QString summary = read(folder.filePath("tally_last_posting_summary.txt"));
    QVERIFY(
        summary.startsWith("Corvane PDF to Tally - Posting Summary\nSelected rows: 60\nTally created: 60\n"
                           "Tally errors: 0\nFirst transaction date: 2025-04-01\n"
                           "Last transaction date: 2025-05-30\n\nBatch 001: rows 1-25, dates 2025-04-01 to "
                           "2025-04-25, Tally created 25, errors 0\n"));

    const QJsonArray vouchers = state(sim.port()).value("vouchers").toArray();
    QCOMPARE(vouchers.size(), 60);
    for (int i = 0; i < 60; ++i) {
        const GeneratedRow& row = rows[i];
        const QJsonObject voucher = vouchers[i].toObject();
        QString date = row.date;
        QCOMPARE(voucher.value("date").toString(), date.remove('-'));
        QCOMPARE(voucher.value("narration").toString(), row.narration);
        const bool contra = i % 10 == 9;
        const double amount = row.debit != 0 ? row.debit : row.credit;
        const QString other = contra ? "Cash" : "Suspense";
        QCOMPARE(voucher.value("type").toString(), contra           ? QString("Contra")
                                                   : row.debit != 0 ? QString("Payment")
                                                                    : QString("Receipt"));
        // Money leaving the bank credits the bank ledger (a positive amount).
        const double bank_amount = row.debit != 0 ? amount : -amount;
        QStringList entries;
        for (const QJsonValue& value : voucher.value("entries").toArray()) {
            const QJsonObject entry = value.toObject();
            entries.append(QStringLiteral("%1 %2 %3")
                               .arg(entry.value("ledger").toString(), entry.value("amount_text").toString(),
                                    entry.value("is_deemed_positive").toBool() ? "Dr" : "Cr"));
        }
        const QString bank =
            QStringLiteral("Bank Account %1 %2").arg(money(bank_amount), bank_amount < 0 ? "Dr" : "Cr");
        const QString counter =
            QStringLiteral("%1 %2 %3").arg(other, money(-bank_amount), bank_amount < 0 ? "Cr" : "Dr");
        const QStringList expected =
            contra && row.debit != 0 ? QStringList{bank, counter} : QStringList{counter, bank};
        QCOMPARE(entries, expected);
    }
    // The read-back of the vouchers already there, then three batches.
    const QString log = sim.log();
    QVERIFY2(log.contains("POST #1: export 0 vouchers of ledger 'Bank Account'"), qPrintable(log));
    QVERIFY(log.contains("POST #4:"));
    QVERIFY(!log.contains("POST #5"));
}

void TestCliTally::secondCompanyIsRefused()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 30);
    Sim sim({"--company", "My Company"});
    QStringList arguments = post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv"));
    arguments[4] = QStringLiteral("Second Co");
    // TallyPrime cannot list the vouchers of a company that is not open:
    // nothing is sent.
    const Run first = cli(arguments);
    QCOMPARE(first.code, 1);
    QVERIFY2(first.out.startsWith(
                 "Tally transfer failed\nCould not read the vouchers already in TallyPrime, so nothing "
                 "was sent. Could not set 'SVCurrentCompany' to 'Second Co'"),
             qPrintable(first.out));
    // Without the read-back, every voucher is refused by the import.
    const Run run = cli(arguments + QStringList{"--allow-duplicates"});
    QCOMPARE(run.code, 1);
    QVERIFY(run.out.startsWith(
        "Tally response\n--- Batch 1 (1-25) ---\n<RESPONSE>\r\n <LINEERROR>Company &apos;Second "
        "Co&apos; is not open in TallyPrime; the open company is &apos;My Company&apos;."
        "</LINEERROR>"));
    const QString response = read(dir.filePath("diag/tally_last_response_batch_001.xml"));
    QCOMPARE(response.count("<LINEERROR>"), 25);
    QVERIFY(response.contains("<CREATED>0</CREATED>") && response.contains("<ERRORS>25</ERRORS>"));
    QVERIFY(read(dir.filePath("diag/tally_last_posting_summary.txt"))
                .contains("Tally created: 0\nTally errors: 30\n"));
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 0);
}

void TestCliTally::unknownLedgerIsALineErrorAndPostingGoesOn()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 60);
    // The contra rows (every tenth) name a cash ledger the books lack; three
    // of them fall in batch 002 (rows 30, 40 and 50).
    Sim sim({"--ledger", "Bank Account:Bank Accounts", "--ledger", "Suspense:Suspense A/c"});
    const Run run = cli(post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv")));
    QCOMPARE(run.code, 1);
    QVERIFY(run.out.startsWith("Tally response\n"));
    QVERIFY(run.out.contains("<LINEERROR>Ledger &apos;Cash&apos; does not exist!</LINEERROR>"));
    QVERIFY(
        run.out.contains("\n\nPosted in 3 batch(es), max 25 entries per batch.\n\nDiagnostic save warning:\n"
                         "Batch 001 returned Tally import errors; continuing with remaining batches.\n"
                         "Batch 002 returned Tally import errors; continuing with remaining batches.\n"
                         "Batch 003 returned Tally import errors; continuing with remaining batches.\n"));
    QVERIFY(run.err.endsWith("TallyPrime returned an import error. See " +
                             QDir(dir.filePath("diag")).absolutePath() + ".\n"));
    QVERIFY(
        read(dir.filePath("diag/tally_last_posting_summary.txt"))
            .contains("Batch 002: rows 26-50, dates 2025-04-26 to 2025-05-20, Tally created 22, errors 3"));
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 54);
}

void TestCliTally::faultOnSecondBatchStops_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // %1 is the port
    // Whether the batch reached the server: then its answer was lost, and
    // TallyPrime may hold it.
    QTest::addColumn<bool>("sent");
    const QString connect =
        "Could not connect to TallyPrime. Open TallyPrime, enable the local server/ODBC port, "
        "and check host 127.0.0.1 port %1. " +
        HINT;
    QTest::newRow("refused connection") << "2:refuse" << connect << false;
    QTest::newRow("time-out")
        << "2:hang"
        << "TallyPrime did not finish importing within 1 seconds. Use smaller batches. " + HINT << true;
    QTest::newRow("reset") << "2:reset"
                           << "The remote host closed the connection" << true;
    QTest::newRow("empty answer") << "2:empty"
                                  << "TallyPrime returned an empty response. " + HINT << true;
    QTest::newRow("HTTP 500") << "2:http500"
                              << "TallyPrime answered with HTTP status 500 instead of a result. " + HINT
                              << true;
}

void TestCliTally::faultOnSecondBatchStops()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 60);
    const QString books = dir.filePath("books.json");
    Sim sim({"--fault", fault, "--state", books});
    QVERIFY(sim.port() > 0);
    // (Without the read-back, the second POST is the second batch.)
    const Run run = cli(post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv")) +
                        QStringList{"--timeout", "1", "--allow-duplicates"});
    QCOMPARE(run.code, 1);
    const QString diag = QDir(dir.filePath("diag")).absolutePath();
    const QString range = "rows 26-50, dates 2025-04-26 to 2025-05-20";
    const QString line =
        (sent
             ? "Batch 002 sent, not confirmed: may be in TallyPrime; run again to reconcile (" + range + "). "
             : "Batch 002 failed before Tally returned a response: " + range + ". ") +
        (message.contains("%1") ? message.arg(sim.port()) : message);
    QCOMPARE(run.out, "Tally transfer failed\n" + line +
                          "\n\nConfirmed posted before this failure: 25/60 vouchers.\n\nSaved request:\n" +
                          diag + "/tally_last_request_batch_002.xml\n\nSaved posting summary:\n" + diag +
                          "/tally_last_posting_summary.txt\n\nSaved combined request:\n" + diag +
                          "/tally_last_request.xml\n\nSaved combined response:\n" + diag +
                          "/tally_last_response.xml\n");
    QVERIFY(run.err.endsWith("Stopped: 25/60 vouchers\nFailed\nTally transfer failed.\n"));

    const QDir folder(diag);
    QVERIFY(folder.exists("tally_last_response_batch_001.xml"));
    QVERIFY(!folder.exists("tally_last_response_batch_002.xml"));
    QVERIFY(!folder.exists("tally_last_request_batch_003.xml"));
    QCOMPARE(read(folder.filePath("tally_last_request.xml")),
             read(folder.filePath("tally_last_request_batch_001.xml")) + "\n\n" +
                 read(folder.filePath("tally_last_request_batch_002.xml")));
    QVERIFY(read(folder.filePath("tally_last_response.xml"))
                .endsWith("\n\n--- Batch 2 (26-50) FAILED ---\n" + line));
    QVERIFY(
        read(folder.filePath("tally_last_posting_summary.txt"))
            .endsWith(
                "Tally created: 25\nTally errors: 0\nFirst transaction date: 2025-04-01\n"
                "Last transaction date: 2025-05-30\n\nBatch 001: rows 1-25, dates 2025-04-01 to 2025-04-25, "
                "Tally created 25, errors 0\n" +
                line));
    // Batch 003 never reached the simulator.
    const QString log = sim.log();
    QVERIFY2(log.contains("POST #1:") && !log.contains("POST #3"), qPrintable(log));
    QCOMPARE(state_file(books).value("vouchers").toArray().size(), 25);
}

void TestCliTally::unreadableAnswerStopsWithConfirmedCount()
{
    // POST 1 is the read-back; POST 3, batch 002, gets an answer that is not XML.
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 120);
    Sim sim({"--fault", "3:notxml"});
    const Run run = cli(post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv")));
    QCOMPARE(run.code, 1);
    QVERIFY2(
        run.out.startsWith("Tally transfer failed\nBatch 002 was not confirmed by Tally: rows 26-50, dates "
                           "2025-04-26 to 2025-05-20. TallyPrime's answer is not readable XML.\n\n"
                           "Confirmed posted before this failure: 25/120 vouchers.\n"),
        qPrintable(run.out));
    QVERIFY(run.err.endsWith("Stopped: 25/120 vouchers\nFailed\nTally transfer failed.\n"));
    QVERIFY(!sim.log().contains("POST #4"));
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 25);
}

void TestCliTally::unsavedDiagnosticsAreSaidSo()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 5);
    // A plain file where the folder should be: nothing can be saved in it
    // (a read-only folder does not stop the root user these tests may run as).
    QFile blocker(dir.filePath("diag"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Sim sim({});
    const Run run = cli(post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv")));
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    const QString diag = QDir(dir.filePath("diag")).absolutePath();
    QVERIFY(!run.out.contains("Saved posting summary:"));
    QVERIFY2(run.out.contains("\n\nCould not save posting summary:\n" + diag +
                              "/tally_last_posting_summary.txt\n"),
             qPrintable(run.out));
    QVERIFY(
        run.out.contains("\n\nDiagnostic save warning:\n" + diag + "/tally_last_request_batch_001.xml: "));
    QVERIFY2(run.err.contains("Warning: could not save " + diag + "/tally_last_posting_summary.txt: "),
             qPrintable(run.err));
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 5);
}

void TestCliTally::postRefusesUnreadableDates()
{
    // 31 April is no day: no date reader makes one of it.
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 3, QStringLiteral("31/04/2025"));
    Sim sim({});
    const Run run = cli(post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv")));
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.contains("\nRow 1: Invalid date: 31/04/2025\n"));
    QVERIFY(!QDir(dir.filePath("diag")).exists());
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 0);
}

void TestCliTally::postReadsDatesASpreadsheetWrote()
{
    // The export saved again by a spreadsheet program in an Indian locale:
    // the first row's 2025-04-01 written as 01/04/2025.
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 3, QStringLiteral("01/04/2025"));
    Sim sim({});
    const Run run = cli(post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv")));
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 3);
}

void TestCliTally::tallyXmlWritesTheDocument()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 12);
    const QString output = dir.filePath("out.xml");
    const Run run = cli({"tally-xml", "--company", "A & B", "--bank-ledger", "HDFC", "--presets",
                         dir.filePath("presets.json"), "-o", output, dir.filePath("rows.csv")});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QString xml = read(output);
    QCOMPARE(xml.count("<VOUCHER "), 12);
    QVERIFY(xml.contains("<SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY>"));
    QCOMPARE(xml.count("VCHTYPE=\"Contra\""), 1);
    QVERIFY(xml.contains(
        "<NARRATION>A &amp; B&#x27;s &lt;Traders&gt;, &quot;quoted&quot;\nsecond line 3</NARRATION>"));
    QVERIFY(!xml.endsWith('\n'));

    // Statement text goes through the statement reader. (Its first row needs a
    // side marker: with no opening balance, nothing else can settle its side,
    // and the safety check refuses a row without one.)
    QFile statement(dir.filePath("statement.txt"));
    QVERIFY(statement.open(QIODevice::WriteOnly));
    statement.write("Date        Particulars                Withdrawals     Deposits       Balance\n"
                    "02-04-2025  NEFT CREDIT ACME TRADERS                   12,500.00     62,500.00\n"
                    "03-04-2025  CHQ 000451 RENT APRIL      18,000.00                     44,500.00\n");
    statement.close();
    const Run text_run = cli({"tally-xml", "--bank-ledger", "HDFC", dir.filePath("statement.txt")});
    QCOMPARE(text_run.code, 0);
    QVERIFY(text_run.out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE>"));
    QVERIFY(text_run.out.contains("<NARRATION>CHQ 000451 RENT APRIL</NARRATION>"));

    const Run bad = cli({"tally-xml", "--port", "9000", dir.filePath("rows.csv")});
    QCOMPARE(bad.code, 2);
}

void TestCliTally::tallyXmlDocumentParsesWhateverTheNarrationHolds()
{
    // A statement narration with U+0001 and a form feed: TallyPrime's parser
    // would refuse the whole batch for either, so they go out as blanks.
    QTemporaryDir dir;
    const QString csv = dir.filePath("controls.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Date,Narration,Reference,Debit,Credit,Balance,Source\r\n"
               "2025-04-01,\"RENT\x01"
               "APRIL\x0c PAID\",R\x01"
               "1,100.00,,900.00,s.csv\r\n"
               "2025-04-02,NEFT,R2,,50.00,950.00,s.csv\r\n");
    file.close();
    const Run run = cli({"tally-xml", "--company", "Co\x01", "--bank-ledger", "HDFC", csv});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QXmlStreamReader reader(run.out);
    QStringList narrations;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("NARRATION"))
            narrations.append(reader.readElementText());
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(narrations, (QStringList{"RENT APRIL  PAID", "NEFT"}));
    QVERIFY(run.out.contains("<REFERENCE>R 1</REFERENCE>"));
    QVERIFY(run.out.contains("<SVCURRENTCOMPANY>Co </SVCURRENTCOMPANY>"));
}

void TestCliTally::companiesAndLedgers()
{
    Sim sim({"--company", "Sri Ganesh & Co", "--ledger", "Cash:Cash-in-Hand", "--ledger",
             "HDFC Bank:Bank Accounts"});
    const Run companies = cli({"companies", "--port", QString::number(sim.port())});
    QCOMPARE(companies.code, 0);
    QCOMPARE(companies.out, QStringLiteral("Sri Ganesh & Co\n"));
    const Run ledgers =
        cli({"ledgers", "--port", QString::number(sim.port()), "--company", "Sri Ganesh & Co"});
    QCOMPARE(ledgers.code, 0);
    QCOMPARE(ledgers.out, QStringLiteral("Cash\nHDFC Bank\n"));
    sim.stop();
    // Nothing listening is not a company that could not be read: say where to look.
    const QString connect =
        QStringLiteral("Could not connect to TallyPrime. Open TallyPrime, enable the local "
                       "server/ODBC port, and check host 127.0.0.1 port %1. Keep TallyPrime open "
                       "on Gateway/normal screen, then try again.\n")
            .arg(sim.port());
    for (const QString& command : {QStringLiteral("companies"), QStringLiteral("ledgers")}) {
        const Run down = cli({command, "--port", QString::number(sim.port()), "--timeout", "2"});
        QCOMPARE(down.code, 1);
        QCOMPARE(down.err, connect);
    }
    // A server that answers, but with an error, is told apart.
    Sim failing({"--fault", "1:http500"});
    const Run refused = cli({"companies", "--port", QString::number(failing.port()), "--timeout", "2"});
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err,
             QStringLiteral("Could not read the company currently open in this local TallyPrime. Open "
                            "the required company on this PC, keep TallyPrime on Gateway/normal screen, "
                            "and refresh again.\n"));
    QCOMPARE(cli({"ledgers", "--port", "x"}).code, 2);
}

QTEST_GUILESS_MAIN(TestCliTally)
#include "test_cli_tally.moc"
