// State Bank of India: the text-layer account statement and the OCR text of
// the MSME overdraft statement.
#include "bank_parser/layouts/layouts.h"
#include "layout_cases.h"

#include <QTest>

using namespace bank_parser;
using layout_cases::describe;
using layout_cases::rows;

namespace {

const char* const kAccountStatement =
    "STATE BANK OF INDIA\n"
    "Account Name : ACME TRADERS\n"
    "Balance as on 1 Apr 2025 : 10,000.00\n"
    "Account Statement from 1 Apr 2025 to 30 Apr 2025\n"
    "Txn Date Value Date Description Ref No./Cheque No. Debit Credit Balance\n"
    "1 Apr 2025 1 Apr 2025 ATM WDL CASH 500.00 9,500.00\n"
    "3 Apr 2025 3 Apr 2025 BY TRANSFER NEFT UTR SBIN123456789012 2,000.00 11,500.00\n"
    "FROM ACME\n"
    "12 Apr\n"
    "2025 12 Apr 2025 CHQ 512 PAID 1,000.00 10,500.00\n"
    "Page 1 of 2\n"
    "Txn Date Value Date Description Ref No./Cheque No. Debit Credit Balance 7.00\n"
    "15 Apr 2025 15 Apr 2025 INTEREST 25.50 10,525.50\n";

const char* const kOverdraft = "STATE BANK OF INDIA\n"
                               "EB-MSME OVERDRAFT ACCOUNT\n"
                               "Account No 12345678901\n"
                               "Statement From : 01-04-2025 to 30-06-2025\n"
                               "Txn Date | Value Date | Description | Ref No | Debit | Credit | Balance\n"
                               "|01-04-2025| CASH DEPOSIT BY SELF | 25,000.00 |\n"
                               "|41-04-2025| WDL TFR 123456789012 TO ACME | 5,000.00 |\n"
                               "05042025 TRANSFER FROM CUSTOMER XYZ 12,000.00\n"
                               "Page no.2\n"
                               "Txn Date | Value Date | Description | Ref No | Debit | Credit | Balance\n"
                               "12-06-2026 INTEREST CREDIT 1,250.00\n";

} // namespace

class TestLayoutsSbi : public QObject
{
    Q_OBJECT

  private slots:
    void accountStatement_data();
    void accountStatement();
    void overdraft_data();
    void overdraft();
    void dispatch_data();
    void dispatch();
    void truncatedCopies();
};

void TestLayoutsSbi::accountStatement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("statement: opening balance, wrapped year, page break")
        << kAccountStatement
        << rows({"2025-04-01|ATM WDL CASH||500.00|0.00|9500.00|500.00",
                 "2025-04-03|BY TRANSFER NEFT UTR "
                 "SBIN123456789012|SBIN123456789012|0.00|2000.00|11500.00|2000.00",
                 "2025-04-12|CHQ 512 PAID|512|1000.00|0.00|10500.00|1000.00",
                 "2025-04-15|INTEREST||0.00|25.50|10525.50|25.50"});
    QTest::newRow("single amount: no row")
        << "Account Statement\n1 Apr 2025 2 Apr 2025 NOTE 500.00\n2 Apr 2025 2 Apr 2025 NEFT 100.00 900.00\n"
        << rows({"2025-04-02|NEFT||0.00|0.00|900.00|100.00"});
    QTest::newRow("second narration line under the amounts stays out")
        << "Account Statement\n5 May 2025 5 May 2025 UPI/111122223333/SHOP 250.00 4,750.00\nPAYMENT FOR "
           "GOODS\n"
        << rows({"2025-05-05|UPI/111122223333/SHOP|111122223333/SHOP|0.00|0.00|4750.00|250.00"});
    QTest::newRow("amounts after the repeated column header are not read")
        << "Account Statement\n5 May 2025 5 May 2025 NEFT ACME 100.00 900.00\nTxn Date  Value Date 1.00 "
           "2.00\n"
        << rows({"2025-05-05|NEFT ACME||0.00|0.00|900.00|100.00"});
    QTest::newRow("no Account Statement: read from the start")
        << "5 May 2025 6 May 2025 CASH 100.00 900.00\n6 May 2025 6 May 2025 ATM 50.00 850.00\n"
        << rows({"2025-05-05|CASH||0.00|0.00|900.00|100.00", "2025-05-06|ATM||50.00|0.00|850.00|50.00"});
    QTest::newRow("nothing readable") << "Account Statement\nno rows here\n" << QString();
}

void TestLayoutsSbi::accountStatement()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_sbi(text, "sbi.pdf")), "expected");
}

