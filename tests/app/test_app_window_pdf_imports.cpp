// Statement PDFs imported through the main window's workers: text PDFs, with
// and without a password, damaged ones, the status texts on the way, the AI
// review of doubtful rows, long scans, and a window closed while a worker
// waits for an answer.
#include "app/internal.h"
#include "bank_parser/pdf.h"
#include "document_text/internal.h"
#include "pdf_fixtures.h"
#include "support/local_http_server.h"
#include "window_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

using app::BankToTallyApp;
using bank_parser::PdfStatement;
using core::Transactions;

namespace {

// The reading a reader reports under `label`: the cases below name readings
// by the label the user sees.
core::Reading reading_labelled(const QString& label)
{
    using core::TextRoute;
    // A label can't be parsed back into a reading, so the search builds each combination of route,
    // cause, text-layer flag and limit (4 x 4 x 2 x 11 = 352) until one gives the wanted text.
    // Several combinations may share a label; the first in loop order wins, so a caller can rely
    // on the label but not on the fields that don't show in it.
    for (const TextRoute text :
         {TextRoute::TextLayer, TextRoute::OfflineOcr, TextRoute::OcrSpace, TextRoute::OverOcrPageLimit}) {
        for (const core::OcrSpaceCause cause :
             {core::OcrSpaceCause::Direct, core::OcrSpaceCause::OfflineSkipped,
              core::OcrSpaceCause::TesseractUnavailable, core::OcrSpaceCause::OfflineWeak}) {
            for (const bool has_text_layer : {false, true}) {
                // A label that quotes a page limit is found only for limits 0 to 10. The long scan
                // test below builds such a label, so a larger limit there would need a wider range
                // here.
                for (int limit = 0; limit <= 10; ++limit) {
                    core::Reading reading;
                    reading.text = text;
                    reading.ocr_space_cause = cause;
                    reading.has_text_layer = has_text_layer;
                    reading.ocr_page_limit = limit;
                    // The comparison goes through label() itself, so rewording a label breaks the
                    // cases that still use the old text.
                    if (reading.label() == label)
                        return reading;
                }
            }
        }
    }
    // qFatal ends the whole test program, not just the current case, which is why no return
    // follows. A mistyped label therefore stops the run with the label named.
    qFatal("no reading is labelled %s", qPrintable(label));
}

// Builds what a stubbed parse_pdf hands back: the rows and a reading whose label is `method`.
// Other fields keep their defaults. The label must be one that reading_labelled() can find.
PdfStatement statement_of(Transactions rows, const QString& method)
{
    PdfStatement statement;
    statement.rows = std::move(rows);
    statement.reading = reading_labelled(method);
    return statement;
}

} // namespace

// The cases share one pattern: script the prompts, start an import, wait for worker_finished, then
// compare the collected statuses, the rows and the boxes shown. Some use real PDFs and the
// standard readers; others replace parse_pdf to force a result that is hard to get from a file. A
// slot ending in _data supplies the rows for the slot of the same name.
class TestAppWindowPdfImports : public QObject
{
    Q_OBJECT

  private slots:
    // QtTest calls init() before each test function and again before each data row, so rows of one
    // table also start from a reset environment.
    void init() { m_env.reset(); }

    void importTextPdfThroughWorker();
    void passwordPdf_data();
    void passwordPdf();
    void damagedPdfShowsItsOwnMessage();
    void importStatuses_data();
    void importStatuses();
    void statusCallbackAndLongErrors();
    void rowsToReviewStayInMessages();
    void aiReview_data();
    void aiReview();
    void appendStatus_data();
    void appendStatus();
    void closingWhileAWorkerWaitsForAPassword();
    void longScanIsOfferedWhole_data();
    void longScanIsOfferedWhole();
    void aiReviewReadsLockedStatement();

  private:
    AppTestEnv m_env;
};

