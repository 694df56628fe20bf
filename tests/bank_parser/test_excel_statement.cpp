// Spreadsheet statements, cell by cell: the header search, the field readers
// and the sheets refused as a whole. Whole statements are read in
// test_excel_statement_rows.cpp and test_excel_statement_downloads.cpp.
#include "bank_parser/internal.h"
#include "excel_statement_fixture.h"

using namespace bank_parser;

// Lets the test tables carry a SheetCell column, since addColumn and QFETCH look the type up
// through Qt's meta-type system. The macro specialises a Qt template, so it has to stay at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(sheets::SheetCell)

namespace {

SheetCell text(const QString& value)
{
    return SheetCell::make_text(value);
}

// The integer flag decides how the value prints, not what it is worth: 500 with the flag reads
// back as "500", while 1000 without it reads back as "1000.0".
SheetCell number(double value, bool integer = false)
{
    return SheetCell::make_number(value, integer);
}

// Only kind and date are set, so the other fields keep their defaults. The amount reader must
// therefore go by kind and report no amount for such a cell.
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

} // namespace

class TestExcelStatement : public ExcelStatementTest
{
    Q_OBJECT

  private slots:
    // Normalising lower-cases the text and keeps nothing but ASCII letters and digits, so spaces,
    // brackets and slashes can't hide a match. An accented letter is dropped, not turned into its
    // plain form: "Décrit" becomes "dcrit". A date cell goes through the same rule and leaves only
    // its digits.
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

