// The posting engine against the simulator running in this process.
#include "../support/sim_fixture.h"
#include "tally_export/internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using tally_export::Transaction;
using tally_export::Transactions;

namespace {

Transactions generated_rows(int count)
{
    Transactions rows;
    const QDate start(2025, 4, 1);
    for (int i = 0; i < count; ++i) {
        Transaction row;
        row.date = start.addDays(i).toString(Qt::ISODate);
        row.narration = QStringLiteral("Row %1").arg(i + 1);
        row.reference = QStringLiteral("R%1").arg(i + 1);
        (i % 2 ? row.credit : row.debit) = 100 + i;
        row.source = QStringLiteral("gen.txt");
        rows.push_back(row);
    }
    return rows;
}

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

struct Recorder
{
    QStringList events;
    tally_export::PostingCallbacks callbacks()
    {
        return {[this](int posted, int total, const QString& label) {
                    events.append(QStringLiteral("%1 %2/%3").arg(label).arg(posted).arg(total));
                },
                [this](const QString& status) { events.append(status); }};
    }
};

tally_export::PostingSettings settings_for(int port, const QString& dir)
{
    tally_export::PostingSettings settings;
    settings.port = port;
    settings.timeout = std::chrono::seconds(5);
    settings.company = QStringLiteral(" My Company ");
    settings.bank_ledger = QStringLiteral("Bank Account ");
    settings.counter_ledger = QStringLiteral("  ");
    settings.cash_ledger = QString();
    settings.diagnostic_dir = dir;
    settings.batch_pause_ms = 10;
    return settings;
}

} // namespace

class TestPosting : public QObject
{
    Q_OBJECT

  private slots:
    void importCounts_data();
    void importCounts();
    void importVerdict_data();
    void importVerdict();
    void progressText_data();
    void progressText();
    void postsSixtyRowsInThreeBatches();
    void exactlyOneBatchHasNoPause();
    void importErrorsDoNotStopThePosting();
    void unwritableDiagnosticsStillPost();
    void unreadableDateFailsBeforeSending();
    void batchCountsOnlyWhenConfirmed_data();
    void batchCountsOnlyWhenConfirmed();
    void rowsInTally_data();
    void rowsInTally();
    void identityIgnoresFileNameAndBatch();
    void readBackSkipsRowsAlreadyPosted();
    void readBackFailureSendsNothing();
};

void TestPosting::importCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("created");
    QTest::addColumn<qint64>("errors");
    QTest::addColumn<qint64>("total_created");
    QTest::addColumn<qint64>("total_errors");
    QTest::newRow("absent") << QString() << 0LL << 0LL << 0LL << 0LL;
    QTest::newRow("spaces and line breaks")
        << "<created>\r\n 25 \n</created><ERRORS>\t2</ERRORS>" << 25LL << 2LL << 25LL << 2LL;
    QTest::newRow("two answers") << "--- Batch 1 (1-25) ---\n<CREATED>25</CREATED><ERRORS>0</ERRORS>\n\n"
                                    "--- Batch 2 (26-50) ---\n<CREATED>20</CREATED><ERRORS>5</ERRORS>"
                                 << 25LL << 0LL << 45LL << 5LL;
    QTest::newRow("not digits") << "<CREATED>x</CREATED><ERRORS>-1</ERRORS>" << 0LL << 0LL << 0LL << 0LL;
}

void TestPosting::importCounts()
{
    QFETCH(QString, text);
    QFETCH(qint64, created);
    QFETCH(qint64, errors);
    QFETCH(qint64, total_created);
    QFETCH(qint64, total_errors);
    QCOMPARE(tally_export::_tally_import_counts(text), std::make_pair(created, errors));
    QCOMPARE(tally_export::_tally_import_totals(text), std::make_pair(total_created, total_errors));
}

