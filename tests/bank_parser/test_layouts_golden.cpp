// Golden statements: each folder under golden/ is named after the layout
// parser that must read its statement.txt, and expected.csv holds the rows in
// the export layout. Adding a case is adding a folder.
#include "bank_parser/internal.h"
#include "layout_cases.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace bank_parser;

namespace {

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

class TestLayoutsGolden : public QObject
{
    Q_OBJECT

  private slots:
    void statement_data();
    void statement();
    void rowsALayoutLeavesOutAreRead();
};

void TestLayoutsGolden::statement_data()
{
    QTest::addColumn<QString>("folder");
    const QDir golden(QStringLiteral(GOLDEN_DIR));
    const QStringList folders = golden.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QVERIFY(!folders.isEmpty());
    for (const QString& name : folders)
        QTest::newRow(qPrintable(name)) << golden.filePath(name);
}

void TestLayoutsGolden::statement()
{
    QFETCH(QString, folder);
    const QString text = QString::fromUtf8(read_file(folder + "/statement.txt"));
    QString layout;
    const Transactions rows = parse_statement_text(text, "statement.txt", &layout);
    // Claimed by its own rule, not by an earlier one or the generic parser.
    QCOMPARE(layout, QDir(folder).dirName());
    QCOMPARE(transactions_csv(rows), read_file(folder + "/expected.csv"));
    QVERIFY(balance_mismatches(rows).empty());
    QVERIFY(layout_cases::survives_truncation(text, "statement.txt"));
}

// A firm named by its initials ("C F AGENCIES") reads to the Union Bank
// layout like "C/F", a carried-forward line, and it leaves the row out. The
// other rows still chain, but the generic reading chains one more, so it is
// taken: no row may be lost to a word.
void TestLayoutsGolden::rowsALayoutLeavesOutAreRead()
{
    const QString folder = QStringLiteral(GOLDEN_DIR "/_parse_union_bank_statement");
    QString text = QString::fromUtf8(read_file(folder + "/statement.txt"));
    const QString row = QStringLiteral("03-04-2025 ATM WDL CHENNAI 5,000.00 30,350.00");
    QVERIFY(text.contains(row));
    text.replace(row, QStringLiteral("03-04-2025 NEFT-C F AGENCIES 5,000.00 30,350.00"));
    const Transactions rows = parse_statement_text(text, "statement.txt");
    QCOMPARE(rows.size(), size_t(16));
    QVERIFY(balance_mismatches(rows).empty());
    const auto agencies = std::find_if(rows.begin(), rows.end(), [](const Transaction& t) {
        return t.narration.contains(QStringLiteral("C F AGENCIES"));
    });
    QVERIFY(agencies != rows.end());
    QCOMPARE(agencies->date, QStringLiteral("2025-04-03"));
    QCOMPARE(agencies->debit, 5000.0);
    QCOMPARE(agencies->credit, 0.0);
}

QTEST_APPLESS_MAIN(TestLayoutsGolden)
#include "test_layouts_golden.moc"
