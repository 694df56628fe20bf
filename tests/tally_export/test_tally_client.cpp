// The TallyPrime client over real HTTP to the simulator and to canned
// answers, and the reading of answers.
#include "../support/sim_fixture.h"
#include "tally_export/internal.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Closing sentence shared by most of the expected messages. It has no leading blank, so the text
// put before it must end with one.
const QString HINT = QStringLiteral("Keep TallyPrime open on Gateway/normal screen, then try again.");

// Expected text for a port where nothing answers. It is a function because the port is known only
// when a test runs.
QString connect_message(int port)
{
    // The member call binds tighter than the plus sign, so arg fills %1 in the first literal
    // alone, and HINT is added afterwards.
    return QStringLiteral(
               "Could not connect to TallyPrime. Open TallyPrime, enable the local server/ODBC port, and "
               "check host 127.0.0.1 port %1. ")
               .arg(port) +
           HINT;
}

// Simulator options with a single fault. The text must be one that parse_fault accepts, because
// its result is dereferenced at once without a check.
tally_sim::Options with_fault(const QString& fault_text)
{
    tally_sim::Options options;
    options.faults.push_back(*tally_sim::parse_fault(fault_text));
    return options;
}

// Builds a raw HTTP answer for a canned server. With with_length false, nothing in the header
// tells where the body ends, so the client has to read until the connection closes.
QByteArray http(const QByteArray& status, const QByteArray& body, bool with_length = true)
{
    QByteArray answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\n";
    // The size is counted in bytes, as HTTP requires: "<A/>" gives 4.
    if (with_length)
        answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return answer + "\r\n" + body;
}

// The message of whatever `call` throws; empty when it returns.
template <typename Call> QString thrown(Call call, QString* kind = nullptr)
{
    // Just the two error types of the client are caught; another exception leaves this helper and
    // fails the test. Handlers are tried in order, so a TallyTransportError reaches the second one
    // only as long as its type does not derive from TallyError. The kind is written on a catch
    // alone and keeps its earlier value when the call returns.
    try {
        call();
    } catch (const tally_export::TallyError& error) {
        if (kind)
            *kind = QStringLiteral("TallyError");
        return error.message();
    } catch (const tally_export::TallyTransportError& error) {
        if (kind)
            *kind = QStringLiteral("TallyTransportError");
        return error.message();
    }
    // An empty text stands for success, so comparing the result with an expected message also
    // fails when the call wrongly succeeds.
    return QString();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in order of declaration. A
// slot ending in _data fills a table first, and the slot of the same name then runs once for each
// row, reading its columns with QFETCH. The tests that need a server start their own, so no state
// passes from one test to the next.
class TestTallyClient : public QObject
{
    Q_OBJECT

  private slots:
    void responseHasError_data();
    void responseHasError();
    void exportRequests();
    void companyNames_data();
    void companyNames();
    void ledgerNames_data();
    void ledgerNames();
    void sendReturnsAnswerUnchanged();
    void sendFailures_data();
    void sendFailures();
    void answersFramedEveryWay_data();
    void answersFramedEveryWay();
    void timeOutBoundsTheWholeRequest();
    void answersOfEveryShape();
    void answerOverTheLimitIsRefused();
    void timeOutInSeconds_data();
    void timeOutInSeconds();
    void fetchCompanies();
    void fetchCompaniesFailures();
    void fetchLedgers();
    void contraLedgersByGroup();
};

// Answers and whether they count as failed. A new rule in the reader needs a row here for both
// outcomes, since a false "no error" would report a failed import as done.
void TestTallyClient::responseHasError_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("error");
    // A null and an empty string are both errors: no answer is no proof of success.
    QTest::newRow("null") << QString() << true;
    QTest::newRow("empty") << "" << true;
    // The line error decides although the count beside it is 0.
    QTest::newRow("line error with zero errors")
        << "<RESPONSE><LINEERROR>x</LINEERROR><ERRORS>0</ERRORS></RESPONSE>" << true;
    QTest::newRow("lower case line error") << "<response><lineerror>x</lineerror></response>" << true;
    // No element marks this error; the words in the plain text are enough.
    QTest::newRow("error colon in text") << "<RESPONSE>Error: bad</RESPONSE>" << true;
    // Blanks around the count are ignored, so " 2 " reads as 2 and is an error even though one
    // voucher was created.
    QTest::newRow("errors two") << "<RESPONSE><CREATED>1</CREATED><ERRORS> 2 </ERRORS></RESPONSE>" << true;
    // Text before the root element makes this malformed XML, and the count in it is then not used:
    // the result is false although ERRORS holds 2.
    QTest::newRow("errors two after a junk line") << "junk\n<RESPONSE><ERRORS>2</ERRORS></RESPONSE>" << false;
    QTest::newRow("errors zero") << "<RESPONSE><ERRORS>0</ERRORS></RESPONSE>" << false;
    // The count is found at any depth below the root, here three levels down.
    QTest::newRow("nested errors") << "<ENVELOPE><BODY><DATA><ERRORS>1</ERRORS></DATA></BODY></ENVELOPE>"
                                   << true;
    // The search stops at the first ERRORS element. Its 0 decides, and the later 5 is not added or
    // looked at.
    QTest::newRow("only the first errors counts") << "<R><ERRORS>0</ERRORS><ERRORS>5</ERRORS></R>" << false;
    // Only elements below the root are searched, so a root named ERRORS does not count, even with
    // 3 in it.
    QTest::newRow("root itself is not considered") << "<ERRORS>3</ERRORS>" << false;
    // A count that cannot be read as a number is treated like a missing one, not like a failure.
    QTest::newRow("errors not a number") << "<RESPONSE><ERRORS>many</ERRORS></RESPONSE>" << false;
    QTest::newRow("no errors element") << "<RESPONSE><CREATED>1</CREATED></RESPONSE>" << false;
}

