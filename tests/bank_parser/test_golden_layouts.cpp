// Every folder under golden/ holds a synthetic statement text (statement.txt)
// written in one bank layout, and the rows it must give (expected.csv, in the
// CSV export layout). The folder is named after the parser that must read it,
// without its leading underscore: the statement must be claimed by its own
// layout rule, not by an earlier rule or the generic parser.
#include "bank_parser/bank_parser.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace bank_parser;

namespace {

QStringList golden_folders()
{
    return QDir(QStringLiteral(GOLDEN_DIR)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

QString statement_text(const QString& folder)
{
    return QString::fromUtf8(read_file(QStringLiteral(GOLDEN_DIR "/%1/statement.txt").arg(folder)));
}

} // namespace

class TestGoldenLayouts : public QObject
{
    Q_OBJECT

private slots:
    void goldenStatement_data();
    void goldenStatement();
    void truncatedCopiesDoNotCrash_data();
    void truncatedCopiesDoNotCrash();
};

void TestGoldenLayouts::goldenStatement_data()
{
    QTest::addColumn<QString>("folder");
    const QStringList folders = golden_folders();
    QVERIFY(!folders.isEmpty());
    for (const QString& folder : folders)
        QTest::newRow(qPrintable(folder)) << folder;
}

void TestGoldenLayouts::goldenStatement()
{
    QFETCH(QString, folder);
    QString layout;
    const Transactions rows = parse_statement_text(statement_text(folder), QStringLiteral("statement.txt"), &layout);
    QCOMPARE(layout, QLatin1Char('_') + folder);
    const QByteArray expected = read_file(QStringLiteral(GOLDEN_DIR "/%1/expected.csv").arg(folder));
    const QByteArray actual = transactions_csv(rows);
    if (actual != expected) {
        // Line by line, so a failure names the row that differs.
        const QList<QByteArray> want = expected.split('\n');
        const QList<QByteArray> got = actual.split('\n');
        for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
            QCOMPARE(QString::fromUtf8(got[i]), QString::fromUtf8(want[i]));
        QCOMPARE(got.size(), want.size());
    }
}

void TestGoldenLayouts::truncatedCopiesDoNotCrash_data()
{
    goldenStatement_data();
}

void TestGoldenLayouts::truncatedCopiesDoNotCrash()
{
    QFETCH(QString, folder);
    const QString text = statement_text(folder);
    for (qsizetype cut = 97; cut < text.size(); cut += 97) {
        const Transactions rows = parse_statement_text(text.left(cut), QStringLiteral("statement.txt"));
        // Whatever a cut text gives, every row is a whole row.
        for (const Transaction& row : rows)
            QVERIFY(!row.narration.isEmpty());
    }
}

QTEST_APPLESS_MAIN(TestGoldenLayouts)
#include "test_golden_layouts.moc"
