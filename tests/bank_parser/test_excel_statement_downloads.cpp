// Bank downloads read the same whether saved as CSV or as a workbook: the
// rows of HDFC, ICICI and SBI sheets in full, footer words and footer rows
// among the transactions, figures on both sides, and dates with a time.
#include "bank_parser/internal.h"
#include "core/audit.h"
#include "excel_statement_fixture.h"

using namespace bank_parser;

namespace {

// A row as a bank prints it, checked in full.
struct ExpectedRow
{
    // Dates are compared as year-month-day text, whatever form the sheet used: both 01/04/2025 and
    // 1 Apr 2025 become 2025-04-01.
    QString date;
    QString narration;
    // Comes from the sheet's reference column, or from the narration when that cell is empty, as
    // two of the ICICI rows show.
    QString reference;
    // The side that the sheet leaves empty is expected as 0.
    double debit;
    double credit;
    double balance;
};

using SheetValues = std::vector<std::vector<WorkbookValue>>;

// An amount the way Indian bank downloads print it in CSV: lakh grouping and
// two decimals (1,00,000.00).
QString indian_amount(double value)
{
    // Fixed formatting with two decimals means the last three characters are the point and the
    // paise, so everything before them is the rupee part. The sign is set aside first, or the
    // grouping would count it as a digit.
    QString digits = QString::number(std::abs(value), 'f', 2);
    QString whole = digits.left(digits.size() - 3);
    QString grouped = whole.right(3);
    whole.chop(std::min<qsizetype>(3, whole.size()));
    // The last three digits form one group and the rest go in pairs. For 100000, grouped starts as
    // 000 with 100 left over, then becomes 00,000 and finally 1,00,000. Below 1,000 nothing is
    // left over and no comma is added: 450 gives 450.00.
    while (!whole.isEmpty()) {
        grouped.prepend(whole.right(2) + QLatin1Char(','));
        whole.chop(std::min<qsizetype>(2, whole.size()));
    }
    return (value < 0 ? QStringLiteral("-") : QString()) + grouped + digits.right(3);
}

// Text values are written as they stand, while doubles pass through indian_amount. A null QString
// gives an empty field and a 0.0 gives 0.00, so the tables can choose between a blank cell and a
// printed zero.
QByteArray csv_text(const QStringList& headers, const SheetValues& rows)
{
    // Grouped amounts contain commas, so 25,000.00 has to be quoted or it would split into two
    // cells and shift the balance to the right. Quotes inside a field are doubled. Line breaks
    // don't trigger quoting, so a test value has to stay on one line.
    const auto field = [](const QString& text) {
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
            return text;
        return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    };
    QStringList lines;
    QStringList cells;
    for (const QString& header : headers)
        cells.append(field(header));
    lines.append(cells.join(QLatin1Char(',')));
    for (const auto& row : rows) {
        cells.clear();
        for (const WorkbookValue& value : row) {
            // Asking for the QString first decides the case; whatever isn't text is taken as a
            // double, and std::get throws if it is neither.
            const QString* text = std::get_if<QString>(&value);
            cells.append(field(text ? *text : indian_amount(std::get<double>(value))));
        }
        lines.append(cells.join(QLatin1Char(',')));
    }
    // Lines end in CRLF, the last one included, and the text is encoded as UTF-8.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

// Makes the two table types usable as columns in addColumn and QFETCH. These lines have to stay at
// global scope, after the unnamed namespace that defines the types.
Q_DECLARE_METATYPE(std::vector<ExpectedRow>)
Q_DECLARE_METATYPE(SheetValues)

class TestExcelStatementDownloads : public ExcelStatementTest
{
    Q_OBJECT

    // The same sheet as a CSV download or as a workbook (numbers as numbers).
    QString write_sheet(const QString& kind, const QStringList& headers, const SheetValues& rows)
    {
        // The CSV branch turns 1500.0 into the text 1,500.00, while the workbook branch passes the
        // double on. One table thus exercises both the text and the number side of the amount
        // reader. Any kind other than "csv" gives a workbook.
        if (kind == u"csv")
            return write_csv(csv_text(headers, rows));
        return write_workbook(headers, rows);
    }

    static void compare_full_rows(const Transactions& rows, const std::vector<ExpectedRow>& expected)
    {
        // The sizes are compared first because the loop indexes both lists by the same position. A
        // failed QCOMPARE returns only from this helper, so the calling test goes on to its next
        // line, though the failure is already recorded.
        QCOMPARE(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].date, expected[i].date);
            QCOMPARE(rows[i].narration, expected[i].narration);
            QCOMPARE(rows[i].reference, expected[i].reference);
            QCOMPARE(rows[i].debit, expected[i].debit);
            QCOMPARE(rows[i].credit, expected[i].credit);
            QCOMPARE(rows[i].balance, expected[i].balance);
        }
    }

