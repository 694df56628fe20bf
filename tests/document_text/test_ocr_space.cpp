// The OCR.space client against a local HTTP server started by the test.
#include "document_text/internal.h"
#include "pdf_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace document_text;

namespace {

// Answers every request with one canned response and keeps the last request.
class LocalServer : public QObject
{
    Q_OBJECT

  public:
    LocalServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LocalServer::accept);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/parse/image").arg(m_server.serverPort());
    }
    void answer(int status, const QByteArray& response_body)
    {
        m_status = status;
        m_body = response_body;
    }

    int requests = 0;
    QByteArray head;
    QByteArray body;

  private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                qsizetype length = 0;
                for (const QByteArray& line : buffer->left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < end + 4 + length)
                    return;
                ++requests;
                head = buffer->left(end);
                body = buffer->mid(end + 4, length);
                socket->write(
                    "HTTP/1.1 " + QByteArray::number(m_status) +
                    " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
};

const char* const kSettings[] = {"OCR_SPACE_API_KEY",
                                 "HARROWELL_OCR_SPACE_API_KEY",
                                 "HARROWELL_OCR_SPACE_URL",
                                 "OCR_SPACE_URL",
                                 "HARROWELL_OCR_SPACE_LANGUAGE",
                                 "OCR_SPACE_LANGUAGE",
                                 "HARROWELL_OCR_SPACE_TABLE",
                                 "OCR_SPACE_TABLE",
                                 "HARROWELL_OCR_SPACE_ENGINE",
                                 "OCR_SPACE_ENGINE",
                                 "HARROWELL_OCR_SPACE_TIMEOUT",
                                 "OCR_SPACE_TIMEOUT",
                                 "PROGRAMDATA",
                                 "LOCALAPPDATA"};

QByteArray header(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestOcrSpace : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timeout_data();
    void timeout();
    void settingPrecedence();
    void keyFiles();
    void noKeyNoRequest();
    void requestBytes();
    void responses_data();
    void responses();
    void unreachableService();
    void encryptedUpload();
    void extractionFallsBackToService();
    void settingsOverTheEnvironment();

  private:
    QTemporaryDir m_files;
    QTemporaryDir m_temp;
};