void TestTallyClient::responseHasError()
{
    QFETCH(QString, answer);
    QFETCH(bool, error);
    QCOMPARE(tally_export::tally_response_has_error(answer), error);
}

// Compares the export requests as whole texts, so a changed blank, attribute or element order
// fails here.
void TestTallyClient::exportRequests()
{
    QCOMPARE(
        tally_export::current_company_xml(),
        QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>"
                       "<TYPE>Collection</TYPE><ID>Corvane Current Company</ID></HEADER><BODY><DESC><TDL>"
                       "<TDLMESSAGE><COLLECTION NAME=\"Corvane Current Company\" ISMODIFY=\"No\">"
                       "<TYPE>Company</TYPE><FETCH>Name</FETCH><FILTER>Corvane Only Current Company</FILTER>"
                       "</COLLECTION><SYSTEM TYPE=\"Formulae\" NAME=\"Corvane Only Current Company\">"
                       "$Name = $$CurrentCompany</SYSTEM></TDLMESSAGE></TDL></DESC></BODY></ENVELOPE>"));
    // The ledger request is split in two at the place where the company goes: head ends with the
    // opening DESC tag and tail begins with TDL.
    const QString tail =
        QStringLiteral("<TDL><TDLMESSAGE><COLLECTION NAME=\"Corvane Ledger List\" ISMODIFY=\"No\">"
                       "<TYPE>Ledger</TYPE><FETCH>Name,Parent</FETCH></COLLECTION></TDLMESSAGE>"
                       "</TDL></DESC></BODY></ENVELOPE>");
    const QString head =
        QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>"
                       "<TYPE>Collection</TYPE><ID>Corvane Ledger List</ID></HEADER><BODY><DESC>");
    QCOMPARE(tally_export::ledger_list_xml(), head + tail);
    // With a company given, the STATICVARIABLES block stands between the two halves, and the
    // ampersand in the name is escaped. Without one the block is left out altogether, as compared
    // just above.
    QCOMPARE(tally_export::ledger_list_xml("A & B"),
             head + "<STATICVARIABLES><SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY></STATICVARIABLES>" +
                 tail);
}

