// The ruled-table readers of Bank of Baroda, Dhanlaxmi, ICICI and PNB: on
// tables given cell by cell, and on ruled statements drawn with QPdfWriter
// and read through parse_pdf.
#include "bank_parser/internal.h"
#include "pdf_fixtures.h"
#include "ruled_pdf.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace bank_parser;
using pdf_fixtures::RuledPage;

namespace {

struct Expected
{
    QString date;
    double debit;
    double credit;
    double balance;
};

// One page of one table.
std::vector<PageTables> one_table(const TableRows& rows, const QString& text = QString())
{
    PageTables page;
    page.tables.append(rows);
    page.text = text;
    return {page};
}

const QString NONE = QStringLiteral("-");

RuledPage bob_page()
{
    RuledPage page;
    page.lines_above = {QStringLiteral("BANK OF BARODA"),
                        QStringLiteral("Statement of account  IFSC BARB0MGROAD")};
    page.column_widths = {230, 60, 80, 80, 95};
    page.rows = {
        {QStringLiteral("Serial Transaction Value Cheque\nNo Date Date Number"),
         QStringLiteral("Description"), QStringLiteral("Withdrawal"), QStringLiteral("Deposit"),
         QStringLiteral("Balance")},
        {QStringLiteral("Opening Balance"), QString(), NONE, NONE, QStringLiteral("20,000.00")},
        {QStringLiteral("1 05-04-2025 05-04-2025 NEFT-ABC LTD"), QString(), NONE, QStringLiteral("5,000.00"),
         QStringLiteral("25,000.00")},
        {QStringLiteral("2 06-04-2025 06-04-2025 UPI-RAJ STORES"), QString(), QStringLiteral("1,200.50"),
         NONE, QStringLiteral("23,799.50")},
        {QStringLiteral("3 07-04-2025 07-04-2025\nCHQ PAID 000451"), QStringLiteral("000451"),
         QStringLiteral("3,000.00"), NONE, QStringLiteral("20,799.50")},
        {QStringLiteral("4 08-04-2025 08-04-2025 IMPS-SHARMA"), QString(), NONE, QStringLiteral("750.25"),
         QStringLiteral("21,549.75")},
    };
    return page;
}
const QList<Expected> BOB_ROWS{{"2025-04-05", 0, 5000.00, 25000.00},
                               {"2025-04-06", 1200.50, 0, 23799.50},
                               {"2025-04-07", 3000.00, 0, 20799.50},
                               {"2025-04-08", 0, 750.25, 21549.75}};

RuledPage dhanlaxmi_page()
{
    RuledPage page;
    page.lines_above = {QStringLiteral("Dhanlaxmi Bank"), QStringLiteral("Account statement")};
    page.column_widths = {60, 60, 170, 55, 70, 70, 80};
    page.rows = {
        {QStringLiteral("Date"), QStringLiteral("Value\nDate"), QStringLiteral("Particulars"),
         QStringLiteral("Cheque\nNo"), QStringLiteral("Withdrawal"), QStringLiteral("Deposit"),
         QStringLiteral("Balance")},
        {QStringLiteral("01-04-2025"), QStringLiteral("01-04-2025"), QStringLiteral("B/F"), QString(),
         QString(), QString(), QStringLiteral("50,000.00")},
        {QStringLiteral("01-04-2025"), QStringLiteral("01-04-2025"), QStringLiteral("NEFT ACME TRADERS"),
         QString(), QString(), QStringLiteral("10,000.00"), QStringLiteral("60,000.00")},
        {QString(), QString(), QStringLiteral("INV 2231 APRIL"), QString(), QString(), QString(), QString()},
        {QStringLiteral("03-04-2025"), QStringLiteral("03-04-2025"), QStringLiteral("ATM WDL MG ROAD"),
         QString(), QStringLiteral("2,000.00"), QString(), QStringLiteral("58,000.00")},
        {QStringLiteral("05-04-2025"), QStringLiteral("05-04-2025"), QStringLiteral("CHQ RENT"),
         QStringLiteral("000123"), QStringLiteral("15,000.00"), QString(), QStringLiteral("43,000.00")},
    };
    return page;
}
const QList<Expected> DHANLAXMI_ROWS{{"2025-04-01", 0, 10000.00, 60000.00},
                                     {"2025-04-03", 2000.00, 0, 58000.00},
                                     {"2025-04-05", 15000.00, 0, 43000.00}};

QStringList icici_row(int serial, const QString& date, const QString& remarks, const QString& out,
                      const QString& in, const QString& balance)
{
    return {QString::number(serial), date, date, QString(), remarks, out, in, balance};
}

QList<RuledPage> icici_pages(RuledPage::Rules rules = RuledPage::Rules::Stroked)
{
    RuledPage first;
    first.rules = rules;
    first.lines_above = {QStringLiteral("ICICI Bank Limited"), QStringLiteral("Opening Balance: 50,000.00")};
    first.column_widths = {30, 55, 60, 50, 150, 70, 70, 70};
    first.rows = {
        {QStringLiteral("S No."), QStringLiteral("Value\nDate"), QStringLiteral("Transaction\nDate"),
         QStringLiteral("Cheque\nNumber"), QStringLiteral("Transaction\nRemarks"),
         QStringLiteral("Withdrawal\nAmount (INR)"), QStringLiteral("Deposit\nAmount (INR)"),
         QStringLiteral("Balance\n(INR)")},
        icici_row(1, QStringLiteral("01/04/2025"), QStringLiteral("NEFT/ACME/9912"), QString(),
                  QStringLiteral("12,500.00"), QStringLiteral("62,500.00")),
        icici_row(2, QStringLiteral("02/04/2025"), QStringLiteral("UPI/RAJ STORES/4411"),
                  QStringLiteral("499.99"), QString(), QStringLiteral("62,000.01")),
        icici_row(3, QStringLiteral("03/04/2025"), QStringLiteral("ATM/CASH WDL"), QStringLiteral("2,000.00"),
                  QString(), QStringLiteral("60,000.01")),
    };
    // Page 2 repeats no header, and opens with the wrapped tail of a remark.
    RuledPage second = first;
    second.lines_above = {QStringLiteral("Page 2")};
    second.rows = {
        {QString(), QString(), QString(), QString(), QStringLiteral("REF 99812 CONTD"), QString(), QString(),
         QString()},
        icici_row(4, QStringLiteral("04/04/2025"), QStringLiteral("IMPS/SHARMA"), QString(),
                  QStringLiteral("1,000.00"), QStringLiteral("61,000.01")),
        icici_row(5, QStringLiteral("05/04/2025"), QStringLiteral("CHQ/000451/RENT"),
                  QStringLiteral("20,000.00"), QString(), QStringLiteral("41,000.01")),
    };
    return {first, second};
}
const QList<Expected> ICICI_ROWS{{"2025-04-01", 0, 12500.00, 62500.00},
                                 {"2025-04-02", 499.99, 0, 62000.01},
                                 {"2025-04-03", 2000.00, 0, 60000.01},
                                 {"2025-04-04", 0, 1000.00, 61000.01},
                                 {"2025-04-05", 20000.00, 0, 41000.01}};

RuledPage pnb_page()
{
    RuledPage page;
    page.lines_above = {QStringLiteral("Punjab National Bank"),
                        QStringLiteral("IFSC PUNB0123400  Overdraft account")};
    page.column_widths = {60, 50, 200, 75, 75, 95};
    page.rows = {
        {QStringLiteral("Tran Date"), QStringLiteral("Chq No"), QStringLiteral("Narration"),
         QStringLiteral("Withdrawal"), QStringLiteral("Deposit"), QStringLiteral("Balance")},
        {QStringLiteral("01-04-2025"), QString(), QStringLiteral("NEFT SALARY APRIL"), QString(),
         QStringLiteral("5,000.00"), QStringLiteral("6,000.00 Cr.")},
        {QStringLiteral("02-04-2025"), QString(), QStringLiteral("ATM WDL MG ROAD"),
         QStringLiteral("8,000.00"), QString(), QStringLiteral("2,000.00 Dr.")},
        {QStringLiteral("03-04-2025"), QString(), QStringLiteral("POS FUEL STATION"),
         QStringLiteral("500.00"), QString(), QStringLiteral("2,500.00 Dr.")},
        {QStringLiteral("04-04-2025"), QString(), QStringLiteral("NEFT ACME TRADERS"), QString(),
         QStringLiteral("10,000.00"), QStringLiteral("7,500.00 Cr.")},
        {QStringLiteral("05-04-2025"), QStringLiteral("000777"), QStringLiteral("CHQ PAID"),
         QStringLiteral("7,000.00"), QString(), QStringLiteral("500.00 Cr.")},
    };
    return page;
}
const QList<Expected> PNB_ROWS{{"2025-04-01", 0, 5000.00, 6000.00},
                               {"2025-04-02", 8000.00, 0, -2000.00},
                               {"2025-04-03", 500.00, 0, -2500.00},
                               {"2025-04-04", 0, 10000.00, 7500.00},
                               {"2025-04-05", 7000.00, 0, 500.00}};

} // namespace

Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(RuledPage)

