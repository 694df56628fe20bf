// The main window driven as a user would: its layout, imports through the
// workers (PDF with and without password, CSV), the status texts, the
// TallyPrime endpoint and list refresh against corvane-tally-sim, and what
// the window remembers between runs.
#include "app/app_constants.h"
#include "app/internal.h"
#include "app_test_env.h"
#include "bank_parser/excel_statement.h"
#include "document_text/internal.h"
#include "pdf_fixtures.h"
#include "support/local_http_server.h"
#include "support/sim_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

using app::BankToTallyApp;
using bank_parser::PdfStatement;
using core::Transactions;

namespace {

QStringList texts_of(const QList<QPushButton*>& buttons)
{
    QStringList texts;
    for (const QPushButton* button : buttons)
        texts.append(button->text());
    return texts;
}

// The buttons inside `parent`, left to right.
QStringList buttons_left_to_right(QWidget* parent)
{
    QList<QPushButton*> buttons = parent->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    return texts_of(buttons);
}

QString combo_text(const TestWindow& window, const char* name)
{
    return window->findChild<QComboBox*>(QString::fromLatin1(name))->currentText();
}

QStringList combo_items(const TestWindow& window, const char* name)
{
    QComboBox* box = window->findChild<QComboBox*>(QString::fromLatin1(name));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// Waits until every worker started so far has posted its last call.
bool wait_for_workers(const TestWindow&, QSignalSpy& finished, int count, int timeout_ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (finished.size() < count && timer.elapsed() < timeout_ms)
        finished.wait(200);
    return finished.size() >= count;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

PdfStatement statement_of(Transactions rows, const QString& method)
{
    PdfStatement statement;
    statement.rows = std::move(rows);
    statement.method = method;
    return statement;
}

} // namespace

class TestAppWindow : public QObject
{
    Q_OBJECT

  private slots:
    void init() { m_env.reset(); }

    void layout();
    void everyButtonHasATip();
    void endpoint_data();
    void endpoint();
    void preferLedgerValue_data();
    void preferLedgerValue();
    void refreshAgainstSimulator_data();
    void refreshAgainstSimulator();
    void refreshFailure();

    void importTextPdfThroughWorker();
    void importCsvThroughWorker();
    void passwordPdf_data();
    void passwordPdf();
    void damagedPdfShowsItsOwnMessage();
    void importStatuses_data();
    void importStatuses();
    void statusCallbackAndLongErrors();
    void aiReview_data();
    void aiReview();
    void appendStatus_data();
    void appendStatus();
    void spreadsheetProblems();
    void spreadsheetRowsNotRead_data();
    void spreadsheetRowsNotRead();
    void droppedFilesAreImported();
    void settingsAreRemembered();
    void closingWhileAWorkerWaitsForAPassword();
    void longScanIsOfferedWhole_data();
    void longScanIsOfferedWhole();
    void aiReviewReadsLockedStatement();

  private:
    AppTestEnv m_env;
};

void TestAppWindow::layout()
{
    TestWindow window;
    QCOMPARE(window->windowTitle(), QStringLiteral("Corvane PDF to Tally - v20"));
    QCOMPARE(window->size(), QSize(1320, 760));
    QCOMPARE(window->minimumSize(), QSize(980, 600));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));

    auto* header = window->findChild<QFrame*>(QStringLiteral("headerBand"));
    QVERIFY(header);
    QCOMPARE(header->findChild<QLabel*>(QStringLiteral("appTitle"))->text(),
             QStringLiteral("Corvane PDF to Tally"));
    QCOMPARE(header->findChild<QLabel*>(QStringLiteral("appSubtitle"))->text(),
             QStringLiteral("Version 20 | Bank PDF to TallyPrime"));
    QCOMPARE(buttons_left_to_right(header),
             (QStringList{"Purchase Invoices", "About Us", "Download Latest Release", "OCR Key", "AI Key",
                          "Clear", "Import Excel", "Import PDF"}));

    auto* settings = window->findChild<QGroupBox*>();
    QCOMPARE(settings->title(), QStringLiteral("TallyPrime Settings"));
    QStringList captions;
    QList<QLabel*> labels = settings->findChildren<QLabel*>();
    std::sort(labels.begin(), labels.end(), [](const QLabel* a, const QLabel* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (const QLabel* label : labels)
        captions.append(label->text());
    QCOMPARE(captions, (QStringList{"Company", "Bank ledger", "Counter ledger", "Cash ledger", "Tally host",
                                    "Tally ODBC/XML port", "Scanned Dark PDF Not Accepting"}));
    QCOMPARE(combo_text(window, "company"), QStringLiteral("My Company"));
    QCOMPARE(combo_text(window, "bank_ledger"), QStringLiteral("Bank Account"));
    QCOMPARE(combo_text(window, "counter_ledger"), QStringLiteral("Suspense"));
    QCOMPARE(combo_text(window, "cash_ledger"), QStringLiteral("Cash"));
    QVERIFY(combo_items(window, "company").isEmpty());
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("tally_host"))->text(),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->text(), QStringLiteral("9000"));

