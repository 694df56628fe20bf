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

QTEST_APPLESS_MAIN(TestLayoutsGolden)
#include "test_layouts_golden.moc"