void TestLayoutsSbi::overdraft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("statement: OCR dates, keyword sides, page break")
        << kOverdraft
        << rows({"2025-04-01|CASH DEPOSIT BY SELF||0.00|25000.00|0.00|0.00",
                 "2025-04-01|WDL TFR 123456789012 TO ACME|123456789012|5000.00|0.00|0.00|0.00",
                 "2025-04-05|TRANSFER FROM CUSTOMER XYZ||0.00|12000.00|0.00|0.00",
                 "2025-06-12|INTEREST CREDIT||0.00|1250.00|0.00|0.00"});
    const QString head = "STATE BANK OF INDIA EB-MSME\nStatement From : 01-04-2025\n";
    QTest::newRow("column header after a page break does not make the last row a debit")
        << head + "03-05-2025 TRANSFER FROM ACME 300.00\nPage no.3\nTxn Date Value Date Description Debit "
                  "Credit Balance\n"
        << rows({"2025-05-03|TRANSFER FROM ACME||0.00|300.00|0.00|0.00"});
    QTest::newRow("end-of-statement line does not drop the last row")
        << head + "03-05-2025 CASH DEPOSIT 300.00\n** END OF STATEMENT **\nTHANK YOU\n"
        << rows({"2025-05-03|CASH DEPOSIT||0.00|300.00|0.00|0.00"});
    QTest::newRow("small amount before a large one")
        << head + "02-05-2025 NEFT UTR SBIN0012345 CHARGES 1,200.00 7,45,000.00\n"
        << rows({"2025-05-02|NEFT UTR SBIN0012345 CHARGES|SBIN0012345|1200.00|0.00|745000.00|0.00"});
    QTest::newRow("large amount without reference dropped")
        << head + "03-05-2025 LIMIT SET 6,00,000.00\n04-05-2025 CASH DEPOSIT 100.00\n"
        << rows({"2025-05-04|CASH DEPOSIT||0.00|100.00|0.00|0.00"});
    QTest::newRow("credit and debit words: debit")
        << head + "03-05-2025 TRANSFER FROM IMPS ACME 300.00\n04-05-2025 SERVICE 10.00\n"
        << rows({"2025-05-03|TRANSFER FROM IMPS ACME||300.00|0.00|0.00|0.00",
                 "2025-05-04|SERVICE||10.00|0.00|0.00|0.00"});
    QTest::newRow("duplicates kept once")
        << head + "03-05-2025 CHQ 123456 PAID 300.00\n03-05-2025 CHQ 123456 PAID 300.00\n"
        << rows({"2025-05-03|CHQ 123456 PAID|123456|300.00|0.00|0.00|0.00"});
    QTest::newRow("long continuation line dropped, short one kept")
        << head + "03-05-2025 CASH DEPOSIT 300.00\n" + QString(220, QLatin1Char('x')) + "\nBY SELF\n"
        << rows({"2025-05-03|CASH DEPOSIT BY SELF||0.00|300.00|0.00|0.00"});
    QTest::newRow("without Statement From the year is 2026")
        << "STATE BANK OF INDIA EB-MSME\n12-06-2025 CASH DEPOSIT 300.00\n"
        << rows({"2026-06-12|CASH DEPOSIT||0.00|300.00|0.00|0.00"});
    QTest::newRow("brought forward and closing rows dropped")
        << head + "01-05-2025 BROUGHT FORWARD 900.00\n31-05-2025 CLOSING BALANCE 900.00\n"
        << QString();
    QTest::newRow("not the overdraft statement") << "STATE BANK OF INDIA\n01-05-2025 CASH DEPOSIT 900.00\n"
                                                 << QString();
}

void TestLayoutsSbi::overdraft()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_sbi_od_ocr(text, "sbi.pdf")), "expected");
}

void TestLayoutsSbi::dispatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("rows");
    QTest::newRow("account statement") << kAccountStatement << "_parse_sbi" << 4;
    QTest::newRow("SBI IFSC without the bank name")
        << "IFS Code SBIN0001234\nAccount Statement\n5 May 2025 5 May 2025 NEFT 100.00 900.00\n"
           "6 May 2025 6 May 2025 ATM 50.00 850.00\n"
        << "_parse_sbi" << 2;
    QTest::newRow("overdraft OCR") << kOverdraft << "_parse_sbi_od_ocr" << 4;
    QTest::newRow("overdraft marker without rows goes on to the account statement")
        << "STATE BANK OF INDIA EB-MSME\nAccount Statement\n5 May 2025 5 May 2025 NEFT 100.00 900.00\n"
        << "_parse_sbi" << 1;
}

void TestLayoutsSbi::dispatch()
{
    QFETCH(QString, text);
    QString layout;
    const Transactions parsed = parse_statement_text(text, "statement.pdf", &layout);
    QTEST(layout, "layout");
    QTEST(int(parsed.size()), "rows");
}

void TestLayoutsSbi::truncatedCopies()
{
    QVERIFY(layout_cases::survives_truncation(kAccountStatement, "sbi.pdf"));
    QVERIFY(layout_cases::survives_truncation(kOverdraft, "sbi.pdf"));
}

QTEST_APPLESS_MAIN(TestLayoutsSbi)
#include "test_layouts_sbi.moc"
