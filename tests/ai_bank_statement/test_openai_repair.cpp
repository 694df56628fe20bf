// The AI repair against a local fake Responses server started by the test.
#include "ai_bank_statement/internal.h"
#include "pdf_fixtures.h"
#include "support/local_http_server.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace ai_bank_statement;

namespace {

// Drives the repair from end to end: a drawn PDF goes in, a local server plays the Responses API,
// and the rows, label or core::UserError that come out are compared. The environment is the link
// between them, so a test starts its server and sets OPENAI_BASE_URL before it calls the repair.
// init() puts the key and model variables back before each test, and cleanup() drops the server
// address. The temporary folder and the two-page PDF are shared by the whole run. Page rendering,
// key lookup, the model setting and the unpacking of answers are also tested by direct calls.
const char* const kSecret = "sk-test-SECRET-do-not-print";

QString make_pdf(const QString& path, int pages, QPageSize size = QPageSize(QPageSize::A4))
{
    QPdfWriter writer(path);
    writer.setPageSize(size);
    // At 72 dots per inch one painter unit is one point, so the text positions below are in
    // points.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    for (int page = 0; page < pages; ++page) {
        // The painter already stands on the first page; a newPage() there would add a blank one
        // and upset the page counts.
        if (page > 0)
            writer.newPage();
        painter.drawText(40, 60, QStringLiteral("Page %1").arg(page + 1));
        painter.drawText(40, 90, QStringLiteral("05-01-2025 NEFT ACME 1,000.00 26,000.00"));
    }
    // Ending the painter completes the PDF, so the returned path can be read at once.
    painter.end();
    return path;
}

// The result goes in as a JSON string, not as a nested object, so the reader has to parse twice:
// first the answer, then the text inside it.
QByteArray answer_with_output_text(const QByteArray& result)
{
    return QJsonDocument(QJsonObject{{"output_text", QString::fromUtf8(result)}})
        .toJson(QJsonDocument::Compact);
}

// Both rows need tidying: runs of white space, a padded reference, an empty narration and a
// negative debit. The balances agree only if the debit counts as 250: 26000 - 250 = 25750. In a
// raw literal `\n` stays two characters, a JSON escape; a real line break inside a JSON string
// would be invalid.
const QByteArray kGoodResult =
    R"({"rows":[{"date":"2025-01-05","narration":"NEFT  ACME\n TRADERS","reference":" 123 ","debit":0,"credit":1000,"balance":26000},
               {"date":"2025-01-06","narration":"","reference":"","debit":-250,"credit":0,"balance":25750}]})";

} // namespace

// Qt Test runs the private slots in the order declared here, on one object, so the members last
// from the first test to the last.
class TestOpenAiRepair : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void requestBodyMemberByMember();
    void goodAnswerInOutputText();
    void goodAnswerInSecondOutputContentPart();
    void answerWithoutJson();
    void rowsBreakingRunningBalance();
    void emptyRowsPass();
    void httpErrorStatus();
    void timeOut();
    void twelvePagesSendEight();
    void largePagesAreShrunk();
    void lockedPagesRenderWithPassword();
    void noKey();
    void keyFilesInOrder();
    void modelSetting();
    void extractResponseJson_data();
    void extractResponseJson();

  private:
    QTemporaryDir m_dir;
    // Empty until the first init() draws the file; later tests only read it or encrypt copies of
    // it.
    QString m_pdf;
};

// Runs before each test and each data row, so a test may change the key or model without spoiling
// the next. PROGRAMDATA points into the temporary folder, which keeps key files of the machine out
// of the lookup.
void TestOpenAiRepair::init()
{
    qputenv("CORVANE_NO_KEYCHAIN", "1");
    qputenv("OPENAI_API_KEY", kSecret);
    qunsetenv("OPENAI_MODEL");
    qputenv("PROGRAMDATA", m_dir.filePath("programdata").toUtf8());
    if (m_pdf.isEmpty())
        m_pdf = make_pdf(m_dir.filePath("statement.pdf"), 2);
}

// The server is a local of the test and is gone by now; its address must not reach the next test.
void TestOpenAiRepair::cleanup()
{
    qunsetenv("OPENAI_BASE_URL");
}

