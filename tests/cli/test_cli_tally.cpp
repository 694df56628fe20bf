// corvane-cli's TallyPrime commands end to end: the real corvane-tally-sim
// executable on a free port, and corvane-cli run as a process against it.
#include "tally_export/tally_export.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>

namespace {

const QString HINT = QStringLiteral("Keep TallyPrime open on Gateway/normal screen, then try again.");

// The simulator as a child process.
class Sim
{
  public:
    explicit Sim(const QStringList& arguments)
    {
        m_process.setProgram(QStringLiteral(CORVANE_TALLY_SIM));
        // The request log (standard error) follows the start line on one channel.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setArguments(QStringList{"--port", "0"} + arguments);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        static const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray out;
        while (m_process.state() == QProcess::Running && !out.contains('\n')) {
            if (!m_process.waitForReadyRead(10000))
                break;
            out += m_process.readAllStandardOutput();
        }
        m_log = QString::fromUtf8(out);
        const auto m = ready.match(m_log);
        m_port = m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    ~Sim() { stop(); }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    int port() const { return m_port; }
    // The simulator's output so far (its start line and request log).
    QString log()
    {
        while (m_process.waitForReadyRead(300))
            m_log += QString::fromUtf8(m_process.readAll());
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }

  private:
    QProcess m_process;
    int m_port = 0;
    QString m_log;
};

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

Run cli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(CORVANE_CLI), arguments);
    Run run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// GET /state of a running simulator.
QJsonObject state(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
}

QJsonObject state_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

struct GeneratedRow
{
    QString date;
    QString narration;
    double debit = 0;
    double credit = 0;
};

// Rows in the CSV export layout: alternating payments and receipts, some
// narrations with characters that need escaping (and a comma, quote and line
// break for the CSV), and every tenth row a cash deposit or withdrawal.
std::vector<GeneratedRow> write_rows(const QString& path, int count, const QString& date_override = QString())
{
    std::vector<GeneratedRow> rows;
    QString csv = QStringLiteral("\xfeff") + "Date,Narration,Reference,Debit,Credit,Balance,Source\r\n";
    double balance = 100000;
    const QDate start(2025, 4, 1);
    for (int i = 0; i < count; ++i) {
        GeneratedRow row;
        row.date = start.addDays(i).toString(Qt::ISODate);
        if (i == 0 && !date_override.isEmpty())
            row.date = date_override;
        if (i % 10 == 9)
            row.narration = i % 20 == 9 ? QStringLiteral("CASH WITHDRAWAL ATM %1").arg(i)
                                        : QStringLiteral("Cash Deposit %1").arg(i);
        else if (i % 7 == 3)
            row.narration = QStringLiteral("A & B's <Traders>, \"quoted\"\nsecond line %1").arg(i);
        else
            row.narration = QStringLiteral("NEFT row %1").arg(i + 1);
        const double amount = 100 + i * 10.25;
        (i % 2 ? row.credit : row.debit) = amount;
        balance += row.credit - row.debit;
        QString narration = row.narration;
        narration.replace('"', "\"\"");
        csv += QStringLiteral("%1,\"%2\",REF%3,%4,%5,%6,gen.csv\r\n")
                   .arg(row.date, narration)
                   .arg(i + 1)
                   .arg(row.debit, 0, 'f', 2)
                   .arg(row.credit, 0, 'f', 2)
                   .arg(balance, 0, 'f', 2);
        rows.push_back(row);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(csv.toUtf8());
    return rows;
}

QString write_presets(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("[\n  \"cash withdrawal\",\n  \"CASH DEPOSIT\"\n]");
    return path;
}

QStringList post_arguments(int port, const QString& dir, const QString& csv)
{
    return {"post",
            "--port",
            QString::number(port),
            "--company",
            "My Company",
            "--bank-ledger",
            "Bank Account",
            "--presets",
            dir + "/presets.json",
            "--diagnostics",
            dir + "/diag",
            "--batch-pause-ms",
            "10",
            csv};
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
    void stateSurvivesARestart();
    void unreadableAnswerStopsWithConfirmedCount();
    void sameRowsUnderAnotherNameOrInALongerListPostOnce_data();
    void sameRowsUnderAnotherNameOrInALongerListPostOnce();
    void repostAfterAFailedBatchCompletes();
    void unsavedDiagnosticsAreSaidSo();
    void postRefusesUnreadableDates();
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

void TestCliTally::stateSurvivesARestart()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 10);
    const QString books = dir.filePath("books.json");
    {
        Sim sim({"--state", books, "--company", "Kept Co"});
        QStringList arguments = post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv"));
        arguments[4] = QStringLiteral("Kept Co");
        QCOMPARE(cli(arguments).code, 0);
    }
    Sim again({"--state", books});
    const QJsonObject restored = state(again.port());
    QCOMPARE(restored.value("company").toString(), QStringLiteral("Kept Co"));
    QCOMPARE(restored.value("vouchers").toArray().size(), 10);
    // The same rows again: every row is found in TallyPrime and skipped.
    QStringList arguments = post_arguments(again.port(), dir.path(), dir.filePath("rows.csv"));
    arguments[4] = QStringLiteral("Kept Co");
    const Run run = cli(arguments);
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.startsWith(
                 "Tally transfer complete\nNothing was sent: every row is already in TallyPrime.\n"),
             qPrintable(run.out));
    QVERIFY(run.out.contains(
        "\n\n10 already in TallyPrime, skipped:\nRow 1: 2025-04-01, debit 100.00, ref REF1\n"));
    QVERIFY(run.err.contains("Already in TallyPrime, skipped: Row 2: 2025-04-02, credit 110.25, ref REF2\n"));
    // Without the read-back, every GUID is already in the books: refused,
    // and reported as already posted, not as an import error.
    const Run again_run = cli(arguments + QStringList{"--allow-duplicates"});
    QVERIFY2(again_run.code == 0, qPrintable(again_run.out + again_run.err));
    QVERIFY(again_run.out.startsWith("Tally transfer complete\n"));
    QVERIFY(again_run.out.contains("\n\n10 already posted: TallyPrime holds their vouchers (same GUID).\n"));
    QCOMPARE(read(dir.filePath("diag/tally_last_response.xml"))
                 .count(QRegularExpression("<LINEERROR>A voucher with GUID &apos;[0-9a-f-]+&apos; already "
                                           "exists.</LINEERROR>")),
             10);
    QVERIFY(
        read(dir.filePath("diag/tally_last_posting_summary.txt"))
            .contains("Selected rows: 10\nTally already posted: 10\nTally created: 0\nTally errors: 0\n"));
    QCOMPARE(state(again.port()).value("vouchers").toArray().size(), 10);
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

// Copies the rows of the CSV `from`, from row `first` (1-based) on, with the Source column set to `source`.
static QString copy_rows(const QString& from, const QString& to, const QString& source, int first = 1)
{
    QStringList lines = read(from).split("\r\n");
    QStringList out = {lines.first()};
    for (int i = first; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            out.append(lines[i].replace(",gen.csv", "," + source));
    }
    QFile file(to);
    file.open(QIODevice::WriteOnly);
    file.write(out.join("\r\n").toUtf8());
    return to;
}

void TestCliTally::sameRowsUnderAnotherNameOrInALongerListPostOnce_data()
{
    QTest::addColumn<bool>("allow_duplicates");
    QTest::newRow("rows found in TallyPrime are skipped") << false;
    QTest::newRow("GUIDs refused by TallyPrime") << true;
}

void TestCliTally::sameRowsUnderAnotherNameOrInALongerListPostOnce()
{
    QFETCH(bool, allow_duplicates);
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("all.csv"), 120);
    const QString later = copy_rows(dir.filePath("all.csv"), dir.filePath("later.csv"), "later.csv", 2);
    const QString sheet = copy_rows(dir.filePath("all.csv"), dir.filePath("sheet.csv"), "sheet.csv");
    const QString again = copy_rows(dir.filePath("all.csv"), dir.filePath("sheet (1).csv"), "sheet (1).csv");
    Sim sim({});
    const QStringList extra = allow_duplicates ? QStringList{"--allow-duplicates"} : QStringList{};
    // Rows 2-120, then all 120 (a month, then the quarter holding it), then
    // the same statement saved under another name.
    const QStringList expected_notes =
        allow_duplicates
            ? QStringList{"", "119 already posted: ", "120 already posted: "}
            : QStringList{"", "119 already in TallyPrime, skipped:", "120 already in TallyPrime, skipped:"};
    const QStringList files = {later, sheet, again};
    for (int i = 0; i < files.size(); ++i) {
        const Run run = cli(post_arguments(sim.port(), dir.path(), files[i]) + extra);
        QVERIFY2(run.code == 0, qPrintable(files[i] + run.out + run.err));
        QVERIFY2(run.out.startsWith("Tally transfer complete\n"), qPrintable(run.out));
        if (!expected_notes[i].isEmpty())
            QVERIFY2(run.out.contains("\n\n" + expected_notes[i]), qPrintable(run.out));
    }
    const QJsonArray vouchers = state(sim.port()).value("vouchers").toArray();
    QCOMPARE(vouchers.size(), 120);
    QSet<QString> guids;
    QSet<QString> references;
    for (const QJsonValue& voucher : vouchers) {
        guids.insert(voucher.toObject().value("guid").toString());
        references.insert(voucher.toObject().value("reference").toString());
    }
    QCOMPARE(guids.size(), 120);
    QCOMPARE(references.size(), 120);
}

