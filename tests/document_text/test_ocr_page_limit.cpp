// The offline OCR page limit the environment sets: a value that is no page
// count keeps the usual limit and is said, naming it.
#include "document_text/internal.h"

#include <QTest>

using namespace document_text;

class TestOcrPageLimit : public QObject
{
    Q_OBJECT

  private slots:
    void pageLimitFromTheEnvironment_data();
    void pageLimitFromTheEnvironment();
    void cleanup() { qunsetenv("HARROWELL_MAX_OCR_PAGES"); }
};

void TestOcrPageLimit::pageLimitFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("limit"); // -1: the usual limit
    QTest::addColumn<bool>("warned");
    QTest::newRow("a page count") << QByteArray(" 12 ") << 12 << false;
    QTest::newRow("none at all") << QByteArray("0") << 0 << false;
    QTest::newRow("empty") << QByteArray("") << -1 << false;
    QTest::newRow("letters") << QByteArray("abc") << -1 << true;
    QTest::newRow("below zero") << QByteArray("-1") << -1 << true;
    QTest::newRow("a fraction") << QByteArray("2.5") << -1 << true;
}

void TestOcrPageLimit::pageLimitFromTheEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(int, limit);
    QFETCH(bool, warned);
    qputenv("HARROWELL_MAX_OCR_PAGES", value);
    if (warned)
        QTest::ignoreMessage(
            QtWarningMsg, qPrintable(QStringLiteral("HARROWELL_MAX_OCR_PAGES=\"%1\" is not a page count (a "
                                                    "whole number, 0 or more); the offline OCR page limit "
                                                    "stays %2.")
                                         .arg(QString::fromUtf8(value).trimmed())
                                         .arg(MAX_TESSERACT_OCR_PAGES)));
    QCOMPARE(_max_ocr_pages_from_environment(), limit < 0 ? MAX_TESSERACT_OCR_PAGES : limit);
    // Said once, not at every scan.
    QCOMPARE(_max_ocr_pages_from_environment(), limit < 0 ? MAX_TESSERACT_OCR_PAGES : limit);
}

QTEST_GUILESS_MAIN(TestOcrPageLimit)
#include "test_ocr_page_limit.moc"
