// The spreadsheet readers and the workbook writer: workbooks made by other
// programs (committed fixtures), CSV corner cases, damaged and hostile files,
// and a write-then-read round trip.
#include "core/transaction.h"
#include "sheets/csv_reader.h"
#include "sheets/xlsx_reader.h"
#include "sheets/xlsx_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <unzip.h>
#include <zip.h>

using namespace sheets;
using namespace core;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(FIXTURE_DIR "/") + QLatin1String(name);
}

const SheetCell& at(const SheetRows& rows, int row, int column)
{
    static const SheetCell empty;
    if (row < 1 || size_t(row) > rows.size() || column < 1 || size_t(column) > rows[size_t(row - 1)].size())
        return empty;
    return rows[size_t(row - 1)][size_t(column - 1)];
}

// A zip archive with the given parts; `chunks` repeats a part's data to build
// large entries without holding them in memory.
struct Part
{
    QByteArray name;
    QByteArray data;
    qint64 repeat = 1;
};

void write_zip(const QString& path, const std::vector<Part>& parts)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    for (const Part& part : parts) {
        zip_fileinfo info{};
        QCOMPARE(zipOpenNewFileInZip64(zip, part.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_BEST_SPEED, 1),
                 ZIP_OK);
        for (qint64 i = 0; i < part.repeat; ++i)
            QCOMPARE(zipWriteInFileInZip(zip, part.data.constData(), unsigned(part.data.size())), ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    }
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// The smallest package that names one worksheet, with the worksheet's part
// (or parts standing in for it) given by the caller.
std::vector<Part> package(std::vector<Part> sheet_parts)
{
    std::vector<Part> parts{
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
    };
    for (Part& part : sheet_parts)
        parts.push_back(std::move(part));
    return parts;
}

const QByteArray SHEET_START =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData>";
const QByteArray SHEET_END = "</sheetData></worksheet>";

QByteArray read_part(const QString& path, const char* name)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip || unzLocateFile(zip, name, 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return QByteArray();
    QByteArray data;
    char buffer[4096];
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    unzCloseCurrentFile(zip);
    unzClose(zip);
    return data;
}

} // namespace