// One import answer as TallyPrime writes it, read from its elements.
void TestPosting::importVerdict_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("created");
    QTest::addColumn<qint64>("altered");
    QTest::addColumn<qint64>("errors");
    QTest::addColumn<qint64>("line_errors");
    QTest::addColumn<qint64>("already_posted");
    QTest::addColumn<bool>("has_import_errors");
    const QString counts = "<CREATED>%1</CREATED>\r\n <ALTERED>%2</ALTERED>\r\n <DELETED>0</DELETED>\r\n"
                           " <LASTVCHID>0</LASTVCHID>\r\n <LASTMID>0</LASTMID>\r\n <COMBINED>0</COMBINED>\r\n"
                           " <IGNORED>0</IGNORED>\r\n <ERRORS>%3</ERRORS>\r\n <CANCELLED>0</CANCELLED>\r\n";
    QTest::newRow("all created") << "<RESPONSE>\r\n " + counts.arg(25).arg(0).arg(0) + "</RESPONSE>\r\n"
                                 << true << 25LL << 0LL << 0LL << 0LL << 0LL << false;
    QTest::newRow("import result in an envelope")
        << "<ENVELOPE><HEADER><VERSION>1</VERSION><STATUS>1</STATUS></HEADER><BODY><DATA><IMPORTRESULT>" +
               counts.arg(3).arg(1).arg(0) + "</IMPORTRESULT></DATA></BODY></ENVELOPE>"
        << true << 3LL << 1LL << 0LL << 0LL << 0LL << false;
    QTest::newRow("a voucher already in the books")
        << "<RESPONSE>" + counts.arg(24).arg(0).arg(1) +
               "<LINEERROR>A voucher with GUID &apos;5f0c2a4e-1b7d-5e1a-9d3c-2b8f7e6a1c00&apos; already "
               "exists."
               "</LINEERROR></RESPONSE>"
        << true << 24LL << 0LL << 1LL << 1LL << 1LL << false;
    QTest::newRow("a ledger missing")
        << "<RESPONSE>" + counts.arg(24).arg(0).arg(1) +
               "<LINEERROR>Ledger &apos;HDFC Bank A/c 0042&apos; does not exist!</LINEERROR></RESPONSE>"
        << true << 24LL << 0LL << 1LL << 1LL << 0LL << true;
    QTest::newRow("known voucher and a bad date")
        << "<RESPONSE>" + counts.arg(23).arg(0).arg(2) +
               "<LINEERROR>A voucher with GUID 'a' already exists.</LINEERROR>"
               "<LINEERROR>Voucher date is missing.</LINEERROR></RESPONSE>"
        << true << 23LL << 0LL << 2LL << 2LL << 1LL << true;
    QTest::newRow("counts that are no numbers")
        << "<RESPONSE><CREATED>x</CREATED><ERRORS>-1</ERRORS><CREATED>4</CREATED></RESPONSE>" << true << 4LL
        << 0LL << 0LL << 0LL << 0LL << false;
    QTest::newRow("an error message") << "<RESPONSE>ERROR: Could not find Company 'Acme Traders'</RESPONSE>"
                                      << true << 0LL << 0LL << 0LL << 0LL << 0LL << true;
    QTest::newRow("not XML") << "<RESPONSE><CREATED>25</CREATED>" << false << 0LL << 0LL << 0LL << 0LL << 0LL
                             << false;
}

void TestPosting::importVerdict()
{
    QFETCH(QString, answer);
    QFETCH(bool, readable);
    QFETCH(qint64, created);
    QFETCH(qint64, altered);
    QFETCH(qint64, errors);
    QFETCH(qint64, line_errors);
    QFETCH(qint64, already_posted);
    QFETCH(bool, has_import_errors);
    const tally_export::ImportVerdict verdict = tally_export::_import_verdict(answer);
    QCOMPARE(verdict.readable, readable);
    QCOMPARE(verdict.created, created);
    QCOMPARE(verdict.altered, altered);
    QCOMPARE(verdict.errors, errors);
    QCOMPARE(verdict.line_errors, line_errors);
    QCOMPARE(verdict.already_posted, already_posted);
    QCOMPARE(verdict.has_import_errors, has_import_errors);
}

void TestPosting::progressText_data()
{
    QTest::addColumn<int>("posted");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("percent");
    QTest::newRow("labelled") << 25 << 60 << "Posted"
                              << "Posted: 25/60 vouchers" << 25 * 100.0 / 60;
    QTest::newRow("no label") << 3 << 4 << ""
                              << "3/4 vouchers" << 75.0;
    QTest::newRow("clamped") << 9 << 4 << "Sending"
                             << "Sending: 4/4 vouchers" << 100.0;
    QTest::newRow("negative posted") << -2 << 4 << "X"
                                     << "X: 0/4 vouchers" << 0.0;
    QTest::newRow("no total") << 5 << -1 << "Posted"
                              << "" << 0.0;
}

void TestPosting::progressText()
{
    QFETCH(int, posted);
    QFETCH(int, total);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(double, percent);
    double bar = -1;
    QCOMPARE(tally_export::post_progress_text(posted, total, label, &bar), text);
    QCOMPARE(bar, percent);
}