void TestOpenAiRepair::requestBodyMemberByMember()
{
    LocalHttpServer server([](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", answer_with_output_text(kGoodResult)};
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    // Three default rows are enough, because the request is only expected to carry their count, in
    // the last line of the instruction.
    core::Transactions existing(3);
    repair_pdf_with_openai(m_pdf, existing);
    // One call makes one request; a silent second try would fail here.
    QCOMPARE(server.requests().size(), 1);
    const HttpRequest& request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/v1/responses"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + kSecret);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));

    // Members in order: model, input, text.
    const QByteArray& raw = request.body;
    // The order is checked on the raw bytes because QJsonObject sorts its keys: the parsed body
    // lists input, model, text whatever order was sent.
    QVERIFY(raw.startsWith("{\"model\":\"gpt-5.5\",\"input\":[{\"role\":\"user\",\"content\":["));
    QVERIFY(raw.indexOf("\"input\"") < raw.indexOf("\"text\":{\"format\""));

    const QJsonObject body = QJsonDocument::fromJson(raw).object();
    QCOMPARE(body.keys(), QStringList({"input", "model", "text"}));
    const QJsonArray input = body["input"].toArray();
    QCOMPARE(input.size(), 1);
    QCOMPARE(input[0].toObject()["role"].toString(), QString("user"));
    const QJsonArray content = input[0].toObject()["content"].toArray();
    QCOMPARE(content.size(), 3); // instruction and two pages
    QCOMPARE(content[0].toObject()["type"].toString(), QString("input_text"));
    QCOMPARE(content[0].toObject()["text"].toString(), _instruction_text(3));
    QVERIFY(content[0].toObject()["text"].toString().endsWith(
        "\nExisting local parser found 3 rows but failed audit. Use the PDF image as source of truth."));
    QVERIFY(content[0].toObject()["text"].toString().startsWith(
        "Extract the bank statement transaction table exactly. Return only real transaction rows"));
    for (int i = 1; i < 3; ++i) {
        const QJsonObject image = content[i].toObject();
        QCOMPARE(image["type"].toString(), QString("input_image"));
        const QString url = image["image_url"].toString();
        QVERIFY(url.startsWith("data:image/png;base64,"));
        // The prefix "data:image/png;base64," is 22 characters long. With the abort option a bad
        // character yields an empty array, which then fails the PNG signature check.
        const QByteArray png =
            QByteArray::fromBase64(url.mid(22).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage decoded = QImage::fromData(png, "PNG");
        QCOMPARE(decoded.size(), QSize(1190, 1684)); // A4 at 144 dots per inch
    }

    const QJsonObject format = body["text"].toObject()["format"].toObject();
    QCOMPARE(format["type"].toString(), QString("json_schema"));
    QCOMPARE(format["name"].toString(), QString("bank_statement_extraction"));
    QCOMPARE(format["strict"].toBool(), true);
    const QJsonObject schema = format["schema"].toObject();
    QCOMPARE(schema["type"].toString(), QString("object"));
    // The default of true makes a missing member fail; a plain toBool() would read it as false and
    // pass.
    QCOMPARE(schema["additionalProperties"].toBool(true), false);
    QCOMPARE(schema["required"].toArray(), QJsonArray({"rows"}));
    const QJsonObject rows = schema["properties"].toObject()["rows"].toObject();
    QCOMPARE(rows["type"].toString(), QString("array"));
    const QJsonObject item = rows["items"].toObject();
    QCOMPARE(item["additionalProperties"].toBool(true), false);
    // Arrays compare in order, so this fixes the sequence of the six names as well as their
    // presence.
    QCOMPARE(item["required"].toArray(),
             QJsonArray({"date", "narration", "reference", "debit", "credit", "balance"}));
    const QJsonObject properties = item["properties"].toObject();
    for (const char* name : {"date", "narration", "reference"})
        QCOMPARE(properties[name].toObject()["type"].toString(), QString("string"));
    for (const char* name : {"debit", "credit", "balance"})
        QCOMPARE(properties[name].toObject()["type"].toString(), QString("number"));
}

void TestOpenAiRepair::goodAnswerInOutputText()
{
    LocalHttpServer server([](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", answer_with_output_text(kGoodResult)};
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    // No local rows are passed, so the instruction must leave out the line that counts them.
    const auto [rows, label] = repair_pdf_with_openai(m_pdf);
    QCOMPARE(label, QString("AI vision structured extraction"));
    QCOMPARE(rows.size(), size_t(2));
    // The two blanks, and the line break with its blank, each shrink to a single blank.
    QCOMPARE(rows[0].narration, QString("NEFT ACME TRADERS"));
    QCOMPARE(rows[0].reference, QString("123"));
    QCOMPARE(rows[0].credit, 1000.0);
    // The source is the bare file name, without its folder.
    QCOMPARE(rows[0].source, QString("statement.pdf"));
    // An empty narration is replaced by a fixed text, and below the debit of -250 comes back as
    // 250.
    QCOMPARE(rows[1].narration, QString("Bank transaction"));
    QCOMPARE(rows[1].debit, 250.0);
    QCOMPARE(rows[1].balance, 25750.0);
    // No instruction line about local rows when none were found.
    QVERIFY(!server.requests().first().body.contains("Existing local parser"));
}

void TestOpenAiRepair::goodAnswerInSecondOutputContentPart()
{
    // The usable text sits behind three dead ends: a blank output_text, an item with no content
    // parts and a part holding only a blank. The search has to go on past each of them.
    const QJsonObject body{
        {"output_text", "  "},
        {"output",
         QJsonArray{
             QJsonObject{{"type", "reasoning"}, {"content", QJsonArray{}}},
             QJsonObject{{"type", "message"},
                         {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", " "}},
                                                QJsonObject{{"type", "output_text"},
                                                            {"text", QString::fromUtf8(kGoodResult)}}}}}}}};
    // The handler holds `body` by reference, so `body` is declared first and outlives the server.
    LocalHttpServer server([&](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", QJsonDocument(body).toJson()};
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    QCOMPARE(repair_pdf_with_openai(m_pdf).first.size(), size_t(2));
}

void TestOpenAiRepair::answerWithoutJson()
{
    // The answer is valid JSON with status 200, but its only content part has no text member.
    LocalHttpServer server([](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json",
                            R"({"output":[{"content":[{"type":"refusal"}]}]})"};
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    try {
        repair_pdf_with_openai(m_pdf);
        // QFAIL records the failure and leaves the test, so a repair that throws nothing cannot
        // pass.
        QFAIL("no error");
    } catch (const core::UserError& error) {
        QCOMPARE(error.message(), QString("AI response did not contain JSON output."));
    }
}

void TestOpenAiRepair::rowsBreakingRunningBalance()
{
    // Row B breaks the chain: 1000 - 50 = 950, but it states 990. Row C follows on from 990 but
    // moves no money.
    const QByteArray result =
        R"({"rows":[{"date":"2025-01-05","narration":"A","reference":"","debit":0,"credit":100,"balance":1000},
        {"date":"2025-01-06","narration":"B","reference":"","debit":50,"credit":0,"balance":990},
        {"date":"2025-01-07","narration":"C","reference":"","debit":0,"credit":0,"balance":990}]})";
    LocalHttpServer server([&](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", answer_with_output_text(result)};
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    try {
        repair_pdf_with_openai(m_pdf);
        QFAIL("no error");
    } catch (const core::UserError& error) {
        // Both errors are joined in one message. The amount error comes first although its row is
        // the later one.
        QCOMPARE(error.message(),
                 QString("AI extraction still failed validation: amount: Debit and credit are both zero; "
                         "balance: Running balance mismatch: expected 950.00, got 990.00"));
    }
}

void TestOpenAiRepair::emptyRowsPass()
{
    LocalHttpServer server([](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", answer_with_output_text(R"({"rows":[]})")};
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    // An answer without rows is a result, not an error: nothing is thrown and the label is the
    // usual one.
    const auto [rows, label] = repair_pdf_with_openai(m_pdf);
    QVERIFY(rows.empty());
    QCOMPARE(label, QString("AI vision structured extraction"));
}

void TestOpenAiRepair::httpErrorStatus()
{
    LocalHttpServer server([](const HttpRequest&) {
        return HttpResponse{500, "Internal Server Error", "application/json", "{}"};
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    try {
        repair_pdf_with_openai(m_pdf);
        QFAIL("no error");
    } catch (const core::UserError& error) {
        // The message is built from the status and the reason phrase. The key travels in the
        // request header and must not show up in it.
        QCOMPARE(error.message(), QString("HTTP Error 500: Internal Server Error"));
        QVERIFY(!error.message().contains(kSecret));
    }
}

void TestOpenAiRepair::timeOut()
{
    LocalHttpServer server([](const HttpRequest&) {
        HttpResponse response;
        // The request is left hanging, so only the client's own time limit can end the call.
        response.never_answer = true;
        return response;
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    try {
        // The last argument is the limit in milliseconds; 300 shows up in the message as 0.3
        // seconds.
        repair_pdf_with_openai(m_pdf, {}, 8, 300);
        QFAIL("no error");
    } catch (const core::UserError& error) {
        QCOMPARE(error.message(), QString("The OpenAI request timed out after 0.3 seconds."));
    }
}

void TestOpenAiRepair::twelvePagesSendEight()
{
    const QString twelve =
        make_pdf(m_dir.filePath("twelve.pdf"), 12, QPageSize(QSizeF(200, 100), QPageSize::Point));
    QCOMPARE(_render_pdf_pages(twelve, 8).size(), 8);
    LocalHttpServer server([](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", answer_with_output_text(kGoodResult)};
    });
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    // No page limit is passed here, so the eight images below come from the default.
    repair_pdf_with_openai(twelve);
    const QJsonObject body = QJsonDocument::fromJson(server.requests().first().body).object();
    // One instruction part plus eight images; pages 9 to 12 are not sent.
    QCOMPARE(body["input"].toArray()[0].toObject()["content"].toArray().size(), 1 + 8);
}

void TestOpenAiRepair::largePagesAreShrunk()
{
    // A2 is about 1191 by 1684 points, or 2382 by 3368 pixels at 144 dots per inch. The height is
    // the tighter limit: 2200 / 3368 is about 0.65, which brings the width to about 1556, under
    // 1600.
    const QString large = make_pdf(m_dir.filePath("large.pdf"), 1, QPageSize(QPageSize::A2));
    const QList<QByteArray> pngs = _render_pdf_pages(large, 8);
    QCOMPARE(pngs.size(), 1);
    const QImage image = QImage::fromData(pngs.first(), "PNG");
    QVERIFY(image.width() <= 1600 && image.height() <= 2200);
    QCOMPARE(image.height(), 2200);
}

void TestOpenAiRepair::lockedPagesRenderWithPassword()
{
    const QString locked = m_dir.filePath("locked.pdf");
    QVERIFY(pdf_fixtures::encrypt_pdf(m_pdf, locked, QStringLiteral("s3cret")));
    QCOMPARE(_render_pdf_pages(locked, 8, QStringLiteral("s3cret")).size(), 2);
    // A missing or wrong password gives an empty list, not an exception.
    QCOMPARE(_render_pdf_pages(locked, 8).size(), 0);
    QCOMPARE(_render_pdf_pages(locked, 8, QStringLiteral("wrong")).size(), 0);
    // A file locked with an empty user password opens without being asked.
    const QString open_lock = m_dir.filePath("open-lock.pdf");
    QVERIFY(pdf_fixtures::encrypt_pdf(m_pdf, open_lock, QString()));
    QCOMPARE(_render_pdf_pages(open_lock, 8).size(), 2);
}

void TestOpenAiRepair::noKey()
{
    qunsetenv("OPENAI_API_KEY");
    // Nothing is left to find: the variable is unset and the key folder lies in the temporary
    // directory. QCOMPARE treats null and empty strings as equal, so either would do.
    QCOMPARE(openai_api_key(), QString());
    try {
        repair_pdf_with_openai(m_pdf);
        QFAIL("no error");
    } catch (const core::UserError& error) {
        QCOMPARE(error.message(), QString("OpenAI API key is not configured."));
    }
    QVERIFY_EXCEPTION_THROWN(repair_pdf_with_openai(m_dir.filePath("missing.pdf")), core::UserError);
}

// Builds up the lookup order from the bottom: the lower-ranked file alone, then the file that
// outranks it, then the environment variable over both. Surrounding white space is trimmed from
// files and variable alike.
void TestOpenAiRepair::keyFilesInOrder()
{
    qunsetenv("OPENAI_API_KEY");
    const QDir root(m_dir.filePath("programdata"));
    root.mkpath("Harrowell Infotech PDF to Tally");
    root.mkpath("Corvane PDF to Tally");
    // Truncate lets a later call replace the whole content, so one path can be blank, then
    // unreadable, then good.
    auto write = [&](const QString& relative, const QByteArray& content) {
        QFile file(root.filePath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    write("Corvane PDF to Tally/openai_api_key.txt", " corvane-key \n");
    QCOMPARE(openai_api_key(), QString("corvane-key"));
    write("Harrowell Infotech PDF to Tally/openai_api_key.txt", "   \n");
    QCOMPARE(openai_api_key(), QString("corvane-key")); // blank file does not count
    write("Harrowell Infotech PDF to Tally/openai_api_key.txt", "\xff\xfe bad");
    QCOMPARE(openai_api_key(), QString("corvane-key")); // not UTF-8: absent
    // With usable content this file wins, though the other one is still there.
    write("Harrowell Infotech PDF to Tally/openai_api_key.txt", "older-key");
    QCOMPARE(openai_api_key(), QString("older-key"));
    qputenv("OPENAI_API_KEY", "  env-key ");
    QCOMPARE(openai_api_key(), QString("env-key"));
    // A blank variable counts as unset, and the lookup falls back to the files.
    qputenv("OPENAI_API_KEY", "   ");
    QCOMPARE(openai_api_key(), QString("older-key"));
    // The folder outlives this test, so a file left behind would hand a key to later ones.
    QFile::remove(root.filePath("Harrowell Infotech PDF to Tally/openai_api_key.txt"));
    QFile::remove(root.filePath("Corvane PDF to Tally/openai_api_key.txt"));
}

void TestOpenAiRepair::modelSetting()
{
    QCOMPARE(openai_model(), QString("gpt-5.5"));
    // Unlike a blank key, an empty model is taken as it stands; the default applies only when the
    // variable is unset.
    qputenv("OPENAI_MODEL", "");
    QCOMPARE(openai_model(), QString(""));
    qputenv("OPENAI_MODEL", "gpt-test");
    QCOMPARE(openai_model(), QString("gpt-test"));
    qunsetenv("OPENAI_MODEL");
}

void TestOpenAiRepair::extractResponseJson_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows"); // -1: no JSON output
    // The rows are empty objects, since unpacking only parses the text and does not check what a
    // row holds.
    QTest::newRow("output_text") << QByteArray(R"({"output_text":"{\"rows\":[{},{}]}"})") << 2;
    // The search must step over an item that is no object, a content that is no array and a part
    // that is a number before it meets the one usable text.
    QTest::newRow("blank output_text, content part")
        << QByteArray(
               R"({"output_text":" ","output":["x",{"content":"no"},{"content":[1,{"text":"{\"rows\":[{}]}"}]}]})")
        << 1;
    QTest::newRow("nothing") << QByteArray(R"({"output":[]})") << -1;
    // The number 5 is not turned into text; the part counts as having none.
    QTest::newRow("text not a string") << QByteArray(R"({"output":[{"content":[{"text":5}]}]})") << -1;
}

void TestOpenAiRepair::extractResponseJson()
{
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // A negative count stands for an expected exception, so there is no result to measure.
    if (rows < 0) {
        QVERIFY_EXCEPTION_THROWN(_extract_response_json(object), core::UserError);
        return;
    }
    QCOMPARE(_extract_response_json(object)["rows"].toArray().size(), rows);
}

// The macro sets up the Qt application object that fonts and painting need. The moc file is
// included below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestOpenAiRepair)
#include "test_openai_repair.moc"
