// Excel and CSV statements imported through the main window's workers, by the
// Import Excel button and by files dropped on the window: the rows, the
// problems each file had, and the rows that could not be read.
#include "app/internal.h"
#include "bank_parser/excel_statement.h"
#include "support/bank_downloads.h"
#include "window_fixture.h"

#include <QMimeData>
#include <QUrl>

using app::BankToTallyApp;

class TestAppWindowSheetImports : public QObject
{
    Q_OBJECT

  private slots:
    void init() { m_env.reset(); }

    void importCsvThroughWorker();
    void spreadsheetProblems();
    void spreadsheetRowsNotRead_data();
    void spreadsheetRowsNotRead();
    void droppedFilesAreImported();
    void droppedXlsIsReadByWhatItHolds();

  private:
    AppTestEnv m_env;
};

void TestAppWindowSheetImports::importCsvThroughWorker()
{
    const QString csv = m_env.file(QStringLiteral("statement.csv"));
    QVERIFY(write_file(csv, "Date,Narration,Debit,Credit,Balance\r\n"
                            "01/04/2025,Opening deposit,,5000.00,5000.00\r\n"
                            "02/04/2025,ATM withdrawal,1000.00,,4000.00\r\n"
                            "03/04/2025,NEFT from client,,2500.50,6500.50\r\n"));
    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window.prompts->file_answers = {{csv}};
    window->import_excel();
    QCOMPARE(window.prompts->file_titles, QStringList{QStringLiteral("Select bank statement Excel/CSV")});
    QCOMPARE(window.prompts->file_filters[0],
             (QStringList{"Excel/CSV bank statements (*.xlsx *.xlsm *.xls *.csv)",
                          "Excel workbooks (*.xlsx *.xlsm *.xls)", "CSV files (*.csv)"}));
    QCOMPARE(window->status(), QStringLiteral("Reading Excel bank statement..."));
    QVERIFY(wait_for_workers(window, finished, 1));
    QCOMPARE(int(window->transactions().size()), 3);
    QCOMPARE(window->transactions()[1].date, QStringLiteral("2025-04-02"));
    QCOMPARE(
        app::_values(window->transactions()[2]),
        (QStringList{"2025-04-03", "NEFT from client", "", "0.00", "2,500.50", "6,500.50", "statement.csv"}));
    QCOMPARE(window->status(),
             QStringLiteral("Imported 3 transactions using Excel statement. Review before export."));

    // A cancelled dialog starts nothing.
    window->import_excel();
    QCOMPARE(window->status(),
             QStringLiteral("Imported 3 transactions using Excel statement. Review before export."));
}

void TestAppWindowSheetImports::spreadsheetProblems()
{
    const QString empty = m_env.file(QStringLiteral("empty.csv"));
    const QString corrupt = m_env.file(QStringLiteral("corrupt.csv"));
    const QString good = m_env.file(QStringLiteral("good.csv"));
    QVERIFY(write_file(empty, "Date,Narration,Debit,Credit,Balance\r\n"));
    QVERIFY(write_file(corrupt, "\x01\x02 this is not a statement\r\nnothing,to,see\r\n"));
    QVERIFY(write_file(good, "Date,Narration,Debit,Credit,Balance\r\n01/04/2025,Deposit,,100.00,100.00\r\n"));
    QString corrupt_error;
    try {
        bank_parser::parse_excel_statement(corrupt);
    } catch (const core::UserError& error) {
        corrupt_error = error.message();
    }
    QVERIFY(!corrupt_error.isEmpty());
    int empty_rows = -1;
    try {
        empty_rows = int(bank_parser::parse_excel_statement(empty).first.size());
    } catch (const core::UserError&) {
    }

    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->import_excel_files({empty, corrupt, good});
    QVERIFY(wait_for_workers(window, finished, 1));
    QCOMPARE(int(window->transactions().size()), 1);
    const QString first_problem = empty_rows == 0 ? QStringLiteral("empty.csv: no transaction rows found")
                                                  : QStringLiteral("empty.csv: ");
    QVERIFY2(window->status().startsWith(first_problem), qPrintable(window->status()));
    QVERIFY(window->status().endsWith(QStringLiteral("; corrupt.csv: ") + corrupt_error));
}