void TestPosting::postsSixtyRowsInThreeBatches()
{
    test_support::SimThread sim;
    QTemporaryDir dir;
    Recorder recorder;
    const Transactions rows = generated_rows(60);
    const auto result =
        tally_export::post_to_tally(rows, settings_for(sim.port(), dir.path()), recorder.callbacks());
    QVERIFY2(!result.failed, qPrintable(result.error));
    QCOMPARE(result.posted, 60);
    QCOMPARE(result.batches, 3);
    QCOMPARE(result.warnings, QStringList{});
    QCOMPARE(
        recorder.events,
        (QStringList{"Reading the vouchers of Bank Account already in TallyPrime...", "Preparing 0/60",
                     "Sending batch 1: rows 1-25 of 60...", "Sending 0/60", "Posted 25/60", "Waiting 25/60",
                     "Sending batch 2: rows 26-50 of 60...", "Sending 25/60", "Posted 50/60", "Waiting 50/60",
                     "Sending batch 3: rows 51-60 of 60...", "Sending 50/60", "Posted 60/60"}));

    const QDir folder(dir.path());
    for (const char* name : {"tally_last_request_batch_001.xml", "tally_last_request_batch_002.xml",
                             "tally_last_request_batch_003.xml", "tally_last_response_batch_001.xml",
                             "tally_last_response_batch_002.xml", "tally_last_response_batch_003.xml"})
        QVERIFY2(folder.exists(QLatin1String(name)), name);
    QVERIFY(!folder.exists("tally_last_request_batch_004.xml"));
    const QString batch2 = read(folder.filePath("tally_last_request_batch_002.xml"));
    QCOMPARE(read(folder.filePath("tally_last_request.xml")),
             read(folder.filePath("tally_last_request_batch_001.xml")) + "\n\n" + batch2 + "\n\n" +
                 read(folder.filePath("tally_last_request_batch_003.xml")));
    // The GUID comes from the row's content and its occurrence in the whole
    // list, not from its position in the batch.
    QVERIFY(batch2.contains(tally_export::_voucher_identity(rows[25], 1)));
    QVERIFY(batch2.contains("<SVCURRENTCOMPANY>My Company</SVCURRENTCOMPANY>"));
    QVERIFY(batch2.contains("<LEDGERNAME>Suspense</LEDGERNAME>"));

    const QString response = read(folder.filePath("tally_last_response.xml"));
    QVERIFY(response.startsWith("--- Batch 1 (1-25) ---\n" +
                                read(folder.filePath("tally_last_response_batch_001.xml"))));
    QVERIFY(response.contains("\n\n--- Batch 3 (51-60) ---\n"));
    QCOMPARE(response, result.combined_response);
    QCOMPARE(read(folder.filePath("tally_last_posting_summary.txt")),
             QStringLiteral(
                 "Corvane PDF to Tally - Posting Summary\nSelected rows: 60\nTally created: 60\n"
                 "Tally errors: 0\nFirst transaction date: 2025-04-01\nLast transaction date: 2025-05-30\n\n"
                 "Batch 001: rows 1-25, dates 2025-04-01 to 2025-04-25, Tally created 25, errors 0\n"
                 "Batch 002: rows 26-50, dates 2025-04-26 to 2025-05-20, Tally created 25, errors 0\n"
                 "Batch 003: rows 51-60, dates 2025-05-21 to 2025-05-30, Tally created 10, errors 0"));

    const auto report = tally_export::posting_report(result);
    QCOMPARE(report.title, QStringLiteral("Tally transfer complete"));
    QCOMPARE(report.text,
             "Entries were sent to TallyPrime. Check Tally import statistics.\n\nDiagnostic folder:\n" +
                 folder.absolutePath() + "\n\nSaved posting summary:\n" +
                 folder.absoluteFilePath("tally_last_posting_summary.txt") +
                 "\n\nPosted in 3 batch(es), max 25 entries per batch.");
    QCOMPARE(report.status, QStringLiteral("Entries sent to TallyPrime."));
    QCOMPARE(report.created, 60);
    QCOMPARE(sim.books().vouchers.size(), std::size_t(60));
}

void TestPosting::exactlyOneBatchHasNoPause()
{
    test_support::SimThread sim;
    QTemporaryDir dir;
    Recorder recorder;
    const auto result = tally_export::post_to_tally(generated_rows(25), settings_for(sim.port(), dir.path()),
                                                    recorder.callbacks());
    QCOMPARE(result.batches, 1);
    QVERIFY(!recorder.events.join(',').contains("Waiting"));
}

