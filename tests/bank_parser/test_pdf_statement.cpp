// The statement PDF driver: which reader's rows are taken and with which label.
#include "bank_parser/internal.h"
#include "document_text/internal.h"
#include "pdf_fixtures.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace bank_parser;

namespace {

// Rows whose balances follow from their amounts, except `mismatches` rows
// whose amount is off (one mismatch each).
Transactions balanced_rows(int count, int mismatches)
{
    Transactions rows;
    double balance = 1000.0;
    for (int i = 0; i < count; ++i) {
        Transaction row;
        row.date = QDate(2025, 1, 1).addDays(i).toString(Qt::ISODate);
        balance += 10.0;
        row.credit = i > 0 && i <= mismatches ? 20.0 : 10.0;
        row.balance = balance;
        rows.push_back(row);
    }
    return rows;
}

QString repeated(const QString& token, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(token);
    return parts.join(QLatin1Char(' '));
}

// A one-shot OCR.space stand-in: answers every request with `text`.
class OcrSpaceStandIn : public QObject
{
  public:
    explicit OcrSpaceStandIn(const QString& text) : m_text(text)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    const qsizetype end = m_request.indexOf("\r\n\r\n");
                    const qsizetype length_at = m_request.toLower().indexOf("content-length:");
                    if (end < 0 || length_at < 0)
                        return;
                    const qsizetype length =
                        m_request.mid(length_at + 15, 20).split('\r').first().trimmed().toLongLong();
                    if (m_request.size() < end + 4 + length)
                        return;
                    m_request.clear();
                    ++requests;
                    const QByteArray body = QJsonDocumentText(m_text);
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/parse/image").arg(m_server.serverPort());
    }
    int requests = 0;

  private:
    static QByteArray QJsonDocumentText(const QString& text)
    {
        QString escaped = text;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        return QStringLiteral("{\"ParsedResults\":[{\"ParsedText\":\"%1\"}]}").arg(escaped).toUtf8();
    }

    QTcpServer m_server;
    QString m_text;
    QByteArray m_request;
};

} // namespace

class TestPdfStatement : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();

    void unreliable_data();
    void unreliable();

    void textStatement();
    void textStatementWithAMismatch();
    void longTextStatementKeepsPageOrder();
    void darkScannedStatement();
    void noRowsAndTooManyPages();
    void ocrSpaceFallback();

  private:
    void compare_rows(const Transactions& actual, const Transactions& expected);

    QTemporaryDir m_files;
    QTemporaryDir m_temp;
    pdf_fixtures::Statement m_statement = pdf_fixtures::generic_statement(3, 8);
};