// Rows of a sheet that could not be read are told in the status line and
// listed among the findings that stop posting, as the command line lists them.
void TestAppWindowSheetImports::spreadsheetRowsNotRead_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("blocked");
    const QByteArray header(
        "Date,Narration,Debit,Credit,Balance\r\n01/04/2025,NEFT CR ACME TRADERS,,100.00,100.00\r\n");
    QTest::newRow("unreadable date")
        << header +
               "31/04/2025,UPI/509112345678/ZOMATO,50.00,,50.00\r\n02/05/2025,CASH DEPOSIT,,50.00,100.00\r\n"
        << 2
        << QStringLiteral(
               "Imported 2 transactions using Excel statement. Balance check found 1 mismatch row(s). "
               "1 row(s) not read (rows.csv, line 3: unreadable date 31/04/2025).")
        << QStringLiteral("Row 2: Running balance mismatch: expected 150.00, got 100.00\n"
                          "Row not read (rows.csv, line 3): unreadable date 31/04/2025\n");
    QTest::newRow("no balance") << header + "02/04/2025,UPI/509112345678/ZOMATO,50.00,,\r\n"
                                << 1
                                << QStringLiteral(
                                       "Imported 1 transactions using Excel statement. Review before export. "
                                       "1 row(s) not read (rows.csv, line 3: no balance).")
                                << QStringLiteral("Row not read (rows.csv, line 3): no balance\n");
    QTest::newRow("every row unreadable")
        << QByteArray("Date,Narration,Debit,Credit,Balance\r\n01/04/2025,NEFT CR,,100.00,n/a\r\n") << 0
        << QStringLiteral("rows.csv: No transaction row could be read (1 row(s) not read; line 2: unreadable "
                          "balance n/a).")
        << QString();
}

void TestAppWindowSheetImports::spreadsheetRowsNotRead()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, rows);
    QFETCH(QString, status);
    QFETCH(QString, blocked);
    const QString path = m_env.file(QStringLiteral("rows.csv"));
    QVERIFY(write_file(path, csv));
    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->import_excel_files({path});
    QVERIFY(wait_for_workers(window, finished, 1));
    QCOMPARE(int(window->transactions().size()), rows);
    QCOMPARE(window->status(), status);
    if (blocked.isEmpty())
        return;
    QVERIFY(!window->_ensure_safe_for_tally_posting());
    QVERIFY2(window.prompts->messages.value(0).text.contains(blocked),
             qPrintable(window.prompts->messages.value(0).text));
    // Clearing the grid forgets them with the rows.
    window.prompts->yes_no_answers = {true};
    window->clear();
    QVERIFY(window->unread_rows().empty());
}

void TestAppWindowSheetImports::droppedFilesAreImported()
{
    const QString csv = m_env.file(QStringLiteral("dropped.csv"));
    QVERIFY(write_file(csv, "Date,Narration,Debit,Credit,Balance\r\n01/04/2025,Deposit,,100.00,100.00\r\n"));
    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(csv), QUrl::fromLocalFile(m_env.file(QStringLiteral("notes.txt")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.window.get(), &drop);
    QVERIFY(wait_for_workers(window, finished, 1));
    QCOMPARE(int(window->transactions().size()), 1);

    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(m_env.file(QStringLiteral("notes.txt")))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(window.window.get(), &refused);
    QVERIFY(!refused.isAccepted());
}

// An Excel 97-2003 workbook and an HTML page both named .xls, as banks send
// them: each is taken on the drop and read as what it holds.
void TestAppWindowSheetImports::droppedXlsIsReadByWhatItHolds()
{
    const test_support::BankDownload hdfc = test_support::bank_downloads().front();
    const QString workbook = m_env.file(QStringLiteral("hdfc.xls"));
    test_support::write_download_xls(workbook, hdfc);
    const QString page = m_env.file(QStringLiteral("hdfc_page.xls"));
    test_support::write_bytes(page, test_support::download_html(hdfc));
    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(workbook), QUrl::fromLocalFile(page)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.window.get(), &drop);
    QVERIFY(wait_for_workers(window, finished, 1));
    const size_t per_file = hdfc.truth.size();
    QCOMPARE(window->transactions().size(), 2 * per_file);
    for (const core::Transaction& row : window->transactions()) {
        const auto truth = std::find_if(hdfc.truth.begin(), hdfc.truth.end(),
                                        [&row](const auto& want) { return want.date == row.date; });
        QVERIFY(truth != hdfc.truth.end());
        QCOMPARE(row.narration, truth->narration);
        QCOMPARE(row.debit, truth->debit);
        QCOMPARE(row.credit, truth->credit);
        QCOMPARE(row.balance, truth->balance);
    }
}

QTEST_MAIN(TestAppWindowSheetImports)
#include "test_app_window_sheet_imports.moc"
