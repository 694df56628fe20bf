// Statements photographed with a phone and scanned skewed on an office
// copier, drawn by the test and read by real Tesseract: uneven light, a tilt,
// blur and JPEG must not stop a single row from being read.
#include "bank_parser/internal.h"
#include "bank_parser/pdf.h"
#include "pdf_fixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace bank_parser;

class TestPhotographedStatements : public QObject
{
    Q_OBJECT

  private slots:
    void everyRowRead_data();
    void everyRowRead();
};

void TestPhotographedStatements::everyRowRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("phone photo: 1.8 degrees, light falling off, JPEG 55") << "photo";
    QTest::newRow("office scan turned 4 degrees") << "skewed";
    // Four rows hold few dates; they are accepted because they chain.
    QTest::newRow("clean scan of four rows") << "small";
}

void TestPhotographedStatements::everyRowRead()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(1, kind == u"small" ? 4 : 12);
    const int dpi = kind == u"photo" ? 150 : 200;
    QList<QImage> pages;
    for (const QImage& page : pdf_fixtures::page_images(statement.pages, dpi))
        pages.append(kind == u"photo"   ? pdf_fixtures::phone_photo(page)
                     : kind == u"small" ? pdf_fixtures::office_scan(page, 11)
                                        : pdf_fixtures::office_scan(page, 11, 4.0));
    const QString path = dir.filePath(kind + QStringLiteral(".pdf"));
    QVERIFY(pdf_fixtures::write_image_pdf(path, pages, dpi));
    if (qEnvironmentVariableIsSet("CORVANE_KEEP_PHOTO"))
        pages.first().save(QStringLiteral("/tmp/%1.png").arg(kind));

    const PdfStatement read = parse_pdf(path);
    QVERIFY2(read.method().startsWith(QLatin1String("OCR")), qPrintable(read.method()));
    QCOMPARE(read.rows.size(), statement.rows.size());
    for (size_t i = 0; i < read.rows.size(); ++i) {
        const QByteArray where = "row " + QByteArray::number(qulonglong(i));
        QVERIFY2(read.rows[i].date == statement.rows[i].date, where.constData());
        QVERIFY2(read.rows[i].debit == statement.rows[i].debit, where.constData());
        QVERIFY2(read.rows[i].credit == statement.rows[i].credit, where.constData());
        QVERIFY2(read.rows[i].balance == statement.rows[i].balance, where.constData());
    }
}

QTEST_MAIN(TestPhotographedStatements)
#include "test_photographed_statements.moc"