    QList<QPushButton*> toolbar;
    QList<QPushButton*> ledger_bar;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->objectName() == QLatin1String("ledger_rules") ||
            button->objectName() == QLatin1String("learn_ledgers"))
            ledger_bar.append(button);
        else if (button->property("role") == QStringLiteral("toolbar") ||
                 (button->property("role") == QStringLiteral("primary") && button->parent() != header))
            toolbar.append(button);
    }
    std::sort(toolbar.begin(), toolbar.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    QCOMPARE(texts_of(toolbar),
             (QStringList{"Add Row", "Edit Selected", "Delete Selected", "Narration Add/Delete",
                          "Refresh Tally Lists", "Send to TallyPrime", "Export Tally XML", "Export Excel",
                          "Export CSV"}));

    // The ledger bar, under the toolbar and over the grid.
    std::sort(ledger_bar.begin(), ledger_bar.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    QCOMPARE(texts_of(ledger_bar), (QStringList{"Ledger Rules", "Learn Ledgers"}));
    QVERIFY(ledger_bar.first()->mapTo(window.window.get(), QPoint()).y() >
            toolbar.first()->mapTo(window.window.get(), QPoint()).y());

    QTableView* grid = window->grid();
    QStringList headings;
    QList<int> widths;
    for (int i = 0; i < 8; ++i) {
        headings.append(window->model()->headerData(i, Qt::Horizontal).toString());
        widths.append(grid->columnWidth(i));
    }
    QCOMPARE(headings, (QStringList{"Date", "Narration", "Reference", "Debit", "Credit", "Balance", "Source",
                                    "Ledger"}));
    QCOMPARE(widths, (QList<int>{100, 385, 130, 100, 100, 110, 120, 220}));
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 28);

    QCOMPARE(window->status(), QStringLiteral("Ready. Import a bank statement PDF."));
    auto* progress = window->findChild<QProgressBar*>(QStringLiteral("progress"));
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->width(), 220);
    QCOMPARE(window->progress_text(), QString());

    // The window starts maximised a moment after it is created.
    QTRY_VERIFY(window->windowState() & Qt::WindowMaximized);
}

void TestAppWindow::everyButtonHasATip()
{
    TestWindow window;
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->text()));
        // Shortcuts are bound without "&" so the texts stay as they are.
        QVERIFY2(!button->text().contains(QLatin1Char('&')), qPrintable(button->text()));
    }
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("Import PDF"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_O));
}

void TestAppWindow::endpoint_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("port"); // 0: refused
    QTest::newRow("plain") << "9000" << 9000;
    QTest::newRow("blanks around") << "  9000 " << 9000;
    QTest::newRow("letter inside") << "90a0" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("decimal") << "9000.0" << 0;
    QTest::newRow("beyond 16 bits") << "70000" << 0;
    QTest::newRow("zero") << "0" << 0;
}

void TestAppWindow::endpoint()
{
    QFETCH(QString, typed);
    QFETCH(int, port);
    TestWindow window;
    auto* host = window->findChild<QLineEdit*>(QStringLiteral("tally_host"));
    host->setText(QStringLiteral("192.168.1.20"));
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(typed);
    const auto endpoint = window->_tally_endpoint();
    QCOMPARE(host->text(), QStringLiteral("127.0.0.1"));
    if (port == 0) {
        QVERIFY(!endpoint);
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].kind, app::UserPrompts::Kind::Error);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Invalid Tally port"));
        QCOMPARE(window.prompts->messages[0].text, QStringLiteral("Tally port must be a number."));
        // A refused port starts nothing.
        window->refresh_companies();
        QCOMPARE(window->status(), QStringLiteral("Ready. Import a bank statement PDF."));
    } else {
        QVERIFY(endpoint);
        QCOMPARE(endpoint->first, QStringLiteral("127.0.0.1"));
        QCOMPARE(endpoint->second, port);
        QVERIFY(window.prompts->messages.isEmpty());
    }
}

