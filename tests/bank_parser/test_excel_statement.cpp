// Spreadsheet statements: the header search, the field readers and the rows
// that come out of CSV files and workbooks written by our own writer.
#include "bank_parser/excel_statement.h"
#include "bank_parser/internal.h"
#include "core/audit.h"
#include "sheets/xlsx_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace bank_parser;

Q_DECLARE_METATYPE(sheets::SheetCell)

namespace {

SheetCell text(const QString& value)
{
    return SheetCell::make_text(value);
}

SheetCell number(double value, bool integer = false)
{
    return SheetCell::make_number(value, integer);
}

SheetCell date_cell(int year, int month, int day)
{
    SheetCell cell;
    cell.kind = SheetCell::Kind::DateTime;
    cell.date = QDate(year, month, day);
    return cell;
}

SheetCell boolean(bool value)
{
    SheetCell cell;
    cell.kind = SheetCell::Kind::Boolean;
    cell.boolean = value;
    return cell;
}

// One expected row: date, debit, credit, balance (narration checked apart).
struct Expected
{
    QString date;
    double debit;
    double credit;
    double balance;
};

// A row as a bank prints it, checked in full.
struct ExpectedRow
{
    QString date;
    QString narration;
    QString reference;
    double debit;
    double credit;
    double balance;
};

using SheetValues = std::vector<std::vector<WorkbookValue>>;

// An amount the way Indian bank downloads print it in CSV: lakh grouping and
// two decimals (1,00,000.00).
QString indian_amount(double value)
{
    QString digits = QString::number(std::abs(value), 'f', 2);
    QString whole = digits.left(digits.size() - 3);
    QString grouped = whole.right(3);
    whole.chop(std::min<qsizetype>(3, whole.size()));
    while (!whole.isEmpty()) {
        grouped.prepend(whole.right(2) + QLatin1Char(','));
        whole.chop(std::min<qsizetype>(2, whole.size()));
    }
    return (value < 0 ? QStringLiteral("-") : QString()) + grouped + digits.right(3);
}

QByteArray csv_text(const QStringList& headers, const SheetValues& rows)
{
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
            const QString* text = std::get_if<QString>(&value);
            cells.append(field(text ? *text : indian_amount(std::get<double>(value))));
        }
        lines.append(cells.join(QLatin1Char(',')));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Expected>)
Q_DECLARE_METATYPE(std::vector<ExpectedRow>)
Q_DECLARE_METATYPE(SheetValues)