// Answers and the company names read from them. Well-formed XML is read as a tree; other text goes
// through a raw scan with looser rules, and the rows cover both paths.
void TestTallyClient::companyNames_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("absent") << QString() << QStringList{};
    // A name may be an attribute or a child element. The child's text is trimmed, and the second
    // Alpha is dropped, so the names stay unique in order of first appearance.
    QTest::newRow("two companies")
        << "<ENVELOPE><COMPANY NAME=\"Alpha\"/><COMPANY><NAME> Beta </NAME></COMPANY>"
           "<COMPANY NAME=\"Alpha\"/></ENVELOPE>"
        << QStringList{"Alpha", "Beta"};
    // The first COMPANY holds a count and has no name, so it yields nothing. On the parsed path
    // the escape in the second one is decoded to a plain ampersand.
    QTest::newRow("count elements are skipped")
        << "<E><CMPINFO><COMPANY>0</COMPANY></CMPINFO><COMPANY NAME=\"A &amp; B\"/></E>"
        << QStringList{"A & B"};
    // When no COMPANY element is present, NAME and SVNAME elements at any depth are taken instead.
    // The empty NAME is skipped.
    QTest::newRow("name elements without company")
        << "<E><DATA><NAME>One</NAME><X><SVNAME>Two</SVNAME></X><NAME></NAME></DATA></E>"
        << QStringList{"One", "Two"};
    // The leading junk sends this to the raw scan, which does not decode escapes. Attribute and
    // child give the same text and are listed once, the empty REMOTENAME adds nothing, and the
    // last NAME is not taken because its end tag lacks the closing bracket.
    QTest::newRow("raw scan keeps escapes") << "junk <COMPANY NAME=\"A &amp; B\" REMOTENAME=\"\"> <NAME "
                                               "TYPE=\"String\">A &amp; B</NAME><NAME>C</NAME"
                                            << QStringList{"A &amp; B"};
    // The scan accepts a tag that merely begins with COMPANY, and of its attributes ending in NAME
    // the last one wins: Second, not First. The NAME element after it adds Third.
    QTest::newRow("raw scan last attribute ending in NAME")
        << "<<COMPANYX NAME=\"First\" BASICNAME=\"Second\"><NAME>Third</NAME>"
        << QStringList{"Second", "Third"};
}

void TestTallyClient::companyNames()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    QCOMPARE(tally_export::parse_company_names(answer), names);
}

// Ledger names follow the rules for companies except for the fallback to loose NAME elements.
void TestTallyClient::ledgerNames_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("twice listed once")
        << "<E><LEDGER NAME=\"Cash\"/><LEDGER NAME=\"Bank\"/><LEDGER NAME=\"Cash\"/></E>"
        << QStringList{"Cash", "Bank"};
    // In well-formed XML a NAME outside a LEDGER is not taken for a ledger, whereas the company
    // reader would list it.
    QTest::newRow("no name fallback for ledgers") << "<E><NAME>Cash</NAME></E>" << QStringList{};
    // The E element is never closed, so the raw scan runs. It does take loose NAME elements, hence
    // Z, and it keeps the escape in the first name.
    QTest::newRow("raw scan") << "<E><LEDGER NAME=\"A &amp; B\"><NAME>A &amp; B</NAME><NAME>Z</NAME>"
                              << QStringList{"A &amp; B", "Z"};
}

void TestTallyClient::ledgerNames()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    QCOMPARE(tally_export::parse_ledger_names(answer), names);
}

void TestTallyClient::sendReturnsAnswerUnchanged()
{
    // Holds leading and trailing line breaks, a valid three-byte character (U+20B9) and the byte
    // 0xff, which never occurs in UTF-8.
    const QByteArray body = "\r\n <RESPONSE><CREATED>1</CREATED></RESPONSE> \xe2\x82\xb9\xff\r\n";
    test_support::CannedServer server(http("200 OK", body));
    const QString answer =
        tally_export::send_to_tally("<ENVELOPE></ENVELOPE>", "127.0.0.1", server.port(), 5);
    // Not trimmed; an invalid byte becomes the replacement character.
    QCOMPARE(answer, QString::fromUtf8("\r\n <RESPONSE><CREATED>1</CREATED></RESPONSE> \xe2\x82\xb9") +
                         QChar(0xfffd) + QStringLiteral("\r\n"));
}