void TestPosting::importErrorsDoNotStopThePosting()
{
    test_support::SimThread sim;
    QTemporaryDir dir;
    Transactions rows = generated_rows(60);
    // Rows 31-35 become Contra vouchers against a cash ledger the books lack.
    for (int i = 30; i < 35; ++i)
        rows[i].narration = QStringLiteral("CASH WITHDRAWAL %1").arg(i);
    auto settings = settings_for(sim.port(), dir.path());
    settings.contra_narration_items = {QStringLiteral("cash withdrawal")};
    settings.cash_ledger = QStringLiteral("Petty Cash");
    const auto result = tally_export::post_to_tally(rows, settings);
    QVERIFY(!result.failed);
    QCOMPARE(result.batches, 3);
    QCOMPARE(result.posted, 55);
    QVERIFY(result.tally_errors);
    QCOMPARE(result.warnings,
             QStringList{"Batch 002 returned Tally import errors; continuing with remaining batches."});
    QVERIFY(read(dir.filePath("tally_last_posting_summary.txt"))
                .contains(
                    "\nBatch 002: rows 26-50, dates 2025-04-26 to 2025-05-20, Tally created 20, errors 5\n"));
    const auto report = tally_export::posting_report(result);
    QCOMPARE(report.title, QStringLiteral("Tally response"));
    QVERIFY(report.text.contains("<LINEERROR>Ledger &apos;Petty Cash&apos; does not exist!</LINEERROR>"));
    QVERIFY(report.text.endsWith(
        "\n\nPosted in 3 batch(es), max 25 entries per batch.\n\nDiagnostic save warning:\n"
        "Batch 002 returned Tally import errors; continuing with remaining batches."));
    QCOMPARE(report.status,
             "TallyPrime returned an import error. See " + QDir(dir.path()).absolutePath() + ".");
    QCOMPARE(sim.books().vouchers.size(), std::size_t(55));
}

void TestPosting::unwritableDiagnosticsStillPost()
{
    test_support::SimThread sim;
    QTemporaryDir dir;
    // A plain file where the folder should be: no diagnostics file can be written.
    const QString blocked = dir.filePath("blocked");
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const auto result = tally_export::post_to_tally(generated_rows(30), settings_for(sim.port(), blocked));
    QVERIFY(!result.failed);
    QCOMPARE(result.posted, 30);
    // Two batches of two files each, and the three closing files.
    QCOMPARE(result.warnings.size(), 7);
    QVERIFY(result.warnings[0].startsWith(blocked + "/tally_last_request_batch_001.xml: "));
    const auto report = tally_export::posting_report(result);
    QCOMPARE(report.title, QStringLiteral("Tally transfer complete"));
    const QString note = report.text.mid(report.text.indexOf("\n\nDiagnostic save warning:\n"));
    QCOMPARE(note.count('\n'), 2 + 3);
}

void TestPosting::unreadableDateFailsBeforeSending()
{
    test_support::SimThread sim;
    QTemporaryDir dir;
    Transactions rows = generated_rows(2);
    rows[0].date = QStringLiteral("nope");
    rows[1].date = QStringLiteral("never");
    const auto result = tally_export::post_to_tally(rows, settings_for(sim.port(), dir.path()));
    QVERIFY(result.failed);
    QCOMPARE(
        result.error,
        QStringLiteral("Invalid date at row 1: nope. Use YYYYMMDD, DDMMYYYY, YYYY-MM-DD, or DD-MM-YYYY."));
    QCOMPARE(sim.books().vouchers.size(), std::size_t(0));
    QCOMPARE(tally_export::posting_report(result).title, QStringLiteral("Tally transfer failed"));
}

