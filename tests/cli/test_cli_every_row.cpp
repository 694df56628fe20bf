// corvane-cli as a hostile user tries it: every row is accounted for (a row
// that cannot be read is reported and blocks the TallyPrime commands), and
// inputs that never end, or are not files at all, fail at once with a
// message that names the file.
#include "cli/cli.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

struct Run
{
    int exit_code = -1;
    QByteArray out;
    QString err;
};

Run run(const QStringList& arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Run result;
    result.exit_code = cli::run(arguments, out, err);
    result.out = out.data();
    result.err = QString::fromUtf8(err.data());
    return result;
}

QJsonObject only_file(const Run& result)
{
    const QJsonArray files =
        QJsonDocument::fromJson(result.out).object().value(QLatin1String("files")).toArray();
    return files.size() == 1 ? files.at(0).toObject() : QJsonObject();
}

const QByteArray EXPORT_HEADER("Date,Narration,Reference,Debit,Credit,Balance,Source\r\n");

} // namespace

class TestCliEveryRow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

  private slots:
    void tally_xml_refuses_rows_that_would_post_wrong_data()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, issue);
        const QString path = write(QStringLiteral("rows.csv"), csv);
        if (issue.contains(QLatin1String("%1")))
            issue = issue.arg(path);
        const Run result = run({QStringLiteral("tally-xml"), QStringLiteral("--company"), QStringLiteral("C"),
                                QStringLiteral("--bank-ledger"), QStringLiteral("Bank"), path});
        QCOMPARE(result.exit_code, 1);
        QVERIFY(result.out.isEmpty()); // no document at all, not one without the row
        QVERIFY2(result.err.contains(QLatin1String("Unsafe extraction blocked")), qPrintable(result.err));
        QVERIFY2(result.err.contains(issue), qPrintable(result.err));
    }
    void tally_xml_refuses_rows_that_would_post_wrong_data_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("issue");
        // The export layout, as reviewed rows are kept.
        QTest::newRow("negative debit, balance going up")
            << EXPORT_HEADER + "2025-04-01,OPENING,,,1000,1000.0,x\r\n2025-04-02,REFUND,,-500,,1500.0,x\r\n"
            << QStringLiteral("Row 2: Debit is negative: -500.00");
        QTest::newRow("fourteen nines")
            << EXPORT_HEADER + "2025-04-01,BIG,,,99999999999999.99,99999999999999.99,x\r\n"
            << QStringLiteral("Row 1: Credit 99999999999999.98 is too large");
        QTest::newRow("1e17") << EXPORT_HEADER + "2025-04-01,BIG,,1e17,,5.0,x\r\n"
                              << QStringLiteral("Row 1: Debit 100000000000000000.00 is too large");
        QTest::newRow("1e308") << EXPORT_HEADER + "2025-04-01,BIG,,,1e308,5.0,x\r\n"
                               << QStringLiteral("Row 1: Credit 1e+308 is too large");
        // A bank's own download: rows the reader cannot read.
        const QByteArray sheet("Date,Narration,Debit,Credit,Balance\n01/04/2025,A,,100.00,100.00\n");
        QTest::newRow("31 April") << sheet + "31/04/2025,B,,100.00,200.00\n"
                                  << QStringLiteral("Row not read (%1, line 3): unreadable date 31/04/2025");
        QTest::newRow("NaN") << sheet + "02/04/2025,B,NaN,,0.00\n"
                             << QStringLiteral("Row not read (%1, line 3): unreadable amount NaN");
        QTest::newRow("1e309") << sheet + "02/04/2025,B,1e309,,0.00\n"
                               << QStringLiteral("Row not read (%1, line 3): unreadable amount 1e309");
    }

    // The export opened and saved again by a spreadsheet program carries its
    // dates as the user's locale shows them; they post as the dates they are.
    void export_dates_as_a_spreadsheet_saves_them_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("dd/mm/yyyy") << QByteArray("30/03/2026") << QByteArray("31/03/2026");
        QTest::newRow("dd-mm-yyyy") << QByteArray("30-03-2026") << QByteArray("31-03-2026");
        QTest::newRow("d-Mon-yy") << QByteArray("30-Mar-26") << QByteArray("31-Mar-26");
        QTest::newRow("ISO, as written") << QByteArray("2026-03-30") << QByteArray("2026-03-31");
    }
    void export_dates_as_a_spreadsheet_saves_them()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        const QString path = write(QStringLiteral("saved_again.csv"),
                                   EXPORT_HEADER + first + ",NEFT CR ACME,,,1000,1000.0,x\r\n" + second +
                                       ",ATM WDL,,500,,500.0,x\r\n");
        const Run result = run({QStringLiteral("tally-xml"), QStringLiteral("--company"), QStringLiteral("C"),
                                QStringLiteral("--bank-ledger"), QStringLiteral("Bank"), path});
        QVERIFY2(result.exit_code == 0, qPrintable(result.err));
        QVERIFY2(result.out.contains("<DATE>20260330</DATE>"), result.out.constData());
        QVERIFY2(result.out.contains("<DATE>20260331</DATE>"), result.out.constData());
    }
    void export_date_no_reader_reads_is_refused()
    {
        const QString path = write(QStringLiteral("bad_date.csv"),
                                   EXPORT_HEADER + "31/02/2026,NEFT CR ACME,,,1000,1000.0,x\r\n");
        const Run result = run({QStringLiteral("tally-xml"), QStringLiteral("--company"), QStringLiteral("C"),
                                QStringLiteral("--bank-ledger"), QStringLiteral("Bank"), path});
        QCOMPARE(result.exit_code, 1);
        QVERIFY2(result.err.contains(QLatin1String("Invalid date: 31/02/2026")), qPrintable(result.err));
    }

    void parse_lists_rows_it_could_not_read()
    {
        const QString path = write(QStringLiteral("dropped.csv"),
                                   "Date,Narration,Debit,Credit,Balance\n01/04/2025,A,,100.00,100.00\n"
                                   "29/02/2025,B,,100.00,200.00\n02/04/2025,C,,100.00,300.00\n");
        const Run result = run({QStringLiteral("parse"), QStringLiteral("--audit"), path});
        QCOMPARE(result.exit_code, 0);
        const QJsonObject file = only_file(result);
        QCOMPARE(file.value(QLatin1String("rows")).toArray().size(), 2);
        const QJsonArray issues = file.value(QLatin1String("issues")).toArray();
        QVERIFY(!issues.isEmpty());
        const QJsonObject last = issues.last().toObject();
        QCOMPARE(last.value(QLatin1String("row")).toInt(), 1);
        QCOMPARE(last.value(QLatin1String("field")).toString(), QStringLiteral("date"));
        QCOMPARE(last.value(QLatin1String("message")).toString(),
                 QStringLiteral("Row not read (line 3): unreadable date 29/02/2025"));
        QVERIFY2(result.err.contains(path + QStringLiteral(": line 3 not read: unreadable date 29/02/2025")),
                 qPrintable(result.err));
    }

    void sheet_that_cannot_be_read_is_an_error()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, error);
        const QString path = write(QStringLiteral("unreadable.csv"), csv);
        const Run result = run({QStringLiteral("parse"), path});
        QCOMPARE(result.exit_code, 1);
        QCOMPARE(only_file(result).value(QLatin1String("error")).toString(), error);
        QVERIFY(result.err.startsWith(path + QStringLiteral(": ") + error));
    }
    void sheet_that_cannot_be_read_is_an_error_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("error");
        QTest::newRow("no balance column")
            << QByteArray("Date,Narration,Debit,Credit\n01/04/2025,A,,100.00\n")
            << QStringLiteral("Excel bank statement has no balance column. Required columns: date, "
                              "narration/description, amount or debit/credit, and balance.");
        QTest::newRow("every row unreadable")
            << QByteArray("Date,Narration,Debit,Credit,Balance\n05/01/2025,NEFT IN,,100,n/a\n")
            << QStringLiteral(
                   "No transaction row could be read (1 row(s) not read; line 2: unreadable balance n/a).");
    }

    void inputs_that_are_not_regular_files()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir(m_dir.path()).mkdir(name));
        // Nothing writes to the pipe and /dev/zero never ends: reading either
        // would hang or run out of memory; each is refused before it is opened.
        for (const QString& command : {QStringLiteral("parse"), QStringLiteral("tally-xml")}) {
            const Run result = run({command, path});
            QCOMPARE(result.exit_code, 1);
            QVERIFY2(result.err.startsWith(path + QStringLiteral(": This ")), qPrintable(result.err));
        }
        if (kind == QLatin1String("folder"))
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    void inputs_that_are_not_regular_files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char* suffix : {"txt", "csv", "xlsx", "pdf"}) {
            QTest::addRow("fifo .%s", suffix)
                << QStringLiteral("pipe.%1").arg(QLatin1String(suffix)) << "fifo";
            QTest::addRow("/dev/zero as .%s", suffix)
                << QStringLiteral("zero.%1").arg(QLatin1String(suffix)) << "zero";
        }
        QTest::newRow("folder") << QStringLiteral("folder.csv") << "folder";
    }

    void dev_zero_itself()
    {
        const Run result = run({QStringLiteral("parse"), QStringLiteral("/dev/zero")});
        QCOMPARE(result.exit_code, 1);
        QVERIFY2(result.err.startsWith(QLatin1String("/dev/zero: This is not a regular file")),
                 qPrintable(result.err));
    }

    void inputs_past_the_size_limit()
    {
        QFETCH(QString, name);
        // 300 MB without writing them: a sparse file.
        const QString path = m_dir.filePath(name);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(300LL * 1024 * 1024));
        }
        const Run result = run({QStringLiteral("parse"), path});
        QFile::remove(path);
        QCOMPARE(result.exit_code, 1);
        QVERIFY2(result.err.startsWith(path + QStringLiteral(": The ")), qPrintable(result.err));
        QVERIFY2(result.err.contains(QLatin1String("too large")), qPrintable(result.err));
    }
    void inputs_past_the_size_limit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("text") << QStringLiteral("big.txt");
        QTest::newRow("csv") << QStringLiteral("big.csv");
        QTest::newRow("xlsx") << QStringLiteral("big.xlsx");
    }

    void messages_name_the_file()
    {
        // An export-layout CSV that cannot be opened, as tally-xml reads it.
        const QString missing = m_dir.filePath(QStringLiteral("missing.csv"));
        const Run result = run({QStringLiteral("tally-xml"), missing});
        QCOMPARE(result.exit_code, 1);
        QVERIFY2(result.err.startsWith(missing + QStringLiteral(": ")), qPrintable(result.err));
    }

    void file_name_that_is_not_utf8()
    {
        // main() keeps such bytes as lone surrogates U+DC80..U+DCFF.
        const QString name =
            m_dir.filePath(QStringLiteral("caf") + QChar(char16_t(0xDCE9)) + QStringLiteral(".csv"));
        const QString shown = m_dir.filePath(QStringLiteral("caf\\xE9.csv"));
        const Run parsed = run({QStringLiteral("parse"), name});
        QCOMPARE(parsed.exit_code, 1);
        QCOMPARE(only_file(parsed).value(QLatin1String("file")).toString(), shown);
        QCOMPARE(parsed.err,
                 shown +
                     QStringLiteral(": The file name is not valid UTF-8; rename the file and try again.\n"));
        const Run exported = run({QStringLiteral("tally-xml"), name});
        QCOMPARE(exported.exit_code, 1);
        QVERIFY2(exported.err.startsWith(shown + QStringLiteral(": The file name is not valid UTF-8")),
                 qPrintable(exported.err));
    }
};

QTEST_GUILESS_MAIN(TestCliEveryRow)
#include "test_cli_every_row.moc"