// Ways a request can fail, with the exception type and text expected for each. The type matters to
// callers: TallyTransportError marks a connection that broke, TallyError the other cases here.
void TestTallyClient::sendFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1 is the port
    // Port 0 only fills the place; the test rebuilds this message with the port it really used.
    QTest::newRow("refused") << "refused"
                             << "TallyError" << connect_message(0);
    // The 0.25 seconds come from the 250 ms that sendFailures allows, so the two must be changed
    // together.
    QTest::newRow("no answer in time")
        << "1:hang"
        << "TallyError"
        << "TallyPrime did not finish importing within 0.25 seconds. Use smaller "
           "batches. " +
               HINT;
    // The text is that of the network layer, without the hint at the end.
    QTest::newRow("reset") << "1:reset"
                           << "TallyTransportError"
                           << "The remote host closed the connection";
    QTest::newRow("empty body") << "1:empty"
                                << "TallyError"
                                << "TallyPrime returned an empty response. " + HINT;
    // An answer with an HTTP error is reported by its status, not as no connection.
    QTest::newRow("HTTP 500") << "1:http500"
                              << "TallyError"
                              << "TallyPrime answered with HTTP status 500 instead of a result. " + HINT;
}

void TestTallyClient::sendFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Declared outside the branch so that the simulator lives until the request is over. It stays
    // null for the refused row, which needs a port without a listener.
    std::unique_ptr<test_support::SimThread> sim;
    int port = test_support::closed_port();
    if (fault != QLatin1String("refused")) {
        sim = std::make_unique<test_support::SimThread>(with_fault(fault));
        port = sim->port();
    }
    QString thrown_kind;
    const QString text = thrown(
        [&]() { tally_export::send_to_tally(tally_export::current_company_xml(), "127.0.0.1", port, 250ms); },
        &thrown_kind);
    QCOMPARE(thrown_kind, kind);
    // The row was filled before a port was chosen, so the expected text is made again with the
    // real one.
    if (message.startsWith(QLatin1String("Could not connect")))
        message = connect_message(port);
    QCOMPARE(text, message);
}

// Raw answers that mark the end of the body in different ways, and what the client makes of them.
void TestTallyClient::answersFramedEveryWay_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected"); // empty: the empty-response message
    QTest::newRow("content length") << http("200 OK", "<A/>") << "<A/>";
    // No length and no chunks: the body ends where the server closes the connection.
    QTest::newRow("until close") << http("200 OK", "<B/>", false) << "<B/>";
    // Two chunks of 3 and 1 bytes, "<C/" and ">", join to "<C/>"; the chunk of size 0 ends the
    // body.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "3\r\n<C/\r\n1\r\n>\r\n0\r\n\r\n")
                             << "<C/>";
    // A 100 status is not the final answer, so the client has to read on to the 200 that follows.
    QTest::newRow("interim answer first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") + http("200 OK", "<D/>") << "<D/>";
    // The body has six bytes, but with nothing except white space it is reported as empty.
    QTest::newRow("blanks and line breaks only") << http("200 OK", " \r\n\t\n ") << "";
    QTest::newRow("status 404") << http("404 Not Found", "<E/>") << "status 404";
}