void TestPosting::batchCountsOnlyWhenConfirmed_data()
{
    // Three rows, one batch; TallyPrime answers with `answer`.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("posted");
    QTest::addColumn<QString>("reason"); // the end of the failure line, or the batch summary line's tail
    QTest::newRow("every voucher created")
        << QByteArray("<RESPONSE><CREATED>3</CREATED><ERRORS>0</ERRORS></RESPONSE>") << false << 3
        << "Tally created 3, errors 0";
    QTest::newRow("not XML") << QByteArray("TallyPrime is busy <<< not xml") << true << 0
                             << "TallyPrime's answer is not readable XML.";
    QTest::newRow("XML without counts")
        << QByteArray("<RESPONSE/>") << true << 0
        << "TallyPrime's answer accounts for 0 of the 3 vouchers sent (created 0, "
           "altered 0, errors 0).";
    QTest::newRow("fewer created, no line errors")
        << QByteArray("<RESPONSE><CREATED>2</CREATED><ERRORS>0</ERRORS></RESPONSE>") << true << 2
        << "TallyPrime's answer accounts for 2 of the 3 vouchers sent (created 2, altered 0, errors 0).";
    QTest::newRow("the missing one has its line error")
        << QByteArray("<RESPONSE><LINEERROR>Ledger 'X' does not exist!</LINEERROR><CREATED>2</CREATED>"
                      "<ERRORS>1</ERRORS></RESPONSE>")
        << false << 2 << "Tally created 2, errors 1";
    QTest::newRow("errors counted without line errors")
        << QByteArray("<RESPONSE><CREATED>1</CREATED><ERRORS>2</ERRORS></RESPONSE>") << false << 1
        << "Tally created 1, errors 2";
    QTest::newRow("altered counts") << QByteArray(
                                           "<RESPONSE><CREATED>1</CREATED><ALTERED>2</ALTERED></RESPONSE>")
                                    << false << 1 << "Tally created 1, errors 0";
    QTest::newRow("known GUIDs refused")
        << QByteArray("<RESPONSE><LINEERROR>A voucher with GUID &apos;a&apos; already exists.</LINEERROR>"
                      "<LINEERROR>A voucher with GUID &apos;b&apos; already exists.</LINEERROR>"
                      "<CREATED>1</CREATED><ERRORS>2</ERRORS></RESPONSE>")
        << false << 1 << "Tally created 1, errors 0, already posted 2";
}

void TestPosting::batchCountsOnlyWhenConfirmed()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, failed);
    QFETCH(int, posted);
    QFETCH(QString, reason);
    test_support::CannedServer server(
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
    QTemporaryDir dir;
    auto settings = settings_for(server.port(), dir.path());
    settings.skip_rows_in_tally = false; // every request gets the same answer
    const auto result = tally_export::post_to_tally(generated_rows(3), settings);
    QCOMPARE(result.failed, failed);
    QCOMPARE(result.posted, posted);
    if (failed) {
        QVERIFY2(result.error.startsWith(
                     "Batch 001 was not confirmed by Tally: rows 1-3, dates 2025-04-01 to "
                     "2025-04-03. " +
                     reason + "\n\nConfirmed posted before this failure: " + QString::number(posted) +
                     "/3 vouchers.\n\nSaved request:\n"),
                 qPrintable(result.error));
        // The answer that did not confirm the batch is kept for tracing.
        QCOMPARE(read(dir.filePath("tally_last_response_batch_001.xml")), QString::fromUtf8(answer));
    } else {
        QVERIFY(read(dir.filePath("tally_last_posting_summary.txt")).endsWith(reason));
        QCOMPARE(result.tally_errors, reason.contains("errors 1") || reason.contains("errors 2"));
        QCOMPARE(tally_export::posting_report(result).title,
                 QString(answer.contains("does not exist") ? "Tally response" : "Tally transfer complete"));
    }
}

void TestPosting::rowsInTally_data()
{
    QTest::addColumn<QString>("reference"); // of the row
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::addColumn<QString>("held_date"); // of the voucher TallyPrime holds
    QTest::addColumn<qint64>("held_paise"); // its bank amount: positive credits the bank
    QTest::addColumn<QString>("held_reference");
    QTest::addColumn<bool>("found");
    QTest::newRow("payment, same reference") << "R1" << 100.0 << 0.0 << "20250401" << 10000LL << "R1" << true;
    QTest::newRow("receipt") << "R1" << 0.0 << 100.0 << "20250401" << -10000LL << "R1" << true;
    QTest::newRow("other side") << "R1" << 0.0 << 100.0 << "20250401" << 10000LL << "R1" << false;
    QTest::newRow("other date") << "R1" << 100.0 << 0.0 << "20250402" << 10000LL << "R1" << false;
    QTest::newRow("other amount") << "R1" << 100.0 << 0.0 << "20250401" << 10001LL << "R1" << false;
    QTest::newRow("other reference") << "R1" << 100.0 << 0.0 << "20250401" << 10000LL << "R2" << false;
    QTest::newRow("row without reference") << "" << 100.0 << 0.0 << "20250401" << 10000LL << "PDF-1" << true;
    QTest::newRow("voucher without reference")
        << " R1 " << 100.0 << 0.0 << "20250401" << 10000LL << "" << true;
}

