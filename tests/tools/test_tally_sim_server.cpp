// corvane-tally-sim as a server under hostile requests: the executable on a
// free port, with raw sockets doing what a careless or hostile client would.
// Through all of it the simulator stays up, answers GET /state within a
// second and keeps its memory bounded.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

namespace {

class Sim
{
  public:
    explicit Sim(const QStringList& arguments = {})
    {
        m_process.setProgram(QStringLiteral(CORVANE_TALLY_SIM));
        m_process.setArguments(QStringList{"--port", "0", "--quiet"} + arguments);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray out;
        while (m_process.state() == QProcess::Running && !out.contains('\n')) {
            if (!m_process.waitForReadyRead(10000))
                break;
            out += m_process.readAllStandardOutput();
        }
        static const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        const auto match = ready.match(QString::fromUtf8(out));
        m_port = match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    ~Sim()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    // Stops the simulator as a user would (SIGTERM).
    void stop()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // A line of /proc/<pid>/status in kilobytes (VmRSS, VmHWM).
    qint64 memory_kb(const QByteArray& field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

  private:
    QProcess m_process;
    int m_port = 0;
};

// Sends `request` (in pieces, so that a large body streams) and returns what
// comes back before the server closes, or what came within `wait_ms`.
QByteArray exchange(int port, const QByteArray& request, int wait_ms = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(5000))
        return "no connection";
    for (qsizetype at = 0; at < request.size() && socket.state() == QAbstractSocket::ConnectedState;
         at += 1 << 20) {
        socket.write(request.mid(at, 1 << 20));
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
        }
    }
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < wait_ms && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(qMax<qint64>(1, wait_ms - clock.elapsed())))
            answer += socket.readAll();
    }
    return answer + socket.readAll();
}