void TestPdfStatement::initTestCase()
{
    QVERIFY(m_files.isValid() && m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    for (const char* name : {"OCR_SPACE_API_KEY", "HARROWELL_OCR_SPACE_API_KEY", "PROGRAMDATA",
                             "LOCALAPPDATA", "OCR_SPACE_URL", "HARROWELL_OCR_SPACE_URL"})
        qunsetenv(name);
}

void TestPdfStatement::cleanup()
{
    QCOMPARE(QDir(m_temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestPdfStatement::compare_rows(const Transactions& actual, const Transactions& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        const QString where = QStringLiteral("row %1").arg(i);
        QVERIFY2(actual[i].date == expected[i].date, qPrintable(where));
        QVERIFY2(actual[i].debit == expected[i].debit, qPrintable(where));
        QVERIFY2(actual[i].credit == expected[i].credit, qPrintable(where));
        QVERIFY2(actual[i].balance == expected[i].balance, qPrintable(where));
    }
}

void TestPdfStatement::unreliable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("mismatches");
    QTest::addColumn<bool>("unreliable");
    QTest::newRow("10 rows, 5 mismatches") << QString() << 10 << 5 << true;
    QTest::newRow("10 rows, 4 mismatches") << QString() << 10 << 4 << false;
    QTest::newRow("3 rows, 2 mismatches") << QString() << 3 << 2 << true;
    QTest::newRow("20 rows, 7 mismatches") << QString() << 20 << 7 << false;
    QTest::newRow("20 rows, 8 mismatches") << QString() << 20 << 8 << true;
    QTest::newRow("40 amounts, 5 rows") << repeated(QStringLiteral("1,234.50"), 40) << 5 << 0 << true;
    QTest::newRow("40 amounts, 6 rows") << repeated(QStringLiteral("1,234.50"), 40) << 6 << 0 << false;
    QTest::newRow("dotted date counts as an amount")
        << repeated(QStringLiteral("12.05.2025"), 20) << 4 << 0 << true;
    QTest::newRow("no rows, 9 dates, 19 amounts")
        << repeated(QStringLiteral("05-01-2025"), 9) + QLatin1Char(' ') + repeated(QStringLiteral("7.25"), 19)
        << 0 << 0 << false;
    QTest::newRow("no rows, 10 dates") << repeated(QStringLiteral("5 Jan 2025"), 10) << 0 << 0 << true;
    QTest::newRow("20 dates, 7 rows") << repeated(QStringLiteral("05/01/25"), 20) << 7 << 0 << false;
    QTest::newRow("20 dates, 6 rows") << repeated(QStringLiteral("05/01/25"), 20) << 6 << 0 << true;
    // A small scan: four rows that chain, eleven dates (value dates, the period).
    QTest::newRow("11 dates, 4 chained rows") << repeated(QStringLiteral("05/01/25"), 11) << 4 << 0 << false;
    QTest::newRow("30 dates, 4 chained rows") << repeated(QStringLiteral("05/01/25"), 30) << 4 << 0 << true;
}

void TestPdfStatement::unreliable()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(int, mismatches);
    QFETCH(bool, unreliable);
    const Transactions list = balanced_rows(rows, mismatches);
    QCOMPARE(int(balance_mismatches(list).size()), mismatches);
    QCOMPARE(_ocr_rows_look_unreliable(text, list), unreliable);
}

void TestPdfStatement::textStatement()
{
    const QString file = m_files.filePath(QStringLiteral("statement.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(file, m_statement.pages));
    const PdfStatement result = parse_pdf(file);
    QCOMPARE(result.method(), QStringLiteral("PDF text"));
    QCOMPARE(result.layout, QStringLiteral("_parse_generic"));
    compare_rows(result.rows, m_statement.rows);
    QCOMPARE(result.rows.front().source, QStringLiteral("statement.pdf"));
}

// A long statement's pages are read by several readers at once; the text
// must come back whole and in page order, or rows would be lost or shuffled.
void TestPdfStatement::longTextStatementKeepsPageOrder()
{
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(61, 5);
    const QString file = m_files.filePath(QStringLiteral("long.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(file, statement.pages));
    const QString text = extract_pdf_text(file, false).text;
    qsizetype previous = -1;
    for (int page = 1; page <= 61; ++page) {
        const qsizetype at = text.indexOf(QStringLiteral("Page %1 of 61").arg(page));
        QVERIFY2(at > previous, qPrintable(QStringLiteral("page %1 out of order").arg(page)));
        previous = at;
    }
    const PdfStatement result = parse_pdf(file);
    QCOMPARE(result.method(), QStringLiteral("PDF text"));
    compare_rows(result.rows, statement.rows);
}

void TestPdfStatement::textStatementWithAMismatch()
{
    QList<QStringList> pages = m_statement.pages;
    for (QString& line : pages[1])
        line.replace(QLatin1String("11,424.24"), QLatin1String("11,424.00"));
    const QString file = m_files.filePath(QStringLiteral("mismatch.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(file, pages));
    const PdfStatement result = parse_pdf(file);
    // Few mismatches: kept as read, for the user to see and fix.
    QCOMPARE(result.method(), QStringLiteral("PDF text"));
    QCOMPARE(result.rows.size(), m_statement.rows.size());
    QVERIFY(!balance_mismatches(result.rows).empty());
}

void TestPdfStatement::darkScannedStatement()
{
    // One page in a dark, noisy scan: all seven variants are recognised.
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(1, 8);
    const QImage page = pdf_fixtures::darkened(pdf_fixtures::page_images(statement.pages, 216).first());
    QCOMPARE(_dark_scan_variants(page).size(), 7);
    const QString file = m_files.filePath(QStringLiteral("dark.pdf"));
    QVERIFY(pdf_fixtures::write_image_pdf(file, {page}, 216));
    QStringList messages;
    const PdfStatement result =
        parse_pdf(file, true, std::nullopt, [&](const QString& m) { messages.append(m); });
    QCOMPARE(result.method(), QStringLiteral("OCR"));
    compare_rows(result.rows, statement.rows);
}

void TestPdfStatement::noRowsAndTooManyPages()
{
    const QString prose =
        QStringLiteral("Dear customer, this booklet explains the charges that apply to your account.");
    const QString file = m_files.filePath(QStringLiteral("prose4.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(file, {{prose, prose}, {prose}, {prose}, {prose}}));
    const PdfStatement result = parse_pdf(file);
    QVERIFY(result.rows.empty());
    QCOMPARE(result.method(), QStringLiteral("OCR skipped: more than 3 pages"));

    const PdfStatement no_ocr = parse_pdf(file, false);
    QVERIFY(no_ocr.rows.empty());
    QCOMPARE(no_ocr.method(), QStringLiteral("PDF text"));
}

void TestPdfStatement::ocrSpaceFallback()
{
    QStringList lines;
    for (const QStringList& page : m_statement.pages)
        for (const QString& line : page)
            lines.append(QString(line).replace(QLatin1Char('\t'), QLatin1String("  ")));
    OcrSpaceStandIn service(lines.join(QLatin1Char('\n')));
    qputenv("OCR_SPACE_URL", service.url().toUtf8());
    qputenv("OCR_SPACE_API_KEY", "K");
    const QString prose =
        QStringLiteral("Dear customer, this booklet explains the charges that apply to your account.");
    const QString file = m_files.filePath(QStringLiteral("prose4_api.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(file, {{prose, prose}, {prose}, {prose}, {prose}}));
    const PdfStatement result = parse_pdf(file);
    qunsetenv("OCR_SPACE_URL");
    qunsetenv("OCR_SPACE_API_KEY");
    QCOMPARE(result.method(), QStringLiteral("OCR.space API after offline OCR skipped fallback"));
    QCOMPARE(service.requests, 1);
    compare_rows(result.rows, m_statement.rows);
}

QTEST_MAIN(TestPdfStatement)
#include "test_pdf_statement.moc"
