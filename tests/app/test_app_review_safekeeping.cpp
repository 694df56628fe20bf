// A review that survives: the saved review read back, the questions before
// rows are thrown away, the autosave and its restore, SIGTERM, and Send and
// the imports held while one runs.
#include "app/app_constants.h"
#include "app/internal.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "review_fixture.h"
#include "support/full_disk.h"
#include "support/local_http_server.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <csignal>
#include <future>

using app::BankToTallyApp;
using app::ImportedFile;
using core::Transactions;

namespace {

// Looks up by Qt object name, not by caption. findChild returns null for an unknown name and the
// callers dereference the result at once, so the name must match exactly.
QPushButton* button(const TestWindow& window, const char* name)
{
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

// A restart of the program is played out inside one test: a first TestWindow is closed or goes out
// of scope, and a second one is built over the same folder and settings. Answers to questions are
// scripted through window.prompts, which also records the messages shown, so a test can check both
// what was asked and that nothing was.
class TestAppReviewSafekeeping : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test calls init() before every test function and, for the data-driven ones, before every
    // row, so rows do not build on each other.
    void init() { m_env.reset(); }

    // Widget-free: the order and the check.
    void reviewFileRoundTrip();

    // The window.
    void clearAndDeleteAsk();
    void closingAsks();
    void closingAsksForInvoiceRows();
    void autosaveAndRestore();
    void declinedRestoreIsForgotten();
    void fullDiskKeepsTheLastSave_data();
    void fullDiskKeepsTheLastSave();
    void damagedAutosaveIsKeptAside_data();
    void damagedAutosaveIsKeptAside();
    void sigtermClosesInOrder();
    void busyWhileImporting();
    void busyWhilePosting();

  private:
    // Built from the test folder and a literal name, apart from app::AUTOSAVE_FILE(), so the tests
    // that use it also pin where the review is saved and what it is called.
    QString autosave() const
    {
        return QDir(m_env.app_dir()).filePath(QStringLiteral("review_autosave.json"));
    }
    AppTestEnv m_env;
};

void TestAppReviewSafekeeping::reviewFileRoundTrip()
{
    app::SavedReview review;
    review.rows = month(QDate(2025, 5, 1), 1234567.891, 3, QStringLiteral("may"));
    review.rows[1].debit = 0.1 + 0.2; // every bit of a double comes back
    // One entry per row, an index into file_names: rows 0 and 1 come from may.pdf, row 2 from the
    // second file, whose name is null. A null QString equals an empty one, so the comparison below
    // accepts either.
    review.files = {0, 0, 1};
    review.file_names = {"may.pdf", QString()};
    review.unread = {{2, "may.xlsx, line 7", "date", "Date 31/04/2025 is no calendar date"}};
    review.settings = {{"company", "Ravi & Sons"}, {"port", "9001"}};
    review.unsaved = false;
    // Goes through the JSON text alone, without touching the disk. The check that follows leaves
    // the test when nothing came back, so the dereferences after it are sound.
    const std::optional<app::SavedReview> back = app::_read_review(app::_review_json(review));
    QVERIFY(back);
    QCOMPARE(narrations(back->rows), narrations(review.rows));
    QCOMPARE(back->rows[1].debit, 0.1 + 0.2);
    QCOMPARE(back->rows[0].balance, review.rows[0].balance);
    QCOMPARE(back->files, review.files);
    QCOMPARE(back->file_names, review.file_names);
    QCOMPARE(back->unread.size(), size_t(1));
    QCOMPARE(back->unread[0].reason, review.unread[0].reason);
    QCOMPARE(back->settings, review.settings);
    QCOMPARE(back->unsaved, false);
    // The test sets no saved_at and so has no value to compare with; it can check just that one is
    // there.
    QVERIFY(!back->saved_at.isEmpty());
    // Damaged or foreign files are no review.
    QVERIFY(!app::_read_review("{\"rows\": ["));
    // Well-formed JSON, but an array at the top where a review is an object.
    QVERIFY(!app::_read_review("[]"));
    // The format number and the date are fine here, but the row points to file 3 while the list of
    // files is empty. Accepting it would leave an index out of range for later lookups.
    QVERIFY(!app::_read_review(R"({"format":1,"files":[],"rows":[{"date":"2025-05-01","file":3}]})"));
}

// Takes one import of six rows down step by step: a refused clear leaves 6, deleting one row
// leaves 5, a refused deletion of two leaves 5, the confirmed one leaves 3, and after the export a
// clear empties the window.
void TestAppReviewSafekeeping::clearAndDeleteAsk()
{
    TestWindow window;
    window->_append_files(
        {ImportedFile{"may.pdf", month(QDate(2025, 5, 1), 50000.0, 6, QStringLiteral("may"))}}, {});
    QVERIFY(window->has_unsaved_rows());
    // The answer has to be in place before the call, because clear() asks and acts on the reply
    // before it returns.
    window.prompts->yes_no_answers = {false};
    window->clear();
    QCOMPARE(int(window->transactions().size()), 6);
    QCOMPARE(window.prompts->messages.last().title, QStringLiteral("Clear"));
    QVERIFY(window.prompts->messages.last().text.startsWith(
        QStringLiteral("6 row(s) have not been sent to TallyPrime or exported.")));

    // One row goes without a question; more ask.
    window.select({0});
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 5);
    // Still the one message from the refused clear, so deleting a single row added none.
    QCOMPARE(window.prompts->messages.size(), 1);
    window.select({0, 1});
    window.prompts->yes_no_answers = {false};
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 5);
    QCOMPARE(window.prompts->messages.last().text, QStringLiteral("Delete 2 selected rows?"));
    window.prompts->yes_no_answers = {true};
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 3);

    // Once exported, nothing is lost: no question.
    const QString csv = m_env.file(QStringLiteral("may.csv"));
    // Stands for the path the user would pick in the save dialog.
    window.prompts->save_answers = {csv};
    window->export_csv();
    QVERIFY(QFile::exists(csv));
    QVERIFY(!window->has_unsaved_rows());
    // Counted after the export, so that anything the export itself reports is not mistaken for a
    // question from clear().
    const qsizetype asked = window.prompts->messages.size();
    window->clear();
    QVERIFY(window->transactions().empty());
    QCOMPARE(window.prompts->messages.size(), asked);
}