class TestPdfTableReaders : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(m_files.isValid()); }

    void cell_money_data();
    void cell_money();
    void cell_text_and_header_key();

    void bob_first_cell();
    void bob_overdrawn_balances();
    void dhanlaxmi_continuation_and_overdraft();
    void columns_named_by_header_data();
    void columns_named_by_header();
    void icici_continued_table();
    void icici_few_rows_are_left_alone();
    void icici_newest_first();
    void pnb_dr_balance();

    void statements_through_parse_pdf_data();
    void statements_through_parse_pdf();
    void page_without_rules();
    void long_statement_keeps_page_order();
    void damaged_files_give_no_rows();

  private:
    void compare(const Transactions& rows, const QList<Expected>& expected);
    QString write(const QString& name, const QList<RuledPage>& pages);

    QTemporaryDir m_files;
};

void TestPdfTableReaders::compare(const Transactions& rows, const QList<Expected>& expected)
{
    QCOMPARE(qsizetype(rows.size()), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Transaction& row = rows[size_t(i)];
        const QByteArray where = QByteArray("row ") + QByteArray::number(i) + ": " + row.raw.toUtf8();
        QVERIFY2(row.date == expected[i].date, where.constData());
        QVERIFY2(row.debit == expected[i].debit, where.constData());
        QVERIFY2(row.credit == expected[i].credit, where.constData());
        QVERIFY2(row.balance == expected[i].balance, where.constData());
    }
}