class TestExcelStatement : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString write_csv(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("statement%1.csv").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QString write_workbook(const QStringList& headers, const std::vector<std::vector<WorkbookValue>>& rows)
    {
        const QString path = m_dir.filePath(QStringLiteral("statement%1.xlsx").arg(++m_files));
        write_xlsx_workbook(path, {QStringLiteral("Sheet1"), headers, rows, {}});
        return path;
    }

    // The same sheet as a CSV download or as a workbook (numbers as numbers).
    QString write_sheet(const QString& kind, const QStringList& headers, const SheetValues& rows)
    {
        if (kind == u"csv")
            return write_csv(csv_text(headers, rows));
        return write_workbook(headers, rows);
    }

    static void compare_full_rows(const Transactions& rows, const std::vector<ExpectedRow>& expected)
    {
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

    static void compare_rows(const Transactions& rows, const std::vector<Expected>& expected)
    {
        QCOMPARE(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].date, expected[i].date);
            QCOMPARE(rows[i].debit, expected[i].debit);
            QCOMPARE(rows[i].credit, expected[i].credit);
            QCOMPARE(rows[i].balance, expected[i].balance);
        }
    }

  private slots:
    void normalize_header_data()
    {
        QTest::addColumn<SheetCell>("cell");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decorated") << text(QStringLiteral(" Withdrawal Amt (INR) ")) << "withdrawalamtinr";
        QTest::newRow("slash") << text(QStringLiteral("Cr/Dr")) << "crdr";
        QTest::newRow("date cell") << date_cell(2025, 1, 5) << "20250105";
        QTest::newRow("empty") << SheetCell() << "";
        QTest::newRow("number") << number(2025, true) << "2025";
        QTest::newRow("non-ascii letters dropped") << text(QStringLiteral("Décrit")) << "dcrit";
    }
    void normalize_header()
    {
        QFETCH(SheetCell, cell);
        QFETCH(QString, expected);
        QCOMPARE(_normalize_excel_header(cell), expected);
    }

    void column_index_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("synonyms");
        QTest::addColumn<int>("expected"); // -1 for none
        const QStringList debit{"dr", "debit", "withdrawal", "withdrawalamt"};
        QTest::newRow("exact wins over earlier substring")
            << QStringList{"withdrawalamtinr", "debit"} << debit << 1;
        QTest::newRow("substring") << QStringList{"txndate", "withdrawalamtinr"} << debit << 1;
        QTest::newRow("two letters only exact") << QStringList{"drawer", "address"} << debit << -1;
        QTest::newRow("two letters exact") << QStringList{"date", "dr"} << debit << 1;
        QTest::newRow("leftmost") << QStringList{"debit", "debit"} << debit << 0;
        QTest::newRow("none") << QStringList{"date", "narration"} << debit << -1;
    }
    void column_index()
    {
        QFETCH(QStringList, headers);
        QFETCH(QStringList, synonyms);
        QFETCH(int, expected);
        const auto found = _excel_column_index(headers, synonyms);
        QCOMPARE(found ? int(*found) : -1, expected);
    }

    void cell_readers_data()
    {
        QTest::addColumn<SheetCell>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("has_amount");
        QTest::addColumn<QString>("date");
        QTest::newRow("empty") << SheetCell() << "" << 0.0 << false << "";
        QTest::newRow("whole number") << number(500, true) << "500" << 500.0 << true << "1901-05-14";
        QTest::newRow("decimal keeps decimal form")
            << number(1000, false) << "1000.0" << 1000.0 << true << "1902-09-26";
        QTest::newRow("zero is an amount") << number(0, true) << "0" << 0.0 << true << "";
        QTest::newRow("serial day 1") << number(1, true) << "1" << 1.0 << true << "1899-12-31";
        QTest::newRow("serial fraction dropped")
            << number(45662.75) << "45662.75" << 45662.75 << true << "2025-01-05";
        QTest::newRow("above serial range") << number(60001, true) << "60001" << 60001.0 << true << "";
        QTest::newRow("large decimal") << number(1e16) << "1e+16" << 1e16 << true << "";
        QTest::newRow("boolean is not a number") << boolean(true) << "True" << 0.0 << false << "";
        QTest::newRow("date cell") << date_cell(2025, 1, 5) << "2025-01-05" << 0.0 << false << "2025-01-05";
        QTest::newRow("text trimmed")
            << text(QStringLiteral("  1,250.00  ")) << "1,250.00" << 1250.0 << true << "";
        QTest::newRow("cr marker") << text(QStringLiteral("1,250.00 Cr")) << "1,250.00 Cr" << 1250.0 << true
                                   << "";
        QTest::newRow("dr marker") << text(QStringLiteral("1,250.00 Dr.")) << "1,250.00 Dr." << -1250.0
                                   << true << "";
        QTest::newRow("minus sign") << text(QStringLiteral("-500.00")) << "-500.00" << -500.0 << true << "";
        QTest::newRow("cr on a negative")
            << text(QStringLiteral("-500.00 CR")) << "-500.00 CR" << 500.0 << true << "";
        QTest::newRow("dash") << text(QStringLiteral("-")) << "-" << 0.0 << false << "";
        QTest::newRow("double dash") << text(QStringLiteral("--")) << "--" << 0.0 << false << "";
        QTest::newRow("whole rupees in text") << text(QStringLiteral("500")) << "500" << 500.0 << true << "";
        QTest::newRow("whole rupees grouped")
            << text(QStringLiteral("1,00,000")) << "1,00,000" << 100000.0 << true << "";
        QTest::newRow("whole rupees with Dr")
            << text(QStringLiteral("58300 Dr")) << "58300 Dr" << -58300.0 << true << "";
        QTest::newRow("whole rupees after a currency word")
            << text(QStringLiteral("Rs 500")) << "Rs 500" << 0.0 << false << "";
        QTest::newRow("reference number with a slash")
            << text(QStringLiteral("512/77")) << "512/77" << 0.0 << false << "";
        QTest::newRow("text date") << text(QStringLiteral("05/01/2025")) << "05/01/2025" << 0.0 << false
                                   << "2025-01-05";
        QTest::newRow("text month date")
            << text(QStringLiteral("05-Jan-2025")) << "05-Jan-2025" << 0.0 << false << "2025-01-05";
        QTest::newRow("text date with time") << text(QStringLiteral("2025-01-05 10:30:00"))
                                             << "2025-01-05 10:30:00" << 0.0 << false << "2025-01-05";
        QTest::newRow("day first with time") << text(QStringLiteral("02/04/2025 10:31:22"))
                                             << "02/04/2025 10:31:22" << 0.0 << false << "2025-04-02";
        QTest::newRow("ISO date-time") << text(QStringLiteral("2025-04-02T10:31:22")) << "2025-04-02T10:31:22"
                                       << 0.0 << false << "2025-04-02";
        QTest::newRow("month name, clock time") << text(QStringLiteral("02-Apr-2025 10:31 AM"))
                                                << "02-Apr-2025 10:31 AM" << 0.0 << false << "2025-04-02";
        QTest::newRow("a time alone is no date")
            << text(QStringLiteral("10:31:22")) << "10:31:22" << 0.0 << false << "";
    }
    void cell_readers()
    {
        QFETCH(SheetCell, cell);
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(bool, has_amount);
        QFETCH(QString, date);
        QCOMPARE(_excel_cell_text(cell), text);
        QCOMPARE(_excel_cell_amount(cell), amount);
        QCOMPARE(_excel_has_amount(cell), has_amount);
        QCOMPARE(_parse_excel_date(cell), date);
    }

    void row_text()
    {
        const SheetRow row{text(QStringLiteral(" a ")), SheetCell(), number(2, true), text(QString())};
        QCOMPARE(_excel_row_text(row), QStringLiteral("a 2"));
        QCOMPARE(_excel_row_text(SheetRow{SheetCell(), text(QStringLiteral("  "))}), QString());
    }

    void reconcile_running_balance_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("hint");
        QTest::addColumn<double>("expected_debit");
        QTest::addColumn<double>("expected_credit");
        // The first row's balance is 5,000.00 in every case.
        QTest::newRow("within 2 percent flips side") << 6010.0 << 1000.0 << 0.0 << 0.0 << 0.0 << 1000.0;
        QTest::newRow("beyond 2 percent unchanged") << 6030.0 << 1000.0 << 0.0 << 0.0 << 1000.0 << 0.0;
        QTest::newRow("hint settled") << 4500.0 << 0.0 << 0.0 << 500.0 << 500.0 << 0.0;
        QTest::newRow("no movement") << 5000.0 << 0.0 << 100.0 << 0.0 << 0.0 << 100.0;
    }
    void reconcile_running_balance()
    {
        QFETCH(double, balance);
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(double, hint);
        QFETCH(double, expected_debit);
        QFETCH(double, expected_credit);
        Transactions rows(2);
        rows[0].balance = 5000.0;
        rows[1].balance = balance;
        rows[1].debit = debit;
        rows[1].credit = credit;
        rows[1].amount_hint = hint;
        _reconcile_excel_running_balance(rows);
        QCOMPARE(rows[1].debit, expected_debit);
        QCOMPARE(rows[1].credit, expected_credit);
        QCOMPARE(rows[1].amount_hint,
                 hint != 0.0 && expected_debit == 0.0 && expected_credit == 0.0 ? hint : 0.0);
    }

    void header_search_stops_after_forty_rows_data()
    {
        QTest::addColumn<int>("blank_rows");
        QTest::addColumn<bool>("found");
        QTest::newRow("header on row 40") << 39 << true;
        QTest::newRow("header on row 41") << 40 << false;
    }
    void header_search_stops_after_forty_rows()
    {
        QFETCH(int, blank_rows);
        QFETCH(bool, found);
        QByteArray csv;
        for (int i = 0; i < blank_rows; ++i)
            csv += "Account statement line\n";
        csv += "Date,Narration,Debit,Credit,Balance\n05/01/2025,NEFT IN,,100.00,100.00\n";
        const QString path = write_csv(csv);
        if (found) {
            QCOMPARE(parse_excel_statement(path).first.size(), size_t(1));
            return;
        }
        try {
            parse_excel_statement(path);
            QFAIL("header found past row 40");
        } catch (const UserError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Excel bank statement header was not found. Required columns: "
                                    "date, narration/description, amount or debit/credit, and "
                                    "balance."));
        }
    }

    void unsupported_extension()
    {
        const QString path = m_dir.filePath(QStringLiteral("statement.xls"));
        try {
            parse_excel_statement(path);
            QFAIL("an .xls file was read");
        } catch (const UserError& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("Only .xlsx, .xlsm and .csv bank statements are supported for Excel import."));
        }
    }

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

    void bank_downloads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<SheetValues>("sheet");
        QTest::addColumn<std::vector<ExpectedRow>>("expected");
        const QString none;
        // Value dates differ from transaction dates here so that the row
        // date shows which column was taken.
        const QStringList hdfc{"Date",           "Narration",       "Chq./Ref.No.",
                               "Value Dt",       "Withdrawal Amt.", "Deposit Amt.",
                               "Closing Balance"};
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
        const QStringList icici{"S No.",
                                "Value Date",
                                "Transaction Date",
                                "Cheque Number",
                                "Transaction Remarks",
                                "Withdrawal Amount (INR )",
                                "Deposit Amount (INR )",
                                "Balance (INR )"};
        const SheetValues icici_rows{{"1", "02/04/2025", "01/04/2025", none,
                                      "UPI/509112345678/Payment from Ph/rahul@ybl/ICI", 0.0, 1500.0, 51500.0},
                                     {"2", "03/04/2025", "03/04/2025", "000123",
                                      "CHQ PAID-MICR CTS-MUMBAI-SHARMA ENTERPRISES", 12000.0, 0.0, 39500.0},
                                     {"3", "05/04/2025", "04/04/2025", none,
                                      "NEFT-SBIN0001234-SALARY APRIL-ACME", 0.0, 85000.0, 124500.0}};
        const std::vector<ExpectedRow> icici_expected{
            {"2025-04-01", "UPI/509112345678/Payment from Ph/rahul@ybl/ICI", "509112345678/Payment", 0, 1500,
             51500},
            {"2025-04-03", "CHQ PAID-MICR CTS-MUMBAI-SHARMA ENTERPRISES", "000123", 12000, 0, 39500},
            {"2025-04-04", "NEFT-SBIN0001234-SALARY APRIL-ACME", "SBIN0001234-SALARY", 0, 85000, 124500}};
        const QStringList sbi{"Txn Date", "Value Date", "Description", "Ref No./Cheque No.",
                              "Debit",    "Credit",     "Balance"};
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
        QCOMPARE(skipped.size(), size_t(0));
        compare_full_rows(rows, expected);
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
        QCOMPARE(rows[1].narration, narration);
    }

    // A row that is only page furniture is passed over; the statement goes on.
    void footer_rows_mid_sheet_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<SheetValues>("footer");
        const QString none;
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
        sheet.insert(sheet.end(), footer.begin(), footer.end());
        sheet.push_back({"04/04/2025", "UPI/509112345678/GROCERY", 300.0, none, 8000.0});
        sheet.push_back({"05/04/2025", "CASH DEPOSIT", none, 1000.0, 9000.0});
        SkippedRows skipped;
        const Transactions rows =
            parse_excel_statement(
                write_sheet(kind, {"Date", "Narration", "Debit", "Credit", "Balance"}, sheet), &skipped)
                .first;
        QVERIFY(skipped.empty());
        compare_rows(rows, {{"2025-04-01", 0, 9800, 9800},
                            {"2025-04-03", 1500, 0, 8300},
                            {"2025-04-04", 300, 0, 8000},
                            {"2025-04-05", 0, 1000, 9000}});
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

    // A row with a figure on both sides keeps both, and the audit stops it
    // from posting: which one is the transaction is for the user to say.
    void both_sides_filled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("balance");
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
        QCOMPARE(rows[1].debit, debit);
        QCOMPARE(rows[1].credit, credit);
        QStringList blocking;
        for (const core::ExtractionIssue& issue : core::posting_safety_issues(rows))
            blocking.append(QStringLiteral("%1|%2|%3").arg(issue.row_index).arg(issue.field, issue.message));
        QCOMPARE(blocking, QStringList{QStringLiteral("1|amount|Debit and credit both have values")});
    }

    // Downloads from banking software stamp each date with the time of day.
    void dates_with_a_time_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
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
        SkippedRows skipped;
        compare_rows(parse_excel_statement(path, &skipped).first,
                     {{"2025-04-01", 0, 60000, 60000}, {"2025-04-02", 1700, 0, 58300}});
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

    void sheet_without_balance_column()
    {
        const QString path = write_csv("Date,Narration,Debit,Credit\n01/04/2025,A,,100.00\n");
        try {
            parse_excel_statement(path);
            QFAIL("a sheet without balances was read");
        } catch (const UserError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Excel bank statement has no balance column. Required columns: date, "
                                    "narration/description, amount or debit/credit, and balance."));
        }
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

QTEST_GUILESS_MAIN(TestExcelStatement)
#include "test_excel_statement.moc"
