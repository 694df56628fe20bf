// corvane-cli says in one line how many complaints the PDF reader made about
// a damaged file, instead of letting them stream to standard error.
#include "cli/cli.h"
#include "support/pdf_fixtures.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestCliReaderWarnings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

  private slots:
    void summarisedInOneLine_data();
    void summarisedInOneLine();
};

void TestCliReaderWarnings::summarisedInOneLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE stands for the damaged PDF
    QTest::newRow("text") << QStringList{"text", "--no-ocr", "FILE"};
    QTest::newRow("parse") << QStringList{"parse", "--no-ocr", "FILE"};
    QTest::newRow("parse, two files") << QStringList{"parse", "--no-ocr", "FILE", "FILE"};
}

void TestCliReaderWarnings::summarisedInOneLine()
{
    QFETCH(QStringList, arguments);
    // 500 operators no PDF reader knows, after a text in a font the page
    // does not have: a complaint each.
    const QString path = m_dir.filePath(QStringLiteral("damaged.pdf"));
    QVERIFY(pdf_fixtures::write_pdf_with_content(path, "BT /F1 12 Tf 10 10 Td (Hi) Tj ET " +
                                                           QByteArray("zz ").repeated(500)));
    arguments.replaceInStrings(QStringLiteral("FILE"), path);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    cli::run(arguments, out, err);
    const QString said = QString::fromUtf8(err.data());
    // One line for the whole command, at its end.
    static const QRegularExpression summary(
        QStringLiteral("(?:^|\\n)(\\d+) warnings from the PDF reader were not shown\\.\\n$"));
    const QRegularExpressionMatch match = summary.match(said);
    QVERIFY2(match.hasMatch(), qPrintable(said));
    QVERIFY2(match.captured(1).toLongLong() >= 500 * (arguments.size() - 2), qPrintable(said));
    QCOMPARE(said.count(QLatin1String("PDF reader")), 1);
    QVERIFY2(!said.contains(QLatin1String("Unknown operator")), qPrintable(said));
}

QTEST_MAIN(TestCliReaderWarnings)
#include "test_cli_reader_warnings.moc"