void TestAppWindowPdfImports::importTextPdfThroughWorker()
{
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(2, 6);
    const QString first = m_env.file(QStringLiteral("first.pdf"));
    const QString second = m_env.file(QStringLiteral("second.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(first, statement.pages));
    QVERIFY(pdf_fixtures::write_text_pdf(second, statement.pages));
    // The same statement saved again: other bytes (a reader ignores what
    // follows the end of the file), the same rows.
    {
        // The block closes the file, and so flushes the added bytes, before the import opens it.
        QFile again(second);
        QVERIFY(again.open(QIODevice::Append));
        again.write("\n% saved again\n");
    }

    TestWindow window;
    // Both spies are attached before the import starts; a signal sent earlier than its spy would
    // be lost and the wait or the status list would come up short.
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    QSignalSpy statuses(window.window.get(), &BankToTallyApp::status_changed);
    window.prompts->file_answers = {{first, second}};
    window->import_pdf();
    QCOMPARE(window.prompts->file_titles, QStringList{QStringLiteral("Select bank statement PDF")});
    QCOMPARE(window.prompts->file_filters[0], QStringList{QStringLiteral("PDF files (*.pdf)")});
    // Checked before the wait, since the statuses of the files and the final summary replace this
    // text.
    QCOMPARE(window->status(), QStringLiteral("Extracting statement data..."));
    // Two files are picked but a single worker_finished is awaited: one worker run reads the whole
    // selection.
    QVERIFY(wait_for_workers(window, finished, 1));

    // Repeated rows stay in the list, so the count is that of both files; only the duplicate marks
    // checked further down tell them apart.
    const int expected = int(statement.rows.size()) * 2;
    QCOMPARE(int(window->transactions().size()), expected);
    QCOMPARE(window->model()->rowCount(), expected);
    // The files' rows are appended in the order they were picked, which the first and last row
    // show.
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
    // Its rows are marked as repeats of the first statement's, not posted.
    QCOMPARE(int(window->document()->duplicates().size()), expected / 2);
    // The summary joins three parts in a fixed order: count and reading, period warning, duplicate
    // note. With n rows in each file, %1 is 2n and %3 is n.
    QCOMPARE(
        window->status(),
        QStringLiteral("Imported %1 transactions using PDF text. Review before export. %2 %3 row(s) repeat "
                       "rows of another statement: marked duplicate, not posted.")
            .arg(expected)
            .arg(window->period_warnings()[0])
            .arg(expected / 2));
}

void TestAppWindowPdfImports::passwordPdf_data()
{
    QTest::addColumn<QVariant>("answer"); // null: the prompt is cancelled
    // Empty means the import succeeds; passwordPdf() then expects no box and a full set of rows.
    QTest::addColumn<QString>("last_file_status");
    // May hold %1 for the number of rows, which is known only once the statement has been
    // generated.
    QTest::addColumn<QString>("final_status");
    QTest::newRow("answered")
        << QVariant(QStringLiteral("s3cret")) << QString()
        << "Imported %1 transactions using PDF text (password-unlocked). Review before export.";
    QTest::newRow("cancelled") << QVariant() << "locked.pdf needs a PDF password."
                               << "No transactions imported.";
    // A wrong password ends the file after one attempt: passwordPdf() expects a single prompt for
    // this row too.
    QTest::newRow("wrong password")
        << QVariant(QStringLiteral("guess"))
        << "locked.pdf: Incorrect PDF password. Please check the password and try again."
        << "No transactions imported.";
}

void TestAppWindowPdfImports::passwordPdf()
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
    // Cancelling is scripted by leaving text_answers empty, so the prompt finds no answer to give.
    if (!answer.isNull())
        window.prompts->text_answers = {answer.toString()};
    window->import_pdf_files({locked});
    QVERIFY(wait_for_workers(window, finished, 1));

    QCOMPARE(window.prompts->asked.size(), 1);
    QCOMPARE(window.prompts->asked[0].title, QStringLiteral("PDF Password"));
    QCOMPARE(window.prompts->asked[0].label, QStringLiteral("Enter password for:\nlocked.pdf"));
    QVERIFY(window.prompts->asked[0].masked);
    // Only the "answered" row has a placeholder; calling arg() on text without one makes Qt print
    // a warning.
    if (final_status.contains(QLatin1String("%1")))
        final_status = final_status.arg(statement.rows.size());
    QCOMPARE(window->status(), final_status);
    if (!last_file_status.isEmpty()) {
        QVERIFY(statuses.size() >= 2);
        // The last status is the summary of the import, so the file's own message is the one
        // before it. The size check above keeps the index from going below zero.
        QCOMPARE(statuses[statuses.size() - 2][0].toString(), last_file_status);
        // The status line moves on; a box names the file that was not read.
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("PDF not imported"));
        // On a cancel the box words the reason differently from the status line; for a wrong
        // password both show the same text.
        const QString reason =
            answer.isNull() ? QStringLiteral("locked.pdf: no password was given.") : last_file_status;
        QCOMPARE(window.prompts->messages[0].text,
                 QStringLiteral("These PDFs were not imported:\n") + reason);
    } else {
        QVERIFY(window.prompts->messages.isEmpty());
        QCOMPARE(int(window->transactions().size()), int(statement.rows.size()));
    }
}