void TestPosting::rowsInTally()
{
    QFETCH(QString, reference);
    QFETCH(double, debit);
    QFETCH(double, credit);
    QFETCH(QString, held_date);
    QFETCH(qint64, held_paise);
    QFETCH(QString, held_reference);
    QFETCH(bool, found);
    Transaction row;
    row.date = QStringLiteral("2025-04-01");
    row.reference = reference;
    row.debit = debit;
    row.credit = credit;
    QCOMPARE(tally_export::_rows_in_tally({row}, {{held_date, held_reference, held_paise}}),
             QList<bool>{found});
    // One voucher stands for one row: its twin is still to be posted.
    QCOMPARE(tally_export::_rows_in_tally({row, row}, {{held_date, held_reference, held_paise}}),
             (QList<bool>{found, false}));
}

void TestPosting::identityIgnoresFileNameAndBatch()
{
    Transactions rows = generated_rows(30);
    rows[27] = rows[2]; // the same transaction twice: told apart by its occurrence
    Transactions renamed = rows;
    for (Transaction& row : renamed)
        row.source = QStringLiteral("sheet (1).csv");
    const QList<int> occurrences = tally_export::_content_occurrences(rows);
    QCOMPARE(occurrences[2], 1);
    QCOMPARE(occurrences[27], 2);
    QCOMPARE(tally_export::_voucher_identity(renamed[5], 1), tally_export::_voucher_identity(rows[5], 1));
    QVERIFY(tally_export::_voucher_identity(rows[27], occurrences[27]) !=
            tally_export::_voucher_identity(rows[2], occurrences[2]));
    Transaction changed = rows[5];
    changed.narration += QLatin1Char('.');
    QVERIFY(tally_export::_voucher_identity(changed, 1) != tally_export::_voucher_identity(rows[5], 1));
}

void TestPosting::readBackSkipsRowsAlreadyPosted()
{
    test_support::SimThread sim;
    QTemporaryDir dir;
    const Transactions rows = generated_rows(60);
    // Rows 11-40 are in the books already.
    QVERIFY(!tally_export::post_to_tally(Transactions(rows.begin() + 10, rows.begin() + 40),
                                         settings_for(sim.port(), dir.path()))
                 .failed);
    Recorder recorder;
    const auto result =
        tally_export::post_to_tally(rows, settings_for(sim.port(), dir.path()), recorder.callbacks());
    QVERIFY2(!result.failed, qPrintable(result.error));
    QCOMPARE(result.total, 30);
    QCOMPARE(result.posted, 30);
    QCOMPARE(result.batches, 2);
    QCOMPARE(result.skipped_rows.size(), 30);
    QCOMPARE(result.skipped_rows.first(), QStringLiteral("Row 11: 2025-04-11, debit 110.00, ref R11"));
    QCOMPARE(result.already_posted, 0);
    QVERIFY(recorder.events.contains("Sending batch 2: rows 26-30 of 30..."));
    const auto report = tally_export::posting_report(result);
    QCOMPARE(report.title, QStringLiteral("Tally transfer complete"));
    QVERIFY(report.text.contains(
        "\n\n30 already in TallyPrime, skipped:\nRow 11: 2025-04-11, debit 110.00, ref R11\n"));
    QVERIFY(report.text.contains("\n...and 20 more."));
    QCOMPARE(sim.books().vouchers.size(), std::size_t(60));
    QCOMPARE(sim.posts(), 6); // each posting: the read-back and two batches
}

void TestPosting::readBackFailureSendsNothing()
{
    // An answer to the read-back that is not XML: nothing may be sent.
    const QByteArray answer = "TallyPrime is busy";
    test_support::CannedServer server(
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
    QTemporaryDir dir;
    const auto result =
        tally_export::post_to_tally(generated_rows(3), settings_for(server.port(), dir.path()));
    QVERIFY(result.failed);
    QCOMPARE(result.batches, 0);
    QVERIFY2(
        result.error.startsWith("Could not read the vouchers already in TallyPrime, so nothing was sent. "
                                "TallyPrime's answer is not readable XML"),
        qPrintable(result.error));
    QVERIFY(!QFileInfo::exists(dir.filePath("tally_last_request_batch_001.xml")));
}

QTEST_GUILESS_MAIN(TestPosting)
#include "test_posting.moc"
