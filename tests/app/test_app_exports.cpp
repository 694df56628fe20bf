// The main window's exports (CSV, Excel, TallyPrime XML), the safety check
// that guards every road to TallyPrime, and "Send to TallyPrime" against
// corvane-tally-sim, driven through the real window offscreen.
#include "app/app_constants.h"
#include "app/row_editor.h"
#include "app_test_env.h"
#include "sheets/xlsx_reader.h"
#include "support/sim_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using app::UserPrompts;
using core::Transactions;

namespace {

// A file that cannot be opened gives empty bytes, so a missing export fails in the caller's
// comparison and not here.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Presses the first button whose text matches exactly, so a test takes the same road as the user.
// A disabled button ignores click(). QFAIL leaves only this helper: the calling test is marked
// failed but runs on.
void click(TestWindow& window, const QString& text)
{
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
}

// Rows read with a date the audit refuses (an OCR misreading no calendar
// holds; the row editor no longer saves one): credits of 100 with a running
// balance.
void type_undated_rows(TestWindow& window, int count)
{
    // April has 30 days, so the date is the one thing wrong. The balances 100, 200, 300 and so on
    // follow from the credits of 100, which gives one issue for each row.
    Transactions rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(make_row(QStringLiteral("31/04/2025"), 0.0, 100.0, 100.0 * (i + 1), 0.0,
                                QStringLiteral("Deposit")));
    window->_append_transactions(rows, {});
    QCOMPARE(int(window->transactions().size()), count);
}

// The simulator's port is known only once it runs, so this has to come after started() and before
// Send. The field is found by its object name; findChild gives null when that name changes.
void set_port(TestWindow& window, int port)
{
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(port));
}

// True only when the file opened and took every byte, so a test does not go on with a half-made
// file.
bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// QSignalSpy::wait returns after the next signal or after 200 ms, so the loop goes on until the
// count is reached or the time is up. The count is looked at first, so a worker that is already
// done costs no wait. It returns false and does not fail by itself; callers wrap it in QVERIFY.
bool wait_for(QSignalSpy& finished, int count, int timeout_ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (finished.size() < count && timer.elapsed() < timeout_ms)
        finished.wait(200);
    return finished.size() >= count;
}

} // namespace

// The tests that send share one pattern: start a simulator, add rows, set the port, queue the
// answer, make the spy, click Send and wait for worker_finished. Prompts are recorded in order, so
// message 0 is the question before sending and message 1 is the result.
class TestAppExports : public QObject
{
    Q_OBJECT

  private:
    AppTestEnv m_env;

  private slots:
    void init()
    {
        m_env.reset();
        const QString diagnostics = QDir(m_env.app_dir()).filePath(QStringLiteral("tally_diagnostics"));
        // Old reports would satisfy the checks that look for batch files, and would break the one
        // that expects none. Both removals are needed: removeRecursively clears a folder, while
        // unwritable_diagnostics_still_post leaves a plain file under the same name.
        QDir(diagnostics).removeRecursively();
        QFile::remove(diagnostics);
    }