void TestAppWindowPdfImports::damagedPdfShowsItsOwnMessage()
{
    const QString damaged = m_env.file(QStringLiteral("damaged.pdf"));
    QVERIFY(write_file(damaged, "%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage that is no PDF\n"));
    QString expected;
    // The expected text is taken from the reader itself by calling it directly, so the test
    // follows its wording. Should it not throw a UserError, `expected` stays empty and the check
    // after the block fails.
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
    // The window cuts the message to 220 characters; the file name in front is not counted in that
    // limit.
    QCOMPARE(statuses[statuses.size() - 2][0].toString(),
             QStringLiteral("damaged.pdf: ") + expected.left(220));
    QCOMPARE(window->status(), QStringLiteral("No transactions imported."));
}

void TestAppWindowPdfImports::importStatuses_data()
{
    // A "?" prefix makes the file give two rows of which the second has neither debit nor credit.
    // The rest of the string after either prefix is the reading's label.
    QTest::addColumn<QStringList>("methods");           // one file each; "-" prefix: the file gives no rows
    QTest::addColumn<QStringList>("expected_statuses"); // in order, a subsequence of all statuses
    // Each file gives the same 3 rows, so 6 are imported, the periods overlap and the second
    // file's 3 are duplicates. The readings are listed sorted, not in file order: f0 is "PDF
    // text", yet "OCR" comes first.
    QTest::newRow("text and OCR")
        << QStringList{"PDF text", "OCR"}
        << QStringList{
               "Imported 6 transactions using OCR, PDF text. Review before export. f1.pdf (2025-01-01 to "
               "2025-01-01) overlaps f0.pdf (2025-01-01 to 2025-01-01): check that no statement was "
               "imported twice. 3 row(s) repeat rows of another statement: marked duplicate, not posted."};
    // Without rows the file's status depends on the reading: here it says that OCR.space was used,
    // while the plain text reading in the next case says that no rows were found.
    QTest::newRow("OCR.space without rows")
        << QStringList{"-OCR.space API after offline OCR weak"}
        << QStringList{"f0.pdf: OCR.space API used.", "No transactions imported."};
    // A file without rows neither stops the next one nor adds its reading to the summary, which
    // names OCR alone.
    QTest::newRow("nothing found then rows")
        << QStringList{"-PDF text", "OCR"}
        << QStringList{"f0.pdf: no transaction rows found.", "f1.pdf: reading PDF. Offline OCR first.",
                       "Imported 3 transactions using OCR. Review before export."};
    // With no key set the doubtful row is kept as read, and the reading in the summary gains the
    // word "review".
    QTest::newRow("doubtful rows without an AI key")
        << QStringList{"?PDF text"}
        << QStringList{"f0.pdf: imported with 1 item(s) to review.",
                       "Imported 2 transactions using PDF text review. Review before export."};
}

