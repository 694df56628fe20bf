// Drives the corvane-cli executable the way users' scripts do.
#include "corvane/version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run_cli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(CORVANE_CLI), arguments);
    if (!process.waitForFinished(60000))
        qFatal("corvane-cli did not finish");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write fixture");
    return path;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

  private slots:
    void jsonShape();
    void sampleStatement();
    void csvOutput();
    void failedFilesDoNotStopOthers();
    void zeroRowsIsNotAnError();
    void overlongLineIsRefused();
    void invalidUtf8IsReplaced();
    void mismatchesReported();
    void usage_data();
    void usage();
    void version();

  private:
    QTemporaryDir m_dir;
};

void TestCli::jsonShape()
{
    const QString path = write_file(m_dir, "apr.txt",
                                    "02-04-2025 NEFT \"ACME\" 1,000.00 11,000.00\n"
                                    "03-04-2025 ATM WDL 500.00 10,500.00\n");
    const Run run = run_cli({"parse", path});
    QCOMPARE(run.status, 0);
    // Members come in the documented order, amounts are JSON numbers.
    QVERIFY2(run.out.startsWith("{\"files\":[{\"file\":"), run.out.constData());
    QVERIFY(run.out.contains(
        "\"method\":\"Statement text\",\"layout\":\"_parse_generic\",\"error\":null,\"rows\":["));
    // Rows carry their own ledger last: none, without rules or learning.
    QVERIFY(run.out.contains("\"debit\":500.0,\"credit\":0.0,\"balance\":10500.0,\"source\":\"apr.txt\","
                             "\"ledger\":\"\",\"ledger_from\":\"default\"}"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject file = doc.object()["files"].toArray().at(0).toObject();
    QCOMPARE(file["file"].toString(), path);
    const QJsonArray rows = file["rows"].toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toObject()["narration"].toString(), QString("NEFT \"ACME\""));
    QCOMPARE(rows[0].toObject()["date"].toString(), QString("2025-04-02"));
    QCOMPARE(rows[1].toObject()["debit"].toDouble(), 500.0);
    QCOMPARE(file["mismatches"].toArray().size(), 0);
}

void TestCli::sampleStatement()
{
    const Run run = run_cli({"parse", QStringLiteral(CORVANE_SAMPLES "/sample_statement.txt")});
    QCOMPARE(run.status, 0);
    const QJsonObject file = QJsonDocument::fromJson(run.out).object()["files"].toArray().at(0).toObject();
    const QJsonArray rows = file["rows"].toArray();
    QCOMPARE(rows.size(), 7);
    // The printed opening balance settles the first row's side.
    QCOMPARE(rows[0].toObject()["credit"].toDouble(), 12500.0);
    QCOMPARE(rows[1].toObject()["debit"].toDouble(), 18000.0);
    QCOMPARE(rows[1].toObject()["reference"].toString(), QString("000451"));
    QCOMPARE(rows[4].toObject()["credit"].toDouble(), 23600.0);
    QCOMPARE(file["mismatches"].toArray().size(), 0);
}

void TestCli::csvOutput()
{
    const QString path = write_file(m_dir, "csv.txt",
                                    "02-04-2025 NEFT ACME, PUNE 1,000.00 11,000.00\n"
                                    "03-04-2025 ATM WDL 500.50 10,499.50\n");
    const Run run = run_cli({"parse", "--format", "csv", path});
    QCOMPARE(run.status, 0);
    // The first row keeps its printed amount; no figure proves its side, and
    // its source says so.
    QCOMPARE(run.out,
             QByteArray("\xEF\xBB\xBF"
                        "Date,Narration,Reference,Debit,Credit,Balance,Source\r\n"
                        "2025-04-02,\"NEFT ACME, PUNE\",,1000.0,0.0,11000.0,csv.txt [side not proven by the "
                        "balance]\r\n"
                        "2025-04-03,ATM WDL,,500.5,0.0,10499.5,csv.txt\r\n"));
}

void TestCli::failedFilesDoNotStopOthers()
{
    const QString good = write_file(m_dir, "good.txt", "02-04-2025 NEFT 1,000.00 11,000.00\n");
    const QString pdf = write_file(m_dir, "scan.pdf", "%PDF-1.4");
    const Run run = run_cli({"parse", pdf, m_dir.filePath("missing.txt"), good});
    QCOMPARE(run.status, 1);
    const QJsonArray files = QJsonDocument::fromJson(run.out).object()["files"].toArray();
    QCOMPARE(files.size(), 3);
    QVERIFY(files[0].toObject()["error"].toString().startsWith("This file could not be read as a PDF"));
    QVERIFY(files[0].toObject()["method"].isNull());
    QVERIFY(files[0].toObject()["layout"].isNull());
    QCOMPARE(files[0].toObject()["rows"].toArray().size(), 0);
    QVERIFY(files[1].toObject()["error"].toString().startsWith("Cannot open"));
    QVERIFY(files[2].toObject()["error"].isNull());
    QCOMPARE(files[2].toObject()["rows"].toArray().size(), 1);
    QVERIFY(run.err.contains("scan.pdf: This file could not be read as a PDF"));
}

void TestCli::zeroRowsIsNotAnError()
{
    const QString path = write_file(m_dir, "empty.txt", "");
    const Run run = run_cli({"parse", path});
    QCOMPARE(run.status, 0);
    const QJsonObject file = QJsonDocument::fromJson(run.out).object()["files"].toArray().at(0).toObject();
    QVERIFY(file["layout"].isNull());
    QCOMPARE(file["method"].toString(), QString("Statement text"));
    QCOMPARE(file["rows"].toArray().size(), 0);
}

void TestCli::overlongLineIsRefused()
{
    // One line of megabytes is no statement: refused with its line number,
    // before the parsers copy it (a 190 MB line once took 3 GB).
    QByteArray text = "02-04-2025 NEFT 1,000.00 11,000.00\n";
    text += QByteArray(5 * 1024 * 1024, 'A') + "\n";
    const QString path = write_file(m_dir, "long.txt", text);
    const Run run = run_cli({"parse", path});
    QCOMPARE(run.status, 1);
    const QJsonObject file = QJsonDocument::fromJson(run.out).object()["files"].toArray().at(0).toObject();
    QCOMPARE(file["error"].toString(),
             QStringLiteral("Line 2 is longer than 4 MB: the file is not readable as a statement."));
    // A long line within the bound (rows glued on one line) is read.
    QByteArray glued;
    for (int i = 0; glued.size() < 3 * 1024 * 1024; ++i)
        glued += "02-04-2025 NEFT 1,000.00 11,000.00 ";
    const Run long_run = run_cli({"parse", write_file(m_dir, "glued.txt", glued)});
    QCOMPARE(long_run.status, 0);
}

void TestCli::invalidUtf8IsReplaced()
{
    const QString path = write_file(m_dir, "bad.txt", "02-04-2025 NEFT \xff\xfe ACME 1,000.00 11,000.00\n");
    const Run run = run_cli({"parse", path});
    QCOMPARE(run.status, 0);
    const QJsonObject file = QJsonDocument::fromJson(run.out).object()["files"].toArray().at(0).toObject();
    QCOMPARE(file["rows"].toArray().at(0).toObject()["narration"].toString(),
             QString::fromUtf16(u"NEFT \uFFFD\uFFFD ACME"));
}

void TestCli::mismatchesReported()
{
    const QString path = write_file(m_dir, "mm.txt",
                                    "01-04-2025 NEFT 1,000.00 11,000.00\n"
                                    "02-04-2025 ATM DR 500.00 10,400.00\n"
                                    "03-04-2025 RENT DR 100.00 10,300.00\n");
    const Run run = run_cli({"parse", path});
    const QJsonObject file = QJsonDocument::fromJson(run.out).object()["files"].toArray().at(0).toObject();
    QCOMPARE(file["mismatches"].toArray(), QJsonArray({1}));
}

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("parse help") << QStringList{"parse", "--help"} << 0;
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("no files") << QStringList{"parse"} << 2;
    QTest::newRow("bad format") << QStringList{"parse", "--format", "xml", "x.txt"} << 2;
    QTest::newRow("format without value") << QStringList{"parse", "--format"} << 2;
    QTest::newRow("unknown option") << QStringList{"parse", "--colour", "x.txt"} << 2;
}

void TestCli::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const Run run = run_cli(arguments);
    QCOMPARE(run.status, status);
    QVERIFY((status == 0 ? run.out : run.err).contains("Usage: corvane-cli parse"));
}

// The version comes from the one generated header, as the window's About.
void TestCli::version()
{
    const Run run = run_cli({"--version"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("corvane-cli " CORVANE_VERSION "\n"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
