// corvane-cli parse --audit and --ai on a statement PDF whose rows fail the
// audit, against a local fake Responses server.
#include "pdf_fixtures.h"
#include "support/local_http_server.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char* const kSecret = "sk-test-SECRET-never-printed";

struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject file() const
    {
        return QJsonDocument::fromJson(out).object()["files"].toArray().at(0).toObject();
    }
};

QByteArray answer(const QByteArray& result)
{
    return QJsonDocument(QJsonObject{{"output_text", QString::fromUtf8(result)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestCliAi : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void auditAddsIssues();
    void withoutKeyTheRowsNeedReview();
    void repairReplacesRows();
    void failedRepairKeepsRows();
    void repairReadsLockedStatement();

  private:
    // Runs the command line while this thread's event loop serves the fake server.
    Run run_cli(const QStringList& arguments, const QString& base_url = QString(), bool with_key = false,
                const QString& pdf = QString());

    QTemporaryDir m_dir;
    QString m_pdf;
};

void TestCliAi::initTestCase()
{
    m_pdf = m_dir.filePath("statement.pdf");
    // The second row's balance does not follow from the first: the audit fails.
    QVERIFY(pdf_fixtures::write_text_pdf(
        m_pdf, {{"SAMPLE BANK Statement of Account", "Opening Balance 25,000.00",
                 "05-01-2025 CASH DEPOSIT 1,000.00 26,000.00", "06-01-2025 ATM WDL DR 500.00 25,600.00",
                 "07-01-2025 CASH DEPOSIT 100.00 25,700.00"}}));
}

Run TestCliAi::run_cli(const QStringList& arguments, const QString& base_url, bool with_key,
                       const QString& pdf)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("OPENAI_API_KEY");
    environment.insert("PROGRAMDATA", m_dir.filePath("no-key-files"));
    environment.insert("CORVANE_NO_KEYCHAIN", "1");
    if (with_key)
        environment.insert("OPENAI_API_KEY", kSecret);
    if (!base_url.isEmpty())
        environment.insert("OPENAI_BASE_URL", base_url);
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(CORVANE_CLI),
                  QStringList{"parse", "--no-ocr"} + arguments + QStringList{pdf.isEmpty() ? m_pdf : pdf});
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void TestCliAi::auditAddsIssues()
{
    const Run plain = run_cli({});
    QCOMPARE(plain.code, 0);
    QVERIFY(!plain.out.contains("\"issues\""));
    QCOMPARE(plain.file()["method"].toString(), QString("PDF text"));

    const Run audited = run_cli({"--audit"});
    QVERIFY(
        audited.out.contains("\"mismatches\":[1],\"issues\":[{\"row\":1,\"field\":\"balance\",\"message\":"
                             "\"Running balance mismatch: expected 25500.00, got 25600.00\"}]}"));
}

void TestCliAi::withoutKeyTheRowsNeedReview()
{
    const Run run = run_cli({"--ai"});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.file()["method"].toString(), QString("PDF text review"));
    QCOMPARE(run.file()["rows"].toArray().size(), 3);
    QVERIFY(run.err.contains("statement.pdf: imported with 1 item(s) to review.\n"));
}

void TestCliAi::repairReplacesRows()
{
    const QByteArray result =
        R"({"rows":[{"date":"2025-01-05","narration":"CASH DEPOSIT","reference":"","debit":0,"credit":1000,"balance":26000},
        {"date":"2025-01-06","narration":"ATM WDL","reference":"","debit":400,"credit":0,"balance":25600},
        {"date":"2025-01-07","narration":"CASH DEPOSIT","reference":"","debit":0,"credit":100,"balance":25700}]})";
    LocalHttpServer server([&](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", answer(result)};
    });
    const Run run = run_cli({"--ai", "--audit"}, server.base_url(), true);
    QCOMPARE(run.code, 0);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().first().body.contains("Existing local parser found 3 rows but failed audit."));
    const QJsonObject file = run.file();
    QCOMPARE(file["method"].toString(), QString("AI vision structured extraction"));
    QVERIFY(file["layout"].isNull());
    QCOMPARE(file["rows"].toArray().at(1).toObject()["debit"].toDouble(), 400.0);
    QCOMPARE(file["issues"].toArray().size(), 0);
    QVERIFY(run.err.contains("statement.pdf: running AI review for date/amount validation...\n"));
    QVERIFY(!run.out.contains(kSecret) && !run.err.contains(kSecret));
}

void TestCliAi::failedRepairKeepsRows()
{
    LocalHttpServer server([](const HttpRequest&) {
        return HttpResponse{500, "Internal Server Error", "application/json", "{}"};
    });
    const Run run = run_cli({"--ai"}, server.base_url(), true);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.file()["method"].toString(), QString("PDF text review"));
    QCOMPARE(run.file()["rows"].toArray().at(1).toObject()["debit"].toDouble(), 500.0);
    QVERIFY(run.err.contains("statement.pdf: AI review failed. HTTP Error 500: Internal Server Error\n"));
    QVERIFY(!run.out.contains(kSecret) && !run.err.contains(kSecret));
}

// The review renders the pages it sends: a protected statement is rendered
// from its unlocked copy, with the password the import was given.
void TestCliAi::repairReadsLockedStatement()
{
    const QString locked = m_dir.filePath("locked.pdf");
    QVERIFY(pdf_fixtures::encrypt_pdf(m_pdf, locked, QStringLiteral("s3cret")));
    const QByteArray result =
        R"({"rows":[{"date":"2025-01-05","narration":"CASH DEPOSIT","reference":"","debit":0,"credit":1000,"balance":26000},
        {"date":"2025-01-06","narration":"ATM WDL","reference":"","debit":400,"credit":0,"balance":25600},
        {"date":"2025-01-07","narration":"CASH DEPOSIT","reference":"","debit":0,"credit":100,"balance":25700}]})";
    LocalHttpServer server([&](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", answer(result)};
    });
    const Run run = run_cli({"--ai", "--audit", "--password", "s3cret"}, server.base_url(), true, locked);
    QCOMPARE(run.code, 0);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().first().body.contains("data:image/png;base64,"));
    const QJsonObject file = run.file();
    QCOMPARE(file["method"].toString(), QString("AI vision structured extraction"));
    QCOMPARE(file["rows"].toArray().size(), 3);
    QCOMPARE(file["rows"].toArray().at(1).toObject()["debit"].toDouble(), 400.0);
    QCOMPARE(file["issues"].toArray().size(), 0);
    QVERIFY(!run.err.contains("Could not render PDF pages"));
}

QTEST_MAIN(TestCliAi)
#include "test_cli_ai.moc"