void TestAppWindow::preferLedgerValue_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("ledgers");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expected");
    const QStringList usual{"Cash", "HDFC Bank", "Suspense A/c"};
    QTest::newRow("default bank text is no ledger") << "Bank Account" << usual << "bank"
                                                    << "HDFC Bank";
    QTest::newRow("suspense found by keyword") << "Suspense" << usual << "suspense"
                                               << "Suspense A/c";
    QTest::newRow("cash is a ledger and stays") << "Cash" << usual << "cash"
                                                << "Cash";
    QTest::newRow("ledger typed with blanks stays") << " Cash " << usual << "bank"
                                                    << " Cash ";
    QTest::newRow("case folded keyword") << "" << QStringList{"Capital", "STATE BANK"} << "bank"
                                         << "STATE BANK";
    const QStringList none{"Capital Account", "Sales"};
    QTest::newRow("no keyword, text stays") << "Bank Account" << none << "bank"
                                            << "Bank Account";
    QTest::newRow("no keyword, empty takes first") << "  " << none << "bank"
                                                   << "Capital Account";
    QTest::newRow("no ledgers") << "" << QStringList() << "bank"
                                << "";
}

void TestAppWindow::preferLedgerValue()
{
    QFETCH(QString, current);
    QFETCH(QStringList, ledgers);
    QFETCH(QString, keyword);
    QFETCH(QString, expected);
    QCOMPARE(app::_prefer_ledger_value(current, ledgers, {keyword}), expected);
}

void TestAppWindow::refreshAgainstSimulator_data()
{
    QTest::addColumn<QStringList>("ledgers");
    QTest::addColumn<QString>("bank_text");
    QTest::addColumn<QStringList>("expected"); // bank, counter, cash after the refresh
    QTest::newRow("keywords found") << QStringList{"Cash", "HDFC Bank", "Suspense A/c"} << "Bank Account"
                                    << QStringList{"HDFC Bank", "Suspense A/c", "Cash"};
    QTest::newRow("no keyword; emptied field takes the first")
        << QStringList{"Capital Account", "Sales"} << ""
        << QStringList{"Capital Account", "Suspense", "Cash"};
}

void TestAppWindow::refreshAgainstSimulator()
{
    QFETCH(QStringList, ledgers);
    QFETCH(QString, bank_text);
    QFETCH(QStringList, expected);
    tally_sim::Options options;
    options.books.company = QStringLiteral("Sharma Traders");
    for (const QString& name : ledgers)
        options.books.ledgers.push_back({name, QStringLiteral("Bank Accounts")});
    test_support::SimThread sim(options);
    QVERIFY(sim.started());

    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(sim.port()));
    window->findChild<QComboBox*>(QStringLiteral("bank_ledger"))->setEditText(bank_text);
    window->refresh_companies();
    QCOMPARE(window->status(), QStringLiteral("Fetching companies and ledgers from TallyPrime..."));
    QVERIFY(wait_for_workers(window, finished, 1));

    QCOMPARE(
        window->status(),
        QStringLiteral("Loaded 1 companies and %1 ledgers from TallyPrime.").arg(sim.books().ledgers.size()));
    QCOMPARE(combo_text(window, "company"), QStringLiteral("Sharma Traders"));
    QCOMPARE(combo_items(window, "company"), QStringList{QStringLiteral("Sharma Traders")});
    QCOMPARE(combo_text(window, "bank_ledger"), expected[0]);
    QCOMPARE(combo_text(window, "counter_ledger"), expected[1]);
    QCOMPARE(combo_text(window, "cash_ledger"), expected[2]);
    QCOMPARE(window->tally_ledgers().size(), qsizetype(sim.books().ledgers.size()));
    for (const QString& name : ledgers)
        QVERIFY(combo_items(window, "cash_ledger").contains(name));
    QVERIFY(window.prompts->messages.isEmpty());
}

void TestAppWindow::refreshFailure()
{
    TestWindow window;
    // Lists from an earlier refresh are emptied; the texts stay.
    window->_set_tally_lists({QStringLiteral("Old Co")},
                             {QStringLiteral("Cash"), QStringLiteral("Old Bank")});
    window->findChild<QComboBox*>(QStringLiteral("company"))->setEditText(QStringLiteral("Typed Co"));
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))
        ->setText(QString::number(test_support::closed_port()));
    window->refresh_companies();
    QVERIFY(wait_for_workers(window, finished, 1));
    QCOMPARE(window->status(), QStringLiteral("Tally list fetch failed."));
    QCOMPARE(window.prompts->messages.size(), 1);
    QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Tally list fetch failed"));
    QVERIFY(window.prompts->messages[0].text.endsWith(QStringLiteral(
        "\n\nKeep TallyPrime open on Gateway/normal screen and try Refresh Tally Lists again.")));
    QVERIFY(!window.prompts->messages[0].text.startsWith(QStringLiteral("\n")));
    QCOMPARE(combo_text(window, "company"), QStringLiteral("Typed Co"));
    QCOMPARE(combo_text(window, "bank_ledger"), QStringLiteral("Old Bank"));
    QVERIFY(combo_items(window, "company").isEmpty());
    QVERIFY(combo_items(window, "bank_ledger").isEmpty());
}