QByteArray post(const QByteArray& body)
{
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// GET /state answered with the books, and how long it took.
bool state_answers(int port, qint64* elapsed_ms = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray answer = exchange(port, "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 1000);
    if (elapsed_ms)
        *elapsed_ms = clock.elapsed();
    const QJsonObject books = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    return answer.startsWith("HTTP/1.1 200") && books.contains(QLatin1String("vouchers")) &&
           clock.elapsed() < 1000;
}

QJsonObject books_of(int port)
{
    const QByteArray answer = exchange(port, "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 5000);
    return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An import of `count` balanced vouchers numbered from `first`.
QByteArray vouchers_request(int first, int count);

const QByteArray IMPORT_HEAD =
    "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>"
    "<REQUESTDESC><REPORTNAME>Vouchers</REPORTNAME></REQUESTDESC><REQUESTDATA>";

QByteArray vouchers_request(int first, int count)
{
    QByteArray request = IMPORT_HEAD;
    for (int i = first; i < first + count; ++i) {
        const QByteArray n = QByteArray::number(i);
        request += "<TALLYMESSAGE><VOUCHER VCHTYPE=\"Payment\" ACTION=\"Create\"><GUID>g-" + n +
                   "</GUID><DATE>20250405</DATE><VOUCHERTYPENAME>Payment</VOUCHERTYPENAME><NARRATION>row " +
                   n +
                   "</NARRATION><ALLLEDGERENTRIES.LIST><LEDGERNAME>Suspense</LEDGERNAME><ISDEEMEDPOSITIVE>Yes"
                   "</ISDEEMEDPOSITIVE><AMOUNT>-" +
                   n +
                   ".25</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST>"
                   "<LEDGERNAME>Bank Account</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>" +
                   n + ".25</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER></TALLYMESSAGE>";
    }
    return request + "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
}

} // namespace

class TestTallySimServer : public QObject
{
    Q_OBJECT

  private slots:
    void survivesHostileRequests();
    void idleConnectionsAreClosed();
    void conflictingContentLengthIsRefused();
    void ambiguousBodyLengthIsRefused_data();
    void ambiguousBodyLengthIsRefused();
    void trickledRequestIsClosedAtTheDeadline();
    void stateOfWrongShapeRefusesToStart_data();
    void stateOfWrongShapeRefusesToStart();
    void importThatCannotBeSavedIsAnError();
    void stateHoldsEveryConfirmedVoucherAfterARestart();
};

void TestTallySimServer::survivesHostileRequests()
{
    Sim sim;
    QVERIFY(sim.port() > 0);
    qint64 ms = 0;
    QVERIFY(state_answers(sim.port(), &ms));

    // A million nested elements (about 7 MB): refused, not a stack overflow.
    QByteArray deep = IMPORT_HEAD;
    deep += QByteArray("<A>").repeated(1000000) + QByteArray("</A>").repeated(1000000);
    deep += "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
    QByteArray answer = exchange(sim.port(), post(deep));
    QVERIFY2(answer.contains("<LINEERROR>Elements nest deeper than 256 levels</LINEERROR>"),
             answer.left(300));
    QVERIFY(state_answers(sim.port(), &ms));
    qInfo("deep nesting: answered; GET /state after it in %lld ms", ms);

    // Nested entities (a billion laughs): no DTD is read, nothing expands.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE ENVELOPE [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                  QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]>" + IMPORT_HEAD +
              "<TALLYMESSAGE><VOUCHER><NARRATION>&l9;</NARRATION></VOUCHER></TALLYMESSAGE>"
              "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
    answer = exchange(sim.port(), post(laughs));
    QVERIFY2(answer.contains("<LINEERROR>DOCTYPE is not allowed in an XML request</LINEERROR>"),
             answer.left(300));
    QVERIFY(state_answers(sim.port(), &ms));
    qInfo("entity blow-up: refused; GET /state after it in %lld ms", ms);

    // A body announced as 1 GB: refused from its head, never read into memory.
    answer = exchange(sim.port(), "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1073741824\r\n\r\n" +
                                      QByteArray(4 << 20, 'x'));
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.left(200));
    QVERIFY(state_answers(sim.port(), &ms));
    qInfo("oversized body: 413; GET /state after it in %lld ms", ms);

    // A thousand half-sent requests held open: GET /state still gets through.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(sim.port()));
        if (!socket->waitForConnected(5000))
            break;
        socket->write("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n<ENVELOPE>");
        socket->waitForBytesWritten(1000);
        idle.push_back(std::move(socket));
    }
    QCOMPARE(idle.size(), std::size_t(1000));
    QVERIFY(state_answers(sim.port(), &ms));
    qInfo("1000 idle connections: GET /state in %lld ms", ms);
    idle.clear();

    // A client that ends its lines with LF alone is answered too.
    answer = exchange(sim.port(), "GET /state HTTP/1.1\nHost: 127.0.0.1\n\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.left(200));

    QVERIFY(sim.running());
    QVERIFY(state_answers(sim.port()));
    const qint64 peak_kb = sim.memory_kb("VmHWM");
    qInfo("resident: now %lld KB, peak %lld KB", sim.memory_kb("VmRSS"), peak_kb);
    QVERIFY(peak_kb > 0);
    QVERIFY2(peak_kb < 200 * 1024, qPrintable(QString::number(peak_kb)));
}

void TestTallySimServer::idleConnectionsAreClosed()
{
    Sim sim({"--idle-timeout-ms", "300", "--max-connections", "4"});
    QVERIFY(sim.port() > 0);
    // A request that stops arriving is answered 408 and closed.
    QElapsedTimer clock;
    clock.start();
    const QByteArray answer = exchange(sim.port(), "POST / HTTP/1.1\r\nContent-Length: 50\r\n\r\n<ENV", 5000);
    QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.left(200));
    QVERIFY(clock.elapsed() < 3000);

    // With four connections at most, the longest-idle one gives way.
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(sim.port()));
        QVERIFY(socket->waitForConnected(5000));
        socket->write("GET /st");
        socket->waitForBytesWritten(1000);
        open.push_back(std::move(socket));
        QTest::qWait(20);
    }
    QVERIFY(state_answers(sim.port()));
    QVERIFY(open.front()->state() == QAbstractSocket::UnconnectedState ||
            open.front()->waitForDisconnected(1000));
    QCOMPARE(open.back()->state(), QAbstractSocket::ConnectedState);
}