QString TestPdfTableReaders::write(const QString& name, const QList<RuledPage>& pages)
{
    const QString path = m_files.filePath(name);
    if (!pdf_fixtures::write_ruled_pdf(path, pages))
        return {};
    return path;
}

void TestPdfTableReaders::cell_money_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<double>("expected");
    QTest::newRow("NIL") << "NIL" << 0.0;
    QTest::newRow("dash") << "-" << 0.0;
    QTest::newRow("NA") << "na" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("Cr marker") << "1,234.50 Cr" << 1234.50;
    QTest::newRow("Dr marker with point") << "1,234.50 Dr." << 1234.50;
    QTest::newRow("split last digit") << "234.5 0" << 234.50;
    QTest::newRow("blank before the point") << "1,234 .50" << 1234.50;
    QTest::newRow("blank after the point") << "1,234. 50" << 1234.50;
    QTest::newRow("line break in the figure") << "12,34\r\n5.00" << 12345.0;
    QTest::newRow("paise without point") << "450" << 4.50;
    QTest::newRow("two digits") << "45" << 45.0;
    // Grouped by thousands: whole rupees, not 12.34.
    QTest::newRow("whole rupees grouped") << "1,234" << 1234.0;
    QTest::newRow("lakh grouping") << "1,23,456" << 123456.0;
    QTest::newRow("signed") << "-250.00" << -250.0;
}

void TestPdfTableReaders::cell_money()
{
    QFETCH(QString, cell);
    QFETCH(double, expected);
    QCOMPARE(_pdf_cell_money(cell), expected);
}

void TestPdfTableReaders::cell_text_and_header_key()
{
    QCOMPARE(_pdf_cell_text(QStringLiteral(" NEFT\r\nACME\n  LTD ")), QStringLiteral("NEFT ACME LTD"));
    QCOMPARE(_pdf_cell_text(QString()), QString());
    QCOMPARE(_pdf_header_key(QStringLiteral("Withdrawal\nAmount (INR)")),
             QStringLiteral("withdrawalamountinr"));
    QCOMPARE(_pdf_header_key(QStringLiteral("Chq./Ref.No.")), QStringLiteral("chqrefno"));
}

