// Long hostile texts under the keywords of the Karur Vysya, Union Bank of
// India, Kotak Mahindra, Indian Bank and IDBI Bank layouts: every parser must
// come back from them.
#include "bank_parser/bank_parser.h"

#include <QTest>

using namespace bank_parser;

class TestLayoutsBHostile : public QObject
{
    Q_OBJECT

private slots:
    void hostileTextsFinish_data();
    void hostileTextsFinish();
};

void TestLayoutsBHostile::hostileTextsFinish_data()
{
    QTest::addColumn<QString>("text");
    const QStringList headers = {
        "KARUR VYSYA BANK\nTransaction Date Value Date Branch Cheque No Description Debit Credit Balance\n",
        "UNION BANK OF INDIA LOAN ACCOUNT\n",
        "DATE PARTICULARS CHQ NUM WITHDRAWALS DEPOSITS BALANCE\n",
        "CURRENT ACCOUNT TRANSACTIONS CHQ/REF\n",
        "KOTAK SAVINGS ACCOUNT TRANSACTIONS\n",
        "INDIAN BANK VALUE BALANCE B/F\n",
        "ACCOUNT ACTIVITY\nDate Transaction Details Debits Credits Balance\n",
        "IDBI BANK\n",
    };
    const QList<std::pair<const char*, QString>> fillers = {
        {"line breaks", QString(200000, QLatin1Char('\n'))},
        {"blanks", QString(200000, QLatin1Char(' '))},
        {"points", QString(200000, QLatin1Char('.'))},
        {"digits", QString(200000, QLatin1Char('1'))},
        {"dates", QString("01-04-2025 01/04/2025 10:00:00 ").repeated(5000)},
        {"amounts", QString("1,000.00 ").repeated(20000)},
    };
    for (qsizetype h = 0; h < headers.size(); ++h) {
        for (const auto& [name, filler] : fillers)
            QTest::addRow("layout %d, %s", int(h), name) << headers[h] + filler;
    }
}

void TestLayoutsBHostile::hostileTextsFinish()
{
    // A parser that backtracks over long runs would not come back from these.
    QFETCH(QString, text);
    const Transactions rows = parse_statement_text(text, "s");
    QVERIFY(rows.size() < 100000);
}

QTEST_APPLESS_MAIN(TestLayoutsBHostile)
#include "test_layouts_b_hostile.moc"