void TestAppWindow::importTextPdfThroughWorker()
{
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(2, 6);
    const QString first = m_env.file(QStringLiteral("first.pdf"));
    const QString second = m_env.file(QStringLiteral("second.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(first, statement.pages));
    QVERIFY(pdf_fixtures::write_text_pdf(second, statement.pages));

    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QSignalSpy statuses(window.window.get(), &BankToTallyApp::status_changed);
    window.prompts->file_answers = {{first, second}};
    window->import_pdf();
    QCOMPARE(window.prompts->file_titles, QStringList{QStringLiteral("Select bank statement PDF")});
    QCOMPARE(window.prompts->file_filters[0], QStringList{QStringLiteral("PDF files (*.pdf)")});
    QCOMPARE(window->status(), QStringLiteral("Extracting statement data..."));
    QVERIFY(wait_for_workers(window, finished, 1));

    const int expected = int(statement.rows.size()) * 2;
    QCOMPARE(int(window->transactions().size()), expected);
    QCOMPARE(window->model()->rowCount(), expected);
    QCOMPARE(window->transactions().front().source, QStringLiteral("first.pdf"));
    QCOMPARE(window->transactions().back().source, QStringLiteral("second.pdf"));
    QStringList seen;
    for (const QList<QVariant>& call : statuses)
        seen.append(call[0].toString());
    QVERIFY(seen.contains(QStringLiteral("first.pdf: reading PDF. Offline OCR first.")));
    QVERIFY(seen.contains(QStringLiteral("second.pdf: reading PDF. Offline OCR first.")));
    // The second statement repeats the first: each is right within itself,
    // so no row is red; the repeated period is one warning.
    QVERIFY(window->balance_warning_indexes().isEmpty());
    QCOMPARE(window->period_warnings().size(), 1);
    QVERIFY(window->period_warnings()[0].startsWith(QStringLiteral("second.pdf (")));
    QVERIFY(window->period_warnings()[0].contains(QStringLiteral(") overlaps first.pdf (")));
    QCOMPARE(window->status(),
             QStringLiteral("Imported %1 transactions using PDF text. Review before export. %2")
                 .arg(expected)
                 .arg(window->period_warnings()[0]));
}

void TestAppWindow::importCsvThroughWorker()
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
             (QStringList{"Excel/CSV bank statements (*.xlsx *.xlsm *.csv)",
                          "Excel workbooks (*.xlsx *.xlsm)", "CSV files (*.csv)"}));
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

void TestAppWindow::passwordPdf_data()
{
    QTest::addColumn<QVariant>("answer"); // null: the prompt is cancelled
    QTest::addColumn<QString>("last_file_status");
    QTest::addColumn<QString>("final_status");
    QTest::newRow("answered")
        << QVariant(QStringLiteral("s3cret")) << QString()
        << "Imported %1 transactions using PDF text (password-unlocked). Review before export.";
    QTest::newRow("cancelled") << QVariant() << "locked.pdf needs a PDF password."
                               << "No transactions imported.";
    QTest::newRow("wrong password")
        << QVariant(QStringLiteral("guess"))
        << "locked.pdf: Incorrect PDF password. Please check the password and try again."
        << "No transactions imported.";
}

void TestAppWindow::passwordPdf()
{
    QFETCH(QVariant, answer);
    QFETCH(QString, last_file_status);
    QFETCH(QString, final_status);
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(1, 6);
    const QString plain = m_env.file(QStringLiteral("plain.pdf"));
    const QString locked = m_env.file(QStringLiteral("locked.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(plain, statement.pages));
    QVERIFY(pdf_fixtures::encrypt_pdf(plain, locked, QStringLiteral("s3cret")));

    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QSignalSpy statuses(window.window.get(), &BankToTallyApp::status_changed);
    if (!answer.isNull())
        window.prompts->text_answers = {answer.toString()};
    window->import_pdf_files({locked});
    QVERIFY(wait_for_workers(window, finished, 1));

    QCOMPARE(window.prompts->asked.size(), 1);
    QCOMPARE(window.prompts->asked[0].title, QStringLiteral("PDF Password"));
    QCOMPARE(window.prompts->asked[0].label, QStringLiteral("Enter password for:\nlocked.pdf"));
    QVERIFY(window.prompts->asked[0].masked);
    if (final_status.contains(QLatin1String("%1")))
        final_status = final_status.arg(statement.rows.size());
    QCOMPARE(window->status(), final_status);
    if (!last_file_status.isEmpty()) {
        QVERIFY(statuses.size() >= 2);
        QCOMPARE(statuses[statuses.size() - 2][0].toString(), last_file_status);
        // The status line moves on; a box names the file that was not read.
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("PDF not imported"));
        const QString reason =
            answer.isNull() ? QStringLiteral("locked.pdf: no password was given.") : last_file_status;
        QCOMPARE(window.prompts->messages[0].text,
                 QStringLiteral("These PDFs were not imported:\n") + reason);
    } else {
        QVERIFY(window.prompts->messages.isEmpty());
        QCOMPARE(int(window->transactions().size()), int(statement.rows.size()));
    }
}

void TestAppWindow::damagedPdfShowsItsOwnMessage()
{
    const QString damaged = m_env.file(QStringLiteral("damaged.pdf"));
    QVERIFY(write_file(damaged, "%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage that is no PDF\n"));
    QString expected;
    try {
        bank_parser::parse_pdf(damaged);
    } catch (const core::UserError& error) {
        expected = error.message();
    }
    QVERIFY(!expected.isEmpty());

    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QSignalSpy statuses(window.window.get(), &BankToTallyApp::status_changed);
    window->import_pdf_files({damaged});
    QVERIFY(wait_for_workers(window, finished, 1));
    QCOMPARE(statuses[statuses.size() - 2][0].toString(),
             QStringLiteral("damaged.pdf: ") + expected.left(220));
    QCOMPARE(window->status(), QStringLiteral("No transactions imported."));
}

void TestAppWindow::importStatuses_data()
{
    QTest::addColumn<QStringList>("methods");           // one file each; "-" prefix: the file gives no rows
    QTest::addColumn<QStringList>("expected_statuses"); // in order, a subsequence of all statuses
    QTest::newRow("text and OCR")
        << QStringList{"PDF text", "OCR"}
        << QStringList{
               "Imported 6 transactions using OCR, PDF text. Review before export. f1.pdf (2025-01-01 to "
               "2025-01-01) overlaps f0.pdf (2025-01-01 to 2025-01-01): check that no statement was "
               "imported twice."};
    QTest::newRow("OCR.space without rows")
        << QStringList{"-OCR.space API after offline OCR weak"}
        << QStringList{"f0.pdf: OCR.space API used.", "No transactions imported."};
    QTest::newRow("nothing found then rows")
        << QStringList{"-PDF text", "OCR"}
        << QStringList{"f0.pdf: no transaction rows found.", "f1.pdf: reading PDF. Offline OCR first.",
                       "Imported 3 transactions using OCR. Review before export."};
    QTest::newRow("doubtful rows without an AI key")
        << QStringList{"?PDF text"}
        << QStringList{"f0.pdf: imported with 1 item(s) to review.",
                       "Imported 2 transactions using PDF text review. Review before export."};
}

void TestAppWindow::importStatuses()
{
    QFETCH(QStringList, methods);
    QFETCH(QStringList, expected_statuses);
    TestWindow window;
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_pdf = [methods](const QString& path, const std::optional<QString>&,
                                  const document_text::StatusCallback&) {
        const int index = QFileInfo(path).baseName().mid(1).toInt();
        QString method = methods[index];
        if (method.startsWith(QLatin1Char('-')))
            return statement_of({}, method.mid(1));
        if (method.startsWith(QLatin1Char('?'))) {
            Transactions rows = balanced_rows(2);
            rows[1].debit = 0.0; // neither side: the audit doubts it
            rows[1].balance = rows[0].balance;
            return statement_of(rows, method.mid(1));
        }
        return statement_of(balanced_rows(3), method);
    };
    window->set_statement_readers(readers);
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QSignalSpy statuses(window.window.get(), &BankToTallyApp::status_changed);
    QStringList files;
    for (int i = 0; i < methods.size(); ++i)
        files.append(m_env.file(QStringLiteral("f%1.pdf").arg(i)));
    window->import_pdf_files(files);
    QVERIFY(wait_for_workers(window, finished, 1));
    QStringList seen;
    for (const QList<QVariant>& call : statuses)
        seen.append(call[0].toString());
    qsizetype from = 0;
    for (const QString& expected : expected_statuses) {
        const qsizetype at = seen.indexOf(expected, from);
        QVERIFY2(at >= 0,
                 qPrintable(expected + QStringLiteral(" not in: ") + seen.join(QStringLiteral(" | "))));
        from = at + 1;
    }
    QCOMPARE(seen.last(), expected_statuses.last());
}

void TestAppWindow::statusCallbackAndLongErrors()
{
    TestWindow window;
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_pdf = [](const QString& path, const std::optional<QString>&,
                           const document_text::StatusCallback& status) -> PdfStatement {
        status(QStringLiteral("Offline OCR finished. OCR.space API using."));
        if (path.endsWith(QLatin1String("long.pdf")))
            throw core::UserError(QString(300, QLatin1Char('x')));
        throw std::runtime_error("plain failure");
    };
    window->set_statement_readers(readers);
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QSignalSpy statuses(window.window.get(), &BankToTallyApp::status_changed);
    window->import_pdf_files(
        {m_env.file(QStringLiteral("long.pdf")), m_env.file(QStringLiteral("other.pdf"))});
    QVERIFY(wait_for_workers(window, finished, 1));
    QStringList seen;
    for (const QList<QVariant>& call : statuses)
        seen.append(call[0].toString());
    QVERIFY(seen.contains(QStringLiteral("long.pdf: Offline OCR finished. OCR.space API using.")));
    QVERIFY(seen.contains(QStringLiteral("long.pdf: ") + QString(220, QLatin1Char('x'))));
    QVERIFY(seen.contains(QStringLiteral("other.pdf: plain failure")));
    QCOMPARE(seen.last(), QStringLiteral("No transactions imported."));
}

void TestAppWindow::aiReview_data()
{
    QTest::addColumn<bool>("service_answers");
    QTest::addColumn<QString>("final_status");
    QTest::newRow("repaired")
        << true << "Imported 2 transactions using AI vision structured extraction. Review before export.";
    QTest::newRow("service fails") << false
                                   << "Imported 2 transactions using PDF text review. Review before export.";
}

void TestAppWindow::aiReview()
{
    QFETCH(bool, service_answers);
    QFETCH(QString, final_status);
    const QByteArray result =
        R"({"rows":[{"date":"2025-01-05","narration":"CASH DEPOSIT","reference":"","debit":0,"credit":1000,"balance":26000},
        {"date":"2025-01-06","narration":"ATM WDL","reference":"","debit":400,"credit":0,"balance":25600}]})";
    LocalHttpServer server([&](const HttpRequest&) {
        if (!service_answers)
            return HttpResponse{500, "Internal Server Error", "application/json", "{}"};
        const QByteArray body = QJsonDocument(QJsonObject{{"output_text", QString::fromUtf8(result)}})
                                    .toJson(QJsonDocument::Compact);
        return HttpResponse{200, "OK", "application/json", body};
    });
    qputenv("OPENAI_API_KEY", "sk-test-window");
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    const QString pdf = m_env.file(QStringLiteral("doubtful.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(pdf, pdf_fixtures::generic_statement(1, 4).pages));

    TestWindow window;
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_pdf = [](const QString&, const std::optional<QString>&,
                           const document_text::StatusCallback&) {
        Transactions rows = balanced_rows(2);
        rows[1].debit = 0.0; // neither side: the audit doubts it
        rows[1].balance = rows[0].balance;
        return statement_of(rows, QStringLiteral("PDF text"));
    };
    window->set_statement_readers(readers);
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QSignalSpy statuses(window.window.get(), &BankToTallyApp::status_changed);
    window->import_pdf_files({pdf});
    const bool done = wait_for_workers(window, finished, 1);
    qunsetenv("OPENAI_API_KEY");
    qunsetenv("OPENAI_BASE_URL");
    QVERIFY(done);
    QStringList seen;
    for (const QList<QVariant>& call : statuses)
        seen.append(call[0].toString());
    QVERIFY(seen.contains(QStringLiteral("doubtful.pdf: running AI review for date/amount validation...")));
    QCOMPARE(window->status(), final_status);
    if (service_answers) {
        QCOMPARE(window->transactions()[1].narration, QStringLiteral("ATM WDL"));
    } else {
        bool failed_shown = false;
        for (const QString& text : seen)
            failed_shown =
                failed_shown || text.startsWith(QStringLiteral("doubtful.pdf: AI review failed. "));
        QVERIFY2(failed_shown, qPrintable(seen.join(QStringLiteral(" | "))));
        QVERIFY(seen.contains(QStringLiteral("doubtful.pdf: imported with 1 item(s) to review.")));
        QCOMPARE(window->transactions()[1].debit, 0.0);
    }
}

void TestAppWindow::appendStatus_data()
{
    QTest::addColumn<int>("existing_mismatch"); // 1: the list already holds a mismatch
    QTest::addColumn<int>("bad_dates");
    QTest::addColumn<QString>("expected");
    QTest::newRow("clean") << 0 << 0 << "Imported 3 transactions using B, a. Review before export.";
    QTest::newRow("two repaired dates")
        << 0 << 2 << "Imported 3 transactions using B, a. Fixed 2 OCR/date format issue(s).";
    QTest::newRow("mismatch elsewhere wins")
        << 1 << 2 << "Imported 3 transactions using B, a. Balance check found 1 mismatch row(s).";
}

void TestAppWindow::appendStatus()
{
    QFETCH(int, existing_mismatch);
    QFETCH(int, bad_dates);
    QFETCH(QString, expected);
    TestWindow window;
    if (existing_mismatch) {
        Transactions earlier = balanced_rows(3);
        earlier[2].balance += 5.0;
        window->_append_transactions(earlier, {});
        QCOMPARE(window->status(),
                 QStringLiteral("Imported 3 transactions using PDF text. Balance check found 1 "
                                "mismatch row(s)."));
    }
    Transactions rows = balanced_rows(3);
    if (existing_mismatch) {
        // Continue from the earlier closing balance (99,975) to 100,000.
        rows[0].credit = 25.0;
    }
    for (int i = 0; i < bad_dates; ++i)
        rows[size_t(i + 1)].date = QStringLiteral("xx/yy");
    window->_append_transactions(rows, {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("a")});
    QCOMPARE(window->status(), expected);
    // Repaired dates borrow a neighbour's.
    for (const auto& row : window->transactions())
        QVERIFY(row.date.startsWith(QLatin1String("2025-")));

    window->_append_transactions({}, {});
    QCOMPARE(window->status(), QStringLiteral("No transactions imported."));
}

void TestAppWindow::spreadsheetProblems()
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
void TestAppWindow::spreadsheetRowsNotRead_data()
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

void TestAppWindow::spreadsheetRowsNotRead()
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

void TestAppWindow::droppedFilesAreImported()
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

void TestAppWindow::settingsAreRemembered()
{
    {
        TestWindow window;
        window->findChild<QComboBox*>(QStringLiteral("company"))
            ->setEditText(QStringLiteral("Sharma Traders"));
        window->findChild<QComboBox*>(QStringLiteral("bank_ledger"))
            ->setEditText(QStringLiteral("HDFC Bank"));
        window->findChild<QComboBox*>(QStringLiteral("cash_ledger"))
            ->setEditText(QStringLiteral("Cash in Hand"));
        window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QStringLiteral("9001"));
        window->close();
    }
    TestWindow again;
    QCOMPARE(combo_text(again, "company"), QStringLiteral("Sharma Traders"));
    QCOMPARE(combo_text(again, "bank_ledger"), QStringLiteral("HDFC Bank"));
    QCOMPARE(combo_text(again, "counter_ledger"), QStringLiteral("Suspense"));
    QCOMPARE(combo_text(again, "cash_ledger"), QStringLiteral("Cash in Hand"));
    QCOMPARE(again->findChild<QLineEdit*>(QStringLiteral("tally_port"))->text(), QStringLiteral("9001"));
}