void TestPdfTableReaders::bob_first_cell()
{
    const TableRows table{
        {QStringLiteral("Serial Transaction Value Cheque\nNo Date Date Number"), QString(), QString(),
         QString(), QString()},
        {QStringLiteral("12 05-04-2025 05-04-2025 NEFT-ABC LTD"), QString(), NONE, QStringLiteral("5,000.00"),
         QStringLiteral("25,000.00")},
        // Both sides: skipped.
        {QStringLiteral("13 06-04-2025 06-04-2025 ODD"), QString(), QStringLiteral("10.00"),
         QStringLiteral("20.00"), QStringLiteral("25,010.00")},
        {QStringLiteral("14 06-04-2025 06-04-2025 SHORT"), QStringLiteral("1.00"), QStringLiteral("1.00")},
    };
    const Transactions rows = _read_bob_pdf_tables(one_table(table), QStringLiteral("bob.pdf"));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].date, QStringLiteral("2025-04-05"));
    QCOMPARE(rows[0].credit, 5000.0);
    QCOMPARE(rows[0].debit, 0.0);
    QCOMPARE(rows[0].balance, 25000.0);
    QCOMPARE(rows[0].narration, QStringLiteral("NEFT-ABC LTD"));
    QCOMPARE(rows[0].source, QStringLiteral("bob.pdf"));
}

void TestPdfTableReaders::bob_overdrawn_balances()
{
    // An overdrawn account: "Dr" balances are negative, so the rows reconcile.
    const TableRows table{
        {QStringLiteral("1 05-04-2025 05-04-2025 NEFT-ABC LTD"), QString(), NONE, QStringLiteral("500.00"),
         QStringLiteral("1,500.00 Dr")},
        {QStringLiteral("2 06-04-2025 06-04-2025 ATM WDL"), QString(), QStringLiteral("1,000.00"), NONE,
         QStringLiteral("2,500.00 Dr")},
        {QStringLiteral("3 07-04-2025 07-04-2025 NEFT SALARY"), QString(), NONE, QStringLiteral("3,000.00"),
         QStringLiteral("500.00 Cr")},
    };
    const Transactions rows = _read_bob_pdf_tables(one_table(table), QString());
    compare(rows, {{"2025-04-05", 0, 500.0, -1500.0},
                   {"2025-04-06", 1000.0, 0, -2500.0},
                   {"2025-04-07", 0, 3000.0, 500.0}});
    QVERIFY(balance_mismatches(rows).empty());
}

