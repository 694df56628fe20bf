// Hostile statement texts through the dispatcher: every layout rule and the
// fallbacks see them, and none may crash, hang or produce a negative side.
#include "bank_parser/bank_parser.h"

#include <QRandomGenerator>
#include <QTest>

using namespace bank_parser;

class TestHostileText : public QObject
{
    Q_OBJECT

  private slots:
    void hostileInput_data();
    void hostileInput();
};

void TestHostileText::hostileInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QRandomGenerator random(42);
    QByteArray garbage(200000, '\0');
    for (char& c : garbage)
        c = char(random.bounded(256));
    QTest::newRow("binary garbage") << QString::fromUtf8(garbage);
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("05-01-2025 \xff\xfe NEFT \xc3 1,000.00 2,000.00\n");
    QTest::newRow("5 MB single line")
        << "05-01-2025 " + QString(5 * 1024 * 1024, QLatin1Char('a')) + " 1.00 2.00";
    QTest::newRow("5 MB of amounts") << QString("1,000.00 ").repeated(500000);
    QTest::newRow("100,000 digits lines") << (QString(100000, QLatin1Char('7')) + "\n").repeated(5);
    QTest::newRow("100,000 digits after a date")
        << "05-01-2025 " + QString(100000, QLatin1Char('9')) + ".00 1.00";
    QTest::newRow("many dates") << QString("01/01/2025 ").repeated(100000);
    QTest::newRow("many keywords") << QString("CHQ UPI/ REF-").repeated(100000);
}

void TestHostileText::hostileInput()
{
    QFETCH(QString, text);
    QString layout;
    const Transactions rows = parse_statement_text(text, "x.txt", &layout);
    for (const Transaction& row : rows)
        QVERIFY(row.debit >= 0 && row.credit >= 0);
    balance_mismatches(rows);
}

QTEST_APPLESS_MAIN(TestHostileText)
#include "test_hostile_text.moc"