    void csv_bytes_are_exact()
    {
        TestWindow window;
        Transactions rows;
        // The narration holds both a comma and quotes, so the field has to be quoted and its inner
        // quotes doubled.
        core::Transaction quoted = make_row(QStringLiteral("2025-04-01"), 1000.0, 0.0, 5000.0, 0.0,
                                            QStringLiteral("Rent, \"April\""));
        quoted.reference = QStringLiteral("R1");
        quoted.source = QStringLiteral("a.pdf");
        rows.push_back(quoted);
        core::Transaction bare =
            make_row(QStringLiteral("2025-04-02"), 0.0, 234.5, 5234.5, 0.0, QStringLiteral("Salary"));
        bare.source = QStringLiteral("a.pdf");
        rows.push_back(bare);
        window->_append_transactions(rows, {});
        // Each row's own ledger goes with it; empty is the counter ledger.
        window->_set_row_ledger(1, QStringLiteral("Staff Welfare"));
        // The answer has no extension; the file is then looked for as out.csv, so the export has
        // to add it.
        window.prompts->save_answers = {m_env.file(QStringLiteral("out"))};
        click(window, QStringLiteral("Export CSV"));
        const QString path = m_env.file(QStringLiteral("out.csv"));
        QCOMPARE(window.prompts->save_filters.value(0), QStringList{QStringLiteral("CSV files (*.csv)")});
        // The byte order mark is a literal of its own because a hex escape runs on through every
        // hex digit, and the D of "Date" is one. The text pins the CRLF line ends, the ".0" on
        // whole amounts and the empty last field of the row with no ledger of its own.
        QCOMPARE(read_file(path),
                 QByteArray("\xEF\xBB\xBF"
                            "Date,Narration,Reference,Debit,Credit,Balance,Source,Ledger\r\n"
                            "2025-04-01,\"Rent, \"\"April\"\"\",R1,1000.0,0.0,5000.0,a.pdf,\r\n"
                            "2025-04-02,Salary,,0.0,234.5,5234.5,a.pdf,Staff Welfare\r\n"));
        QCOMPARE(window->status(), QStringLiteral("Saved CSV: ") + path);
    }

    void workbook_reads_back()
    {
        TestWindow window;
        window->_append_transactions(balanced_rows(3), {});
        const QString path = m_env.file(QStringLiteral("out.xlsx"));
        window.prompts->save_answers = {path};
        click(window, QStringLiteral("Export Excel"));
        QCOMPARE(window.prompts->save_filters.value(0), QStringList{QStringLiteral("Excel files (*.xlsx)")});
        QCOMPARE(window->status(), QStringLiteral("Saved Excel workbook: ") + path);
        const sheets::SheetRows sheet = sheets::read_xlsx_active_sheet(path);
        // One header row and three transactions.
        QCOMPARE(int(sheet.size()), 4);
        QStringList headers;
        for (const sheets::SheetCell& cell : sheet[0])
            headers.append(cell.text);
        QCOMPARE(headers, (QStringList{"Date", "Narration", "Reference", "Debit", "Credit", "Balance",
                                       "Source", "Ledger"}));
        // Row 0 is the header, so sheet[2] is the second transaction, the one at index 1 in the
        // window.
        const sheets::SheetRow& second = sheet[2];
        // A date cell, that sorts and filters as a date.
        QCOMPARE(second[0].kind, sheets::SheetCell::Kind::DateTime);
        QCOMPARE(second[0].date, core::read_iso_date(window->transactions()[1].date).value());
        QCOMPARE(second[3].kind, sheets::SheetCell::Kind::Number);
        // Amounts are read back as numbers, not as text, so the workbook can add them up.
        QCOMPARE(second[3].number, 10.0);
        QCOMPARE(second[5].number, 99990.0);
        QCOMPARE(second[6].text, QStringLiteral("statement.pdf"));
    }

    void tally_xml_takes_settings_as_typed()
    {
        TestWindow window;
        window->_append_transactions(balanced_rows(3), {});
        // The name is typed and not picked from the list, with a space on either side that has to
        // reach the XML untrimmed.
        window->findChild<QComboBox*>(QStringLiteral("counter_ledger"))
            ->setEditText(QStringLiteral(" Suspense "));
        const QString path = m_env.file(QStringLiteral("out.xml"));
        window.prompts->save_answers = {path};
        click(window, QStringLiteral("Export Tally XML"));
        QCOMPARE(window->status(), QStringLiteral("Saved TallyPrime XML: ") + path);
        const QByteArray document = read_file(path);
        // Unlike the CSV, the XML starts without a byte order mark.
        QVERIFY(!document.startsWith("\xEF\xBB\xBF"));
        QVERIFY(document.contains("My Company"));
        // A space may be written as itself or as the character reference &#32;; both read back as
        // the same name.
        QVERIFY(document.contains(">&#32;Suspense&#32;<") || document.contains("> Suspense <"));
        // A successful export speaks through the status line alone, with no box.
        QVERIFY(window.prompts->messages.isEmpty());
    }