void TestPdfTableReaders::columns_named_by_header_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QList<TableRows>>("pages"); // one table a page
    QTest::addColumn<QString>("expected");       // date|debit|credit|balance|reference a row

    const QStringList dhanlaxmi_header{QStringLiteral("Txn Date"),  QStringLiteral("Particulars"),
                                       QStringLiteral("Chq No"),    QStringLiteral("Debit"),
                                       QStringLiteral("Credit"),    QStringLiteral("Balance"),
                                       QStringLiteral("Value Date")};
    QTest::newRow("Dhanlaxmi, columns in another order, the next page without a header")
        << "dhanlaxmi"
        << QList<TableRows>{{dhanlaxmi_header,
                             {"01-04-2025", "NEFT ACME TRADERS", "", "", "10,000.00", "60,000.00",
                              "01-04-2025"},
                             {"03-04-2025", "ATM WDL MG ROAD", "", "2,000.00", "", "58,000.00",
                              "03-04-2025"}},
                            {{"05-04-2025", "CHQ RENT", "000123", "15,000.00", "", "43,000.00",
                              "05-04-2025"}}}
        << "2025-04-01|0.00|10000.00|60000.00|\n2025-04-03|2000.00|0.00|58000.00|\n"
           "2025-04-05|15000.00|0.00|43000.00|000123";

    const QStringList bob_header{QStringLiteral("Serial Transaction Value Cheque\nNo Date Date Number"),
                                 QStringLiteral("Description"),
                                 QStringLiteral("Withdrawal"),
                                 QStringLiteral("Deposit"),
                                 QStringLiteral("Balance"),
                                 QStringLiteral("Remarks")};
    QTest::newRow("Bank of Baroda, a remarks column after the balance")
        << "bob"
        << QList<TableRows>{{bob_header,
                             {"1 05-04-2025 05-04-2025 NEFT-ABC LTD", "", "-", "5,000.00", "25,000.00",
                              "BR 0042"},
                             {"2 06-04-2025 06-04-2025 UPI-RAJ STORES", "", "1,200.50", "-", "23,799.50",
                              "-"}},
                            {{"3 08-04-2025 08-04-2025 IMPS-SHARMA", "", "-", "750.25", "24,549.75",
                              "BR 0042"}}}
        << "2025-04-05|0.00|5000.00|25000.00|\n2025-04-06|1200.50|0.00|23799.50|\n"
           "2025-04-08|0.00|750.25|24549.75|";

    // A value date before the transaction date, deposits before withdrawals.
    const QStringList icici_header{QStringLiteral("S No."),
                                   QStringLiteral("Value\nDate"),
                                   QStringLiteral("Transaction\nDate"),
                                   QStringLiteral("Transaction\nRemarks"),
                                   QStringLiteral("Deposit\nAmount (INR)"),
                                   QStringLiteral("Withdrawal\nAmount (INR)"),
                                   QStringLiteral("Balance\n(INR)")};
    QTest::newRow("ICICI, value date first, deposits before withdrawals")
        << "icici"
        << QList<TableRows>{{icici_header,
                             {"1", "02/04/2025", "01/04/2025", "NEFT-ACME TRADERS", "12,500.00", "",
                              "62,500.00"},
                             {"2", "03/04/2025", "02/04/2025", "UPI-RAJ STORES", "", "1,250.00", "61,250.00"},
                             {"3", "04/04/2025", "03/04/2025", "ATM-CASH WDL", "", "2,000.00", "59,250.00"}}}
        << "2025-04-01|0.00|12500.00|62500.00|\n2025-04-02|1250.00|0.00|61250.00|\n"
           "2025-04-03|2000.00|0.00|59250.00|";

    // The date is the transaction date, not the value date printed first.
    const QStringList pnb_header{QStringLiteral("Value Date"), QStringLiteral("Narration"),
                                 QStringLiteral("Tran Date"),  QStringLiteral("Deposit"),
                                 QStringLiteral("Withdrawal"), QStringLiteral("Balance"),
                                 QStringLiteral("Chq No")};
    QTest::newRow("PNB, value date first, deposits before withdrawals")
        << "pnb"
        << QList<TableRows>{{pnb_header,
                             {"02-04-2025", "NEFT SALARY APRIL", "01-04-2025", "5,000.00", "", "6,000.00 Cr.",
                              ""},
                             {"03-04-2025", "CHQ PAID", "02-04-2025", "", "7,000.00", "1,000.00 Dr.",
                              "000777"}}}
        << "2025-04-01|0.00|5000.00|6000.00|\n2025-04-02|7000.00|0.00|-1000.00|000777";
}

void TestPdfTableReaders::columns_named_by_header()
{
    QFETCH(QString, bank);
    QFETCH(QList<TableRows>, pages);
    QFETCH(QString, expected);
    std::vector<PageTables> tables;
    for (const TableRows& table : pages)
        tables.push_back(one_table(table).front());
    const Transactions rows = bank == QLatin1String("bob")     ? _read_bob_pdf_tables(tables, QString())
                              : bank == QLatin1String("icici") ? _read_icici_pdf_tables(tables, QString())
                              : bank == QLatin1String("pnb")   ? _read_pnb_pdf_tables(tables, QString())
                                                             : _read_dhanlaxmi_pdf_tables(tables, QString());
    QStringList read;
    for (const Transaction& row : rows) {
        read << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(row.date, QString::number(row.debit, 'f', 2), QString::number(row.credit, 'f', 2),
                         QString::number(row.balance, 'f', 2), row.reference);
    }
    QCOMPARE(read.join(QLatin1Char('\n')), expected);
}

void TestPdfTableReaders::dhanlaxmi_continuation_and_overdraft()
{
    TableRows table = dhanlaxmi_page().rows;
    table.append({QStringLiteral("06-04-2025"), QString(), QStringLiteral("CHQ SUPPLIER"), QString(),
                  QStringLiteral("45,000.00"), QString(), QStringLiteral("2,000.00 Dr")});
    const Transactions rows = _read_dhanlaxmi_pdf_tables(one_table(table), QString());
    QList<Expected> expected = DHANLAXMI_ROWS;
    expected.append({"2025-04-06", 45000.0, 0, -2000.0});
    compare(rows, expected);
    QCOMPARE(rows[0].narration, QStringLiteral("NEFT ACME TRADERS INV 2231 APRIL"));
    QVERIFY(rows[0].raw.contains(QStringLiteral(" | INV 2231 APRIL")));
    QCOMPARE(rows[2].reference, QStringLiteral("000123"));
    QVERIFY(balance_mismatches(rows).empty());
}

