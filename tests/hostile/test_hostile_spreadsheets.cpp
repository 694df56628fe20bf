// Hostile spreadsheets through parse_excel_statement: zip bombs, missing and
// broken parts, CSV that is not UTF-8 or never closes a quote. Each ends in
// the user's message; memory is bounded as for the other hostile inputs.
#include "bank_parser/excel_statement.h"
#include "hostile_fixture.h"
#include "sheets/csv_reader.h"

#include <QTemporaryDir>

namespace {

Outcome read_sheet(const QString& path)
{
    return outcome_of([&] { return bank_parser::parse_excel_statement(path); });
}

} // namespace

class TestHostileSpreadsheets : public QObject
{
    Q_OBJECT

  private slots:
    void hostileSpreadsheets_data();
    void hostileSpreadsheets();
    void readerBoundsAreNotBuffers();

  private:
    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

// Spreadsheets through the statement import: each ends in the user's message.
void TestHostileSpreadsheets::hostileSpreadsheets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message_part");
    QTest::newRow("zip bomb") << "bomb.xlsx"
                              << "more than 200 MB";
    QTest::newRow("zip bomb of rows") << "rows_bomb.xlsx"
                                      << "too large";
    QTest::newRow("missing sheet part") << "no_sheet.xlsx"
                                        << "no worksheet";
    QTest::newRow("no workbook part") << "no_workbook.xlsx"
                                      << "";
    QTest::newRow("invalid sheet XML") << "broken.xlsx"
                                       << "damaged";
    QTest::newRow("invalid workbook XML") << "broken_workbook.xlsx"
                                          << "";
    QTest::newRow("empty file") << "empty.xlsx"
                                << "";
    QTest::newRow("invalid UTF-8 CSV") << "latin1.csv"
                                       << "not UTF-8";
    QTest::newRow("quoted field never closed") << "unclosed.csv"
                                               << "never closed";
    QTest::newRow("quote opened on the last byte") << "last_quote.csv"
                                                   << "never closed";
    QTest::newRow("CSV of one 30 MB line") << "one_line.csv"
                                           << "header was not found";
    QTest::newRow("CSV without a header") << "no_header.csv"
                                          << "header was not found";
}

void TestHostileSpreadsheets::hostileSpreadsheets()
{
    QFETCH(QString, name);
    QFETCH(QString, message_part);
    const QString path = file(name);
    if (name == u"bomb.xlsx") {
        // 210 MB of blanks in the sheet, about 1 MB on disk.
        QVERIFY(write_zip(path, workbook(QByteArray(1 << 20, ' '), 210)));
        QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
    } else if (name == u"rows_bomb.xlsx") {
        // Six million cells inflated from a few hundred kilobytes: past the
        // cell bound long before memory runs short.
        QByteArray rows;
        for (int i = 0; i < 1000; ++i)
            rows += "<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c>"
                    "<c><v>4</v></c><c><v>5</v></c><c><v>6</v></c></row>";
        QVERIFY(write_zip(path, workbook(rows, 1000)));
    } else if (name == u"no_sheet.xlsx") {
        QVERIFY(write_zip(path, workbook(std::nullopt)));
    } else if (name == u"no_workbook.xlsx") {
        QVERIFY(write_zip(path, {{"_rels/.rels", RELS}}));
    } else if (name == u"broken.xlsx") {
        QVERIFY(write_zip(path, workbook(SHEET_START + STATEMENT_ROWS + "<row><c><v>1</v></row>")));
    } else if (name == u"broken_workbook.xlsx") {
        QList<Part> parts = workbook(SHEET_START + STATEMENT_ROWS + SHEET_END);
        parts[1].data = "<workbook><sheets><sheet name=\"S\" r:id=";
        QVERIFY(write_zip(path, parts));
    } else if (name == u"empty.xlsx") {
        QVERIFY(write_file(path, {}));
    } else if (name == u"latin1.csv") {
        QVERIFY(write_file(path,
                           "Date,Narration,Debit,Credit,Balance\n05/01/2025,Caf\xE9 Coffee,10.00,,90.00\n"));
    } else if (name == u"unclosed.csv") {
        QVERIFY(write_file(path, "Date,Narration,Debit,Credit,Balance\n05/01/2025,\"NEFT IN,,10.00,90.00\n"
                                 "06/01/2025,ATM,5.00,,85.00\n"));
    } else if (name == u"last_quote.csv") {
        QVERIFY(write_file(path, "Date,Narration,Debit,Credit,Balance\n05/01/2025,NEFT,,10.00,\""));
    } else if (name == u"one_line.csv") {
        QVERIFY(write_file(path, "05/01/2025,NEFT," + QByteArray(30 << 20, 'x') + ",10.00,"));
    } else if (name == u"no_header.csv") {
        QVERIFY(write_file(path, QByteArray("1,2,3\n").repeated(10000)));
    }
    QVERIFY(
        write_zip(file(QStringLiteral("sanity.xlsx")), workbook(SHEET_START + STATEMENT_ROWS + SHEET_END)));
    QCOMPARE(read_sheet(file(QStringLiteral("sanity.xlsx"))).rows.size(), size_t(1));

    const Outcome outcome = read_sheet(path);
    QVERIFY2(outcome.error, "the file was read");
    QVERIFY2(!outcome.error->isEmpty() && outcome.error->contains(message_part), qPrintable(*outcome.error));
}

// The CSV reader once allocated its whole byte bound for every file it read
// (200 MB for a 100-byte download); a bound past any memory must still read.
void TestHostileSpreadsheets::readerBoundsAreNotBuffers()
{
    const QString path = file(QStringLiteral("small.csv"));
    QVERIFY(write_file(path, "Date,Narration,Debit,Credit,Balance\n05/01/2025,NEFT IN,,10.00,90.00\n"));
    sheets::SheetLimits limits;
    limits.max_bytes = qint64(1) << 41;
    QCOMPARE(sheets::read_csv_rows(path, limits).size(), size_t(2));
}

HOSTILE_TEST_MAIN(TestHostileSpreadsheets)

#include "test_hostile_spreadsheets.moc"