void TestAppWindowPdfImports::importStatuses()
{
    QFETCH(QStringList, methods);
    QFETCH(QStringList, expected_statuses);
    TestWindow window;
    app::StatementReaders readers = app::StatementReaders::standard();
    // Only parse_pdf is replaced; the other readers stay standard. `methods` is captured by value
    // so that the stored reader holds its own copy.
    readers.parse_pdf = [methods](const QString& path, const std::optional<QString>&,
                                  const document_text::StatusCallback&) {
        // The file name picks the entry: "f1.pdf" has the base name "f1", and dropping its first
        // letter gives index 1. The names built below must keep this form.
        const int index = QFileInfo(path).baseName().mid(1).toInt();
        QString method = methods[index];
        if (method.startsWith(QLatin1Char('-')))
            return statement_of({}, method.mid(1));
        if (method.startsWith(QLatin1Char('?'))) {
            Transactions rows = balanced_rows(2);
            rows[1].debit = 0.0; // neither side: the audit doubts it
            // Copying the balance keeps the running balance right for a row that moves no money,
            // so the missing side is the only finding and the status says 1 item.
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
    // The search resumes after each match, so the expected texts must come in this order while
    // other statuses may lie between them. Finding one at index 4, for example, starts the next
    // search at 5.
    qsizetype from = 0;
    for (const QString& expected : expected_statuses) {
        const qsizetype at = seen.indexOf(expected, from);
        QVERIFY2(at >= 0,
                 qPrintable(expected + QStringLiteral(" not in: ") + seen.join(QStringLiteral(" | "))));
        from = at + 1;
    }
    // The subsequence search alone would accept further statuses after the summary; this makes it
    // the last.
    QCOMPARE(seen.last(), expected_statuses.last());
}

void TestAppWindowPdfImports::rowsToReviewStayInMessages()
{
    TestWindow window;
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_pdf = [](const QString&, const std::optional<QString>&,
                           const document_text::StatusCallback&) {
        // A page read badly: the rows after it do not follow from the row
        // before, and one row has neither side.
        Transactions rows = balanced_rows(6);
        // Rows 3 and 4 are raised by the same 500, so the step from 2 to 3 breaks but the one from
        // 3 to 4 holds. Row 5 repeats row 4's balance and has no side. That makes the two findings
        // expected below: one break and one row without an amount.
        rows[3].balance += 500.0;
        rows[4].balance += 500.0;
        rows[5].debit = 0.0;
        rows[5].balance = rows[4].balance;
        return statement_of(rows, QStringLiteral("OCR"));
    };
    window->set_statement_readers(readers);
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->import_pdf_files({m_env.file(QStringLiteral("photo.pdf"))});
    QVERIFY(wait_for_workers(window, finished, 1));
    // The final status speaks of the whole import; the file's own note is
    // kept whole in Messages, and the first row after the break is red.
    QVERIFY2(window->messages()
                 .join(QLatin1Char('|'))
                 .contains(QStringLiteral("photo.pdf: 2 finding(s) of the audit to review")),
             qPrintable(window->messages().join(QLatin1Char('|'))));
    QVERIFY(window->balance_warning_indexes().contains(3));
    QCOMPARE(window->model()->tag(3), QStringLiteral("balance_warning"));
    // Row 5 carries the same tag although its balance equals row 4's: a row without debit or
    // credit is marked as well as a broken balance.
    QCOMPARE(window->model()->tag(5), QStringLiteral("balance_warning"));
}

void TestAppWindowPdfImports::statusCallbackAndLongErrors()
{
    TestWindow window;
    app::StatementReaders readers = app::StatementReaders::standard();
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void and not fit the reader's signature.
    readers.parse_pdf = [](const QString& path, const std::optional<QString>&,
                           const document_text::StatusCallback& status) -> PdfStatement {
        status(QStringLiteral("Offline OCR finished. OCR.space API using."));
        if (path.endsWith(QLatin1String("long.pdf")))
            throw core::UserError(QString(300, QLatin1Char('x')));
        // An exception that is not a UserError must end just this file too, with its what() text
        // as the status.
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
    // The 300 characters thrown are cut to 220 after the file name. That other.pdf is reported as
    // well shows that the first failure did not stop the import.
    QVERIFY(seen.contains(QStringLiteral("long.pdf: ") + QString(220, QLatin1Char('x'))));
    QVERIFY(seen.contains(QStringLiteral("other.pdf: plain failure")));
    QCOMPARE(seen.last(), QStringLiteral("No transactions imported."));
}

void TestAppWindowPdfImports::aiReview_data()
{
    // When false the server replies with status 500, and the rows from the reader must survive
    // unchanged.
    QTest::addColumn<bool>("service_answers");
    QTest::addColumn<QString>("final_status");
    QTest::newRow("repaired")
        << true << "Imported 2 transactions using AI vision structured extraction. Review before export.";
    QTest::newRow("service fails") << false
                                   << "Imported 2 transactions using PDF text review. Review before export.";
}

void TestAppWindowPdfImports::aiReview()
{
    QFETCH(bool, service_answers);
    QFETCH(QString, final_status);
    // The service's version of the two rows adds up: 26,000 - 400 = 25,600. It supplies the debit
    // that the stubbed reader leaves out.
    const QByteArray result =
        R"({"rows":[{"date":"2025-01-05","narration":"CASH DEPOSIT","reference":"","debit":0,"credit":1000,"balance":26000},
        {"date":"2025-01-06","narration":"ATM WDL","reference":"","debit":400,"credit":0,"balance":25600}]})";
    LocalHttpServer server([&](const HttpRequest&) {
        if (!service_answers)
            return HttpResponse{500, "Internal Server Error", "application/json", "{}"};
        // The rows travel as a string inside the reply: `result` is itself JSON, placed in
        // output_text and escaped when the outer object is written.
        const QByteArray body = QJsonDocument(QJsonObject{{"output_text", QString::fromUtf8(result)}})
                                    .toJson(QJsonDocument::Compact);
        return HttpResponse{200, "OK", "application/json", body};
    });
    qputenv("OPENAI_API_KEY", "sk-test-window");
    qputenv("OPENAI_BASE_URL", server.base_url().toUtf8());
    // A real PDF is needed although parse_pdf is stubbed, because the AI review renders pages from
    // the file.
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
    // The outcome is stored and checked only after the variables are unset. A failing QVERIFY
    // returns at once, and the key and server address would then stay set for the tests that
    // follow in this process.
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
        // The narration comes from the service's reply, which shows that its rows replaced the
        // reader's instead of merely being checked against them.
        QCOMPARE(window->transactions()[1].narration, QStringLiteral("ATM WDL"));
    } else {
        // The end of the failure text depends on the service's error, so only its fixed beginning
        // is compared.
        bool failed_shown = false;
        for (const QString& text : seen)
            failed_shown =
                failed_shown || text.startsWith(QStringLiteral("doubtful.pdf: AI review failed. "));
        QVERIFY2(failed_shown, qPrintable(seen.join(QStringLiteral(" | "))));
        QVERIFY(seen.contains(QStringLiteral("doubtful.pdf: imported with 1 item(s) to review.")));
        QCOMPARE(window->transactions()[1].debit, 0.0);
    }
}