class TestSheetReaders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString temp_path(const QString& name) const { return m_dir.filePath(name); }

    QString write_file(const QString& name, const QByteArray& data) const
    {
        const QString path = temp_path(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

  private slots:
    void formula_cells_give_cached_values()
    {
        const SheetRows rows = read_xlsx_active_sheet(fixture("formulas.xlsx"));
        QCOMPARE(rows.size(), size_t(6)); // up to the sparse row 6
        QCOMPARE(at(rows, 1, 5).text, QStringLiteral("Balance"));
        QCOMPARE(at(rows, 2, 4).kind, SheetCell::Kind::Number);
        QCOMPARE(at(rows, 2, 4).number, 1000.5);
        QCOMPARE(at(rows, 3, 3).integer, true);
        QCOMPARE(at(rows, 3, 4).kind, SheetCell::Kind::Empty); // left out of the file
        QCOMPARE(at(rows, 3, 5).number, 800.5);                // formula E2-C3+D3
        QCOMPARE(at(rows, 4, 5).number, 5800.5);
        QCOMPARE(at(rows, 4, 2).kind, SheetCell::Kind::Text); // formula with a text result
        QCOMPARE(at(rows, 4, 2).text, QStringLiteral("NEFT SALARY"));
        QCOMPARE(at(rows, 4, 6).text, QStringLiteral("#DIV/0!"));
        QCOMPARE(at(rows, 2, 6).kind, SheetCell::Kind::Boolean);
        QCOMPARE(at(rows, 2, 6).boolean, true);
        QCOMPARE(at(rows, 3, 6).boolean, false);
        QVERIFY(rows[4].empty()); // row 5 is not in the file
        QCOMPARE(rows[5].size(), size_t(4));
        QCOMPARE(at(rows, 6, 4).number, 42.0);
    }

    void date_formats_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("1900 date system") << fixture("dates.xlsx");
        QTest::newRow("1904 date system") << fixture("dates_1904.xlsx");
    }
    void date_formats()
    {
        QFETCH(QString, file);
        const SheetRows rows = read_xlsx_active_sheet(file);
        QCOMPARE(rows.size(), size_t(10));
        for (int row = 2; row <= 6; ++row) {
            QCOMPARE(at(rows, row, 2).kind, SheetCell::Kind::DateTime);
            QCOMPARE(at(rows, row, 2).date, QDate(2025, 1, 5));
        }
        QCOMPARE(at(rows, 6, 2).time_ms, (10 * 60 + 30) * 60 * 1000);
        QCOMPARE(at(rows, 7, 2).text, QStringLiteral("10:30:00")); // a time without a date
        QCOMPARE(at(rows, 8, 2).kind, SheetCell::Kind::Number);    // #,##0.00;[Red]-#,##0.00
        QCOMPARE(at(rows, 9, 2).kind, SheetCell::Kind::Number);    // "Day "0
        QCOMPARE(at(rows, 10, 2).kind, SheetCell::Kind::Number);   // General
        QCOMPARE(at(rows, 10, 2).number, 45662.0);
    }

    void date_format_codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("is_date");
        QTest::newRow("day month year") << "dd/mm/yyyy" << true;
        QTest::newRow("locale tag") << "[$-409]d-mmm-yyyy;@" << true;
        QTest::newRow("elapsed hours") << "[h]:mm:ss" << true;
        QTest::newRow("general") << "General" << false;
        QTest::newRow("money with colour") << "#,##0.00;[Red]-#,##0.00" << false;
        QTest::newRow("quoted letters") << "\"Days\" 0" << false;
        QTest::newRow("escaped letter") << "0\\d" << false;
        QTest::newRow("scientific") << "0.00E+00" << false;
        QTest::newRow("currency symbol tag") << "[$₹-4009] #,##0.00" << false;
    }
    void date_format_codes()
    {
        QFETCH(QString, code);
        QFETCH(bool, is_date);
        QCOMPARE(is_date_number_format(code), is_date);
    }

    void shared_strings_and_active_sheet()
    {
        const SheetRows rows = read_xlsx_active_sheet(fixture("shared_strings.xlsx"));
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(at(rows, 1, 1).text, QStringLiteral("Narration"));
        QCOMPARE(at(rows, 1, 2).text, QStringLiteral("Narration"));
        QCOMPARE(at(rows, 2, 1).text, QStringLiteral("UPI/123/SHOP ₹"));
        QCOMPARE(at(rows, 2, 2).text, QStringLiteral("हिंदी विवरण"));
        QCOMPARE(at(rows, 3, 1).text, QStringLiteral("NEFT TO RAVI")); // rich text, phonetic guide left out
        QCOMPARE(at(rows, 3, 2).text, QStringLiteral("LINE1\rLINE2"));
        QCOMPARE(at(rows, 3, 3).number, 20.0);
    }

    // Forms of worksheet XML that other writers produce; each sheet's first
    // row is read back as the texts of its cells (numbers as "#n").
    void sheet_xml_forms_data()
    {
        QTest::addColumn<QByteArray>("sheet_data");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no references")
            << QByteArray("<row><c><v>1</v></c><c t=\"inlineStr\"><is><t>b</t></is></c>"
                          "</row>")
            << QStringList{"#1", "b"};
        QTest::newRow("sparse references")
            << QByteArray("<row r=\"1\"><c r=\"C1\"><v>3</v></c><c><v>4</v></c></row>")
            << QStringList{"", "", "#3", "#4"};
        QTest::newRow("entities and character references")
            << QByteArray(
                   "<row><c t=\"inlineStr\"><is><t>A&amp;B &lt;&#8377;&#x20B9;&gt; &quot;q&apos;</t></is></c>"
                   "</row>")
            << QStringList{"A&B <₹₹> \"q'"};
        QTest::newRow("cdata and comments")
            << QByteArray("<row><!-- note --><c t=\"inlineStr\"><is><t><![CDATA[<raw>&]]></t></is></c>"
                          "<c><?pi x?><v>2.5</v></c></row>")
            << QStringList{"<raw>&", "#2.5"};
        QTest::newRow("namespace prefixes and single quotes")
            << QByteArray("<x:row r='1'><x:c r='B1' t='inlineStr'><x:is><x:t>p</x:t></x:is></x:c></x:row>")
            << QStringList{"", "p"};
        QTest::newRow("self-closing and valueless cells")
            << QByteArray("<row><c r=\"A1\" s=\"0\"/><c r=\"B1\"><f>A1</f></c><c r=\"C1\"><v>7</v></c></row>")
            << QStringList{"", "", "#7"};
        QTest::newRow("carriage returns normalised")
            << QByteArray("<row><c t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c></row>")
            << QStringList{"a\nb\nc"};
    }
    void sheet_xml_forms()
    {
        QFETCH(QByteArray, sheet_data);
        QFETCH(QStringList, expected);
        QByteArray sheet = SHEET_START + sheet_data + SHEET_END;
        if (sheet_data.contains("x:row"))
            sheet.replace("<worksheet xmlns=", "<x:worksheet xmlns:x=")
                .replace("<sheetData>", "<x:sheetData>")
                .replace("</sheetData></worksheet>", "</x:sheetData></x:worksheet>");
        const QString path = temp_path(QStringLiteral("form.xlsx"));
        QFile::remove(path);
        write_zip(path, package({{"xl/worksheets/sheet1.xml", sheet}}));
        const SheetRows rows = read_xlsx_active_sheet(path);
        QVERIFY(!rows.empty());
        QStringList texts;
        for (const SheetCell& cell : rows.front())
            texts.append(cell.kind == SheetCell::Kind::Number ? QStringLiteral("#%1").arg(cell.number)
                                                              : cell.text);
        QCOMPARE(texts, expected);
    }

    void malformed_sheet_xml_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::newRow("mismatched end tag") << SHEET_START + "<row><c><v>1</c></v></row>" + SHEET_END;
        QTest::newRow("cut short") << SHEET_START + "<row><c><v>1</v></c>";
        QTest::newRow("unknown entity")
            << SHEET_START + "<row><c t=\"str\"><v>&nbsp;</v></c></row>" + SHEET_END;
        QTest::newRow("document type") << "<!DOCTYPE x [<!ENTITY a \"b\">]>" + SHEET_START + SHEET_END;
        QTest::newRow("null character reference")
            << SHEET_START + "<row><c t=\"str\"><v>&#0;</v></c></row>" + SHEET_END;
    }
    void malformed_sheet_xml()
    {
        QFETCH(QByteArray, sheet);
        const QString path = temp_path(QStringLiteral("malformed.xlsx"));
        QFile::remove(path);
        write_zip(path, package({{"xl/worksheets/sheet1.xml", sheet}}));
        try {
            read_xlsx_active_sheet(path);
            QFAIL("a malformed sheet was read");
        } catch (const UserError& error) {
            QVERIFY2(error.message().contains(QLatin1String("damaged")), qPrintable(error.message()));
        }
    }

    void csv_records_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::newRow("quoting and line breaks") << QByteArray("\xEF\xBB\xBF"
                                                               "a,\"b,\"\"c\"\"\nd\",e\r\n")
                                                 << QList<QStringList>{{"a", "b,\"c\"\nd", "e"}};
        QTest::newRow("blank lines are rows without cells")
            << QByteArray("a\n\r\nb,\n") << QList<QStringList>{{"a"}, {}, {"b", ""}};
        QTest::newRow("quote inside an unquoted field is text")
            << QByteArray("5\" pipe,\"x\"y\rz") << QList<QStringList>{{"5\" pipe", "xy"}, {"z"}};
        QTest::newRow("only the first byte-order mark is skipped")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFq") << QList<QStringList>{{QString(QChar(0xFEFF)) + "q"}};
        QTest::newRow("empty file") << QByteArray() << QList<QStringList>{};
    }
    void csv_records()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<QStringList>, expected);
        const SheetRows rows = parse_csv_data(data);
        QCOMPARE(rows.size(), size_t(expected.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            QStringList texts;
            for (const SheetCell& cell : rows[r]) {
                QCOMPARE(cell.kind, SheetCell::Kind::Text);
                texts.append(cell.text);
            }
            QCOMPARE(texts, expected[qsizetype(r)]);
        }
    }

    // Every hostile or damaged file ends in a UserError whose message names
    // the problem, never in a crash or a silent partial read.
    void hostile_files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message_part");
        QTest::newRow("truncated zip") << "truncated.xlsx"
                                       << "damaged";
        QTest::newRow("not a zip") << "text.xlsx"
                                   << "damaged";
        QTest::newRow("old xls or protected") << "protected.xlsx"
                                              << "password-protected or in the old .xls";
        QTest::newRow("missing worksheet part") << "no_sheet.xlsx"
                                                << "no worksheet";
        QTest::newRow("broken sheet xml") << "broken_xml.xlsx"
                                          << "damaged";
        QTest::newRow("shared string out of range") << "bad_string.xlsx"
                                                    << "damaged";
        QTest::newRow("zip bomb") << "bomb.xlsx"
                                  << "more than 200 MB";
        QTest::newRow("a million columns") << "wide.xlsx"
                                           << "more columns";
        QTest::newRow("column past XFD") << "far_column.xlsx"
                                         << "more columns";
        QTest::newRow("row past the last") << "far_row.xlsx"
                                           << "more rows";
        QTest::newRow("missing file") << "missing.xlsx"
                                      << "Cannot open";
        QTest::newRow("invalid UTF-8 CSV") << "latin1.csv"
                                           << "not UTF-8";
        QTest::newRow("unclosed quote CSV") << "unclosed.csv"
                                            << "never closed (it opens on line 2)";
        QTest::newRow("a million columns CSV") << "wide.csv"
                                               << "more than 16384 columns";
    }
    void hostile_files()
    {
        QFETCH(QString, name);
        QFETCH(QString, message_part);
        const QString path = temp_path(name);
        if (name == u"truncated.xlsx") {
            write_xlsx_workbook(temp_path("whole.xlsx"),
                                {"S", {"Date", "Narration"}, {{QString("x"), 1.0}}, {}});
            QFile whole(temp_path("whole.xlsx"));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            write_file(name, whole.readAll().left(whole.size() / 2));
        } else if (name == u"text.xlsx") {
            write_file(name, "Date,Narration\n");
        } else if (name == u"protected.xlsx") {
            write_file(name, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(512, '\0'));
        } else if (name == u"no_sheet.xlsx") {
            write_zip(path, package({}));
        } else if (name == u"broken_xml.xlsx") {
            write_zip(path, package({{"xl/worksheets/sheet1.xml", SHEET_START + "<row><c><v>1</v></row>"}}));
        } else if (name == u"bad_string.xlsx") {
            write_zip(path, package({{"xl/worksheets/sheet1.xml",
                                      SHEET_START + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>" +
                                          SHEET_END}}));
        } else if (name == u"bomb.xlsx") {
            // 210 MB of blanks inside a valid sheet, about 1 MB on disk.
            write_zip(path, package({{"xl/worksheets/sheet1.xml", QByteArray(1 << 20, ' '), 210}}));
            QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
        } else if (name == u"wide.xlsx") {
            QByteArray row = "<row r=\"1\">";
            for (int i = 0; i < 1000000; ++i)
                row += "<c><v>1</v></c>";
            write_zip(path,
                      package({{"xl/worksheets/sheet1.xml", SHEET_START + row + "</row>" + SHEET_END}}));
        } else if (name == u"far_column.xlsx") {
            write_zip(path,
                      package({{"xl/worksheets/sheet1.xml",
                                SHEET_START + "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>" + SHEET_END}}));
        } else if (name == u"far_row.xlsx") {
            write_zip(path,
                      package({{"xl/worksheets/sheet1.xml",
                                SHEET_START + "<row r=\"1048577\"><c><v>1</v></c></row>" + SHEET_END}}));
        } else if (name == u"latin1.csv") {
            write_file(name, "Date,Narration\n05/01/2025,Caf\xE9\n");
        } else if (name == u"unclosed.csv") {
            write_file(name, "Date,Narration\n05/01/2025,\"NEFT\n06/01/2025,ATM\n");
        } else if (name == u"wide.csv") {
            write_file(name, QByteArray(1000000, ','));
        }
        try {
            if (name.endsWith(QLatin1String(".csv")))
                read_csv_rows(path);
            else
                read_xlsx_active_sheet(path);
            QFAIL("the file was read");
        } catch (const UserError& error) {
            QVERIFY2(error.message().contains(message_part), qPrintable(error.message()));
        }
    }

    void limits_are_configurable()
    {
        // The bounds hold for every part, not only for the worksheet.
        QByteArray row = "<row r=\"1\">";
        for (int i = 1; i <= 100; ++i)
            row += "<c><v>1</v></c>";
        const QString path = temp_path("cells.xlsx");
        write_zip(path, package({{"xl/worksheets/sheet1.xml", SHEET_START + row + "</row>" + SHEET_END}}));
        QCOMPARE(read_xlsx_active_sheet(path).front().size(), size_t(100));
        SheetLimits limits;
        limits.max_cells = 99;
        QVERIFY_THROWS_EXCEPTION(UserError, read_xlsx_active_sheet(path, limits));
        limits = SheetLimits();
        limits.max_bytes = 1000;
        QVERIFY_THROWS_EXCEPTION(UserError, read_xlsx_active_sheet(path, limits));
        limits = SheetLimits();
        limits.max_cells = 2;
        QVERIFY_THROWS_EXCEPTION(UserError, parse_csv_data("a,b,c", limits));
    }

    void writer_round_trip()
    {
        const QString long_text(40000, QLatin1Char('x'));
        WorkbookSheet sheet;
        sheet.name = QStringLiteral("Transactions");
        sheet.headers = QStringList{"Date", "Narration", "Reference", "Debit", "Credit", "Balance", "Source"};
        sheet.rows = {
            {QStringLiteral("2025-01-05"), QStringLiteral("NEFT \"IN\", ₹ <&> हिंदी"), QString(), 1000.0, 0.0,
             1234.56, QStringLiteral("a.pdf")},
            {QStringLiteral("05/04/2025"), long_text, QStringLiteral("  padded  "), -0.5, std::nan(""), 1e-7,
             QStringLiteral("b.xlsx")},
        };
        sheet.column_widths = {14, 60, 24, 14, 14, 14, 24};
        const QString path = temp_path("round_trip.xlsx");
        write_xlsx_workbook(path, sheet);

        const SheetRows rows = read_xlsx_active_sheet(path);
        QCOMPARE(rows.size(), size_t(3));
        for (int c = 0; c < sheet.headers.size(); ++c)
            QCOMPARE(at(rows, 1, c + 1).text, sheet.headers.at(c));
        QCOMPARE(at(rows, 2, 1).text, QStringLiteral("2025-01-05")); // text, not a date
        QCOMPARE(at(rows, 2, 2).text, QStringLiteral("NEFT \"IN\", ₹ <&> हिंदी"));
        QCOMPARE(at(rows, 2, 3).kind, SheetCell::Kind::Empty);
        QCOMPARE(at(rows, 2, 4).kind, SheetCell::Kind::Number);
        QCOMPARE(at(rows, 2, 4).number, 1000.0);
        QCOMPARE(at(rows, 2, 5).number, 0.0);
        QCOMPARE(at(rows, 2, 6).number, 1234.56);
        QCOMPARE(at(rows, 3, 2).text.size(), qsizetype(32767)); // cut to what a cell holds
        QCOMPARE(at(rows, 3, 3).text, QStringLiteral("  padded  "));
        QCOMPARE(at(rows, 3, 4).number, -0.5);
        QCOMPARE(at(rows, 3, 5).kind, SheetCell::Kind::Empty); // not a number: left blank
        QCOMPARE(at(rows, 3, 6).number, 1e-7);

        const QByteArray xml = read_part(path, "xl/worksheets/sheet1.xml");
        QVERIFY(xml.contains("topLeftCell=\"A2\""));
        QVERIFY(xml.contains("state=\"frozen\""));
        QVERIFY(xml.contains("<autoFilter ref=\"A1:G3\"/>"));
        QVERIFY(xml.contains("<col min=\"2\" max=\"2\" width=\"60.7109375\""));
        QVERIFY(read_part(path, "xl/workbook.xml").contains("name=\"Transactions\""));
        QVERIFY(read_part(path, "xl/styles.xml").contains("<b/>"));
    }

    void writer_errors()
    {
        QVERIFY_THROWS_EXCEPTION(UserError,
                                 write_xlsx_workbook(temp_path("bad.xlsx"), {"a/b", {"x"}, {}, {}}));
        QVERIFY(!QFile::exists(temp_path("bad.xlsx")));
        QVERIFY_THROWS_EXCEPTION(
            UserError, write_xlsx_workbook(temp_path("no/such/folder/x.xlsx"), {"S", {"x"}, {}, {}}));
    }
};

QTEST_GUILESS_MAIN(TestSheetReaders)
#include "test_sheet_readers.moc"