void TestTallySimServer::conflictingContentLengthIsRefused()
{
    Sim sim;
    QVERIFY(sim.port() > 0);
    const QByteArray body = vouchers_request(1, 1);
    const QByteArray length = QByteArray::number(body.size());
    QByteArray answer = exchange(sim.port(), "POST / HTTP/1.1\r\nContent-Length: " + length +
                                                 "\r\nContent-Length: 5\r\n\r\n" + body);
    QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.left(200));
    QVERIFY(answer.contains("two different Content-Length headers"));
    QCOMPARE(books_of(sim.port()).value("vouchers").toArray().size(), 0);
    // The same length twice says nothing contradictory: imported.
    answer = exchange(sim.port(), "POST / HTTP/1.1\r\nContent-Length: " + length +
                                      "\r\ncontent-length:  " + length + "\r\n\r\n" + body);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.contains("<CREATED>1</CREATED>"), answer.left(400));
}

void TestTallySimServer::ambiguousBodyLengthIsRefused_data()
{
    QTest::addColumn<QByteArray>("head"); // the header lines after the request line
    QTest::addColumn<QByteArray>("told");
    const QByteArray length = QByteArray::number(vouchers_request(1, 1).size());
    QTest::newRow("both length and chunks")
        << "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n"
        << QByteArray("both Content-Length and Transfer-Encoding");
    QTest::newRow("chunks first, any case")
        << "transfer-encoding: chunked\r\ncontent-length: " + length + "\r\n"
        << QByteArray("both Content-Length and Transfer-Encoding");
    QTest::newRow("plus sign") << "Content-Length: +" + length + "\r\n"
                               << QByteArray("The Content-Length is not a number.");
    // "-1" was always refused as below zero; "-0" read as an empty body.
    QTest::newRow("minus zero") << QByteArray("Content-Length: -0\r\n")
                                << QByteArray("The Content-Length is not a number.");
}

void TestTallySimServer::ambiguousBodyLengthIsRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, told);
    Sim sim;
    QVERIFY(sim.port() > 0);
    const QByteArray answer = exchange(sim.port(), "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head + "\r\n" +
                                                       vouchers_request(1, 1));
    QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.left(200));
    QVERIFY2(answer.contains(told), answer.left(300));
    QCOMPARE(books_of(sim.port()).value("vouchers").toArray().size(), 0);
}

void TestTallySimServer::trickledRequestIsClosedAtTheDeadline()
{
    // Each byte comes well within the idle time-out; the request as a whole
    // is what runs late.
    Sim sim({"--request-deadline-ms", "1000", "--idle-timeout-ms", "5000"});
    QVERIFY(sim.port() > 0);
    const QByteArray request = post(vouchers_request(1, 1));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(sim.port()));
    QVERIFY(socket.waitForConnected(5000));
    qsizetype sent = 0;
    QByteArray answer;
    while (sent < request.size() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(request.mid(sent, 1));
        socket.waitForBytesWritten(1000);
        ++sent;
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
        if (!answer.isEmpty())
            break;
    }
    QVERIFY2(sent < request.size(), "the whole request was taken");
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000));
    answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.left(200));
    QVERIFY2(answer.contains("The whole request did not arrive in time."), answer.left(300));
    QCOMPARE(books_of(sim.port()).value("vouchers").toArray().size(), 0);
    QVERIFY(state_answers(sim.port()));
}

void TestTallySimServer::stateOfWrongShapeRefusesToStart_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("message");
    const QByteArray head =
        R"({"company":"Kept Co","ledgers":[{"name":"Suspense","parent":"Suspense A/c"}],"vouchers":)";
    const QByteArray voucher =
        R"({"id":1,"guid":"g-1","date":"20250405","type":"Payment","reference":"","narration":"","party_ledger":"",)"
        R"("inventory_entries":[],"entries":[{"ledger":"Suspense","amount_text":"%1","is_deemed_positive":true,)"
        R"("is_party_ledger":false}]})";
    QTest::newRow("vouchers not a list") << head + "{\"g-1\":1}}"
                                         << "\"vouchers\" is not a list";
    QTest::newRow("voucher not an object") << head + "[\"g-1\"]}"
                                           << "vouchers: item 1 is not an object";
    QTest::newRow("garbage amount_text") << head + "[" + QByteArray(voucher).replace("%1", "1O.OO") + "]}"
                                         << "amount_text '1O.OO' is not an amount";
}