void TestPdfTableReaders::icici_continued_table()
{
    const QList<RuledPage> pages = icici_pages();
    std::vector<PageTables> tables(2);
    tables[0].tables.append(pages[0].rows);
    tables[0].text = pages[0].lines_above.join(QLatin1Char('\n'));
    // A continuation table whose first row is serial 17.
    TableRows continued = pages[1].rows.mid(1);
    continued[0][0] = QStringLiteral("17");
    tables[1].tables.append(continued);
    compare(_read_icici_pdf_tables(tables, QString()), ICICI_ROWS);

    // The first row of the continued table carries no serial: still read.
    tables[1].tables[0] = pages[1].rows;
    compare(_read_icici_pdf_tables(tables, QString()), ICICI_ROWS);

    // Without a header anywhere, a table is not the statement's.
    tables.erase(tables.begin());
    QVERIFY(_read_icici_pdf_tables(tables, QString()).empty());
}

void TestPdfTableReaders::icici_few_rows_are_left_alone()
{
    // Two rows whose second is printed on the wrong side: with fewer than
    // three rows nothing is corrected.
    TableRows table = icici_pages().first().rows.mid(0, 3);
    table[2][5] = QString();
    table[2][6] = QStringLiteral("499.99");
    const Transactions rows =
        _read_icici_pdf_tables(one_table(table, QStringLiteral("Opening Balance: 50,000.00")), QString());
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[1].credit, 499.99);
    QCOMPARE(rows[1].debit, 0.0);
}

void TestPdfTableReaders::icici_newest_first()
{
    // The same rows printed newest first: every side stays as printed.
    TableRows table{icici_pages().first().rows.first()};
    const TableRows page1 = icici_pages().first().rows;
    const TableRows page2 = icici_pages().last().rows;
    for (const QStringList& row : {page2[2], page2[1], page1[3], page1[2], page1[1]})
        table.append(row);
    const Transactions rows =
        _read_icici_pdf_tables(one_table(table, QStringLiteral("Opening Balance: 50,000.00")), QString());
    QList<Expected> expected = ICICI_ROWS;
    std::reverse(expected.begin(), expected.end());
    compare(rows, expected);
}

void TestPdfTableReaders::pnb_dr_balance()
{
    const TableRows table{
        pnb_page().rows.first(),
        {QStringLiteral("02-04-2025"), QString(), QStringLiteral("ATM WDL"), QStringLiteral("500.00"),
         QString(), QStringLiteral("12,000.00 Dr")},
    };
    const Transactions rows = _read_pnb_pdf_tables(one_table(table), QString());
    QCOMPARE(rows.size(), size_t(1));
    // A withdrawal stays a withdrawal when the account is overdrawn.
    QCOMPARE(rows[0].debit, 500.0);
    QCOMPARE(rows[0].credit, 0.0);
    QCOMPARE(rows[0].balance, -12000.0);
}

void TestPdfTableReaders::statements_through_parse_pdf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<RuledPage>>("pages");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::newRow("Bank of Baroda") << "statement.pdf" << QList<RuledPage>{bob_page()}
                                    << "Bank of Baroda PDF table" << BOB_ROWS;
    QTest::newRow("Dhanlaxmi") << "dhan.pdf" << QList<RuledPage>{dhanlaxmi_page()} << "Dhanlaxmi PDF table"
                               << DHANLAXMI_ROWS;
    RuledPage filled = dhanlaxmi_page();
    filled.rules = RuledPage::Rules::Filled;
    QTest::newRow("Dhanlaxmi, rules drawn as fills")
        << "dhan-filled.pdf" << QList<RuledPage>{filled} << "Dhanlaxmi PDF table" << DHANLAXMI_ROWS;
    QTest::newRow("ICICI over two pages") << "icici.pdf" << icici_pages() << "ICICI PDF table" << ICICI_ROWS;
    QTest::newRow("PNB overdrawn") << "pnb.pdf" << QList<RuledPage>{pnb_page()} << "PNB PDF table"
                                   << PNB_ROWS;
    // Banks e-mail their statements locked: the same tables, read the same way.
    QTest::newRow("Bank of Baroda, locked")
        << "locked-statement.pdf" << QList<RuledPage>{bob_page()} << "Bank of Baroda PDF table" << BOB_ROWS;
    QTest::newRow("Dhanlaxmi, locked")
        << "locked-dhan.pdf" << QList<RuledPage>{dhanlaxmi_page()} << "Dhanlaxmi PDF table" << DHANLAXMI_ROWS;
    QTest::newRow("ICICI over two pages, locked")
        << "locked-icici.pdf" << icici_pages() << "ICICI PDF table" << ICICI_ROWS;
    QTest::newRow("PNB overdrawn, locked")
        << "locked-pnb.pdf" << QList<RuledPage>{pnb_page()} << "PNB PDF table" << PNB_ROWS;
}

