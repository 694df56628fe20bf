// Long hostile texts under the keywords of the Punjab National Bank, Central
// Bank of India, South Indian Bank, Dhanlaxmi Bank and City Union Bank
// layouts: every parser must come back from them.
#include "bank_parser/bank_parser.h"

#include <QTest>

using namespace bank_parser;

class TestLayoutsCHostile : public QObject
{
    Q_OBJECT

private slots:
    void hostileTextsFinish_data();
    void hostileTextsFinish();
};

void TestLayoutsCHostile::hostileTextsFinish_data()
{
    QTest::addColumn<QString>("text");
    const QStringList headers = {
        "PUNB STATEMENT OF ACCOUNT NO\n",
        "CENTRAL BANK OF INDIA\nBROUGHT FORWARD : 1.00\n",
        "SOUTH INDIAN BANK\nB/F 1.00\n",
        "DHANLAXMI BANK\n",
        "CITY UNION BANK\nSTATEMENT OF ACCOUNT\nDATE PARTICULARS\nOpening Balance as on 01-Apr-2025 1.00\n",
    };
    const QList<std::pair<const char*, QString>> fillers = {
        {"line breaks", QString(200000, QLatin1Char('\n'))},
        {"blanks", QString(200000, QLatin1Char(' '))},
        {"points", QString(200000, QLatin1Char('.'))},
        {"digits", QString(200000, QLatin1Char('1'))},
        {"dates", QString("01/04/2025 01-04-2025 01-Apr-2025 ").repeated(5000)},
        {"amounts", QString("1,000.00 ").repeated(20000)},
        {"amounts in a row", "05-Apr-2025 X " + QString("1,000.00 2.00 ").repeated(10000)},
        {"balance words", QString("01/04/2025 01/04/2025 Balance : ").repeated(5000) + "1.00 Cr"},
        {"marked amounts", QString("1,000.00 Cr ").repeated(20000) + "\n"},
        {"amount lines", QString("1,000.00 2,000.00\n").repeated(20000)},
    };
    for (qsizetype h = 0; h < headers.size(); ++h) {
        for (const auto& [name, filler] : fillers)
            QTest::addRow("layout %d, %s", int(h), name) << headers[h] + filler;
    }
}

void TestLayoutsCHostile::hostileTextsFinish()
{
    // A parser that backtracks over long runs, or pairs every figure of a
    // row with every other, would not come back from these.
    QFETCH(QString, text);
    const Transactions rows = parse_statement_text(text, "s");
    QVERIFY(rows.size() < 100000);
}

QTEST_APPLESS_MAIN(TestLayoutsCHostile)
#include "test_layouts_c_hostile.moc"
