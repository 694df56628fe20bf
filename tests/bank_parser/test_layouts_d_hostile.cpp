// Long hostile texts under the keywords of the IndusInd, Bank of India,
// Federal, CSB, Allahabad, Indian Overseas and Bandhan layouts: every parser
// must come back from them.
#include "bank_parser/bank_parser.h"

#include <QTest>

using namespace bank_parser;

class TestLayoutsDHostile : public QObject
{
    Q_OBJECT

  private slots:
    void hostileTextsFinish_data();
    void hostileTextsFinish();
};

void TestLayoutsDHostile::hostileTextsFinish_data()
{
    QTest::addColumn<QString>("text");
    const QStringList headers = {
        "IndusInd Bank\nStatement of Account\n",
        "BANK OF INDIA BRANCH\nOpening Balance 1.00\n",
        "FDRL Tran Type WITHDRAWALS DEPOSITS\nStatement of Account for the period 2025-04-01 to 2025-04-30\n",
        "CSB BANK DATE DETAILS OPENING BALANCE\nOpening Balance ",
        "ALLAHABAD BANK STATEMENT OF ACCOUNT POST DATE VALUE\n",
        "INDIAN OVERSEAS BANK DEBIT AMT CREDIT AMT\n",
        "Debit(Rs) Credit(Rs) Balance(Rs)\n",
        "Bandhan Bank Transaction Date Dr / Cr\nINR ",
    };
    const QList<std::pair<const char*, QString>> fillers = {
        {"line breaks", QString(200000, QLatin1Char('\n'))},
        {"blanks", QString(200000, QLatin1Char(' '))},
        {"digits and blanks", QString("1 ").repeated(100000)},
        {"dates", QString("01-04-2025 01/04/2025 05-Apr- 2025- April 05, 2025 01 Apr 2025 ").repeated(3000)},
        {"amounts", QString("1,000.00 ").repeated(20000)},
        {"opening words", QString("Opening Balance ").repeated(20000)},
    };
    for (qsizetype h = 0; h < headers.size(); ++h) {
        for (const auto& [name, filler] : fillers)
            QTest::addRow("layout %d, %s", int(h), name) << headers[h] + filler;
    }
}

void TestLayoutsDHostile::hostileTextsFinish()
{
    // A parser that backtracks over long runs would not come back from these.
    QFETCH(QString, text);
    const Transactions parsed = parse_statement_text(text, "s");
    QVERIFY(parsed.size() < 100000);
}

QTEST_APPLESS_MAIN(TestLayoutsDHostile)
#include "test_layouts_d_hostile.moc"