void TestOcrSpace::initTestCase()
{
    QVERIFY(m_files.isValid() && m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
}

void TestOcrSpace::init()
{
    for (const char* name : kSettings)
        qunsetenv(name);
    // A key in this PC's own credential store must not change what is tested.
    qputenv("CORVANE_NO_KEYCHAIN", "1");
}

void TestOcrSpace::cleanup()
{
    QCOMPARE(QDir(m_temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestOcrSpace::timeout_data()
{
    QTest::addColumn<QByteArray>("harrowell");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("seconds");
    QTest::newRow("unset") << QByteArray() << QByteArray() << 240;
    QTest::newRow("raised to 30") << QByteArray() << QByteArray("10") << 30;
    QTest::newRow("not a number") << QByteArray() << QByteArray("soon") << 240;
    QTest::newRow("plain variable") << QByteArray() << QByteArray("45") << 45;
    QTest::newRow("harrowell first") << QByteArray("60") << QByteArray("45") << 60;
}

void TestOcrSpace::timeout()
{
    QFETCH(QByteArray, harrowell);
    QFETCH(QByteArray, plain);
    QFETCH(int, seconds);
    if (!harrowell.isNull())
        qputenv("HARROWELL_OCR_SPACE_TIMEOUT", harrowell);
    if (!plain.isNull())
        qputenv("OCR_SPACE_TIMEOUT", plain);
    QCOMPARE(_ocr_space_timeout_seconds(), seconds);
}

void TestOcrSpace::settingPrecedence()
{
    qputenv("OCR_SPACE_API_KEY", "  PLAINKEY \n");
    qputenv("HARROWELL_OCR_SPACE_API_KEY", "HARROWELLKEY");
    QCOMPARE(_ocr_space_api_key(), QStringLiteral("PLAINKEY"));
    qputenv("OCR_SPACE_API_KEY", "   ");
    QCOMPARE(_ocr_space_api_key(), QStringLiteral("HARROWELLKEY"));

    QVERIFY(_ocr_space_endpoint().endsWith(QLatin1String("/parse/image")));
    qputenv("OCR_SPACE_URL", "http://127.0.0.1:1/b");
    QCOMPARE(_ocr_space_endpoint(), QStringLiteral("http://127.0.0.1:1/b"));
    qputenv("HARROWELL_OCR_SPACE_URL", "http://127.0.0.1:1/a");
    QCOMPARE(_ocr_space_endpoint(), QStringLiteral("http://127.0.0.1:1/a"));
}

void TestOcrSpace::keyFiles()
{
    const QTemporaryDir program_data;
    const QTemporaryDir local_app_data;
    qputenv("PROGRAMDATA", QFile::encodeName(program_data.path()));
    qputenv("LOCALAPPDATA", QFile::encodeName(local_app_data.path()));
    const QString name = QStringLiteral("ocr_space_api_key.txt");
    QCOMPARE(_ocr_space_api_key(), _ocr_space_default_key());

    QVERIFY(
        write_file(local_app_data.filePath(QStringLiteral("Corvane PDF to Tally/") + name), "LOCALKEY\n"));
    QCOMPARE(_ocr_space_api_key(), QStringLiteral("LOCALKEY"));
    // White space only, or not UTF-8: passed over.
    QVERIFY(write_file(program_data.filePath(QStringLiteral("Harrowell Infotech PDF to Tally/") + name),
                       " \r\n\t"));
    QVERIFY(
        write_file(program_data.filePath(QStringLiteral("Corvane PDF to Tally/") + name), "\xff\xfe\x41"));
    QCOMPARE(_ocr_space_api_key(), QStringLiteral("LOCALKEY"));
    QVERIFY(
        write_file(program_data.filePath(QStringLiteral("Corvane PDF to Tally/") + name), "  DATAKEY  \n"));
    QCOMPARE(_ocr_space_api_key(), QStringLiteral("DATAKEY"));
    qputenv("HARROWELL_OCR_SPACE_API_KEY", "ENVKEY");
    QCOMPARE(_ocr_space_api_key(), QStringLiteral("ENVKEY"));
}

void TestOcrSpace::noKeyNoRequest()
{
    if (!_ocr_space_default_key().isEmpty())
        QSKIP("this build carries a default OCR.space key");
    LocalServer server;
    qputenv("OCR_SPACE_URL", server.url().toUtf8());
    server.answer(200, R"({"ParsedResults":[{"ParsedText":"text"}]})");
    const QString file = m_files.filePath(QStringLiteral("any.pdf"));
    QVERIFY(write_file(file, "%PDF-1.4\n"));
    QCOMPARE(_extract_ocr_space_text_from_path(file), QString());
    QCOMPARE(server.requests, 0);
}

void TestOcrSpace::requestBytes()
{
    LocalServer server;
    server.answer(200, R"({"ParsedResults":[{"ParsedText":"05-01-2025 NEFT 1,000.00"}]})");
    qputenv("OCR_SPACE_URL", server.url().toUtf8());
    qputenv("OCR_SPACE_API_KEY", "K123");
    qputenv("OCR_SPACE_LANGUAGE", "hin");
    qputenv("HARROWELL_OCR_SPACE_TABLE", "false");
    qputenv("OCR_SPACE_ENGINE", "1");
    const QString file = m_files.filePath(QStringLiteral("खाता ü.pdf"));
    const QByteArray content("%PDF-1.4\r\nbinary \x00\xff bytes\n", 26);
    QVERIFY(write_file(file, content));

    QCOMPARE(_extract_ocr_space_text_from_path(file), QStringLiteral("05-01-2025 NEFT 1,000.00"));
    QCOMPARE(server.requests, 1);
    QVERIFY(server.head.startsWith("POST /parse/image HTTP/1.1\r\n"));
    QCOMPARE(header(server.head, "apikey"), QByteArray("K123"));
    QCOMPARE(header(server.head, "User-Agent"), QByteArray("Harrowell PDF to Tally OCR"));
    const QByteArray type = header(server.head, "Content-Type");
    QVERIFY(type.startsWith("multipart/form-data; boundary=----HarrowellOCRSpace"));
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    QCOMPARE(boundary.size(), 21 + 32);
    QVERIFY(QByteArray::fromHex(boundary.mid(21)).toHex() == boundary.mid(21));

    QByteArray expected;
    const std::pair<const char*, const char*> fields[] = {
        {"language", "hin"}, {"isOverlayRequired", "false"}, {"detectOrientation", "true"},
        {"scale", "true"},   {"isTable", "false"},           {"OCREngine", "1"}};
    for (const auto& [name, value] : fields)
        expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                    value + "\r\n";
    expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                QStringLiteral("खाता ü.pdf").toUtf8() + "\"\r\nContent-Type: application/pdf\r\n\r\n" +
                content + "\r\n--" + boundary + "--\r\n";
    QCOMPARE(server.body, expected);
    // The byte form of the request gives the same bytes as the streamed upload.
    QList<std::pair<QString, QString>> field_list;
    for (const auto& [name, value] : fields)
        field_list.append({QString::fromLatin1(name), QString::fromLatin1(value)});
    const MultipartBody form = _ocr_space_multipart_body(field_list, file, boundary);
    QCOMPARE(form.body, server.body);
    QCOMPARE(form.content_type, type);
}

void TestOcrSpace::responses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("two pages, second empty")
        << 200 << QByteArray(R"({"ParsedResults":[{"ParsedText":" page one \r\n"},{"ParsedText":""}]})")
        << "page one";
    QTest::newRow("pages joined")
        << 200
        << QByteArray(
               R"({"ParsedResults":[{"ParsedText":"one"},7,{"ParsedText":null},{"ParsedText":"two"}]})")
        << "one\ntwo";
    QTest::newRow("errored with text")
        << 200 << QByteArray(R"({"IsErroredOnProcessing":true,"ParsedResults":[{"ParsedText":"text"}]})")
        << "";
    QTest::newRow("errored as text")
        << 200 << QByteArray(R"({"IsErroredOnProcessing":"yes","ParsedResults":[{"ParsedText":"text"}]})")
        << "";
    QTest::newRow("not errored")
        << 200 << QByteArray(R"({"IsErroredOnProcessing":false,"ParsedResults":[{"ParsedText":12}]})")
        << "12";
    QTest::newRow("results not a list") << 200 << QByteArray(R"({"ParsedResults":{"ParsedText":"x"}})") << "";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << "";
    QTest::newRow("JSON list") << 200 << QByteArray("[1,2]") << "";
    QTest::newRow("HTTP error") << 500 << QByteArray(R"({"ParsedResults":[{"ParsedText":"text"}]})") << "";
}

void TestOcrSpace::responses()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    LocalServer server;
    server.answer(status, body);
    qputenv("OCR_SPACE_URL", server.url().toUtf8());
    qputenv("OCR_SPACE_API_KEY", "K");
    const QString file = m_files.filePath(QStringLiteral("r.pdf"));
    QVERIFY(write_file(file, "%PDF-1.4\n"));
    QCOMPARE(_extract_ocr_space_text_from_path(file), text);
    QCOMPARE(server.requests, 1);
}

void TestOcrSpace::unreachableService()
{
    QString url;
    {
        LocalServer closed;
        url = closed.url();
    }
    qputenv("OCR_SPACE_URL", url.toUtf8());
    qputenv("OCR_SPACE_API_KEY", "K");
    const QString file = m_files.filePath(QStringLiteral("u.pdf"));
    QVERIFY(write_file(file, "%PDF-1.4\n"));
    QCOMPARE(_extract_ocr_space_text_from_path(file), QString());
    QCOMPARE(_extract_ocr_space_text_from_path(m_files.filePath(QStringLiteral("missing.pdf"))), QString());
}

void TestOcrSpace::encryptedUpload()
{
    LocalServer server;
    server.answer(200, R"({"ParsedResults":[{"ParsedText":"recognised"}]})");
    qputenv("OCR_SPACE_URL", server.url().toUtf8());
    qputenv("OCR_SPACE_API_KEY", "K");
    const QString plain = m_files.filePath(QStringLiteral("plain.pdf"));
    const QString locked = m_files.filePath(QStringLiteral("locked.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(plain, pdf_fixtures::generic_statement(1, 3).pages));
    QVERIFY(pdf_fixtures::encrypt_pdf(plain, locked, QStringLiteral("pw")));

    QStringList messages;
    const PdfText result = _extract_ocr_space_pdf_text(
        locked, QStringLiteral("pw"), [&](const QString& message) { messages.append(message); });
    QCOMPARE(result.text, QStringLiteral("recognised"));
    QCOMPARE(result.method(), QStringLiteral("OCR.space API (password-unlocked)"));
    QCOMPARE(messages, QStringList{QStringLiteral("Offline OCR finished. OCR.space API using.")});
    // The decrypted copy is what travels, under its temporary name.
    QVERIFY(server.body.contains("filename=\"harrowell_unlocked_"));
    QVERIFY(server.body.contains("%PDF-"));
    QVERIFY(!server.body.contains("/Encrypt"));

    try {
        _extract_ocr_space_pdf_text(locked);
        QFAIL("no error raised");
    } catch (const PdfPasswordRequired& e) {
        QCOMPARE(e.message(), QStringLiteral("This PDF is protected with an opening password."));
    }
    QCOMPARE(_extract_ocr_space_pdf_text(plain).method(), QStringLiteral("OCR.space API"));
}

void TestOcrSpace::extractionFallsBackToService()
{
    LocalServer server;
    const QString page_text = QStringLiteral("05-01-2025 NEFT ACME 1,000.00 26,000.00");
    server.answer(200, R"({"ParsedResults":[{"ParsedText":"05-01-2025 NEFT ACME 1,000.00 26,000.00"}]})");
    qputenv("OCR_SPACE_URL", server.url().toUtf8());
    qputenv("OCR_SPACE_API_KEY", "K");
    // A scanned page of prose: offline OCR reads it, but finds nothing usable.
    const QStringList prose{QStringLiteral("Thank you for banking with us.")};
    const QString scanned = m_files.filePath(QStringLiteral("prose_scan.pdf"));
    const QString locked = m_files.filePath(QStringLiteral("prose_scan_locked.pdf"));
    QVERIFY(pdf_fixtures::write_image_pdf(scanned, pdf_fixtures::page_images({prose}, 150), 150));
    QVERIFY(pdf_fixtures::encrypt_pdf(scanned, locked, QStringLiteral("pw")));

    const PdfText weak = extract_pdf_text(scanned);
    QCOMPARE(weak.method(), QStringLiteral("OCR.space API after offline OCR weak"));
    QCOMPARE(weak.text, page_text);
    QCOMPARE(server.requests, 1);

    const QByteArray saved_path = qgetenv("PATH");
    const QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    const PdfText no_engine = extract_pdf_text(locked, true, QStringLiteral("pw"));
    qputenv("PATH", saved_path);
    QCOMPARE(no_engine.method(),
             QStringLiteral("OCR.space API after Tesseract unavailable (password-unlocked)"));
    QVERIFY(!server.body.contains("/Encrypt"));

    // Offline OCR text that is weak stays the answer when the service has nothing.
    server.answer(200, R"({"ParsedResults":[]})");
    const PdfText kept = extract_pdf_text(scanned);
    QCOMPARE(kept.method(), QStringLiteral("OCR"));
    QVERIFY2(kept.text.contains(QLatin1String("banking")), qPrintable(kept.text));
}

// A reading with settings contacts the service, with the key and the form
// options, they name, and uses only the Tesseract they name (none here,
// though this PC has one), whatever the environment says.
void TestOcrSpace::settingsOverTheEnvironment()
{
    LocalServer server;
    const QString page_text = QStringLiteral("05-01-2025 NEFT ACME 1,000.00 26,000.00");
    server.answer(200, R"({"ParsedResults":[{"ParsedText":"05-01-2025 NEFT ACME 1,000.00 26,000.00"}]})");
    LocalServer elsewhere;
    qputenv("OCR_SPACE_URL", elsewhere.url().toUtf8());
    qputenv("OCR_SPACE_API_KEY", "ENVKEY");
    qputenv("OCR_SPACE_LANGUAGE", "hin");
    OcrSettings settings;
    settings.ocr_space.api_key = QStringLiteral("SETTINGSKEY");
    settings.ocr_space.endpoint = server.url();
    const QStringList page{QStringLiteral("Statement of account")};
    const QString scanned = m_files.filePath(QStringLiteral("settings_scan.pdf"));
    QVERIFY(pdf_fixtures::write_image_pdf(scanned, pdf_fixtures::page_images({page}, 100), 100));

    const PdfText result = extract_pdf_text(settings, scanned);
    QCOMPARE(result.method(), QStringLiteral("OCR.space API after Tesseract unavailable"));
    QCOMPARE(result.text, page_text);
    QCOMPARE(server.requests, 1);
    QCOMPARE(elsewhere.requests, 0);
    QCOMPARE(header(server.head, "apikey"), QByteArray("SETTINGSKEY"));
    QVERIFY(server.body.contains("name=\"language\"\r\n\r\neng\r\n"));
}

QTEST_MAIN(TestOcrSpace)
#include "test_ocr_space.moc"
