// corvane-cli names the bank layout parser that read a statement text.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestLayoutsCli : public QObject
{
    Q_OBJECT

  private slots:
    void layoutNamed();
};

void TestLayoutsCli::layoutNamed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("sbi_apr.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The balances agree with the rows, 10,000.00 less 500.00 and then plus 2,000.00, so each side
    // can be checked.
    file.write("STATE BANK OF INDIA\n"
               "Balance as on 1 Apr 2025 : 10,000.00\n"
               "Account Statement\n"
               "1 Apr 2025 1 Apr 2025 ATM WDL CASH 500.00 9,500.00\n"
               "3 Apr 2025 3 Apr 2025 BY TRANSFER ACME 2,000.00 11,500.00\n");
    // Closing flushes the buffered text to disk before the other process opens the file.
    file.close();

    QProcess process;
    process.start(QStringLiteral(CORVANE_CLI), {"parse", "--format", "json", path});
    // False after 60 seconds or if the program did not start.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonObject parsed =
        QJsonDocument::fromJson(process.readAllStandardOutput()).object()["files"].toArray().at(0).toObject();
    QCOMPARE(parsed["layout"].toString(), QString("_parse_sbi"));
    const QJsonArray rows = parsed["rows"].toArray();
    // Guards the two index accesses below.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toObject()["debit"].toDouble(), 500.0);
    QCOMPARE(rows[1].toObject()["credit"].toDouble(), 2000.0);
}

// QProcess gets its application object from this main, which needs no display.
QTEST_GUILESS_MAIN(TestLayoutsCli)
#include "test_layouts_cli.moc"