void TestAppReviewSafekeeping::closingAsks()
{
    TestWindow window;
    window->show();
    window->_append_files(
        {ImportedFile{"may.pdf", month(QDate(2025, 5, 1), 50000.0, 3, QStringLiteral("may"))}}, {});
    window.prompts->yes_no_answers = {false};
    // QWidget::close() returns false when the window refuses the close event, which is how a "no"
    // shows here.
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(window.prompts->messages.last().title, QStringLiteral("Close"));
    window.prompts->yes_no_answers = {true};
    QVERIFY(window->close());
    // Closed by the user's choice: no restore offer next time.
    QVERIFY(!QFile::exists(autosave()));
}

void TestAppReviewSafekeeping::closingAsksForInvoiceRows()
{
    TestWindow window;
    window->show();
    app::PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
    purchase_invoice::PurchaseInvoice row;
    row.date = QStringLiteral("20250412");
    row.invoice_no = QStringLiteral("SBT/118");
    row.supplier = QStringLiteral("Sri Balaji Traders");
    row.taxable = row.total = 100.0;
    // The same invoice goes in twice on purpose. Both copies stay as rows, which is why the
    // question below speaks of 2.
    form->_append_invoices({row, row}, {});
    QVERIFY(form->has_unsaved_rows());
    // Closing the bank window asks for the invoice rows; "no" keeps both open.
    window.prompts->yes_no_answers = {false};
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QVERIFY(window->purchase_invoice_form());
    QCOMPARE(window.prompts->messages.last().text,
             QStringLiteral("2 invoice row(s) have not been sent to TallyPrime or exported.\n\n"
                            "Close the purchase invoice window and lose them?"));
    // The form's own clear() asks as well, and a "no" leaves both rows in place.
    window.prompts->yes_no_answers = {false};
    form->clear();
    QCOMPARE(int(form->invoices().size()), 2);
    // Exported: nothing to lose, no question.
    window.prompts->save_answers = {m_env.file(QStringLiteral("invoices.csv"))};
    form->export_csv();
    QVERIFY(!form->has_unsaved_rows());
    // Taken after the export. The bank window holds no rows of its own and the invoice rows are
    // now exported, so closing must not add to this count.
    const qsizetype asked = window.prompts->messages.size();
    QVERIFY(window->close());
    QCOMPARE(window.prompts->messages.size(), asked);
}