void TestTallySimServer::stateOfWrongShapeRefusesToStart()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(state);
    }
    QProcess process;
    process.start(QStringLiteral(CORVANE_TALLY_SIM), {"--port", "0", "--quiet", "--state", path});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.startsWith("corvane-tally-sim: cannot load state " + path + ": ") && err.contains(message) &&
                 err.contains("The file is left as it is."),
             qPrintable(err));
    QVERIFY(process.readAllStandardOutput().isEmpty()); // never listened
    QCOMPARE(read_file(path), state);
}

void TestTallySimServer::importThatCannotBeSavedIsAnError()
{
    // A state path under a plain file can never be written, whoever runs this.
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    Sim sim({"--state", dir.filePath("plain/books.json")});
    QVERIFY(sim.port() > 0);
    const QByteArray answer = exchange(sim.port(), post(vouchers_request(1, 3)));
    QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.left(200));
    QVERIFY2(answer.contains("<LINEERROR>Could not save the data of company &apos;My Company&apos; (") &&
                 answer.contains("); nothing of this import was kept.</LINEERROR>"),
             answer.constData());
    QVERIFY(answer.contains("<CREATED>0</CREATED>") && answer.contains("<ERRORS>3</ERRORS>"));
    // Nothing is kept in memory either: the books agree with the (absent) file.
    QCOMPARE(books_of(sim.port()).value("vouchers").toArray().size(), 0);
    QVERIFY(sim.running());
}

void TestTallySimServer::stateHoldsEveryConfirmedVoucherAfterARestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    QJsonObject confirmed;
    {
        Sim sim({"--state", path, "--company", "Kept Co"});
        QVERIFY(sim.port() > 0);
        int created = 0;
        for (int batch = 0; batch < 8; ++batch) {
            // A master between the batches rewrites the file; the batches append.
            if (batch == 4) {
                const QByteArray masters = exchange(
                    sim.port(),
                    post("<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY>"
                         "<IMPORTDATA><REQUESTDESC><REPORTNAME>All Masters</REPORTNAME></REQUESTDESC>"
                         "<REQUESTDATA><TALLYMESSAGE><LEDGER NAME=\"Acme\" ACTION=\"Create\"><PARENT>"
                         "Sundry Creditors</PARENT></LEDGER></TALLYMESSAGE></REQUESTDATA></IMPORTDATA>"
                         "</BODY></ENVELOPE>"));
                QVERIFY2(masters.contains("<CREATED>1</CREATED>"), masters.constData());
            }
            // The last batch repeats a voucher: refused, the rest created.
            const QByteArray answer =
                exchange(sim.port(), post(vouchers_request(batch == 7 ? 1 : batch * 25 + 1, 25)));
            static const QRegularExpression count(QStringLiteral("<CREATED>(\\d+)</CREATED>"));
            created += count.match(QString::fromUtf8(answer)).captured(1).toInt();
        }
        QCOMPARE(created, 7 * 25);
        confirmed = books_of(sim.port());
        QCOMPARE(confirmed.value("vouchers").toArray().size(), 7 * 25);
        // The file on disk is the books, as one JSON document.
        QCOMPARE(QJsonDocument::fromJson(read_file(path)).object().value("vouchers"),
                 confirmed.value("vouchers"));
        sim.stop();
    }
    Sim again({"--state", path});
    QVERIFY(again.port() > 0);
    QCOMPARE(books_of(again.port()), confirmed);
    // New vouchers follow on from the last voucher id.
    const QByteArray answer = exchange(again.port(), post(vouchers_request(1000, 1)));
    QVERIFY2(answer.contains("<CREATED>1</CREATED>") && answer.contains("<LASTVCHID>176</LASTVCHID>"),
             answer.constData());
}

QTEST_GUILESS_MAIN(TestTallySimServer)
#include "test_tally_sim_server.moc"