    void nothing_to_export_data()
    {
        QTest::addColumn<QString>("button");
        // The button text serves both as the name of the data row and as the text that click()
        // looks for.
        for (const char* button : {"Export CSV", "Export Excel", "Export Tally XML", "Send to TallyPrime"})
            QTest::newRow(button) << QString::fromLatin1(button);
    }
    void nothing_to_export()
    {
        QFETCH(QString, button);
        TestWindow window;
        click(window, button);
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Nothing to export"));
        QCOMPARE(window.prompts->messages[0].text,
                 QStringLiteral("Import or add at least one transaction before exporting."));
        // The refusal comes before the save dialog, so the user is not asked for a path to an
        // export that cannot happen.
        QVERIFY(window.prompts->save_titles.isEmpty());
    }

    void unsafe_rows_export_to_files_but_not_to_tally()
    {
        TestWindow window;
        type_undated_rows(window, 1);
        // Two answers for the two exports that are allowed; the count of save dialogs is compared
        // with them below.
        window.prompts->save_answers = {m_env.file(QStringLiteral("u.csv")),
                                        m_env.file(QStringLiteral("u.xlsx"))};
        click(window, QStringLiteral("Export CSV"));
        click(window, QStringLiteral("Export Excel"));
        QVERIFY(QFile::exists(m_env.file(QStringLiteral("u.csv"))));
        QVERIFY(QFile::exists(m_env.file(QStringLiteral("u.xlsx"))));
        QVERIFY(window.prompts->messages.isEmpty());

        // A path is ready, but the export has to stop before it asks for one, so this answer stays
        // unused.
        window.prompts->save_answers = {m_env.file(QStringLiteral("u.xml"))};
        click(window, QStringLiteral("Export Tally XML"));
        QCOMPARE(window.prompts->messages.size(), 1);
        const ShownMessage& box = window.prompts->messages[0];
        QCOMPARE(box.kind, UserPrompts::Kind::Error);
        QCOMPARE(box.title, QStringLiteral("Unsafe extraction blocked"));
        QCOMPARE(box.text,
                 QStringLiteral("Tally posting/export is stopped because one or more rows failed date, "
                                "amount, or running-balance validation.\n\n"
                                "Row 1: Invalid date: 31/04/2025\n\n"
                                "Fix the highlighted rows before posting."));
        QCOMPARE(window->status(),
                 QStringLiteral("Blocked Tally posting/export: 1 unsafe extraction issue(s)."));
        // Still the two dialogs of the CSV and the workbook; the XML export opened none.
        QCOMPARE(window.prompts->save_titles.size(), 2);
        QVERIFY(!QFile::exists(m_env.file(QStringLiteral("u.xml"))));
    }

    void nine_issues_list_six()
    {
        TestWindow window;
        // One issue for each row: six are listed and the other 9 - 6 = 3 are only counted.
        type_undated_rows(window, 9);
        QVERIFY(!window->_ensure_safe_for_tally_posting());
        const QString text = window.prompts->messages.value(0).text;
        QVERIFY(
            text.contains(QStringLiteral("Row 6: Invalid date: 31/04/2025\n...and 3 more issue(s).\n\nFix")));
        QVERIFY(!text.contains(QStringLiteral("Row 7:")));
        QCOMPARE(window->status(),
                 QStringLiteral("Blocked Tally posting/export: 9 unsafe extraction issue(s)."));
        // Sending is refused the same way, before any question.
        click(window, QStringLiteral("Send to TallyPrime"));
        // The question before sending would land in the same list, so a second box with the
        // refusal's title shows that the check ran before it.
        QCOMPARE(window.prompts->messages.size(), 2);
        QCOMPARE(window.prompts->messages[1].title, QStringLiteral("Unsafe extraction blocked"));
    }

