// Spreadsheet statements read whole: the rows that come out of CSV files and
// workbooks written by our own writer, the side of each amount, the rows
// passed over or reported as not read, and the narration and reference.
#include "bank_parser/internal.h"
#include "core/audit.h"
#include "excel_statement_fixture.h"

using namespace bank_parser;

class TestExcelStatementRows : public ExcelStatementTest
{
    Q_OBJECT

  private slots:
    void statements_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<std::vector<Expected>>("expected");
        QTest::newRow("decorated headers through substrings")
            << QByteArray(
                   "\xEF\xBB\xBFTxn Date,Description,Withdrawal Amt (INR),Deposit Amt (INR),Balance (INR)\r\n"
                   "05/01/2025,NEFT IN,,\"1,000.00\",\"1,000.00\"\r\n"
                   "06/01/2025,ATM CASH,250.00,,750.00\r\n")
            << std::vector<Expected>{{"2025-01-05", 0, 1000, 1000}, {"2025-01-06", 250, 0, 750}};
        QTest::newRow("type column Dr and Cr")
            << QByteArray("Date,Narration,Amount,Cr/Dr,Balance\n"
                          "05/01/2025,SALARY,1000,Cr,\"1,500.00\"\n"
                          "06/01/2025,RENT,500,Dr,\"1,000.00\"\n")
            << std::vector<Expected>{{"2025-01-05", 0, 1000, 1500}, {"2025-01-06", 500, 0, 1000}};
        QTest::newRow("amount column also maps to Debit Amount")
            << QByteArray("Date,Narration,Debit Amount,Credit Amount,Balance\n"
                          "05/01/2025,SHOP,100.00,,900.00\n"
                          "06/01/2025,REFUND,,40.00,940.00\n")
            << std::vector<Expected>{{"2025-01-05", 100, 0, 900}, {"2025-01-06", 0, 40, 940}};
        QTest::newRow("zero debit and credit still a row")
            << QByteArray(
                   "Date,Narration,Debit,Credit,Balance\n05/01/2025,INTEREST CAPITALISED,0.00,0.00,900.00\n")
            << std::vector<Expected>{{"2025-01-05", 0, 0, 900}};
        QTest::newRow("Cr and Dr in the amount text")
            << QByteArray("Date,Narration,Amount,Balance\n"
                          "05/01/2025,NEFT IN,\"1,250.00 Cr\",\"2,250.00\"\n"
                          "06/01/2025,UPI OUT,\"1,250.00 Dr\",\"1,000.00\"\n")
            << std::vector<Expected>{{"2025-01-05", 0, 1250, 2250}, {"2025-01-06", 1250, 0, 1000}};
        QTest::newRow("unsided amounts take their side from the balance")
            << QByteArray("Date,Narration,Amount,Balance\n"
                          "05/01/2025,OPENING CREDIT,100.00,100.00\n"
                          "06/01/2025,UPI OUT,40.00,60.00\n"
                          "07/01/2025,UPI IN,15.00,75.00\n")
            << std::vector<Expected>{
                   {"2025-01-05", 0, 0, 100}, {"2025-01-06", 40, 0, 60}, {"2025-01-07", 0, 15, 75}};
        QTest::newRow("whole-number amounts and balances are read")
            << QByteArray("Date,Narration,Debit,Credit,Balance\n05/01/2025,NEFT IN,,100,500\n"
                          "06/01/2025,UPI OUT,\"1,500\",,\"58,300\"\n")
            << std::vector<Expected>{{"2025-01-05", 0, 100, 500}, {"2025-01-06", 1500, 0, 58300}};
        QTest::newRow("text dates with a time are read")
            << QByteArray("Date,Narration,Debit,Credit,Balance\n"
                          "2025-01-05 10:30:00,A,,10.00,10.00\n"
                          "05-Jan-2025,B,,10.00,20.00\n"
                          "06/01/2025,C,,10.00,30.00\n")
            << std::vector<Expected>{
                   {"2025-01-05", 0, 10, 10}, {"2025-01-05", 0, 10, 20}, {"2025-01-06", 0, 10, 30}};
        QTest::newRow("opening balance skipped, rows after the closing balance kept")
            << QByteArray("Date,Narration,Debit,Credit,Balance\n"
                          "01/01/2025,Opening Balance,,,500.00\n"
                          "05/01/2025,NEFT IN,,100.00,600.00\n"
                          "05/01/2025,Closing Balance,,,600.00\n"
                          "06/01/2025,AFTER FOOTER,,100.00,700.00\n")
            << std::vector<Expected>{{"2025-01-05", 0, 100, 600}, {"2025-01-06", 0, 100, 700}};
        QTest::newRow("two empty rows do not end the reading")
            << QByteArray("Date,Narration,Debit,Credit,Balance\n"
                          "\n"
                          "05/01/2025,A,,10.00,10.00\n"
                          "\n,,,,\n"
                          "06/01/2025,B,,10.00,20.00\n")
            << std::vector<Expected>{{"2025-01-05", 0, 10, 10}, {"2025-01-06", 0, 10, 20}};
        QTest::newRow("three empty rows end the reading")
            << QByteArray("Date,Narration,Debit,Credit,Balance\n"
                          "05/01/2025,A,,10.00,10.00\n"
                          "\n\n\n"
                          "06/01/2025,B,,10.00,20.00\n")
            << std::vector<Expected>{{"2025-01-05", 0, 10, 10}};
        QTest::newRow("quoted line break in a narration")
            << QByteArray("Date,Narration,Debit,Credit,Balance\n05/01/2025,\"NEFT\nIN\",,10.00,10.00\n")
            << std::vector<Expected>{{"2025-01-05", 0, 10, 10}};
    }
    void statements()
    {
        QFETCH(QByteArray, csv);
        QFETCH(std::vector<Expected>, expected);
        const QString path = write_csv(csv);
        const auto [rows, method] = parse_excel_statement(path);
        QCOMPARE(method, QStringLiteral("Excel statement"));
        compare_rows(rows, expected);
        for (const Transaction& row : rows)
            QCOMPARE(row.source, QFileInfo(path).fileName());
    }

    // The balance movement decides the side of a signed or unsided amount,
    // the first row's included when the sheet prints the balance it opens with.
    void sides_from_the_balance_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<std::vector<Expected>>("expected");
        const QByteArray columns("Date,Narration,Debit,Credit,Balance\n");
        const QByteArray rows("02/04/2025,NEFT RETURN ACME TRADERS,-500.00,,\"50,500.00\"\n"
                              "03/04/2025,ATM WDL PUNE,200.00,,\"50,300.00\"\n");
        const std::vector<Expected> credit_first{{"2025-04-02", 0, 500, 50500},
                                                 {"2025-04-03", 200, 0, 50300}};
        QTest::newRow("opening balance row, signed debit, balance rising")
            << columns + "01/04/2025,OPENING BALANCE,,,\"50,000.00\"\n" + rows << credit_first;
        QTest::newRow("opening balance without a date")
            << columns + ",Opening Balance,,,\"50,000.00\"\n" + rows << credit_first;
        QTest::newRow("brought forward")
            << columns + "01/04/2025,B/F,,,\"50,000.00\"\n" + rows << credit_first;
        QTest::newRow("opening balance with zero amounts")
            << columns + "01/04/2025,OPENING BALANCE,0.00,0.00,\"50,000.00\"\n" + rows << credit_first;
        QTest::newRow("signed amount column after an opening balance")
            << QByteArray("Date,Narration,Amount,Balance\n"
                          ",Opening Balance,,\"50,000.00\"\n"
                          "02/04/2025,NEFT RETURN ACME TRADERS,-500.00,\"50,500.00\"\n"
                          "03/04/2025,ATM WDL PUNE,-200.00,\"50,300.00\"\n")
            << credit_first;
        QTest::newRow("unsided first amount after an opening balance")
            << QByteArray("Date,Narration,Amount,Balance\n"
                          ",Opening Balance,,\"50,000.00\"\n"
                          "02/04/2025,NEFT ACME TRADERS,500.00,\"49,500.00\"\n")
            << std::vector<Expected>{{"2025-04-02", 500, 0, 49500}};
        QTest::newRow("opening balance that does not chain leaves the side")
            << columns + "01/04/2025,OPENING BALANCE,,,\"10,000.00\"\n" + rows
            << std::vector<Expected>{{"2025-04-02", 500, 0, 50500}, {"2025-04-03", 200, 0, 50300}};
    }
    void sides_from_the_balance()
    {
        QFETCH(QByteArray, csv);
        QFETCH(std::vector<Expected>, expected);
        SkippedRows skipped;
        compare_rows(parse_excel_statement(write_csv(csv), &skipped).first, expected);
        QVERIFY(skipped.empty());
    }

    // A column the row does not need never makes it unreadable.
    void unneeded_columns_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<std::vector<Expected>>("expected");
        QTest::newRow("value date beside debit and credit")
            << QByteArray("Txn Date,Value,Description,Debit,Credit,Balance\n"
                          "01/04/2025,01/04/2025,NEFT IN,,100.00,100.00\n")
            << std::vector<Expected>{{"2025-04-01", 0, 100, 100}};
        QTest::newRow("amount column with a word when debit is filled")
            << QByteArray(
                   "Date,Narration,Debit,Credit,Amount,Balance\n01/04/2025,ATM,100.00,,see debit,900.00\n")
            << std::vector<Expected>{{"2025-04-01", 100, 0, 900}};
        QTest::newRow("value date only is the row date")
            << QByteArray("Value Date,Narration,Debit,Credit,Balance\n02/04/2025,ATM,100.00,,900.00\n")
            << std::vector<Expected>{{"2025-04-02", 100, 0, 900}};
        QTest::newRow("value date left of a decorated transaction date")
            << QByteArray(
                   "Value Date (dd/mm/yyyy),Tran Date (dd/mm/yyyy),Particulars,Withdrawals,Deposits,Balance\n"
                   "03/04/2025,02/04/2025,ATM,100.00,,900.00\n")
            << std::vector<Expected>{{"2025-04-02", 100, 0, 900}};
    }
    void unneeded_columns()
    {
        QFETCH(QByteArray, csv);
        QFETCH(std::vector<Expected>, expected);
        SkippedRows skipped;
        compare_rows(parse_excel_statement(write_csv(csv), &skipped).first, expected);
        QVERIFY(skipped.empty());
    }

    void overdraft_balances()
    {
        // A cash-credit account in a workbook: balances as text with Cr and
        // Dr markers (spaced, glued, with a dot) and as a Dr/Cr type column.
        const QString path =
            write_workbook({"Date", "Narration", "Withdrawal", "Deposit", "Balance"},
                           {{QStringLiteral("01/04/2025"), QStringLiteral("NEFT RECEIPT"), QString(), 1500.0,
                             QStringLiteral("1,500.00 Cr")},
                            {QStringLiteral("02/04/2025"), QStringLiteral("RTGS TO SUPPLIER"), 2000.0,
                             QString(), QStringLiteral("500.00 Dr")},
                            {QStringLiteral("03/04/2025"), QStringLiteral("CHQ 512"), 300.0, QString(),
                             QStringLiteral("800.00Dr.")},
                            {QStringLiteral("04/04/2025"), QStringLiteral("CASH DEPOSIT"), QString(), 1000.0,
                             QStringLiteral("200.00cr")}});
        const Transactions rows = parse_excel_statement(path).first;
        compare_rows(rows, {{"2025-04-01", 0, 1500, 1500},
                            {"2025-04-02", 2000, 0, -500},
                            {"2025-04-03", 300, 0, -800},
                            {"2025-04-04", 0, 1000, 200}});
        QVERIFY(balance_mismatches(rows).empty());
    }

    void skipped_rows_are_reported_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("skipped"); // row index|where|field|reason
        const QByteArray header("Date,Narration,Debit,Credit,Balance\n01/04/2025,A,,100.00,100.00\n");
        QTest::newRow("31 April") << header + "31/04/2025,B,,100.00,200.00\n"
                                  << 1 << QStringList{"1|line 3|date|unreadable date 31/04/2025"};
        QTest::newRow("29 February 2025") << header + "29/02/2025,B,,100.00,200.00\n"
                                          << 1 << QStringList{"1|line 3|date|unreadable date 29/02/2025"};
        QTest::newRow("zero date") << header + "00/00/0000,B,,100.00,200.00\n"
                                   << 1 << QStringList{"1|line 3|date|unreadable date 00/00/0000"};
        QTest::newRow("NaN amount") << header + "02/04/2025,B,NaN,,0.00\n"
                                    << 1 << QStringList{"1|line 3|amount|unreadable amount NaN"};
        QTest::newRow("1e309 amount") << header + "02/04/2025,B,,1e309,0.00\n"
                                      << 1 << QStringList{"1|line 3|amount|unreadable amount 1e309"};
        QTest::newRow("word as amount") << header + "02/04/2025,B,ten,,90.00\n"
                                        << 1 << QStringList{"1|line 3|amount|unreadable amount ten"};
        QTest::newRow("no balance") << header + "02/04/2025,B,10.00,,\n"
                                    << 1 << QStringList{"1|line 3|balance|no balance"};
        // Placed where it stood: before the row that follows it.
        QTest::newRow("in the middle")
            << header + "31/04/2025,B,,100.00,200.00\n02/05/2025,C,,100.00,300.00\n"
            << 2 << QStringList{"1|line 3|date|unreadable date 31/04/2025"};
        // The sheet's own skip rules stay silent: a repeated header, a
        // footer and a blank row hold no amount to lose.
        QTest::newRow("header, footer and blanks")
            << header +
                   ",,,,\nDate,Narration,Debit,Credit,Balance\n02/04/2025,B,,1.00,101.00\nTotal,,,101.00,\n"
            << 2 << QStringList{};
        QTest::newRow("zero written as text") << header + "02/04/2025,B,0,1.00,101.00\n"
                                              << 2 << QStringList{};
    }
    void skipped_rows_are_reported()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, skipped);
        SkippedRows found;
        const Transactions rows = parse_excel_statement(write_csv(csv), &found).first;
        QTEST(int(rows.size()), "rows");
        QStringList described;
        for (const SkippedRow& row : found)
            described.append(
                QStringLiteral("%1|%2|%3|%4").arg(row.row_index).arg(row.where, row.field, row.reason));
        QCOMPARE(described, skipped);
    }

    void narration_reference_and_fallbacks()
    {
        const QString path = write_csv("Date,Narration,Ref No,Debit,Credit,Balance\n"
                                       "05/01/2025,  UPI/512345678901/SHOP   X ,,12.50,,87.50\n"
                                       "06/01/2025,,CHQ 77,,,90.00\n"
                                       "07/01/2025,NEFT IN,REF9,,10.00,97.50\n");
        const Transactions rows = parse_excel_statement(path).first;
        QCOMPARE(rows.size(), size_t(2)); // the middle row has no movement
        QCOMPARE(rows[0].narration, QStringLiteral("UPI/512345678901/SHOP X"));
        QCOMPARE(rows[0].reference, QStringLiteral("512345678901/SHOP"));
        QCOMPARE(rows[1].reference, QStringLiteral("REF9"));
        // The cells as one text are kept only where a page marker may be
        // found between a row and its copy on the next page.
        QVERIFY(rows[1].raw.isEmpty());
    }

    // A download that prints the page it came from on every row still has
    // each row read once, and a row repeated at the top of the next page
    // (with the next page's marker) is read once.
    void page_marker_cells_and_repeated_rows()
    {
        const QString path =
            write_csv("Txn Date,Description,Cheque No,Withdrawal Amt,Deposit Amt,Closing Balance,Page\n"
                      "05/01/2025,UPI/512345678901/SHOP X,,12.50,,87.50,Page 1 of 2\n"
                      "06/01/2025,NEFT CR ACME TRADERS,,,100.00,187.50,Page 1 of 2\n"
                      "06/01/2025,NEFT CR ACME TRADERS,,,100.00,187.50,Page 2 of 2\n"
                      "07/01/2025,POS TOTAL ENERGIES,,500.00,,-312.50,Page 2 of 2\n");
        const Transactions rows = parse_excel_statement(path).first;
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[1].narration, QStringLiteral("NEFT CR ACME TRADERS"));
        QCOMPARE(rows[2].narration, QStringLiteral("POS TOTAL ENERGIES"));
        QCOMPARE(rows[2].debit, 500.0);
        QVERIFY(rows[0].raw.contains(QStringLiteral("Page 1 of 2")));
    }

    // A sheet with one signed-less Amount column and a row whose narration
    // cell is blank: the row is a payment the balance tells the side of, not
    // letterhead, and is kept.
    void amount_row_without_narration_is_kept()
    {
        const QString path = write_csv("Value Date,Particulars,Amount,Balance\n"
                                       "01/04/2025,NEFT CR-HDFC0000123-ACME,5000.00,15000.00\n"
                                       "02/04/2025,,1200.00,13800.00\n"
                                       "03/04/2025,UPI/DR/412345678901/SHARMA ELEC,300.00,13500.00\n");
        const Transactions rows = parse_excel_statement(path).first;
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[1].narration, QStringLiteral("Bank transaction"));
        QCOMPARE(rows[1].debit, 1200.0);
        QCOMPARE(rows[1].credit, 0.0);
        QCOMPARE(rows[2].debit, 300.0);
    }

    void workbook_numbers_and_serial_days()
    {
        // Numbers in a workbook are amounts even when whole; number dates are
        // serial day numbers unless they are too large to be one.
        const QString path = write_workbook(
            {"Date", "Narration", "Debit", "Credit", "Balance"},
            {{45662.0, QStringLiteral("NEFT IN"), QString(), 100.0, 600.0},
             {1.0, QStringLiteral("DAY ONE"), 10.0, QString(), 590.0},
             {60001.0, QStringLiteral("NOT A DAY"), 10.0, QString(), 580.0},
             {QStringLiteral("06/01/2025"), QStringLiteral("UPI OUT"), 80.0, QString(), 500.0}});
        const Transactions rows = parse_excel_statement(path).first;
        compare_rows(rows,
                     {{"2025-01-05", 0, 100, 600}, {"1899-12-31", 10, 0, 590}, {"2025-01-06", 80, 0, 500}});
    }

    void export_layout_reads_back()
    {
        // What our own Excel export writes imports again unchanged.
        const QString path =
            write_workbook({"Date", "Narration", "Reference", "Debit", "Credit", "Balance", "Source"},
                           {{QStringLiteral("2025-01-05"), QStringLiteral("NEFT IN"), QStringLiteral("N123"),
                             0.0, 1000.0, 1000.0, QStringLiteral("a.pdf")},
                            {QStringLiteral("2025-01-06"), QStringLiteral("ATM"), QString(), 234.5, 0.0,
                             765.5, QStringLiteral("a.pdf")}});
        const Transactions rows = parse_excel_statement(path).first;
        compare_rows(rows, {{"2025-01-05", 0, 1000, 1000}, {"2025-01-06", 234.5, 0, 765.5}});
        QCOMPARE(rows[0].reference, QStringLiteral("N123"));
    }

    void formula_fixture()
    {
        const Transactions rows = parse_excel_statement(QStringLiteral(FIXTURE_DIR "/formulas.xlsx")).first;
        compare_rows(rows, {{"2025-01-05", 0, 1000.5, 1000.5},
                            {"2025-01-06", 200, 0, 800.5},
                            {"2025-01-07", 0, 5000, 5800.5}});
        QCOMPARE(rows[2].narration, QStringLiteral("NEFT SALARY"));
    }
};

QTEST_GUILESS_MAIN(TestExcelStatementRows)
#include "test_excel_statement_rows.moc"
