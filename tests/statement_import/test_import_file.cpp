// One import for every kind of statement file: what the file holds picks the
// reader, a locked PDF is opened once with the password the user gave, and a
// file that gives no row says why. Judged against the rows the test drew.
#include "statement_import/statement_import.h"
#include "support/bank_downloads.h"
#include "support/pdf_fixtures.h"

#include <QTemporaryDir>
#include <QTest>

using statement_import::FileImport;
using statement_import::StatementKind;
using namespace test_support;

Q_DECLARE_METATYPE(StatementKind)

namespace {

statement_import::PdfImportOptions offline()
{
    statement_import::PdfImportOptions options;
    options.use_ocr = false;
    options.ai_review = false;
    return options;
}

void compare_rows(const core::Transactions& read, const core::Transactions& truth)
{
    QCOMPARE(read.size(), truth.size());
    for (size_t i = 0; i < truth.size(); ++i) {
        QCOMPARE(read[i].date, truth[i].date);
        QCOMPARE(read[i].debit, truth[i].debit);
        QCOMPARE(read[i].credit, truth[i].credit);
        QCOMPARE(read[i].balance, truth[i].balance);
    }
}

} // namespace

class TestImportFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    pdf_fixtures::Statement m_statement = pdf_fixtures::generic_statement(2, 8);

  private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(pdf_fixtures::write_text_pdf(m_dir.filePath(QStringLiteral("open.pdf")), m_statement.pages));
        QVERIFY(pdf_fixtures::encrypt_pdf(m_dir.filePath(QStringLiteral("open.pdf")),
                                          m_dir.filePath(QStringLiteral("locked.pdf")),
                                          QStringLiteral("s3cret")));
    }

    void aPdfAndItsLockedCopyReadAlike()
    {
        int asked = 0;
        statement_import::PdfImportCallbacks callbacks;
        callbacks.ask_password = [&asked](const QString&) -> std::optional<QString> {
            ++asked;
            return QStringLiteral("s3cret");
        };
        const FileImport open =
            statement_import::import_file(m_dir.filePath(QStringLiteral("open.pdf")), offline(), callbacks);
        QVERIFY2(open.error.isEmpty(), qPrintable(open.error));
        QCOMPARE(asked, 0);
        QCOMPARE(open.kind, StatementKind::Pdf);
        QCOMPARE(open.statement.method(), QStringLiteral("PDF text"));
        compare_rows(open.statement.rows, m_statement.rows);

        const FileImport locked =
            statement_import::import_file(m_dir.filePath(QStringLiteral("locked.pdf")), offline(), callbacks);
        QVERIFY2(locked.error.isEmpty(), qPrintable(locked.error));
        QCOMPARE(asked, 1);
        QCOMPARE(locked.statement.reading.unlocked, core::Unlocked::WithPassword);
        QCOMPARE(locked.statement.method(), QStringLiteral("PDF text (password-unlocked)"));
        compare_rows(locked.statement.rows, m_statement.rows);
    }

    void aWrongPasswordIsThatFilesError()
    {
        statement_import::PdfImportCallbacks callbacks;
        callbacks.ask_password = [](const QString&) -> std::optional<QString> {
            return QStringLiteral("nope");
        };
        const FileImport read =
            statement_import::import_file(m_dir.filePath(QStringLiteral("locked.pdf")), offline(), callbacks);
        QVERIFY(read.password_problem);
        QVERIFY(read.statement.rows.empty());
        QVERIFY2(read.error.contains(QLatin1String("Incorrect PDF password")), qPrintable(read.error));
    }

    void sheetsAndTextThroughTheSameImport_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<StatementKind>("kind");
        QTest::addColumn<QString>("method");
        QTest::newRow("xlsx") << "xlsx" << StatementKind::Xlsx << "Excel statement";
        QTest::newRow("xls") << "xls" << StatementKind::Xls << "Excel statement";
        QTest::newRow("html named .xls") << "html" << StatementKind::HtmlTable << "Excel statement";
        QTest::newRow("tab-separated named .xls")
            << "tsv" << StatementKind::TabSeparated << "Excel statement";
    }

    void sheetsAndTextThroughTheSameImport()
    {
        QFETCH(QString, form);
        QFETCH(StatementKind, kind);
        QFETCH(QString, method);
        const BankDownload download = bank_downloads().front();
        const QString path =
            m_dir.filePath(download.bank + QLatin1Char('-') + form +
                           (form == u"xlsx" ? QStringLiteral(".xlsx") : QStringLiteral(".xls")));
        if (form == u"xlsx")
            write_download_xlsx(path, download);
        else if (form == u"xls")
            write_download_xls(path, download);
        else
            write_bytes(path, form == u"html" ? download_html(download) : download_tab_separated(download));
        const FileImport read = statement_import::import_file(path, offline(), {});
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.kind, kind);
        QCOMPARE(read.statement.method(), method);
        QCOMPARE(read.statement.rows.size(), download.truth.size());
        for (size_t i = 0; i < download.truth.size(); ++i) {
            QCOMPARE(read.statement.rows[i].date, download.truth[i].date);
            QCOMPARE(read.statement.rows[i].debit, download.truth[i].debit);
            QCOMPARE(read.statement.rows[i].credit, download.truth[i].credit);
            QCOMPARE(read.statement.rows[i].balance, download.truth[i].balance);
        }
    }

    void filesThatGiveNoRowSayWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("a program named .xls") << "statement.xls"
                                              << QByteArray("\x7F"
                                                            "ELF\x02\x01\x01\0\0\0\0\0",
                                                            12)
                                              << "not a statement we can read: it is not a PDF";
        QTest::newRow("every row unreadable") << "rows.csv"
                                              << QByteArray("Date,Narration,Debit,Credit,Balance\n"
                                                            "31/02/2024,RENT,5000.00,,10000.00\n"
                                                            "32/13/2024,SALARY,,25000.00,35000.00\n")
                                              << "No transaction row could be read (2 row(s) not read;";
    }

    void filesThatGiveNoRowSayWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString path = m_dir.filePath(name);
        write_bytes(path, bytes);
        const FileImport read = statement_import::import_file(path, offline(), {});
        QVERIFY(read.statement.rows.empty());
        QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
    }
};

QTEST_MAIN(TestImportFile)
#include "test_import_file.moc"