    void cancelled_save_writes_nothing()
    {
        TestWindow window;
        window->_append_transactions(balanced_rows(2), {});
        // Taken after the rows are in, so any difference later comes from the exports.
        const QString before = window->status();
        // No save answer is queued, which stands for a cancelled dialog.
        click(window, QStringLiteral("Export CSV"));
        click(window, QStringLiteral("Export Tally XML"));
        QCOMPARE(window->status(), before);
        QVERIFY(window.prompts->messages.isEmpty());
    }

    void export_failure_names_path_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        // The folder "missing" is not created, so the path cannot be opened for writing by any of
        // the three exports.
        QTest::newRow("csv unwritable") << "Export CSV"
                                        << "missing/out.csv";
        QTest::newRow("xlsx unwritable") << "Export Excel"
                                         << "missing/out.xlsx";
        QTest::newRow("xml unwritable") << "Export Tally XML"
                                        << "missing/out.xml";
    }
    void export_failure_names_path()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        TestWindow window;
        window->_append_transactions(balanced_rows(2), {});
        const QString path = m_env.file(name);
        window.prompts->save_answers = {path};
        click(window, button);
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].kind, UserPrompts::Kind::Error);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Export failed"));
        QVERIFY(
            window.prompts->messages[0].text.startsWith(QStringLiteral("Could not save:\n") + path + "\n\n"));
        // The text has to be longer than its fixed start, so that a reason follows the path.
        QVERIFY(window.prompts->messages[0].text.size() >
                (QStringLiteral("Could not save:\n") + path + "\n\n").size());
        QVERIFY(!QFile::exists(path));
    }

    void postable_rows_and_progress()
    {
        TestWindow window;
        Transactions rows = balanced_rows(3);
        // With its debit gone this row has no amount to post.
        rows[1].debit = 0.0;
        window->_append_transactions(rows, {});
        const auto [postable, skipped] = window->_postable_transactions();
        QCOMPARE(int(postable.size()), 2);
        // Skipped rows are numbered from 1 as the user counts them: index 1 is reported as row 2.
        QCOMPARE(skipped, QList<int>{2});
        window->_set_post_progress(30, 60, QStringLiteral("Sending"));
        // 30 of 60 is 50 percent.
        QCOMPARE(window->progress_value(), 50);
        QCOMPARE(window->progress_text(), QStringLiteral("Sending: 30/60 vouchers"));
        // A negative count and a total of zero have to give 0 and an empty text, not a negative
        // bar or a division by zero.
        window->_set_post_progress(-4, 0, QStringLiteral("Sending"));
        QCOMPARE(window->progress_value(), 0);
        QCOMPARE(window->progress_text(), QString());
    }

    void declined_confirmation_sends_nothing()
    {
        // Declared before the window, so it is destroyed after it and is still there while the
        // window closes.
        test_support::SimThread sim;
        QVERIFY(sim.started());
        TestWindow window;
        window->_append_transactions(balanced_rows(3), {});
        set_port(window, sim.port());
        // No yes or no answer is queued, and the test relies on that being taken as No.
        click(window, QStringLiteral("Send to TallyPrime"));
        QCOMPARE(window.prompts->messages.value(0).title, QStringLiteral("Send to TallyPrime"));
        // The question names where the vouchers go.
        QCOMPARE(window.prompts->messages.value(0).text,
                 QStringLiteral("Send 3 voucher row(s) to TallyPrime now?\n\nCompany: My Company\n"
                                "Bank ledger: Bank Account\nCounter ledger: Suspense"));
        // Counted on the simulator's side, so nothing went out, whatever the window says.
        QCOMPARE(sim.posts(), 0);
    }

    void posts_sixty_rows_in_three_batches()
    {
        test_support::SimThread sim;
        QVERIFY(sim.started());
        TestWindow window;
        // At 25 entries per batch, 60 rows go out as 25, 25 and 10.
        window->_append_transactions(balanced_rows(60), {});
        set_port(window, sim.port());
        // Answer and spy both have to be in place before the click: the question is answered while
        // the click is being handled, and the worker may finish soon after.
        window.prompts->yes_no_answers = {true};
        QSignalSpy finished(&*window, &app::BankToTallyApp::worker_finished);
        click(window, QStringLiteral("Send to TallyPrime"));
        QVERIFY(wait_for(finished, 1));
        // The question and the result, with no further box in between.
        QCOMPARE(window.prompts->messages.size(), 2);
        const ShownMessage& box = window.prompts->messages[1];
        QCOMPARE(box.kind, UserPrompts::Kind::Information);
        QCOMPARE(box.title, QStringLiteral("Tally transfer complete"));
        const QString folder = app::DIAGNOSTIC_DIR();
        QVERIFY(box.text.startsWith(
            QStringLiteral("Entries were sent to TallyPrime. Check Tally import statistics."
                           "\n\nDiagnostic folder:\n") +
            folder));
        QVERIFY(box.text.contains(QStringLiteral("\n\nPosted in 3 batch(es), max 25 entries per batch.")));
        // The box counts what TallyPrime made of the rows.
        QVERIFY2(
            box.text.endsWith(QStringLiteral("\n\nVouchers created in TallyPrime: 60 of 60 row(s) sent.")),
            qPrintable(box.text));
        QVERIFY(!box.text.contains(QStringLiteral("Diagnostic save warning:")));
        // Each batch has files of its own, numbered from 001; the names without a number and the
        // summary stand beside them for the whole transfer.
        for (const char* name :
             {"tally_last_request_batch_001.xml", "tally_last_request_batch_002.xml",
              "tally_last_request_batch_003.xml", "tally_last_response_batch_003.xml",
              "tally_last_request.xml", "tally_last_response.xml", "tally_last_posting_summary.txt"})
            QVERIFY2(QFile::exists(QDir(folder).filePath(QString::fromLatin1(name))), name);
        // The simulator's own books are the proof: 60 vouchers means that no batch was lost or
        // entered twice.
        QCOMPARE(int(sim.books().vouchers.size()), 60);
        QCOMPARE(window->status(), QStringLiteral("Entries sent to TallyPrime."));
        QCOMPARE(window->progress_text(), QStringLiteral("Posted: 60/60 vouchers"));
        QCOMPARE(window->progress_value(), 100);
    }

    void import_errors_give_tally_response_box()
    {
        test_support::SimThread sim;
        QVERIFY(sim.started());
        TestWindow window;
        // 30 rows make two batches, 25 and 5, so there is a batch left to go on with after the
        // first one fails.
        window->_append_transactions(balanced_rows(30), {});
        set_port(window, sim.port());
        // A ledger that the simulator does not know, so it answers with import errors; the
        // connection itself holds.
        window->findChild<QComboBox*>(QStringLiteral("counter_ledger"))
            ->setEditText(QStringLiteral("No Such Party"));
        window.prompts->yes_no_answers = {true};
        QSignalSpy finished(&*window, &app::BankToTallyApp::worker_finished);
        click(window, QStringLiteral("Send to TallyPrime"));
        QVERIFY(wait_for(finished, 1));
        // value(1) gives an empty message when no second box came, so the checks below fail with
        // text where an index would abort the run.
        const ShownMessage box = window.prompts->messages.value(1);
        QVERIFY2(box.title == QStringLiteral("Tally response"), qPrintable(box.text));
        QCOMPARE(box.kind, UserPrompts::Kind::Warning);
        QVERIFY(box.text.contains(QStringLiteral("LINEERROR")));
        QVERIFY(box.text.contains(
            QStringLiteral("Batch 001 returned Tally import errors; continuing with remaining batches.")));
        // The errors of batch 1 did not stop batch 2.
        QVERIFY(QFile::exists(
            QDir(app::DIAGNOSTIC_DIR()).filePath(QStringLiteral("tally_last_response_batch_002.xml"))));
        QCOMPARE(window->status(),
                 QStringLiteral("TallyPrime returned an import error. See %1.").arg(app::DIAGNOSTIC_DIR()));
    }

    void lost_tally_stops_after_answered_batches()
    {
        tally_sim::Options options;
        // The fault is placed so that batch 002 is the one refused, as the checks below show. The
        // options are handed to the simulator when it is made, so the fault has to be added first.
        options.faults.push_back({3, tally_sim::Fault::Kind::Refuse, 0});
        test_support::SimThread sim(options);
        QVERIFY(sim.started());
        TestWindow window;
        window->_append_transactions(balanced_rows(60), {});
        set_port(window, sim.port());
        window.prompts->yes_no_answers = {true};
        QSignalSpy finished(&*window, &app::BankToTallyApp::worker_finished);
        click(window, QStringLiteral("Send to TallyPrime"));
        QVERIFY(wait_for(finished, 1));
        const ShownMessage box = window.prompts->messages.value(1);
        QCOMPARE(box.kind, UserPrompts::Kind::Error);
        QCOMPARE(box.title, QStringLiteral("Tally transfer failed"));
        // Batch 1 took rows 1 to 25, so the one that failed covers 26 to 50.
        QVERIFY2(box.text.startsWith(
                     QStringLiteral("Batch 002 failed before Tally returned a response: rows 26-50")),
                 qPrintable(box.text));
        // Only batches that TallyPrime answered count as posted, so the user can tell which rows
        // are still to be sent.
        QVERIFY(box.text.contains(
            QStringLiteral("\n\nConfirmed posted before this failure: 25/60 vouchers.\n\n")));
        // No answer came, so there must be no response file that could be taken for one.
        QVERIFY(!QFile::exists(
            QDir(app::DIAGNOSTIC_DIR()).filePath(QStringLiteral("tally_last_response_batch_002.xml"))));
        QCOMPARE(window->status(), QStringLiteral("Tally transfer failed."));
        QCOMPARE(window->progress_text(), QStringLiteral("Failed"));
        // 25 * 100 / 60 is 41.67, cut to 41 and not rounded up. The bar stays where the transfer
        // stopped and is not reset.
        QCOMPARE(window->progress_value(), 41); // 25 of 60 when it stopped
    }

    void unwritable_diagnostics_still_post()
    {
        // A file where the folder should be: every diagnostics write fails.
        QVERIFY(write_bytes(app::DIAGNOSTIC_DIR(), "not a folder"));
        test_support::SimThread sim;
        QVERIFY(sim.started());
        TestWindow window;
        window->_append_transactions(balanced_rows(5), {});
        set_port(window, sim.port());
        window.prompts->yes_no_answers = {true};
        QSignalSpy finished(&*window, &app::BankToTallyApp::worker_finished);
        click(window, QStringLiteral("Send to TallyPrime"));
        QVERIFY(wait_for(finished, 1));
        const ShownMessage box = window.prompts->messages.value(1);
        QCOMPARE(box.title, QStringLiteral("Tally transfer complete"));
        // indexOf gives -1 when the note is missing, so the check that follows also covers a box
        // without the warning.
        const qsizetype note = box.text.indexOf(QStringLiteral("\n\nDiagnostic save warning:\n"));
        QVERIFY(note > 0);
        // Counted from the note onwards, because a complete box also names the folder further up.
        // The slash restricts the count to paths of files inside the folder.
        QCOMPARE(box.text.mid(note).count(app::DIAGNOSTIC_DIR() + QLatin1Char('/')), 3);
        // Diagnostics are a side matter: all five vouchers arrive although none of their files
        // could be written.
        QCOMPARE(int(sim.books().vouchers.size()), 5);
    }
};

QTEST_MAIN(TestAppExports)
#include "test_app_exports.moc"