void TestAppWindowPdfImports::appendStatus_data()
{
    QTest::addColumn<int>("existing_mismatch"); // 1: the list already holds a mismatch
    // How many rows, counted from the second, get a date that can't be read. The first row keeps
    // its date, so there is one to borrow.
    QTest::addColumn<int>("bad_dates");
    QTest::addColumn<QString>("expected");
    // The readings passed in are a, B, a: the repeat is dropped and the rest sorted by character
    // code, which puts the capital B before the small a.
    QTest::newRow("clean") << 0 << 0 << "Imported 3 transactions using B, a. Review before export.";
    // The note on repaired dates takes the place of "Review before export."
    QTest::newRow("two repaired dates")
        << 0 << 2 << "Imported 3 transactions using B, a. Fixed 2 OCR/date format issue(s).";
    // The second list repeats a row of the first (same day, debit and
    // balance): it is told as a duplicate after the mismatch.
    QTest::newRow("mismatch elsewhere wins") << 1 << 2
                                             << "Imported 3 transactions using B, a. Balance check found 1 "
                                                "mismatch row(s). 1 row(s) repeat rows of "
                                                "another statement: marked duplicate, not posted.";
}

void TestAppWindowPdfImports::appendStatus()
{
    QFETCH(int, existing_mismatch);
    QFETCH(int, bad_dates);
    QFETCH(QString, expected);
    TestWindow window;
    if (existing_mismatch) {
        Transactions earlier = balanced_rows(3);
        earlier[2].balance += 5.0;
        // Rows are appended directly, without a worker. With no readings given, the summary falls
        // back to "PDF text". Raising the last balance by 5 creates the one mismatch.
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
    // The summary counts the 3 rows just added, while the balance check covers the whole list,
    // including the mismatch from the earlier append. The mismatch note displaces the one on
    // repaired dates.
    QCOMPARE(window->status(), expected);
    // Repaired dates borrow a neighbour's.
    for (const auto& row : window->transactions())
        QVERIFY(row.date.startsWith(QLatin1String("2025-")));

    // Appending nothing still updates the status, even though the list holds rows from before.
    window->_append_transactions({}, {});
    QCOMPARE(window->status(), QStringLiteral("No transactions imported."));
}

void TestAppWindowPdfImports::closingWhileAWorkerWaitsForAPassword()
{
    // Held by pointer so that the window can be destroyed in the middle of the test, while its
    // worker is still running.
    auto window = std::make_unique<TestWindow>();
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_pdf = [](const QString&, const std::optional<QString>&,
                           const document_text::StatusCallback&) -> PdfStatement {
        // Thrown on each call, whatever password is given, so the worker has to turn to the window
        // for an answer.
        throw core::PdfPasswordRequired();
    };
    (*window)->set_statement_readers(readers);
    (*window)->import_pdf_files({m_env.file(QStringLiteral("locked.pdf"))});
    // No events are processed here, so the prompt the worker posts is still
    // queued (or not yet posted) when the window goes.
    QElapsedTimer started;
    started.start();
    // Sleeps instead of using QTest::qWait, which would process events and let the prompt run. The
    // 10 second bound keeps a worker that does not start from hanging the test; the comparison
    // after the loop then fails.
    while (app::running_workers() == 0 && started.elapsed() < 10000)
        QThread::msleep(10);
    QCOMPARE(app::running_workers(), 1);
    // Gives the worker time to get from its start to the point where it waits for the password.
    QThread::msleep(100);
    window.reset();
    // The count is read through a free function, so it can still be asked once the window is gone.
    // A worker left waiting for its answer would hold it at 1 until the 5 seconds run out.
    QTRY_COMPARE_WITH_TIMEOUT(app::running_workers(), 0, 5000);
}

// A scan past the offline OCR page limit is not refused: the window asks
// whether to read it whole, with the time it will take, and reads it when
// the user agrees, page by page on the status line.
void TestAppWindowPdfImports::longScanIsOfferedWhole_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("read it whole") << true;
    QTest::newRow("leave it") << false;
}