void TestAppReviewSafekeeping::autosaveAndRestore()
{
    const Transactions may = month(QDate(2025, 5, 1), 50000.0, 5, QStringLiteral("may"));
    {
        TestWindow window;
        window->_append_files({ImportedFile{"may.pdf", may}}, {});
        window->findChild<QComboBox*>(QStringLiteral("company"))->setEditText(QStringLiteral("Ravi Traders"));
        window.select({1});
        // edit_selected() returns with the editor still open, so the test can find it among the
        // window's children, fill it in and press its save button.
        window->edit_selected();
        auto* editor = window->findChild<app::RowEditor*>();
        editor->input(QStringLiteral("narration"))->setText(QStringLiteral("edited by hand"));
        editor->save_button()->click();
        // Written shortly after the last change, not at once.
        QVERIFY(!QFile::exists(autosave()));
        QTRY_VERIFY(QFile::exists(autosave()));
        // The window is dropped without closing, as in a crash.
    }
    // The answer goes to the constructor because the restore question comes up while the window is
    // being set up, before the test could script a reply.
    TestWindow restored({true});
    QCOMPARE(restored.prompts->messages.size(), 1);
    QCOMPARE(restored.prompts->messages[0].title, QStringLiteral("Restore review"));
    QVERIFY(restored.prompts->messages[0].text.startsWith(
        QStringLiteral("An unfinished review of 5 row(s) from may.pdf was saved ")));
    QCOMPARE(int(restored->transactions().size()), 5);
    // Row 1 carries the edit made by hand and row 4 its imported balance, so the save holds the
    // rows as they stood after the edit, not as they were first read.
    QCOMPARE(restored->transactions()[1].narration, QStringLiteral("edited by hand"));
    QCOMPARE(restored->transactions()[4].balance, may[4].balance);
    QCOMPARE(restored->file_names(), QStringList{"may.pdf"});
    QCOMPARE(restored->company(), QStringLiteral("Ravi Traders"));
    // Restoring does not count as exporting: the rows are still unsent, so closing or clearing
    // will ask again.
    QVERIFY(restored->has_unsaved_rows());
    QCOMPARE(restored->status(), QStringLiteral("Restored 5 row(s) of the last review."));
    // The grid's model has to follow the restored rows too, not just the list behind it.
    QCOMPARE(restored->model()->rowCount(), 5);
}

void TestAppReviewSafekeeping::declinedRestoreIsForgotten()
{
    {
        TestWindow window;
        window->_append_files(
            {ImportedFile{"may.pdf", month(QDate(2025, 5, 1), 50000.0, 3, QStringLiteral("may"))}}, {});
        // Saves at once instead of waiting for the delay after a change.
        window->_autosave_now();
        QVERIFY(QFile::exists(autosave()));
    }
    TestWindow declined({false});
    QCOMPARE(declined.prompts->messages.size(), 1);
    QVERIFY(declined->transactions().empty());
    QVERIFY(!QFile::exists(autosave()));
    // Gets no scripted answer, since with the file gone there must be nothing to ask.
    TestWindow next;
    QVERIFY(next.prompts->messages.isEmpty());

    // A damaged autosave is not offered, and not deleted either: it is set
    // aside and the user is told where (damagedAutosaveIsKeptAside).
    QVERIFY(QFile(autosave()).open(QIODevice::WriteOnly));
    // The autosave is now an empty file: opening it with WriteOnly created it, and the temporary
    // QFile closed it at the end of that statement.
    TestWindow after_damage;
    QCOMPARE(after_damage.prompts->messages.size(), 1);
    QVERIFY(!QFile::exists(autosave()));
}