void TestAppWindow::closingWhileAWorkerWaitsForAPassword()
{
    auto window = std::make_unique<TestWindow>();
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_pdf = [](const QString&, const std::optional<QString>&,
                           const document_text::StatusCallback&) -> PdfStatement {
        throw core::PdfPasswordRequired();
    };
    (*window)->set_statement_readers(readers);
    (*window)->import_pdf_files({m_env.file(QStringLiteral("locked.pdf"))});
    // No events are processed here, so the prompt the worker posts is still
    // queued (or not yet posted) when the window goes.
    QElapsedTimer started;
    started.start();
    while (app::running_workers() == 0 && started.elapsed() < 10000)
        QThread::msleep(10);
    QCOMPARE(app::running_workers(), 1);
    QThread::msleep(100);
    window.reset();
    QTRY_COMPARE_WITH_TIMEOUT(app::running_workers(), 0, 5000);
}

// A scan past the offline OCR page limit is not refused: the window asks
// whether to read it whole, with the time it will take, and reads it when
// the user agrees, page by page on the status line.
void TestAppWindow::longScanIsOfferedWhole_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("read it whole") << true;
    QTest::newRow("leave it") << false;
}

void TestAppWindow::longScanIsOfferedWhole()
{
    QFETCH(bool, agree);
    const QString path = m_env.file(QStringLiteral("scan_6_pages.pdf"));
    QList<QStringList> pages;
    for (int page = 1; page <= 6; ++page)
        pages.append({QStringLiteral("Page %1").arg(page)});
    QVERIFY(pdf_fixtures::write_text_pdf(path, pages));

    TestWindow window;
    window.prompts->yes_no_answers = {agree};
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_pdf = [](const QString&, const std::optional<QString>&,
                           const document_text::StatusCallback& status) {
        // As the real reader: within the limit every page is read, past it none.
        const int limit = document_text::_max_tesseract_ocr_pages();
        if (limit < 6)
            return statement_of({}, QStringLiteral("OCR skipped: more than %1 pages").arg(limit));
        for (int page = 1; page <= 6; ++page)
            status(document_text::ocr_page_status(page, 6));
        return statement_of(balanced_rows(4), QStringLiteral("OCR"));
    };
    window->set_statement_readers(readers);
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QSignalSpy statuses(window.window.get(), &BankToTallyApp::status_changed);
    window->import_pdf_files({path});
    QVERIFY(wait_for_workers(window, finished, 1));
    if (agree)
        QVERIFY(wait_for_workers(window, finished, 2));
    else
        QTest::qWait(300);

    const QList<ShownMessage>& asked = window.prompts->messages;
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.first().title, QStringLiteral("Scanned PDF"));
    QCOMPARE(asked.first().text,
             QStringLiteral("scan_6_pages.pdf\n\nRead all 6 pages with OCR? (about 1 minutes)"));
    QStringList seen;
    for (const QList<QVariant>& call : statuses)
        seen.append(call[0].toString());
    QVERIFY(seen.contains(
        QStringLiteral("scan_6_pages.pdf: 6 scanned pages, more than offline OCR reads without asking.")));
    QCOMPARE(int(window->transactions().size()), agree ? 4 : 0);
    QCOMPARE(seen.contains(QStringLiteral("scan_6_pages.pdf: OCR page 2 of 6")), agree);
    // The setting is untouched for the next file.
    QCOMPARE(document_text::_max_tesseract_ocr_pages(), document_text::MAX_TESSERACT_OCR_PAGES);
}