// The column decides the check: empty means the empty-response error, a text beginning with
// "status " means the HTTP error with that status, and other text is the body itself. An
// unexpected error in the last case leaves answer empty, so the comparison fails.
void TestTallyClient::answersFramedEveryWay()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    test_support::CannedServer server(raw);
    QString answer;
    const QString error = thrown([&]() {
        answer = tally_export::send_to_tally("<ENVELOPE></ENVELOPE>", "127.0.0.1", server.port(), 5);
    });
    if (expected.isEmpty())
        QCOMPARE(error, "TallyPrime returned an empty response. " + HINT);
    else if (expected.startsWith(QLatin1String("status ")))
        QCOMPARE(error,
                 QStringLiteral("TallyPrime answered with HTTP %1 instead of a result. ").arg(expected) +
                     HINT);
    else
        QCOMPARE(answer, expected);
}

void TestTallyClient::timeOutBoundsTheWholeRequest()
{
    // Four pieces 250 ms apart: no single wait is longer than the 600 ms
    // allowed, but the whole answer is, and a server that trickles its answer
    // must not hold the posting past its time-out.
    const QByteArray answer = http("200 OK", "<RESPONSE><CREATED>1</CREATED></RESPONSE>");
    // The answer has 104 bytes: 63 of header and 41 of body. The cuts at 20 and 60 fall inside
    // header lines and the cut at 70 inside the body, so the client must join pieces at awkward
    // places as well.
    const QList<QByteArray> pieces{answer.left(20), answer.mid(20, 40), answer.mid(60, 10), answer.mid(70)};
    // Three gaps of 250 ms make at least 750 ms, which is more than the 600 ms allowed.
    test_support::CannedServer slow(pieces, 250);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(
        thrown(
            [&] { tally_export::send_to_tally("<ENVELOPE></ENVELOPE>", "127.0.0.1", slow.port(), 600ms); }),
        QStringLiteral("TallyPrime did not finish importing within 0.6 seconds. Use smaller batches. Keep "
                       "TallyPrime open on Gateway/normal screen, then try again."));
    // A loose bound, so that a busy machine does not fail the test; the message above is the exact
    // check.
    QVERIFY(clock.elapsed() < 2000);
    // The same pieces with 5000 ms allowed give the whole body, which shows that the failure above
    // came from the time-out and not from the cuts.
    test_support::CannedServer slow_again(pieces, 250);
    QCOMPARE(tally_export::send_to_tally("<ENVELOPE></ENVELOPE>", "127.0.0.1", slow_again.port(), 5000ms),
             QStringLiteral("<RESPONSE><CREATED>1</CREATED></RESPONSE>"));

    // An import answered late, but within the time-out, is an answer.
    tally_sim::Options options;
    options.faults.push_back(*tally_sim::parse_fault("1:delay:150"));
    test_support::SimThread sim(options);
    QCOMPARE(tally_export::fetch_tally_companies("127.0.0.1", sim.port(), 1500ms), QStringList{"My Company"});
}

void TestTallyClient::answersOfEveryShape()
{
    // Servers that end their lines with LF alone, with or without chunks.
    const QByteArray body = "<RESPONSE><CREATED>1</CREATED></RESPONSE>";
    // The chunk size is hexadecimal and the Content-Length decimal: the 41 bytes of the body are
    // written as 29 in the first case and as 41 in the second.
    const QList<QByteArray> answers{
        "HTTP/1.1 200 OK\nContent-Type: text/xml\nContent-Length: " + QByteArray::number(body.size()) +
            "\n\n" + body,
        "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n" + QByteArray::number(body.size(), 16) + "\n" +
            body + "\n0\n\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) +
            "\r\n" + body + "\r\n0\r\n\r\n",
    };
    for (const QByteArray& answer : answers) {
        test_support::CannedServer server(answer);
        QCOMPARE(tally_export::send_to_tally("<ENVELOPE></ENVELOPE>", "127.0.0.1", server.port(), 2000ms),
                 QString::fromUtf8(body));
    }
}

