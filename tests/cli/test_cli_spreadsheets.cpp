// corvane-cli parse on spreadsheet statements: rows with the importer's
// method label, no layout, and a per-file error that leaves the others alone.
#include "cli/cli.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TestCliSpreadsheets : public QObject
{
    Q_OBJECT

  private slots:
    void parse_reads_csv_and_reports_bad_files()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.csv"));
        const QString bad = dir.filePath(QStringLiteral("bad.xlsx"));
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Date,Narration,Debit,Credit,Balance\n05/01/2025,NEFT IN,,100.00,100.00\n");
        file.close();
        QFile broken(bad);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("PK\x03\x04 not really a workbook");
        broken.close();

        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(cli::run({QStringLiteral("parse"), good, bad}, out, err), 1);

        const QJsonArray files =
            QJsonDocument::fromJson(out.data()).object().value(QLatin1String("files")).toArray();
        QCOMPARE(files.size(), 2);
        const QJsonObject first = files.at(0).toObject();
        QCOMPARE(first.value(QLatin1String("method")).toString(), QStringLiteral("Excel statement"));
        QVERIFY(first.value(QLatin1String("layout")).isNull());
        QVERIFY(first.value(QLatin1String("error")).isNull());
        const QJsonArray rows = first.value(QLatin1String("rows")).toArray();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toObject().value(QLatin1String("credit")).toDouble(), 100.0);
        QCOMPARE(rows.at(0).toObject().value(QLatin1String("source")).toString(), QStringLiteral("good.csv"));

        const QJsonObject second = files.at(1).toObject();
        QVERIFY(second.value(QLatin1String("method")).isNull());
        QVERIFY(second.value(QLatin1String("error")).toString().contains(QLatin1String("damaged")));
        QVERIFY(err.data().contains("bad.xlsx: The workbook is damaged"));
    }

    // A row with a figure on both sides: parse keeps both and --audit names
    // it; tally-xml refuses the file rather than post one side of it.
    void both_sides_filled_is_reported_and_refused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("both.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Date,Narration,Debit,Credit,Balance\n"
                   "01/04/2025,NEFT CR ACME TRADERS,,\"50,000.00\",\"50,000.00\"\n"
                   "02/04/2025,RTGS CR ACME TRADERS,0.04,\"1,00,000.00\",\"1,50,000.00\"\n");
        file.close();

        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(cli::run({QStringLiteral("parse"), QStringLiteral("--audit"), path}, out, err), 0);
        const QJsonObject parsed = QJsonDocument::fromJson(out.data())
                                       .object()
                                       .value(QLatin1String("files"))
                                       .toArray()
                                       .at(0)
                                       .toObject();
        const QJsonObject row = parsed.value(QLatin1String("rows")).toArray().at(1).toObject();
        QCOMPARE(row.value(QLatin1String("debit")).toDouble(), 0.04);
        QCOMPARE(row.value(QLatin1String("credit")).toDouble(), 100000.0);
        const QJsonArray issues = parsed.value(QLatin1String("issues")).toArray();
        QCOMPARE(issues.size(), 1);
        QCOMPARE(issues.at(0).toObject().value(QLatin1String("row")).toInt(), 1);
        QCOMPARE(issues.at(0).toObject().value(QLatin1String("message")).toString(),
                 QStringLiteral("Debit and credit both have values"));

        QBuffer xml;
        QBuffer refusal;
        xml.open(QIODevice::WriteOnly);
        refusal.open(QIODevice::WriteOnly);
        QCOMPARE(cli::run({QStringLiteral("tally-xml"), path}, xml, refusal), 1);
        QVERIFY(xml.data().isEmpty());
        QVERIFY2(refusal.data().contains("Row 2: Debit and credit both have values"),
                 refusal.data().constData());
    }
};

QTEST_GUILESS_MAIN(TestCliSpreadsheets)
#include "test_cli_spreadsheets.moc"
