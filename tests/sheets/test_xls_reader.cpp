// The Excel 97-2003 reader, judged against the .xlsx reader: the same cells
// written by the test as .xlsx (the export writer) and as .xls (the BIFF8
// generator) read alike, dates as in the committed date fixtures, and the
// workbooks it must refuse.
#include "core/transaction.h"
#include "sheets/xls_reader.h"
#include "sheets/xlsx_reader.h"
#include "sheets/xlsx_writer.h"
#include "support/xls_workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sheets;
using namespace test_support;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(FIXTURE_DIR "/") + QLatin1String(name);
}

// Cell for cell: kind, text, number (and whether it is whole), date and time.
void compare_sheets(const SheetRows& actual, const SheetRows& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (size_t r = 0; r < actual.size(); ++r) {
        QCOMPARE(actual[r].size(), expected[r].size());
        for (size_t c = 0; c < actual[r].size(); ++c) {
            const SheetCell& a = actual[r][c];
            const SheetCell& e = expected[r][c];
            const QByteArray where = QStringLiteral("row %1, column %2").arg(r + 1).arg(c + 1).toUtf8();
            QVERIFY2(a.kind == e.kind, where.constData());
            QVERIFY2(a.text == e.text,
                     (where + ": " + a.text.toUtf8() + " | " + e.text.toUtf8()).constData());
            QVERIFY2(a.number == e.number, where.constData());
            QVERIFY2(a.integer == e.integer, where.constData());
            QVERIFY2(a.date == e.date, where.constData());
            QVERIFY2(a.time_ms == e.time_ms, where.constData());
        }
    }
}

} // namespace

class TestXlsReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

  private slots:
    void same_cells_as_the_xlsx_twin()
    {
        // Row 1 is the writer's header row; an empty row and gaps in rows
        // stay where they are; numbers whole and not, large and negative.
        const QStringList headers{"Date", "Narration", "Debit", "Credit", "Balance"};
        const std::vector<std::vector<WorkbookValue>> rows{
            {QStringLiteral("01/04/2025"), QStringLiteral("UPI/₹ हिंदी विवरण"), 450.0, QString(), 49550.0},
            {},
            {QStringLiteral("03/04/2025"), QString(), QString(), 25000.25, 74550.25},
            {QString(), QString(), -12.5, 1e16, 123456789012.0},
            {QStringLiteral("Closing balance"), QString(), QString(), QString(), 1234.56}};
        const QString xlsx = m_dir.filePath(QStringLiteral("twin.xlsx"));
        write_xlsx_workbook(xlsx, {QStringLiteral("Sheet1"), headers, rows, {}});

        XlsRows xls_rows;
        std::vector<XlsValue> header_row;
        for (const QString& header : headers)
            header_row.emplace_back(header);
        xls_rows.push_back(header_row);
        for (const auto& row : rows) {
            std::vector<XlsValue> cells;
            for (const WorkbookValue& value : row) {
                if (const QString* text = std::get_if<QString>(&value); text && text->isEmpty())
                    cells.emplace_back(std::monostate{});
                else if (text)
                    cells.emplace_back(*text);
                else
                    cells.emplace_back(std::get<double>(value));
            }
            xls_rows.push_back(cells);
        }
        const QString xls = m_dir.filePath(QStringLiteral("twin.xls"));
        write_xls_workbook(xls, xls_rows);

        compare_sheets(read_xls_first_sheet(xls), read_xlsx_active_sheet(xlsx));
    }

    void dates_as_in_the_xlsx_fixtures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("date1904");
        QTest::newRow("1900 date system") << fixture("dates.xlsx") << false;
        QTest::newRow("1904 date system") << fixture("dates_1904.xlsx") << true;
    }
    void dates_as_in_the_xlsx_fixtures()
    {
        // The rows of tests/bank_parser/fixtures/make_fixtures.py's dates():
        // one day in many number formats, beside numbers whose formats only
        // look like dates.
        QFETCH(QString, fixture);
        QFETCH(bool, date1904);
        const double day = date1904 ? 45662 - 1462 : 45662; // 5 January 2025
        const XlsRows rows{{QStringLiteral("Format"), QStringLiteral("Value")},
                           {QStringLiteral("builtin 14"), XlsFormatted{day, {}, 14}},
                           {QStringLiteral("dd/mm/yyyy"), XlsFormatted{day, "dd/mm/yyyy"}},
                           {QStringLiteral("d-mmm-yy"), XlsFormatted{day, "d-mmm-yy"}},
                           {QStringLiteral("locale tag"), XlsFormatted{day, "[$-409]d-mmm-yyyy;@"}},
                           {QStringLiteral("with time"), XlsFormatted{day + 0.4375, "yyyy-mm-dd h:mm:ss"}},
                           {QStringLiteral("time only"), XlsFormatted{0.4375, "h:mm"}},
                           {QStringLiteral("money"), XlsFormatted{1234.5, "#,##0.00;[Red]-#,##0.00"}},
                           {QStringLiteral("quoted d"), XlsFormatted{7, "\"Day \"0"}},
                           {QStringLiteral("general"), 45662.0}};
        XlsOptions options;
        options.date1904 = date1904;
        const QString xls = m_dir.filePath(QStringLiteral("dates.xls"));
        write_xls_workbook(xls, rows, options);
        compare_sheets(read_xls_first_sheet(xls), read_xlsx_active_sheet(fixture));
    }

    void refused_workbooks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("max_cells");
        QTest::addColumn<QString>("message");
        const XlsRows rows{{QStringLiteral("Date"), 1.0}};
        XlsOptions password;
        password.password = true;
        QTest::newRow("password") << xls_workbook(rows, password) << qint64(5'000'000) << "password";
        // FreeXL makes room for every cell a sheet claims, in every sheet.
        XlsOptions huge;
        huge.claimed_rows = 65536;
        huge.claimed_columns = 256;
        QTest::newRow("a sheet claiming 16 million cells")
            << xls_workbook(rows, huge) << qint64(5'000'000) << "more than 5000000 cells";
        XlsOptions many;
        many.claimed_rows = 1000;
        many.claimed_columns = 10;
        many.extra_sheets = 3;
        QTest::newRow("sheets past the limit together")
            << xls_workbook(rows, many) << qint64(30'000) << "more than 30000 cells";
        // FreeXL trusts these and reads or writes past its buffers, or drops
        // the cells in silence; the reader refuses them first.
        XlsOptions unterminated;
        unterminated.sheet_unterminated = true;
        QTest::newRow("a sheet without its end record")
            << xls_workbook(rows, unterminated) << qint64(5'000'000) << "damaged";
        XlsOptions understated;
        understated.claimed_rows = 1;
        QTest::newRow("cells past the sheet's stated size")
            << xls_workbook({{QStringLiteral("Date")}, {QStringLiteral("01/04/2025")}}, understated)
            << qint64(5'000'000) << "damaged";
        const QByteArray whole = xls_workbook(rows);
        QTest::newRow("cut short") << whole.left(1536) << qint64(5'000'000) << "damaged";
        QByteArray no_workbook = whole;
        no_workbook.replace(QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16),
                            QByteArray("B\0o\0o\0k\0x\0x\0x\0x\0", 16));
        QTest::newRow("no Workbook stream") << no_workbook << qint64(5'000'000) << "damaged";
        QTest::newRow("compound file header only")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\xFF')
            << qint64(5'000'000) << "damaged";
    }
    void refused_workbooks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, max_cells);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("refused.xls"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        SheetLimits limits;
        limits.max_cells = max_cells;
        try {
            read_xls_first_sheet(path, limits);
            QFAIL("the workbook was read");
        } catch (const core::UserError& error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    void missing_file()
    {
        QVERIFY_THROWS_EXCEPTION(core::UserError,
                                 read_xls_first_sheet(m_dir.filePath(QStringLiteral("missing.xls"))));
    }
};

QTEST_GUILESS_MAIN(TestXlsReader)
#include "test_xls_reader.moc"