void TestTallyClient::answerOverTheLimitIsRefused()
{
    // A body announced far larger than any answer of TallyPrime: the client
    // stops reading at the limit instead of filling memory.
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 900000000\r\n\r\n";
    // More bytes than the limit are really sent, so the limit is passed by what arrives, whether
    // or not the announced length is looked at.
    answer += QByteArray(tally_export::TALLY_ANSWER_LIMIT + 1024, 'x');
    test_support::CannedServer server(answer);
    QCOMPARE(
        thrown([&] {
            // The time-out is long because many megabytes are sent; a short one could end the
            // request first and give the time-out message instead.
            tally_export::send_to_tally("<ENVELOPE></ENVELOPE>", "127.0.0.1", server.port(), 20000ms);
        }),
        QStringLiteral("TallyPrime's answer is larger than 64 MB and was not read. Keep TallyPrime open on "
                       "Gateway/normal screen, then try again."));
}

// The figure as it stands in the time-out messages: as many decimals as needed, up to three,
// without trailing zeros.
void TestTallyClient::timeOutInSeconds_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("the window's 180 seconds") << 180000 << "180";
    QTest::newRow("one second") << 1000 << "1";
    QTest::newRow("a quarter") << 250 << "0.25";
    QTest::newRow("one and a half") << 1500 << "1.5";
    // The smallest step still shows; it must not be rounded to 0.
    QTest::newRow("one millisecond") << 1 << "0.001";
}

void TestTallyClient::timeOutInSeconds()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(tally_export::_tally_seconds_text(std::chrono::milliseconds(ms)), text);
}

void TestTallyClient::fetchCompanies()
{
    tally_sim::Options options;
    // The ampersand has to be escaped on the way out and decoded by the client, so the name must
    // come back exactly as set here.
    options.books.company = QStringLiteral("Sri Ganesh & Co");
    test_support::SimThread sim(options);
    QCOMPARE(tally_export::fetch_tally_companies("127.0.0.1", sim.port(), 5), QStringList{"Sri Ganesh & Co"});
}

// Reading the company has messages of its own: some failures of the request are reworded, while a
// missing connection and a broken one pass through.
void TestTallyClient::fetchCompaniesFailures()
{
    const QString not_read = QStringLiteral("Could not read the company currently open in this local "
                                            "TallyPrime. Open the required company on this PC, "
                                            "keep TallyPrime on Gateway/normal screen, and refresh again.");
    // Nothing listening: "could not connect" says where to look.
    const int closed = test_support::closed_port();
    QCOMPARE(thrown([closed]() { tally_export::fetch_tally_companies("127.0.0.1", closed, 1s); }),
             QStringLiteral(
                 "Could not connect to TallyPrime. Open TallyPrime, enable the local server/ODBC port, and "
                 "check host 127.0.0.1 port %1. ")
                     .arg(closed) +
                 HINT);
    {
        // The same fault gives another text than in an import, which would speak of importing and
        // of smaller batches.
        test_support::SimThread sim(with_fault("1:hang"));
        QCOMPARE(thrown([&]() { tally_export::fetch_tally_companies("127.0.0.1", sim.port(), 250ms); }),
                 "TallyPrime did not finish reading the local current company within 0.25 seconds. " + HINT);
    }
    {
        // Unlike send_to_tally, which names the status, this call answers an HTTP error with the
        // general text about the open company.
        test_support::SimThread sim(with_fault("1:http500"));
        QCOMPARE(thrown([&]() { tally_export::fetch_tally_companies("127.0.0.1", sim.port(), 1s); }),
                 not_read);
    }
    {
        // An answer without a company name is an error here, not an empty list, and no other
        // company is chosen in its place.
        test_support::SimThread sim(with_fault("1:notxml"));
        QCOMPARE(
            thrown([&]() { tally_export::fetch_tally_companies("127.0.0.1", sim.port(), 1s); }),
            QStringLiteral("TallyPrime did not return a local current company. Open the required company on "
                           "this PC and refresh again. The app will not select another multi-user/network "
                           "company automatically."));
    }
    {
        // A broken connection keeps its own type instead of turning into the general text. The
        // message is ignored; the kind is what counts.
        test_support::SimThread sim(with_fault("1:reset"));
        QString kind;
        thrown([&]() { tally_export::fetch_tally_companies("127.0.0.1", sim.port(), 1s); }, &kind);
        QCOMPARE(kind, QStringLiteral("TallyTransportError"));
        // Sent once: a request whose connection broke is never sent again.
        QCOMPARE(sim.posts(), 1);
    }
}

