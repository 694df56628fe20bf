// corvane-cli parse on spreadsheet statements: rows with the importer's
// method label, no layout, and a per-file error that leaves the others alone;
// .xls downloads in every kind banks send, and files of no kind we read.
#include "cli/cli.h"
#include "support/bank_downloads.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Parsed
{
    int exit_code = 0;
    QJsonArray files;
    QByteArray err;
};

Parsed parse(const QStringList& paths)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Parsed parsed;
    parsed.exit_code = cli::run(QStringList{QStringLiteral("parse")} + paths, out, err);
    parsed.files = QJsonDocument::fromJson(out.data()).object().value(QLatin1String("files")).toArray();
    parsed.err = err.data();
    return parsed;
}

// The rows as JSON without the file name each carries.
QJsonArray rows_without_source(const QJsonObject& file)
{
    QJsonArray rows;
    for (const QJsonValue& value : file.value(QLatin1String("rows")).toArray()) {
        QJsonObject row = value.toObject();
        row.remove(QLatin1String("source"));
        rows.append(row);
    }
    return rows;
}

} // namespace

class TestCliSpreadsheets : public QObject
{
    Q_OBJECT

  private slots:
    void parse_reads_xls_downloads_as_their_xlsx_twin_data()
    {
        QTest::addColumn<int>("bank");
        QTest::addColumn<bool>("html");
        const auto downloads = test_support::bank_downloads();
        for (int bank = 0; bank < int(downloads.size()); ++bank) {
            const QByteArray name = downloads[size_t(bank)].bank.toUtf8();
            QTest::addRow("%s, Excel 97-2003", name.constData()) << bank << false;
            QTest::addRow("%s, HTML named .xls", name.constData()) << bank << true;
        }
    }
    void parse_reads_xls_downloads_as_their_xlsx_twin()
    {
        // Before .xls was read, such a file gave exit 0 and no rows.
        QFETCH(int, bank);
        QFETCH(bool, html);
        const test_support::BankDownload download = test_support::bank_downloads().at(size_t(bank));
        QTemporaryDir dir;
        const QString xls = dir.filePath(QStringLiteral("statement.xls"));
        const QString xlsx = dir.filePath(QStringLiteral("statement.xlsx"));
        if (html)
            test_support::write_bytes(xls, test_support::download_html(download));
        else
            test_support::write_download_xls(xls, download);
        test_support::write_download_xlsx(xlsx, download);

        const Parsed parsed = parse({xls, xlsx});
        QCOMPARE(parsed.exit_code, 0);
        QCOMPARE(parsed.files.size(), 2);
        const QJsonObject read = parsed.files.at(0).toObject();
        const QJsonObject twin = parsed.files.at(1).toObject();
        QVERIFY(read.value(QLatin1String("error")).isNull());
        QCOMPARE(read.value(QLatin1String("method")).toString(), QStringLiteral("Excel statement"));
        QCOMPARE(rows_without_source(read).size(), qsizetype(download.truth.size()));
        QCOMPARE(rows_without_source(read), rows_without_source(twin));
        QCOMPARE(read.value(QLatin1String("rows")).toArray().at(0).toObject().value(QLatin1String("source")),
                 QJsonValue(QStringLiteral("statement.xls")));
    }

    void a_file_of_no_kind_we_read_is_its_error()
    {
        QTemporaryDir dir;
        const QString blob = dir.filePath(QStringLiteral("statement.xls"));
        test_support::write_bytes(blob, QByteArray("\x7F"
                                                   "ELF\x02\x01\x01\0\0\0\0\0",
                                                   12));
        const QString good = dir.filePath(QStringLiteral("good.csv"));
        test_support::write_bytes(good,
                                  "Date,Narration,Debit,Credit,Balance\n05/01/2025,NEFT IN,,100.00,100.00\n");

        const Parsed parsed = parse({blob, good});
        QCOMPARE(parsed.exit_code, 1);
        const QJsonObject failed = parsed.files.at(0).toObject();
        QCOMPARE(failed.value(QLatin1String("error")).toString(),
                 QStringLiteral("not a statement we can read: it is not a PDF, an Excel workbook, an HTML "
                                "table or text (it begins with the bytes 7F 45 4C 46 02 01 01 00)"));
        QVERIFY(failed.value(QLatin1String("rows")).toArray().isEmpty());
        QVERIFY2(parsed.err.contains("statement.xls: not a statement we can read: "), parsed.err.constData());
        // The other file is still read.
        QCOMPARE(parsed.files.at(1).toObject().value(QLatin1String("rows")).toArray().size(), 1);
    }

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