void TestCliTally::repostAfterAFailedBatchCompletes()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 60);
    // POST 3 (batch 002 after the read-back) is reset; the repost starts at POST 4.
    Sim sim({"--fault", "3:reset"});
    const QStringList arguments = post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv"));
    QCOMPARE(cli(arguments).code, 1);
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 25);
    const Run run = cli(arguments);
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    QVERIFY(run.out.contains("\n\n25 already in TallyPrime, skipped:\n"));
    QVERIFY(run.err.contains("Sending batch 2: rows 26-35 of 35...\n"));
    QVERIFY(read(dir.filePath("diag/tally_last_posting_summary.txt"))
                .startsWith("Corvane PDF to Tally - Posting Summary\nSelected rows: 60\n"
                            "25 already in TallyPrime, skipped\nTally created: 35\nTally errors: 0\n"));
    const QJsonArray vouchers = state(sim.port()).value("vouchers").toArray();
    QCOMPARE(vouchers.size(), 60);
    QSet<QString> dates;
    for (const QJsonValue& voucher : vouchers)
        dates.insert(voucher.toObject().value("date").toString());
    QCOMPARE(dates.size(), 60);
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
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 3, QStringLiteral("05/04/2025"));
    Sim sim({});
    const Run run = cli(post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv")));
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.contains("\nRow 1: Invalid date: 05/04/2025\n"));
    QVERIFY(!QDir(dir.filePath("diag")).exists());
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 0);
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