// The ledger list with and without a company, then its failures.
void TestTallyClient::fetchLedgers()
{
    tally_sim::Options options;
    // The ampersand and the apostrophe check that names survive the way through XML.
    options.books.ledgers = {{"Cash", "Cash-in-Hand"}, {"A & B's Bank", "Bank Accounts"}};
    test_support::SimThread sim(options);
    const QStringList expected = {"Cash", "A & B's Bank"};
    QCOMPARE(tally_export::fetch_tally_ledgers_xml("127.0.0.1", sim.port(), 5), expected);
    QCOMPARE(tally_export::fetch_tally_ledgers_xml("127.0.0.1", sim.port(), 5, "My Company"), expected);
    // Another company is not open: the answer lists no ledger, which is no error here.
    QCOMPARE(tally_export::fetch_tally_ledgers_xml("127.0.0.1", sim.port(), 5, "Other"), QStringList{});

    test_support::SimThread hanging(with_fault("1:hang"));
    QCOMPARE(thrown([&]() { tally_export::fetch_tally_ledgers_xml("127.0.0.1", hanging.port(), 250ms); }),
             "TallyPrime did not finish loading the ledger list within 0.25 seconds. " + HINT);
    const int closed = test_support::closed_port();
    // The text for a missing connection is the same one that an import gives.
    QCOMPARE(thrown([&]() { tally_export::fetch_tally_ledgers_xml("127.0.0.1", closed, 1s); }),
             connect_message(closed));
}

// Ledgers are read with their groups, and the group decides which of them make a voucher a Contra.
void TestTallyClient::contraLedgersByGroup()
{
    tally_sim::Options options;
    // Three of the six qualify: those under Cash-in-Hand and Bank Accounts. SBI OD does not, since
    // its group is Bank OD A/c, although the name of that group also begins with Bank.
    options.books.ledgers = {
        {"Cash", "Cash-in-Hand"},  {"Petty Cash", "Cash-in-Hand"},       {"HDFC Bank", "Bank Accounts"},
        {"SBI OD", "Bank OD A/c"}, {"Acme Traders", "Sundry Creditors"}, {"Suspense", "Suspense A/c"}};
    test_support::SimThread sim(options);
    const std::vector<tally_export::TallyLedger> ledgers =
        tally_export::fetch_tally_ledgers("127.0.0.1", sim.port(), 5s, "My Company");
    // The size comes first because the next lines index into the list. The answer keeps the order
    // of the books, so index 1 is Petty Cash.
    QCOMPARE(ledgers.size(), std::size_t(6));
    QCOMPARE(ledgers[1].name, QStringLiteral("Petty Cash"));
    QCOMPARE(ledgers[1].parent, QStringLiteral("Cash-in-Hand"));
    QCOMPARE(tally_export::contra_ledger_names(ledgers), (QStringList{"Cash", "Petty Cash", "HDFC Bank"}));
    // An answer that is not XML gives its names without groups: no Contra by group.
    const auto unreadable =
        tally_export::parse_ledgers(QStringLiteral("<LEDGER NAME=\"Cash\"><PARENT>Cash-in-Hand"));
    QCOMPARE(unreadable.size(), std::size_t(1));
    QCOMPARE(unreadable[0].name, QStringLiteral("Cash"));
    QCOMPARE(tally_export::contra_ledger_names(unreadable), QStringList{});
    // The port is picked inside the call and not known outside, so only the first 30 characters
    // are compared, which end before the port is named.
    QCOMPARE(thrown([&]() {
                 tally_export::fetch_tally_ledgers("127.0.0.1", test_support::closed_port(), 1s);
             }).left(30),
             QStringLiteral("Could not connect to TallyPrim"));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTallyClient)
#include "test_tally_client.moc"