// The AI review renders the pages it sends, so a locked statement must reach
// it with the password the user typed for the import.
void TestAppWindow::aiReviewReadsLockedStatement()
{
    const QString plain = m_env.file(QStringLiteral("doubtful.pdf"));
    const QString locked = m_env.file(QStringLiteral("doubtful_locked.pdf"));
    // The second row's balance does not follow from the first: the audit fails.
    QVERIFY(pdf_fixtures::write_text_pdf(
        plain, {{"SAMPLE BANK Statement of Account", "05-01-2025 CASH DEPOSIT 1,000.00 26,000.00",
                 "06-01-2025 ATM WDL DR 500.00 25,600.00", "07-01-2025 CASH DEPOSIT 100.00 25,700.00"}}));
    QVERIFY(pdf_fixtures::encrypt_pdf(plain, locked, QStringLiteral("s3cret")));
    const QByteArray rows =
        R"({"rows":[{"date":"2025-01-05","narration":"CASH DEPOSIT","reference":"","debit":0,"credit":1000,"balance":26000},
        {"date":"2025-01-06","narration":"ATM WDL","reference":"","debit":400,"credit":0,"balance":25600},
        {"date":"2025-01-07","narration":"CASH DEPOSIT","reference":"","debit":0,"credit":100,"balance":25700}]})";
    const QByteArray answer =
        QJsonDocument(QJsonObject{{"output_text", QString::fromUtf8(rows)}}).toJson(QJsonDocument::Compact);
    LocalHttpServer server([&](const HttpRequest&) {
        return HttpResponse{200, "OK", "application/json", answer};
    });
    qputenv("OPENAI_API_KEY", "sk-test-window");
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    const auto restore = qScopeGuard([] {
        qunsetenv("OPENAI_API_KEY");
        qunsetenv("OPENAI_BASE_URL");
    });

    TestWindow window;
    window.prompts->text_answers = {QStringLiteral("s3cret")};
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->import_pdf_files({locked});
    QVERIFY(wait_for_workers(window, finished, 1));
    QCOMPARE(window.prompts->asked.size(), 1);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().first().body.contains("data:image/png;base64,"));
    QCOMPARE(int(window->transactions().size()), 3);
    QCOMPARE(window->transactions()[1].debit, 400.0);
}

QTEST_MAIN(TestAppWindow)
#include "test_app_window.moc"