namespace {

// The figures agree with each other, 2 at 50 making 100 with no tax on top, and the item name is
// what tells one row from the next.
purchase_invoice::PurchaseInvoice invoice_row(const QString& item)
{
    purchase_invoice::PurchaseInvoice row;
    row.date = QStringLiteral("20250412");
    row.invoice_no = QStringLiteral("SBT/118");
    row.supplier = QStringLiteral("Sri Balaji Traders");
    row.item_name = item;
    row.unit = QStringLiteral("Nos");
    row.qty = 2;
    row.rate = 50;
    row.taxable = 100;
    row.total = 100;
    row.source = QStringLiteral("invoice.pdf");
    return row;
}

// The marker keeps a file that cannot be opened apart from an empty one. At nine bytes it also
// fails the size check made after the first save, so a save that wrote nothing cannot pass as
// unchanged.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

void TestAppReviewSafekeeping::fullDiskKeepsTheLastSave_data()
{
    QTest::addColumn<QString>("saver");
    QTest::newRow("review autosave") << QStringLiteral("review");
    QTest::newRow("purchase autosave") << QStringLiteral("purchase");
    QTest::newRow("narration presets") << QStringLiteral("presets");
}

// Saves once normally, keeps the bytes, saves again under FullDisk, and then expects two things:
// the saver reports that the old copy is kept, and the file is byte for byte the one from the
// first save.
void TestAppReviewSafekeeping::fullDiskKeepsTheLastSave()
{
#ifndef CORVANE_HAS_FULL_DISK
    QSKIP("no file size limit to stand in for a full disk here");
#else
    QFETCH(QString, saver);
    TestWindow window;
    // Declared outside the branches because the lambda stored in save holds a reference to it and
    // runs after its branch has ended. The same goes for path.
    app::PurchaseInvoiceForm* form = nullptr;
    QString path;
    // Each saver writes once on a disk with room, then again on a full one.
    std::function<QString(int)> save;
    if (saver == QLatin1String("review")) {
        path = app::AUTOSAVE_FILE();
        // Pass 0 adds 30 rows starting in May 2025 and pass 1 adds 30 more starting in June, so
        // the second save has other content than the first and a file overwritten by it would
        // show.
        save = [&](int pass) {
            window->_append_files(
                {ImportedFile{QStringLiteral("m%1.pdf").arg(pass),
                              month(QDate(2025, 5 + pass, 1), 50000.0, 30, QStringLiteral("m%1").arg(pass))}},
                {});
            window->_autosave_now();
            return window->status();
        };
    } else if (saver == QLatin1String("purchase")) {
        path = app::PURCHASE_AUTOSAVE_FILE();
        form = window->open_purchase_invoice_form();
        // The pass number goes into the item names, and the second pass appends to the first, so
        // this save would hold 40 rows instead of 20.
        save = [&](int pass) {
            purchase_invoice::PurchaseInvoices rows;
            for (int i = 0; i < 20; ++i)
                rows.append(invoice_row(QStringLiteral("Item %1-%2").arg(pass).arg(i)));
            form->_append_invoices(rows, {});
            form->_autosave_now();
            return form->status();
        };
    } else {
        path = app::NARRATION_ITEMS_FILE();
        // Here the whole list is handed over each time. The saver returns its error text, or an
        // empty string on success, so all three branches give the caller a message to inspect.
        save = [&](int pass) {
            QStringList items;
            for (int i = 0; i < 40; ++i)
                items.append(QStringLiteral("Preset %1 of pass %2").arg(i).arg(pass));
            QString error;
            return app::_save_narration_items(items, path, &error) ? QString() : error;
        };
    }
    save(0);
    const QByteArray before = contents(path);
    // The first copy must be well above the limit of 200 used below; otherwise the second save
    // might fit, and the test would show nothing about a failed write.
    QVERIFY(before.size() > 400);
    QString said;
    {
        // The block confines the full disk to this one save, so reading the file back and
        // reporting the result happen under normal conditions.
        FullDisk disk(200);
        said = save(1);
    }
    QVERIFY2(said.contains(QLatin1String("previous copy is kept")), qPrintable(said));
    QCOMPARE(contents(path), before);
#endif
}

void TestAppReviewSafekeeping::damagedAutosaveIsKeptAside_data()
{
    QTest::addColumn<bool>("purchase");
    QTest::addColumn<QByteArray>("damaged");
    // 0 leaves the file as long as the damaged bytes make it; any other value stretches it to that
    // length.
    QTest::addColumn<qint64>("size");
    QTest::newRow("review cut off") << false << QByteArray("{\"format\":1,\"rows\":[{\"date\":\"2025-")
                                    << qint64(0);
    QTest::newRow("review emptied") << false << QByteArray() << qint64(0);
    // One byte past the limit. The lone brace would be refused as JSON too, so the test also looks
    // for the size in the message to prove which check caught it.
    QTest::newRow("review outsized") << false << QByteArray("{") << app::AUTOSAVE_FILE_LIMIT + 1;
    QTest::newRow("purchase cut off") << true << QByteArray("{\"format\":1,\"rows\":[") << qint64(0);
    QTest::newRow("purchase emptied") << true << QByteArray() << qint64(0);
}

void TestAppReviewSafekeeping::damagedAutosaveIsKeptAside()
{
    QFETCH(bool, purchase);
    QFETCH(QByteArray, damaged);
    QFETCH(qint64, size);
    const QString path = purchase ? app::PURCHASE_AUTOSAVE_FILE() : app::AUTOSAVE_FILE();
    // No window has run in this test yet, so the folder may not exist.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Copies set aside earlier are removed first, because the test expects to find exactly one
    // afterwards.
    QDir folder(QFileInfo(path).absolutePath());
    for (const QString& earlier : folder.entryList({QStringLiteral("*.damaged-*")}, QDir::Files))
        QVERIFY(folder.remove(earlier));
    {
        // The block closes the file, and so flushes it, before the window reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        if (size > 0)
            QVERIFY(file.resize(size)); // sparse: no disk is filled
    }
    // Building the window is enough to check the review autosave; the purchase autosave is looked
    // at when its form opens, hence the extra step for those rows.
    TestWindow window;
    if (purchase)
        window->open_purchase_invoice_form();
    QCOMPARE(window.prompts->messages.size(), 1);
    const ShownMessage& told = window.prompts->messages.first();
    QCOMPARE(told.kind, app::UserPrompts::Kind::Warning);
    const QFileInfo info(path);
    // The pattern begins with the full name of the autosave, so a copy of the other kind would not
    // be counted.
    const QStringList aside =
        QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(told.text.contains(aside.first()), qPrintable(told.text));
    if (size > 0)
        QVERIFY2(told.text.contains(QLatin1String("256 MB")), qPrintable(told.text));
    // The length must survive as it was: 0 for the emptied files, the full stretched size for the
    // outsized one. The damaged file is moved aside whole, not cut or rewritten.
    QCOMPARE(QFileInfo(QDir(info.absolutePath()).filePath(aside.first())).size(),
             size > 0 ? size : damaged.size());
    QVERIFY(!QFile::exists(path));
}

void TestAppReviewSafekeeping::sigtermClosesInOrder()
{
    TestWindow window;
    // Must come before the signal is raised: without a handler, SIGTERM would end the test process
    // itself.
    app::install_quit_signals(window.window.get());
    window->show();
    window->_append_files(
        {ImportedFile{"may.pdf", month(QDate(2025, 5, 1), 50000.0, 3, QStringLiteral("may"))}}, {});
    // A value other than the default, so finding it in the settings later proves that the shutdown
    // stored them.
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QStringLiteral("9123"));
    // The window closes later, from the event loop, which is why the next check keeps retrying
    // instead of looking once.
    std::raise(SIGTERM);
    QTRY_VERIFY(!window->isVisible());
    // No question: nobody may be there to answer it.
    QVERIFY(window.prompts->messages.isEmpty());
    QCOMPARE(QSettings(QStringLiteral("Corvane"), QStringLiteral("Corvane PDF to Tally"))
                 .value(QStringLiteral("tally/port"))
                 .toString(),
             QStringLiteral("9123"));
    // The review waits in the autosave for the next start.
    QVERIFY(QFile::exists(autosave()));
    TestWindow next({true});
    QCOMPARE(int(next->transactions().size()), 3);
}