  private slots:
    void bank_downloads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<SheetValues>("sheet");
        QTest::addColumn<std::vector<ExpectedRow>>("expected");
        // Being a QString, this selects the text side of WorkbookValue and marks a cell as blank,
        // which is not the same as a 0.0.
        const QString none;
        // Value dates differ from transaction dates here so that the row
        // date shows which column was taken.
        const QStringList hdfc{"Date",           "Narration",       "Chq./Ref.No.",
                               "Value Dt",       "Withdrawal Amt.", "Deposit Amt.",
                               "Closing Balance"};
        // The references have leading zeros that must survive, so they can't be read as numbers.
        // The balances form a chain, 49550 + 25000 = 74550 and 74550 - 2000 = 72550, which agrees
        // with the side each amount is on.
        const SheetValues hdfc_rows{{"01/04/2025", "UPI-SWIGGY-SWIGGY8@YBL-YESB0YBLUPI-509112345678-PAYMENT",
                                     "0000509112345678", "02/04/2025", 450.0, none, 49550.0},
                                    {"03/04/2025", "NEFT CR-HDFC0000123-ACME TRADERS PVT LTD-APRIL INVOICE",
                                     "HDFCN52025040312345", "03/04/2025", none, 25000.0, 74550.0},
                                    {"05/04/2025", "ATW-416021XXXXXX1234-S1ANPN12-PUNE", "0000000000004567",
                                     "06/04/2025", 2000.0, none, 72550.0}};
        const std::vector<ExpectedRow> hdfc_expected{
            {"2025-04-01", "UPI-SWIGGY-SWIGGY8@YBL-YESB0YBLUPI-509112345678-PAYMENT", "0000509112345678", 450,
             0, 49550},
            {"2025-04-03", "NEFT CR-HDFC0000123-ACME TRADERS PVT LTD-APRIL INVOICE", "HDFCN52025040312345", 0,
             25000, 74550},
            {"2025-04-05", "ATW-416021XXXXXX1234-S1ANPN12-PUNE", "0000000000004567", 2000, 0, 72550}};
        // The value date stands to the left of the transaction date here, so taking the leftmost
        // date column would give 2 April for the first row instead of the expected 1 April.
        const QStringList icici{"S No.",
                                "Value Date",
                                "Transaction Date",
                                "Cheque Number",
                                "Transaction Remarks",
                                "Withdrawal Amount (INR )",
                                "Deposit Amount (INR )",
                                "Balance (INR )"};
        // The unused side holds 0.0 instead of a blank, and a zero does count as an amount to the
        // cell reader. These rows must still come out one-sided and free of posting issues.
        const SheetValues icici_rows{{"1", "02/04/2025", "01/04/2025", none,
                                      "UPI/509112345678/Payment from Ph/rahul@ybl/ICI", 0.0, 1500.0, 51500.0},
                                     {"2", "03/04/2025", "03/04/2025", "000123",
                                      "CHQ PAID-MICR CTS-MUMBAI-SHARMA ENTERPRISES", 12000.0, 0.0, 39500.0},
                                     {"3", "05/04/2025", "04/04/2025", none,
                                      "NEFT-SBIN0001234-SALARY APRIL-ACME", 0.0, 85000.0, 124500.0}};
        // With no cheque number, the reference is cut from the narration: what follows UPI/ or
        // NEFT- up to the first space, so "SBIN0001234-SALARY APRIL" gives "SBIN0001234-SALARY".
        // The second row has a number in its cell, and that one is kept with its zeros.
        const std::vector<ExpectedRow> icici_expected{
            {"2025-04-01", "UPI/509112345678/Payment from Ph/rahul@ybl/ICI", "509112345678/Payment", 0, 1500,
             51500},
            {"2025-04-03", "CHQ PAID-MICR CTS-MUMBAI-SHARMA ENTERPRISES", "000123", 12000, 0, 39500},
            {"2025-04-04", "NEFT-SBIN0001234-SALARY APRIL-ACME", "SBIN0001234-SALARY", 0, 85000, 124500}};
        const QStringList sbi{"Txn Date", "Value Date", "Description", "Ref No./Cheque No.",
                              "Debit",    "Credit",     "Balance"};
        // The narrations end in two dashes that the expected rows don't have: trailing dashes are
        // trimmed, while those inside the text stay. The dates have a one-digit day and a month
        // name.
        const SheetValues sbi_rows{
            {"1 Apr 2025", "2 Apr 2025", "TO TRANSFER-UPI/DR/509112345678/AMAZON/YESB/amazonupi/Pay--",
             "TRANSFER TO 4897691162093", 799.0, none, 49201.0},
            {"3 Apr 2025", "3 Apr 2025", "BY TRANSFER-NEFT*HDFC0000001*N093251234*ACME TRADERS--",
             "TRANSFER FROM 3199415044308", none, 10000.0, 59201.0}};
        const std::vector<ExpectedRow> sbi_expected{
            {"2025-04-01", "TO TRANSFER-UPI/DR/509112345678/AMAZON/YESB/amazonupi/Pay",
             "TRANSFER TO 4897691162093", 799, 0, 49201},
            {"2025-04-03", "BY TRANSFER-NEFT*HDFC0000001*N093251234*ACME TRADERS",
             "TRANSFER FROM 3199415044308", 0, 10000, 59201}};
        // Both kinds share the same expected rows, so any difference between the CSV and workbook
        // paths fails one of the pair. The kind is part of the row name to keep the names
        // distinct.
        for (const QString& kind : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
            QTest::addRow("HDFC %s", qPrintable(kind)) << kind << hdfc << hdfc_rows << hdfc_expected;
            QTest::addRow("ICICI %s", qPrintable(kind)) << kind << icici << icici_rows << icici_expected;
            QTest::addRow("SBI %s", qPrintable(kind)) << kind << sbi << sbi_rows << sbi_expected;
        }
    }
    void bank_downloads()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, headers);
        QFETCH(SheetValues, sheet);
        QFETCH(std::vector<ExpectedRow>, expected);
        SkippedRows skipped;
        const Transactions rows = parse_excel_statement(write_sheet(kind, headers, sheet), &skipped).first;
        // Checked before the rows, so a row that was set aside shows up as such and not just as a
        // wrong count.
        QCOMPARE(skipped.size(), size_t(0));
        compare_full_rows(rows, expected);
        // Correct fields aren't enough: the audit must also find nothing that would stop these
        // rows from posting.
        QVERIFY(core::posting_safety_issues(rows).empty());
    }

    // Words that footers are made of, in the narration of a row that the
    // numbers make a transaction: the row and every row after it are read.
    void footer_words_in_narrations_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("narration");
        for (const QString& kind : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
            for (const char* narration :
                 {"POS TOTAL ENERGIES PUNE", "PAGE INDUSTRIES", "B/F", "Customer Care",
                  "OPENING BALANCE TRANSFER FROM OLD ACCOUNT", "Page 2 GROCERS"})
                QTest::addRow("%s %s", narration, qPrintable(kind)) << kind << QString::fromLatin1(narration);
        }
    }
    void footer_words_in_narrations()
    {
        QFETCH(QString, kind);
        QFETCH(QString, narration);
        const QString none;
        // The doubtful row is second, with two more after it, so a reader that took it for the end
        // of the statement would lose three rows. Its date, its amount and its balance, 9800 -
        // 1500 = 8300, all mark it as a transaction.
        const QString path = write_sheet(kind, {"Date", "Narration", "Debit", "Credit", "Balance"},
                                         {{"01/04/2025", "NEFT CR ACME TRADERS", none, 9800.0, 9800.0},
                                          {"03/04/2025", narration, 1500.0, none, 8300.0},
                                          {"04/04/2025", "UPI/509112345678/GROCERY", 300.0, none, 8000.0},
                                          {"05/04/2025", "CASH DEPOSIT", none, 1000.0, 9000.0}});
        SkippedRows skipped;
        const Transactions rows = parse_excel_statement(path, &skipped).first;
        QVERIFY(skipped.empty());
        compare_rows(rows, {{"2025-04-01", 0, 9800, 9800},
                            {"2025-04-03", 1500, 0, 8300},
                            {"2025-04-04", 300, 0, 8000},
                            {"2025-04-05", 0, 1000, 9000}});
        // The rows given to compare_rows have no narration, so the text is checked here to show
        // that the footer words were not stripped from it.
        QCOMPARE(rows[1].narration, narration);
    }

    // A row that is only page furniture is passed over; the statement goes on.
    void footer_rows_mid_sheet_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<SheetValues>("footer");
        const QString none;
        // The cases differ in what could pass for a transaction. The dated closing balance has a
        // date and a balance but no debit or credit; the total has both amounts but no date or
        // balance. The second line of the summary block even resembles a header, and its figures
        // on the next line must not be read under the statement's columns.
        const QList<std::pair<const char*, SheetValues>> footers{
            {"page number", {{"Page 2 of 3", none, none, none, none}}},
            {"closing balance", {{none, "Closing Balance", none, none, 8300.0}}},
            {"dated closing balance", {{"03/04/2025", "Closing Balance", none, none, 8300.0}}},
            {"total with amounts", {{"Total", none, 1500.0, 9800.0, none}}},
            {"summary block",
             {{"STATEMENT SUMMARY :-", none, none, none, none},
              {"Opening Balance", "Dr Count", "Cr Count", "Debits", "Credits"},
              {"0.00", "1", "1", "1,500.00", "9,800.00"}}},
            {"computer generated", {{none, "This is a computer generated statement", none, none, none}}},
        };
        for (const QString& kind : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
            for (const auto& [name, rows] : footers)
                QTest::addRow("%s %s", name, qPrintable(kind)) << kind << rows;
        }
    }
    void footer_rows_mid_sheet()
    {
        QFETCH(QString, kind);
        QFETCH(SheetValues, footer);
        const QString none;
        SheetValues sheet{{"01/04/2025", "NEFT CR ACME TRADERS", none, 9800.0, 9800.0},
                          {"03/04/2025", "POS 416021XXXXXX1234 DMART", 1500.0, none, 8300.0}};
        // The footer goes in where the running balance is 8300, the figure its closing balance
        // rows repeat. The next transaction continues from there, 8300 - 300 = 8000, so the chain
        // holds only if the footer adds no row.
        sheet.insert(sheet.end(), footer.begin(), footer.end());
        sheet.push_back({"04/04/2025", "UPI/509112345678/GROCERY", 300.0, none, 8000.0});
        sheet.push_back({"05/04/2025", "CASH DEPOSIT", none, 1000.0, 9000.0});
        SkippedRows skipped;
        const Transactions rows =
            parse_excel_statement(
                write_sheet(kind, {"Date", "Narration", "Debit", "Credit", "Balance"}, sheet), &skipped)
                .first;
        // Page furniture must not be reported as skipped either: the list stays empty even though
        // rows were passed over.
        QVERIFY(skipped.empty());
        compare_rows(rows, {{"2025-04-01", 0, 9800, 9800},
                            {"2025-04-03", 1500, 0, 8300},
                            {"2025-04-04", 300, 0, 8000},
                            {"2025-04-05", 0, 1000, 9000}});
    }

    // A row with a figure on both sides keeps both, and the audit stops it
    // from posting: which one is the transaction is for the user to say.
    void both_sides_filled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("balance");
        // From the opening 50000, the first case moves by +100000, which matches the credit alone,
        // and the second by -1000, which matches the debit alone. In the third, 50000 - 250 + 1000
        // = 50750, so the balance fits both figures together. None of these may lead the parser to
        // drop a side.
        for (const QString& kind : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
            QTest::addRow("paise beside a lakh %s", qPrintable(kind)) << kind << 0.04 << 100000.0 << 150000.0;
            QTest::addRow("debit that matches the movement %s", qPrintable(kind))
                << kind << 1000.0 << 0.04 << 49000.0;
            QTest::addRow("two amounts %s", qPrintable(kind)) << kind << 250.0 << 1000.0 << 50750.0;
        }
    }
    void both_sides_filled()
    {
        QFETCH(QString, kind);
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(double, balance);
        const QString none;
        const QString path = write_sheet(kind, {"Date", "Narration", "Debit", "Credit", "Balance"},
                                         {{"01/04/2025", "NEFT CR ACME TRADERS", none, 50000.0, 50000.0},
                                          {"02/04/2025", "RTGS ACME TRADERS", debit, credit, balance}});
        const Transactions rows = parse_excel_statement(path).first;
        QCOMPARE(rows.size(), size_t(2));
        // Both figures must come through unchanged, even 0.04, which is tiny beside the other
        // side. Clearing it as noise would also hide the conflict from the audit.
        QCOMPARE(rows[1].debit, debit);
        QCOMPARE(rows[1].credit, credit);
        QStringList blocking;
        // Each issue is flattened to row|field|message so that a failure prints readable text.
        // Passing field and message in one arg call fills both in a single pass, so a percent sign
        // and digit in the field can't be taken for a placeholder.
        for (const core::ExtractionIssue& issue : core::posting_safety_issues(rows))
            blocking.append(QStringLiteral("%1|%2|%3").arg(issue.row_index).arg(issue.field, issue.message));
        // Comparing the whole list demands exactly one issue. Its index of 1 is the second row,
        // counted from zero, so the ordinary first row must raise none.
        QCOMPARE(blocking, QStringList{QStringLiteral("1|amount|Debit and credit both have values")});
    }

    // Downloads from banking software stamp each date with the time of day.
    void dates_with_a_time_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Each pair names 1 and 2 April in one notation. Reading the slashed form month first
        // would give 4 January, and the 10:31 PM stamp must not push the date into the next day.
        for (const QString& kind : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
            QTest::addRow("day first %s", qPrintable(kind)) << kind << "01/04/2025 09:05:10"
                                                            << "02/04/2025 10:31:22";
            QTest::addRow("ISO %s", qPrintable(kind)) << kind << "2025-04-01T09:05:10"
                                                      << "2025-04-02T10:31:22";
            QTest::addRow("month name %s", qPrintable(kind)) << kind << "01-Apr-2025 09:05 AM"
                                                             << "02-Apr-2025 10:31 PM";
        }
    }
    void dates_with_a_time()
    {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QString none;
        // Whole-rupee figures, as these exports write them.
        const QString path =
            write_sheet(kind, {"Transaction Date", "Description", "Debit", "Credit", "Balance"},
                        {{first, "NEFT CR ACME TRADERS", none, "60000", "60000"},
                         {second, "UPI/509112345678/ZOMATO", "1700", none, "58300"}});
        // The figures were given as strings, so csv_text adds neither grouping nor decimals and
        // the reader has to accept bare whole numbers as amounts. The balances agree: 60000 - 1700
        // = 58300.
        SkippedRows skipped;
        compare_rows(parse_excel_statement(path, &skipped).first,
                     {{"2025-04-01", 0, 60000, 60000}, {"2025-04-02", 1700, 0, 58300}});
        // The parse call inside compare_rows fills this list, so the check has to come after it.
        QVERIFY(skipped.empty());
    }
};

QTEST_GUILESS_MAIN(TestExcelStatementDownloads)
#include "test_excel_statement_downloads.moc"