    // The headers here are already normalised. An exact match anywhere in the row beats a
    // substring match further left: for withdrawalamtinr, debit the answer is 1, although the
    // header at 0 contains withdrawal.
    void column_index_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("synonyms");
        QTest::addColumn<int>("expected"); // -1 for none
        const QStringList debit{"dr", "debit", "withdrawal", "withdrawalamt"};
        QTest::newRow("exact wins over earlier substring")
            << QStringList{"withdrawalamtinr", "debit"} << debit << 1;
        QTest::newRow("substring") << QStringList{"txndate", "withdrawalamtinr"} << debit << 1;
        // Both headers contain "dr", so if a two-letter synonym matched inside words, "drawer"
        // would be taken for the debit column. Such short synonyms must equal the whole header.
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
        // A real index is never below 0, so -1 can mark an empty result in the table without
        // clashing with one.
        QCOMPARE(found ? int(*found) : -1, expected);
    }

    // Each cell goes through all four readers, because one cell can be valid to several of them: a
    // plain 500 is text, an amount and a date serial. An amount of 0.0 says nothing by itself, so
    // has_amount separates a true zero from a cell with no figure.
    void cell_readers_data()
    {
        QTest::addColumn<SheetCell>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("has_amount");
        QTest::addColumn<QString>("date");
        QTest::newRow("empty") << SheetCell() << "" << 0.0 << false << "";
        // Serials count days from 1899-12-30. Serial 367 is 1901-01-01, and 133 days later gives
        // 1901-05-14 for 500.
        QTest::newRow("whole number") << number(500, true) << "500" << 500.0 << true << "1901-05-14";
        QTest::newRow("decimal keeps decimal form")
            << number(1000, false) << "1000.0" << 1000.0 << true << "1902-09-26";
        // Zero counts as an amount but not as a date, so the serial range starts above it.
        QTest::newRow("zero is an amount") << number(0, true) << "0" << 0.0 << true << "";
        QTest::newRow("serial day 1") << number(1, true) << "1" << 1.0 << true << "1899-12-31";
        // The whole part, 45662, is the day 2025-01-05. The .75 is the time of day and must not
        // round the date up to the 6th.
        QTest::newRow("serial fraction dropped")
            << number(45662.75) << "45662.75" << 45662.75 << true << "2025-01-05";
        // Past the range of serials taken as dates, yet still a valid amount. Without an upper
        // limit, large figures would turn into far-off dates.
        QTest::newRow("above serial range") << number(60001, true) << "60001" << 60001.0 << true << "";
        QTest::newRow("large decimal") << number(1e16) << "1e+16" << 1e16 << true << "";
        QTest::newRow("boolean is not a number") << boolean(true) << "True" << 0.0 << false << "";
        QTest::newRow("date cell") << date_cell(2025, 1, 5) << "2025-01-05" << 0.0 << false << "2025-01-05";
        QTest::newRow("text trimmed")
            << text(QStringLiteral("  1,250.00  ")) << "1,250.00" << 1250.0 << true << "";
        // A Cr or Dr marker sets the sign of the amount, Cr positive and Dr negative, with or
        // without a full stop after it. The text reader still returns the marker as printed.
        QTest::newRow("cr marker") << text(QStringLiteral("1,250.00 Cr")) << "1,250.00 Cr" << 1250.0 << true
                                   << "";
        QTest::newRow("dr marker") << text(QStringLiteral("1,250.00 Dr.")) << "1,250.00 Dr." << -1250.0
                                   << true << "";
        QTest::newRow("minus sign") << text(QStringLiteral("-500.00")) << "-500.00" << -500.0 << true << "";
        // The marker wins over a printed minus sign: -500.00 CR is read as +500, not -500.
        QTest::newRow("cr on a negative")
            << text(QStringLiteral("-500.00 CR")) << "-500.00 CR" << 500.0 << true << "";
        // Dashes printed in place of a figure stay visible as text but give no amount, so they
        // differ from a printed 0.
        QTest::newRow("dash") << text(QStringLiteral("-")) << "-" << 0.0 << false << "";
        QTest::newRow("double dash") << text(QStringLiteral("--")) << "--" << 0.0 << false << "";
        QTest::newRow("whole rupees in text") << text(QStringLiteral("500")) << "500" << 500.0 << true << "";
        QTest::newRow("whole rupees grouped")
            << text(QStringLiteral("1,00,000")) << "1,00,000" << 100000.0 << true << "";
        QTest::newRow("whole rupees with Dr")
            << text(QStringLiteral("58300 Dr")) << "58300 Dr" << -58300.0 << true << "";
        // A bare whole number is an amount, and so is one with a Dr marker, but here the currency
        // word in front of a figure without decimals leaves it without an amount.
        QTest::newRow("whole rupees after a currency word")
            << text(QStringLiteral("Rs 500")) << "Rs 500" << 0.0 << false << "";
        QTest::newRow("reference number with a slash")
            << text(QStringLiteral("512/77")) << "512/77" << 0.0 << false << "";
        // Slashed dates are read day first, so this is 5 January and not 1 May.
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
    // Doubles are compared by QCOMPARE with a relative tolerance, which shrinks to nothing at
    // zero. The rows that expect 0.0 therefore need an exact zero.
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
        // Empty and blank cells add neither text nor a separator, and the remaining cells are
        // trimmed and joined by one space. The null text at the end must not leave a trailing
        // space after the 2.
        const SheetRow row{text(QStringLiteral(" a ")), SheetCell(), number(2, true), text(QString())};
        QCOMPARE(_excel_row_text(row), QStringLiteral("a 2"));
        QCOMPARE(_excel_row_text(SheetRow{SheetCell(), text(QStringLiteral("  "))}), QString());
    }

    // The change from the previous balance decides the side. At 6010 the balance rose by 1010,
    // close enough to the 1000 held as debit, so that amount moves to credit and stays 1000. At
    // 6030 the rise is 1030, 30 off and beyond 2 percent, so nothing moves. With a hint of 500 and
    // a fall of 500, the hint becomes the debit.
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
        // An unchanged balance gives no direction, so the credit of 100 has to stay where it was.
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
        // Two rows are the least that show a movement: the first supplies the earlier balance, and
        // the second is the one checked. The call changes the rows in place.
        Transactions rows(2);
        rows[0].balance = 5000.0;
        rows[1].balance = balance;
        rows[1].debit = debit;
        rows[1].credit = credit;
        rows[1].amount_hint = hint;
        _reconcile_excel_running_balance(rows);
        QCOMPARE(rows[1].debit, expected_debit);
        QCOMPARE(rows[1].credit, expected_credit);
        // A hint is used up once it has become a debit or credit. It may stay only where neither
        // side was settled.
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
        // The filler lines carry text, so the row count doesn't depend on how blank lines are
        // treated.
        for (int i = 0; i < blank_rows; ++i)
            csv += "Account statement line\n";
        csv += "Date,Narration,Debit,Credit,Balance\n05/01/2025,NEFT IN,,100.00,100.00\n";
        const QString path = write_csv(csv);
        if (found) {
            QCOMPARE(parse_excel_statement(path).first.size(), size_t(1));
            return;
        }
        // QFAIL is reached only when the call returns normally. An exception other than UserError
        // isn't caught here and also ends in a failure. The message is compared in full, so any
        // rewording in the parser has to be repeated here.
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

    // The test writes no such file, so the refusal has to come from the extension, before any
    // attempt to open it could give a different error.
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

    // This header has a date, narration and both amounts, so it is recognised as a header and then
    // refused for the missing balance. The message must differ from the one for a header that was
    // never found.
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
};

// Runs the tests under QCoreApplication, with no display needed. The class has Q_OBJECT inside a
// .cpp file, so the .moc include has to follow its definition.
QTEST_GUILESS_MAIN(TestExcelStatement)
#include "test_excel_statement.moc"
