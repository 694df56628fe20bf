// Long hostile texts under the keywords of every bank layout: every parser
// must come back from them. Each group is a set of layouts' headings with the
// fillers that once sent one of them into a long backtrack.
#include "bank_parser/bank_parser.h"

#include <QTest>

using namespace bank_parser;

namespace {

using Fillers = QList<std::pair<const char*, QString>>;

void add_rows(const char* group, const QStringList& headers, const Fillers& fillers)
{
    for (qsizetype h = 0; h < headers.size(); ++h) {
        for (const auto& [name, filler] : fillers)
            QTest::addRow("%s: layout %d, %s", group, int(h), name) << headers[h] + filler;
    }
}

} // namespace

class TestLayoutsHostile : public QObject
{
    Q_OBJECT

  private slots:
    void hostileTextsFinish_data();
    void hostileTextsFinish();
};

void TestLayoutsHostile::hostileTextsFinish_data()
{
    QTest::addColumn<QString>("text");
    // Karur Vysya, Union Bank of India, Kotak Mahindra, Indian Bank and IDBI Bank.
    const QStringList headers_b = {
        "KARUR VYSYA BANK\nTransaction Date Value Date Branch Cheque No Description Debit Credit Balance\n",
        "UNION BANK OF INDIA LOAN ACCOUNT\n",
        "DATE PARTICULARS CHQ NUM WITHDRAWALS DEPOSITS BALANCE\n",
        "CURRENT ACCOUNT TRANSACTIONS CHQ/REF\n",
        "KOTAK SAVINGS ACCOUNT TRANSACTIONS\n",
        "INDIAN BANK VALUE BALANCE B/F\n",
        "ACCOUNT ACTIVITY\nDate Transaction Details Debits Credits Balance\n",
        "IDBI BANK\n",
    };
    const Fillers fillers_b = {
        {"line breaks", QString(200000, QLatin1Char('\n'))},
        {"blanks", QString(200000, QLatin1Char(' '))},
        {"points", QString(200000, QLatin1Char('.'))},
        {"digits", QString(200000, QLatin1Char('1'))},
        {"dates", QString("01-04-2025 01/04/2025 10:00:00 ").repeated(5000)},
        {"amounts", QString("1,000.00 ").repeated(20000)},
    };
    add_rows("b", headers_b, fillers_b);

    // Punjab National Bank, Central Bank of India, South Indian Bank, Dhanlaxmi
    // Bank and City Union Bank.
    const QStringList headers_c = {
        "PUNB STATEMENT OF ACCOUNT NO\n",
        "CENTRAL BANK OF INDIA\nBROUGHT FORWARD : 1.00\n",
        "SOUTH INDIAN BANK\nB/F 1.00\n",
        "DHANLAXMI BANK\n",
        "CITY UNION BANK\nSTATEMENT OF ACCOUNT\nDATE PARTICULARS\nOpening Balance as on 01-Apr-2025 1.00\n",
    };
    const Fillers fillers_c = {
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
    add_rows("c", headers_c, fillers_c);

    // IndusInd, Bank of India, Federal, CSB, Allahabad, Indian Overseas and Bandhan.
    const QStringList headers_d = {
        "IndusInd Bank\nStatement of Account\n",
        "BANK OF INDIA BRANCH\nOpening Balance 1.00\n",
        "FDRL Tran Type WITHDRAWALS DEPOSITS\nStatement of Account for the period 2025-04-01 to 2025-04-30\n",
        "CSB BANK DATE DETAILS OPENING BALANCE\nOpening Balance ",
        "ALLAHABAD BANK STATEMENT OF ACCOUNT POST DATE VALUE\n",
        "INDIAN OVERSEAS BANK DEBIT AMT CREDIT AMT\n",
        "Debit(Rs) Credit(Rs) Balance(Rs)\n",
        "Bandhan Bank Transaction Date Dr / Cr\nINR ",
    };
    const Fillers fillers_d = {
        {"line breaks", QString(200000, QLatin1Char('\n'))},
        {"blanks", QString(200000, QLatin1Char(' '))},
        {"digits and blanks", QString("1 ").repeated(100000)},
        {"dates", QString("01-04-2025 01/04/2025 05-Apr- 2025- April 05, 2025 01 Apr 2025 ").repeated(3000)},
        {"amounts", QString("1,000.00 ").repeated(20000)},
        {"opening words", QString("Opening Balance ").repeated(20000)},
    };
    add_rows("d", headers_d, fillers_d);
}

void TestLayoutsHostile::hostileTextsFinish()
{
    // A parser that backtracks over long runs, or pairs every figure of a
    // row with every other, would not come back from these.
    QFETCH(QString, text);
    const Transactions rows = parse_statement_text(text, "s");
    QVERIFY(rows.size() < 100000);
}

QTEST_APPLESS_MAIN(TestLayoutsHostile)
#include "test_layouts_hostile.moc"