void TestPdfTableReaders::statements_through_parse_pdf()
{
    QFETCH(QString, name);
    QFETCH(QList<RuledPage>, pages);
    QFETCH(QString, label);
    QFETCH(QList<Expected>, expected);
    const bool locked = name.startsWith(QLatin1String("locked-"));
    QString path = write(locked ? QStringLiteral("open-") + name : name, pages);
    QVERIFY(!path.isEmpty());
    std::optional<QString> password;
    if (locked) {
        const QString open = path;
        path = m_files.filePath(name);
        QVERIFY(pdf_fixtures::encrypt_pdf(open, path, QStringLiteral("s3cret")));
        password = QStringLiteral("s3cret");
    }
    const PdfStatement result = parse_pdf(path, false, password);
    QCOMPARE(result.method(), label);
    compare(result.rows, expected);
    QCOMPARE(result.rows.front().source, name);
}

void TestPdfTableReaders::page_without_rules()
{
    const QString path = write(QStringLiteral("icici-unruled.pdf"), icici_pages(RuledPage::Rules::None));
    const std::vector<PageTables> pages = _read_pdf_tables(path);
    QCOMPARE(pages.size(), size_t(2));
    QVERIFY(pages[0].tables.isEmpty() && pages[1].tables.isEmpty());
    QVERIFY(pages[0].text.contains(QStringLiteral("Opening Balance: 50,000.00")));
    QVERIFY(_parse_icici_pdf_tables(path, QString()).empty());
    QVERIFY(parse_pdf(path, false).method() != QStringLiteral("ICICI PDF table"));
}

// Long files are read by several workers at once: every page's table must
// still come back in its own place.
void TestPdfTableReaders::long_statement_keeps_page_order()
{
    QList<RuledPage> pages;
    for (int p = 0; p < 37; ++p) {
        RuledPage page;
        page.lines_above = {QStringLiteral("Statement page %1").arg(p + 1)};
        page.column_widths = {60, 200};
        page.rows = {{QStringLiteral("Page"), QStringLiteral("Remarks")},
                     {QString::number(p + 1), QStringLiteral("row of page %1").arg(p + 1)}};
        pages.append(page);
    }
    const QString path = write(QStringLiteral("long.pdf"), pages);
    const std::vector<PageTables> read = _read_pdf_tables(path);
    QCOMPARE(read.size(), size_t(37));
    for (size_t p = 0; p < read.size(); ++p) {
        const QString number = QString::number(p + 1);
        QVERIFY2(read[p].text.contains(QStringLiteral("Statement page ") + number), qPrintable(number));
        QCOMPARE(read[p].tables.size(), 1);
        QCOMPARE(read[p].tables[0].value(1), (QStringList{number, QStringLiteral("row of page ") + number}));
    }
}

void TestPdfTableReaders::damaged_files_give_no_rows()
{
    const QString good = write(QStringLiteral("pnb-good.pdf"), {pnb_page()});
    QFile file(good);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString truncated = m_files.filePath(QStringLiteral("pnb-truncated.pdf"));
    const QString garbage = m_files.filePath(QStringLiteral("pnb-garbage.pdf"));
    QFile out(truncated);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    QFile junk(garbage);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage\n");
    junk.close();
    // A truncated file may still give its first rows back; it must not crash.
    _parse_pnb_pdf_tables(truncated, QString());
    for (const QString& path : {garbage, m_files.filePath(QStringLiteral("missing.pdf"))}) {
        QVERIFY(_parse_pnb_pdf_tables(path, QString()).empty());
        QVERIFY(_parse_bob_pdf_tables(path, QString()).empty());
        QVERIFY(_parse_dhanlaxmi_pdf_tables(path, QString()).empty());
        QVERIFY(_parse_icici_pdf_tables(path, QString()).empty());
    }
    QVERIFY_THROWS_EXCEPTION(UserError, _read_pdf_tables(garbage));
}

QTEST_MAIN(TestPdfTableReaders)
#include "test_pdf_table_readers.moc"
