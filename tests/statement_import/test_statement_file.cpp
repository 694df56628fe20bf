// What a statement file is, told by its first bytes (its name only settles
// kinds of text), and bank downloads in every kind banks send read exactly as
// the same sheet saved as .xlsx.
#include "statement_import/statement_file.h"
#include "support/bank_downloads.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using statement_import::StatementKind;
using namespace test_support;

Q_DECLARE_METATYPE(StatementKind)

namespace {

const char* kind_name(StatementKind kind)
{
    switch (kind) {
    case StatementKind::Pdf:
        return "Pdf";
    case StatementKind::Xlsx:
        return "Xlsx";
    case StatementKind::Xls:
        return "Xls";
    case StatementKind::HtmlTable:
        return "HtmlTable";
    case StatementKind::Csv:
        return "Csv";
    case StatementKind::TabSeparated:
        return "TabSeparated";
    case StatementKind::StatementText:
        return "StatementText";
    case StatementKind::Unknown:
        break;
    }
    return "Unknown";
}

} // namespace

class TestStatementFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

  private slots:
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("name");
        QTest::addColumn<StatementKind>("kind");
        QTest::addColumn<QString>("reason"); // a part of it, for Unknown
        const QByteArray workbook = xls_workbook({{QStringLiteral("Date")}});
        QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj") << "e.pdf"
                             << StatementKind::Pdf << "";
        QTest::newRow("PDF after junk, named .xls") << QByteArray(700, '\0') + "%PDF-1.4\n"
                                                    << "statement.xls" << StatementKind::Pdf << "";
        QTest::newRow("%PDF past the first 1024 bytes is text")
            << QByteArray(1100, 'a') + "%PDF-1.4\n"
            << "statement.txt" << StatementKind::StatementText << "";
        // Text named as a binary kind goes to that kind's reader, which says
        // why it cannot read it; no text reads to no rows in silence.
        QTest::newRow("text named .pdf")
            << QByteArray("These are notes, not a PDF.\n") << "notes.pdf" << StatementKind::Pdf << "";
        QTest::newRow("text named .xlsx")
            << QByteArray("Date  Narration\n") << "statement.xlsx" << StatementKind::Xlsx << "";
        QTest::newRow("zip workbook named .xls")
            << QByteArray("PK\x03\x04\x14\0\x06\0", 8) << "statement.xls" << StatementKind::Xlsx << "";
        QTest::newRow("compound file named .xlsx") << workbook.left(statement_import::STATEMENT_SNIFF_BYTES)
                                                   << "statement.xlsx" << StatementKind::Xls << "";
        QTest::newRow("HTML named .xls") << QByteArray("<html><body><table><tr><td>Date") << "statement.xls"
                                         << StatementKind::HtmlTable << "";
        QTest::newRow("HTML after a mark and blanks, upper case")
            << QByteArray("\xEF\xBB\xBF \r\n\t<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">")
            << "statement.xls" << StatementKind::HtmlTable << "";
        QTest::newRow("a bare table")
            << QByteArray("<TABLE border=1><tr>") << "statement.xls" << StatementKind::HtmlTable << "";
        QTest::newRow("HTML after a comment and an XML declaration")
            << QByteArray("<?xml version=\"1.0\"?>\n<!-- generated\n by the bank --><html xmlns=\"x\">")
            << "statement.csv" << StatementKind::HtmlTable << "";
        QTest::newRow("a table after a heading, named .xls")
            << QByteArray("<div class=\"title\">Account Statement</div>\r\n<TABLE><tr><td>Date")
            << "statement.xls" << StatementKind::HtmlTable << "";
        QTest::newRow("a table tag in text named .txt")
            << QByteArray("NOTE: see <table> below\nDate  Narration\n") << "statement.txt"
            << StatementKind::StatementText << "";
        QTest::newRow("tab-separated named .xls")
            << QByteArray("HDFC BANK\r\nDate\tNarration\tClosing Balance\r\n") << "statement.xls"
            << StatementKind::TabSeparated << "";
        QTest::newRow("tab-separated named .csv") << QByteArray("Date\tNarration\tBalance\n")
                                                  << "statement.csv" << StatementKind::TabSeparated << "";
        QTest::newRow("CSV") << QByteArray("Date,Narration,Balance\n") << "statement.CSV"
                             << StatementKind::Csv << "";
        QTest::newRow("CSV with a tab in a field") << QByteArray("Date,Narration\n01/04/2025,\"A\tB\"\n")
                                                   << "statement.csv" << StatementKind::Csv << "";
        QTest::newRow("control characters in UTF-8 are still text")
            << QByteArray("\x01\x02 not a statement\r\n") << "corrupt.csv" << StatementKind::Csv << "";
        QTest::newRow("CSV in Latin-1 is text for the CSV reader to judge")
            << QByteArray("Date,Narration\n01/04/2025,Caf\xE9\n") << "statement.csv" << StatementKind::Csv
            << "";
        QTest::newRow("statement text") << QByteArray("STATE BANK OF INDIA\nTxn Date  Description\n")
                                        << "statement.txt" << StatementKind::StatementText << "";
        QTest::newRow("tabs in text named .txt")
            << QByteArray("Date\tNarration\n") << "statement.txt" << StatementKind::StatementText << "";
        QTest::newRow("text without tabs named .xls")
            << QByteArray("Date  Narration  Balance\n") << "statement.xls" << StatementKind::StatementText
            << "";
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        QTest::newRow("UTF-16 tab-separated text")
            << QByteArray("\xFF\xFE") + QByteArray(utf16(QStringLiteral("Date\tNarration\r\n")))
            << "statement.xls" << StatementKind::TabSeparated << "";
        QTest::newRow("Excel 2003 XML")
            << QByteArray("<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n<Workbook "
                          "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">")
            << "statement.xls" << StatementKind::Unknown << "Excel 2003 XML spreadsheet";
        QTest::newRow("program") << QByteArray("\x7F"
                                               "ELF\x02\x01\x01\0\0\0\0\0",
                                               12)
                                 << "statement.xls" << StatementKind::Unknown << "7F 45 4C 46 02 01 01 00";
        QTest::newRow("image") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << "statement.pdf"
                               << StatementKind::Unknown << "89 50 4E 47";
        QTest::newRow("image without a NUL in its head")
            << QByteArray("\xFF\xD8\xFF\xE0\x01\x02\x03\x04JFIF") << "statement.csv" << StatementKind::Unknown
            << "FF D8 FF E0 01 02 03 04";
        // An empty file tells nothing: its name picks the reader that reports it.
        QTest::newRow("empty, named .xls") << QByteArray() << "empty.xls" << StatementKind::Xls << "";
        QTest::newRow("empty, named .txt")
            << QByteArray() << "empty.txt" << StatementKind::StatementText << "";
    }
    void kinds()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, name);
        QFETCH(StatementKind, kind);
        QFETCH(QString, reason);
        const statement_import::StatementFileKind found = statement_import::statement_kind_of(head, name);
        QCOMPARE(kind_name(found.kind), kind_name(kind));
        QVERIFY2(found.reason.contains(reason), qPrintable(found.reason));
        QCOMPARE(found.reason.isEmpty(), kind != StatementKind::Unknown);
        // The file says the same as its first bytes.
        const QString path = m_dir.filePath(name);
        write_bytes(path, head);
        QCOMPARE(kind_name(statement_import::statement_file_kind(path).kind), kind_name(kind));
    }

    void bank_downloads_read_as_their_xlsx_twin_data()
    {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("form");
        QTest::addColumn<StatementKind>("kind");
        const auto downloads = bank_downloads();
        for (int bank = 0; bank < int(downloads.size()); ++bank) {
            const QByteArray name = downloads[size_t(bank)].bank.toUtf8();
            QTest::addRow("%s, Excel 97-2003", name.constData()) << bank << "xls" << StatementKind::Xls;
            QTest::addRow("%s, HTML named .xls", name.constData())
                << bank << "html" << StatementKind::HtmlTable;
            QTest::addRow("%s, tab-separated named .xls", name.constData())
                << bank << "tabs" << StatementKind::TabSeparated;
        }
    }
    void bank_downloads_read_as_their_xlsx_twin()
    {
        QFETCH(int, bank);
        QFETCH(QString, form);
        QFETCH(StatementKind, kind);
        const BankDownload download = bank_downloads().at(size_t(bank));
        const QString twin = m_dir.filePath(download.bank + QStringLiteral(".xlsx"));
        write_download_xlsx(twin, download);
        const QString path = m_dir.filePath(download.bank + QStringLiteral(".xls"));
        if (form == u"xls")
            write_download_xls(path, download);
        else
            write_bytes(path, form == u"html" ? download_html(download) : download_tab_separated(download));

        QCOMPARE(kind_name(statement_import::statement_file_kind(path).kind), kind_name(kind));
        QCOMPARE(kind_name(statement_import::statement_file_kind(twin).kind), kind_name(StatementKind::Xlsx));
        const statement_import::StatementRows read = statement_import::read_statement_rows(path);
        const statement_import::StatementRows expected = statement_import::read_statement_rows(twin);
        QCOMPARE(read.method(), QStringLiteral("Excel statement"));
        QCOMPARE(read.method(), expected.method());
        QCOMPARE(read.skipped.size(), expected.skipped.size());
        QVERIFY(read.skipped.empty());
        // The twin reads the rows the test wrote, and the download reads the twin's.
        QCOMPARE(expected.rows.size(), download.truth.size());
        QCOMPARE(read.rows.size(), expected.rows.size());
        for (size_t i = 0; i < read.rows.size(); ++i) {
            const core::Transaction& row = read.rows[i];
            const DownloadRowTruth& truth = download.truth[i];
            QCOMPARE(expected.rows[i].date, truth.date);
            QCOMPARE(expected.rows[i].narration, truth.narration);
            QCOMPARE(expected.rows[i].reference, truth.reference);
            QCOMPARE(expected.rows[i].debit, truth.debit);
            QCOMPARE(expected.rows[i].credit, truth.credit);
            QCOMPARE(expected.rows[i].balance, truth.balance);
            QCOMPARE(row.date, expected.rows[i].date);
            QCOMPARE(row.narration, expected.rows[i].narration);
            QCOMPARE(row.reference, expected.rows[i].reference);
            QCOMPARE(row.debit, expected.rows[i].debit);
            QCOMPARE(row.credit, expected.rows[i].credit);
            QCOMPARE(row.balance, expected.rows[i].balance);
            QCOMPARE(row.source, download.bank + QStringLiteral(".xls"));
        }
    }

    void every_kind_has_one_reader()
    {
        for (const StatementKind kind :
             {StatementKind::Pdf, StatementKind::Xlsx, StatementKind::Xls, StatementKind::HtmlTable,
              StatementKind::Csv, StatementKind::TabSeparated, StatementKind::StatementText}) {
            const auto& readers = statement_import::statement_readers();
            QCOMPARE(std::count_if(readers.begin(), readers.end(),
                                   [kind](const statement_import::StatementReader& reader) {
                                       return reader.kind == kind;
                                   }),
                     1);
        }
        // A download named .xls may be any of three kinds: the dialogs offer the name once.
        QCOMPARE(statement_import::file_dialog_filters(false),
                 (QStringList{"Excel workbooks (*.xlsx *.xlsm *.xls)", "CSV files (*.csv)"}));
        QCOMPARE(statement_import::file_dialog_filters(true), QStringList{"PDF files (*.pdf)"});
    }

    void a_file_of_no_kind_we_read_is_an_error()
    {
        const QString path = m_dir.filePath(QStringLiteral("statement.xls"));
        write_bytes(path, QByteArray("\x7F"
                                     "ELF\x02\x01\x01\0\0\0\0\0",
                                     12));
        try {
            statement_import::read_statement_rows(path);
            QFAIL("the file was read");
        } catch (const core::UserError& error) {
            QVERIFY2(
                error.message().startsWith(QLatin1String("not a statement we can read: it is not a PDF")),
                qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestStatementFile)
#include "test_statement_file.moc"