void TestAppWindowPdfImports::longScanIsOfferedWhole()
{
    QFETCH(bool, agree);
    // The stub's first result carries the page limit but not the page count, so the 6 in the
    // question needs a file that really has six pages.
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
    // Agreeing starts a second worker run, hence the second worker_finished. After a "no" there is
    // no signal to wait for, so the 300 ms merely give an unwanted second run the chance to show
    // itself.
    if (agree)
        QVERIFY(wait_for_workers(window, finished, 2));
    else
        QTest::qWait(300);

    // Yes/no questions are recorded in `messages` together with the boxes; prompts->asked holds
    // the text prompts, such as the one for a password.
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
    // Page statuses come from the second run alone, so they appear exactly when the user agreed.
    QCOMPARE(seen.contains(QStringLiteral("scan_6_pages.pdf: OCR page 2 of 6")), agree);
    // The setting is untouched for the next file.
    QCOMPARE(document_text::_max_tesseract_ocr_pages(), document_text::MAX_TESSERACT_OCR_PAGES);
}

// The AI review renders the pages it sends, so a locked statement must reach
// it with the password the user typed for the import.
void TestAppWindowPdfImports::aiReviewReadsLockedStatement()
{
    const QString plain = m_env.file(QStringLiteral("doubtful.pdf"));
    const QString locked = m_env.file(QStringLiteral("doubtful_locked.pdf"));
    // The second row's balance does not follow from the first: the audit fails.
    QVERIFY(pdf_fixtures::write_text_pdf(
        plain, {{"SAMPLE BANK Statement of Account", "05-01-2025 CASH DEPOSIT 1,000.00 26,000.00",
                 "06-01-2025 ATM WDL DR 500.00 25,600.00", "07-01-2025 CASH DEPOSIT 100.00 25,700.00"}}));
    QVERIFY(pdf_fixtures::encrypt_pdf(plain, locked, QStringLiteral("s3cret")));
    // The service reads the middle debit as 400, not the 500 printed in the PDF. Then 26,000 - 400
    // = 25,600 and 25,600 + 100 = 25,700, so the rows agree with their balances.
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
    // The guard clears the variables on each way out, including the early return of a failing
    // QVERIFY. Declared before the window, it is destroyed after it, so the settings last as long
    // as the window does.
    const auto restore = qScopeGuard([] {
        qunsetenv("OPENAI_API_KEY");
        qunsetenv("OPENAI_BASE_URL");
    });

    TestWindow window;
    // One answer is scripted for the whole import. No reader is stubbed here: the standard one has
    // to unlock and read the file.
    window.prompts->text_answers = {QStringLiteral("s3cret")};
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->import_pdf_files({locked});
    QVERIFY(wait_for_workers(window, finished, 1));
    // A single prompt shows that the review reuses the password typed for the reading instead of
    // asking again.
    QCOMPARE(window.prompts->asked.size(), 1);
    QCOMPARE(server.requests().size(), 1);
    // An embedded PNG in the request means that a page of the locked file was actually rendered.
    QVERIFY(server.requests().first().body.contains("data:image/png;base64,"));
    QCOMPARE(int(window->transactions().size()), 3);
    // 400 can only have come from the service, since the PDF itself prints 500.
    QCOMPARE(window->transactions()[1].debit, 400.0);
}

// Supplies main() and runs the private slots in the order they are declared. Because the Q_OBJECT
// class lives in a .cpp file, the generated .moc has to be included after it.
QTEST_MAIN(TestAppWindowPdfImports)
#include "test_app_window_pdf_imports.moc"