void TestAppReviewSafekeeping::busyWhileImporting()
{
    TestWindow window;
    // Holds the worker inside the reader for as long as the checks need. It is declared after
    // window and so destroyed before it: if a check fails early, the broken promise still ends the
    // wait and the worker is not left blocked.
    std::promise<void> release;
    // A shared_future can be copied, and so can a lambda that holds one; a plain std::future would
    // make the reader lambda move-only.
    std::shared_future<void> released = release.get_future().share();
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_pdf = [released](const QString&, const std::optional<QString>&,
                                   const document_text::StatusCallback&) {
        released.wait();
        bank_parser::PdfStatement statement;
        statement.rows = month(QDate(2025, 5, 1), 50000.0, 3, QStringLiteral("may"));
        statement.reading.text = core::TextRoute::TextLayer;
        return statement;
    };
    window->set_statement_readers(readers);
    // Set up before the import starts, so the signal cannot be missed.
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->import_pdf_files({m_env.file(QStringLiteral("may.pdf"))});
    QVERIFY(window->is_busy());
    for (const char* name : {"Import PDF", "Import Excel", "Send to TallyPrime"})
        QVERIFY2(!button(window, name)->isEnabled(), name);
    // A second import and a Send wait; nothing else starts.
    window->import_excel_files({m_env.file(QStringLiteral("other.csv"))});
    QCOMPARE(window->status(), app::BUSY_STATUS);
    // Called directly, past the disabled button. It must turn back before its confirmation
    // question, as the empty message list shows.
    window->send_to_tally();
    QCOMPARE(window->status(), app::BUSY_STATUS);
    QVERIFY(window.prompts->messages.isEmpty());
    release.set_value();
    QVERIFY(wait_for(finished, 1));
    QTRY_VERIFY(!window->is_busy());
    for (const char* name : {"Import PDF", "Import Excel", "Send to TallyPrime"})
        QVERIFY2(button(window, name)->isEnabled(), name);
    // The three rows are those of the PDF; the spreadsheet import refused in the meantime added
    // nothing.
    QCOMPARE(int(window->transactions().size()), 3);
}

void TestAppReviewSafekeeping::busyWhilePosting()
{
    TestWindow window;
    // Held by pointer so that the test can destroy the server in the middle of a posting. It takes
    // the request but does not reply, which keeps the posting open.
    auto server = std::make_unique<LocalHttpServer>([](const HttpRequest&) {
        HttpResponse response;
        response.never_answer = true;
        return response;
    });
    const int port = QUrl(server->base_url()).port();
    window->_append_files(
        {ImportedFile{"may.pdf", month(QDate(2025, 5, 1), 50000.0, 3, QStringLiteral("may"))}}, {});
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(port));
    window->findChild<QComboBox*>(QStringLiteral("company"))->setEditText(QStringLiteral("Ravi Traders"));
    window->findChild<QComboBox*>(QStringLiteral("bank_ledger"))->setEditText(QStringLiteral("HDFC Current"));
    window->findChild<QComboBox*>(QStringLiteral("counter_ledger"))
        ->setEditText(QStringLiteral("Suspense A/c"));
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    // The first yes goes to the send question checked below; the second is there in case another
    // follows.
    window.prompts->yes_no_answers = {true, true};
    window->send_to_tally();
    QCOMPARE(window.prompts->messages.size(), 1);
    QCOMPARE(window.prompts->messages[0].text,
             QStringLiteral("Send 3 voucher row(s) to TallyPrime now?\n\nCompany: Ravi Traders\n"
                            "Bank ledger: HDFC Current\nCounter ledger: Suspense A/c"));
    QVERIFY(window->is_busy());
    QVERIFY(!button(window, "Send to TallyPrime")->isEnabled());
    QVERIFY(!button(window, "Import PDF")->isEnabled());
    // The shortcut or a second click reaches send_to_tally: no second posting.
    window->send_to_tally();
    QCOMPARE(window.prompts->messages.size(), 1);
    QCOMPARE(window->status(), app::BUSY_STATUS);
    // Clear waits too: the rows being sent stay until the posting reports.
    QVERIFY(!button(window, "Clear")->isEnabled());
    // Again past the disabled button: clear() has to guard the rows itself, because the worker's
    // report still refers to them.
    window->clear();
    QCOMPARE(int(window->transactions().size()), 3);
    QVERIFY2(window->status().contains(QStringLiteral("Clear waits until the posting ends")),
             qPrintable(window->status()));
    // Gives the worker time to reach the server, so that what follows is a connection lost during
    // the posting and not one that was never made.
    QTest::qWait(300);
    // TallyPrime goes away: the posting ends, and Send is back.
    server.reset();
    // Allows up to a minute, as the worker may need a while to give up on the lost connection.
    QVERIFY(wait_for(finished, 1, 60000));
    QVERIFY(!window->is_busy());
    QVERIFY(button(window, "Send to TallyPrime")->isEnabled());
    QVERIFY(button(window, "Clear")->isEnabled());
    // The send question plus at least one message on how the posting ended.
    QVERIFY(window.prompts->messages.size() >= 2);
}

// Supplies main() with a QApplication. The class has Q_OBJECT in a .cpp file, so its moc output
// has to be included here, after the class.
QTEST_MAIN(TestAppReviewSafekeeping)
#include "test_app_review_safekeeping.moc"
