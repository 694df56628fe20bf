// Statement imports on workers: PDFs through the shared import pipeline
// (with the password asked on the GUI thread and long scans offered whole),
// and spreadsheets.
#include "app/bank_to_tally_app.h"
#include "statement_import/statement_file.h"
#include "statement_import/statement_import.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "app/app_constants.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "bank_parser/excel_statement.h"
#include "document_text/key_store.h"
#include "internal.h"
#include "tally_export/tally_export.h"
#include "transaction_model.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "window_internal.h"

namespace app {

void BankToTallyApp::import_pdf()
{
    const QStringList files = m_prompts->open_files(this, QStringLiteral("Select bank statement PDF"),
                                                    statement_import::file_dialog_filters(true));
    if (files.isEmpty())
        return;
    import_pdf_files(files);
}

void BankToTallyApp::import_pdf_files(const QStringList& files, int ocr_page_limit)
{
    if (is_busy()) {
        set_status(BUSY_STATUS);
        return;
    }
    set_status(QStringLiteral("Extracting statement data..."));
    remember_recent(files);
    // The bar tells of this import from now on, not of the work before it.
    set_progress(0, QString());
    ++m_running_imports;
    update_busy();
    run_worker([readers = m_readers, files, ocr_page_limit,
                known = known_files()](const std::shared_ptr<GuiLink>& link, BankToTallyApp* window) {
        QList<LongScan> long_scans;
        {
            // However the worker ends, Send and the imports come back.
            const AtExit done([link, window]() {
                link->post([window]() {
                    --window->m_running_imports;
                    window->update_busy();
                    // "OCR page 2 of 2" belongs to this import, which has ended.
                    window->set_progress(0, QString());
                });
            });
            long_scans = _load_files(link, window, readers, files, ocr_page_limit, known);
        }
        // Asked once this import no longer counts as running, so that the
        // scans the user agrees to can be read at once.
        if (!long_scans.isEmpty())
            link->post([window, long_scans]() { window->_offer_longer_ocr(long_scans); });
    });
}

std::optional<QString> BankToTallyApp::_ask_pdf_password(const std::shared_ptr<GuiLink>& link,
                                                         BankToTallyApp* window, const QString& path)
{
    auto pending = std::make_shared<PendingAnswer>();
    const QString name = QFileInfo(path).fileName();
    // Only the posted call holds the guard: if the call is dropped because
    // the window closed, the guard answers "cancelled" and the wait ends.
    link->post([window, name, guard = std::make_shared<AnswerGuard>(pending)]() {
        guard->answer(window->prompts().ask_text(window, QStringLiteral("PDF Password"),
                                                 QStringLiteral("Enter password for:\n") + name, true));
    });
    return pending->wait();
}

void BankToTallyApp::_offer_longer_ocr(const QList<LongScan>& scans)
{
    // About eight seconds a page on a two-core PC when the first reading of
    // each page holds; photographed pages can take longer.
    constexpr int SECONDS_PER_PAGE = 8;
    QStringList agreed;
    int most_pages = 0;
    for (const LongScan& scan : scans) {
        const int minutes = std::max(1, (scan.pages * SECONDS_PER_PAGE + 30) / 60);
        const QString question = QStringLiteral("%1\n\nRead all %2 pages with OCR? (about %3 minutes)")
                                     .arg(QFileInfo(scan.path).fileName())
                                     .arg(scan.pages)
                                     .arg(minutes);
        if (m_prompts->ask_yes_no(this, QStringLiteral("Scanned PDF"), question)) {
            agreed.append(scan.path);
            most_pages = std::max(most_pages, scan.pages);
        }
    }
    if (!agreed.isEmpty())
        import_pdf_files(agreed, most_pages);
}

QMap<QByteArray, QString> BankToTallyApp::known_files() const
{
    QMap<QByteArray, QString> known;
    for (qsizetype i = 0; i < m_document->file_names().size(); ++i) {
        const QByteArray hash = m_document->file_hashes().value(i);
        if (!hash.isEmpty())
            known.insert(hash, m_document->file_names()[i]);
    }
    return known;
}

namespace {

// The file's hash, or nothing (with `refused` told why) when the review
// already holds a file of the same bytes: reading it again, OCR and all,
// would only give rows that must not be posted twice.
std::optional<QByteArray> unless_known(const QString& path, const QMap<QByteArray, QString>& known,
                                       QStringList& refused)
{
    const QByteArray hash = _file_hash(path);
    if (!hash.isEmpty() && known.contains(hash)) {
        refused.append(
            QStringLiteral("%1: already imported as %2.").arg(QFileInfo(path).fileName(), known.value(hash)));
        return std::nullopt;
    }
    return hash;
}

} // namespace

QList<LongScan> BankToTallyApp::_load_files(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window,
                                            const StatementReaders& readers, const QStringList& files,
                                            int ocr_page_limit, const QMap<QByteArray, QString>& known)
{
    QStringList refused;
    // Scans the offline OCR page limit stopped, offered once the rest is in.
    QList<LongScan> over_limit;
    std::vector<ImportedFile> taken;
    QSet<QString> methods;
    // Files that gave nothing for want of the right password, told in a box
    // at the end: the status line moves on to the next file at once.
    QStringList password_problems;
    // Read once for every file of this import (the key store is asked once).
    const document_text::OcrSettings ocr_settings = document_text::ocr_settings_from_environment();
    const int file_count = int(files.size());
    for (int file_index = 0; file_index < file_count; ++file_index) {
        const QString& path = files[file_index];
        const QString name = QFileInfo(path).fileName();
        if (file_count > 1) {
            const int percent = file_index * 100 / file_count;
            const QString text = QStringLiteral("File %1 of %2").arg(file_index + 1).arg(file_count);
            link->post([window, percent, text]() { window->set_progress(percent, text); });
        }
        const std::optional<QByteArray> hash = unless_known(path, known, refused);
        if (!hash) {
            post_status(link, window, refused.last());
            continue;
        }
        post_status(link, window, QStringLiteral("%1: reading PDF. Offline OCR first.").arg(name));
        const document_text::StatusCallback callback = [link, window, name, file_index,
                                                        file_count](const QString& message) {
            post_status(link, window, QStringLiteral("%1: %2").arg(name, message));
            // OCR reports each page: the bar moves within this file's share.
            if (const auto page = document_text::read_ocr_page_status(message)) {
                const int percent = (file_index * page->second + page->first - 1) * 100 /
                                    std::max(1, file_count * page->second);
                const QString text =
                    file_count > 1
                        ? QStringLiteral("File %1 of %2, %3").arg(file_index + 1).arg(file_count).arg(message)
                        : message;
                link->post([window, percent, text]() { window->set_progress(percent, text); });
            }
        };
        statement_import::PdfImportOptions options;
        options.ocr_settings = ocr_settings;
        if (ocr_page_limit > 0)
            options.max_ocr_pages = ocr_page_limit;
        statement_import::PdfImportCallbacks callbacks;
        callbacks.status = callback;
        callbacks.read = readers.parse_pdf;
        callbacks.ask_password = [link, window, path](const QString&) {
            return _ask_pdf_password(link, window, path);
        };
        statement_import::PdfImport imported;
        try {
            imported = statement_import::import_pdf(path, options, callbacks);
        } catch (...) {
            post_status(link, window, QStringLiteral("%1: no transaction rows found.").arg(name));
            continue;
        }
        if (!imported.error.isEmpty()) {
            // The reader's own message says what went wrong (a wrong
            // password, a damaged file, a scan no OCR could read).
            const QString message = imported.error.trimmed();
            if (imported.no_password_given) {
                password_problems.append(QStringLiteral("%1: no password was given.").arg(name));
                post_status(link, window, QStringLiteral("%1 needs a PDF password.").arg(name));
                continue;
            }
            if (imported.password_problem)
                password_problems.append(QStringLiteral("%1: %2").arg(name, _cut(message, 220)));
            post_status(link, window,
                        message.isEmpty() ? QStringLiteral("%1: no transaction rows found.").arg(name)
                                          : QStringLiteral("%1: %2").arg(name, _cut(message, 220)));
            continue;
        }
        bank_parser::PdfStatement& statement = imported.statement;
        if (!statement.rows.empty() && imported.review_items > 0) {
            // Said once in the status as the file is read, and kept: the
            // final status of the import takes its place at once.
            const QString note =
                QStringLiteral("%1: %2 finding(s) of the audit to review (the red rows; Export "
                               "Tally XML lists them).")
                    .arg(name)
                    .arg(imported.review_items);
            link->post([window, note]() { window->add_messages({note}); });
        }
        if (!statement.rows.empty()) {
            methods.insert(statement.method());
            taken.push_back({name, std::move(statement.rows), *hash});
        } else if (imported.pages_over_ocr_limit > 0) {
            over_limit.append({path, imported.pages_over_ocr_limit});
            post_status(link, window,
                        QStringLiteral("%1: %2 scanned pages, more than offline OCR reads without asking.")
                            .arg(name)
                            .arg(imported.pages_over_ocr_limit));
        } else if (statement.reading.text == core::TextRoute::OcrSpace) {
            post_status(link, window, QStringLiteral("%1: OCR.space API used.").arg(name));
        } else {
            post_status(link, window, QStringLiteral("%1: no transaction rows found.").arg(name));
        }
    }
    link->post([window, taken = std::move(taken), methods, refused]() mutable {
        window->_append_files(std::move(taken), methods, {}, refused);
    });

    if (!password_problems.isEmpty()) {
        link->post([window, password_problems]() {
            window->prompts().message(window, UserPrompts::Kind::Warning, QStringLiteral("PDF not imported"),
                                      QStringLiteral("These PDFs were not imported:\n") +
                                          password_problems.join(QLatin1Char('\n')));
        });
    }
    return over_limit;
}

void BankToTallyApp::import_excel()
{
    const QStringList files = m_prompts->open_files(
        this, QStringLiteral("Select bank statement Excel/CSV"),
        QStringList{QStringLiteral("Excel/CSV bank statements (%1)")
                        .arg(statement_import::sheet_file_patterns().join(QLatin1Char(' ')))} +
            statement_import::file_dialog_filters(false));
    if (files.isEmpty())
        return;
    import_excel_files(files);
}

void BankToTallyApp::import_excel_files(const QStringList& files)
{
    if (is_busy()) {
        set_status(BUSY_STATUS);
        return;
    }
    set_status(QStringLiteral("Reading Excel bank statement..."));
    remember_recent(files);
    set_progress(0, QString());
    ++m_running_imports;
    update_busy();
    run_worker([readers = m_readers, files, known = known_files()](const std::shared_ptr<GuiLink>& link,
                                                                   BankToTallyApp* window) {
        // However the worker ends, Send and the imports come back.
        const AtExit done([link, window]() {
            link->post([window]() {
                --window->m_running_imports;
                window->update_busy();
            });
        });
        _load_excel_files(link, window, readers, files, known);
    });
}

void BankToTallyApp::_load_excel_files(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window,
                                       const StatementReaders& readers, const QStringList& files,
                                       const QMap<QByteArray, QString>& known)
{
    QStringList refused;
    std::vector<ImportedFile> taken;
    int taken_rows = 0;
    core::SkippedRows unread;
    QSet<QString> methods;
    QStringList problems;
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        const std::optional<QByteArray> hash = unless_known(path, known, refused);
        if (!hash)
            continue;
        try {
            core::SkippedRows skipped;
            auto [rows, method] = readers.parse_excel(path, &skipped);
            if (rows.empty()) {
                // Every row unreadable is a failure with a reason, as on the
                // command line, not an empty statement.
                problems.append(
                    skipped.empty()
                        ? QStringLiteral("%1: no transaction rows found").arg(name)
                        : QStringLiteral("%1: No transaction row could be read (%2 row(s) not read; %3: %4).")
                              .arg(name)
                              .arg(skipped.size())
                              .arg(skipped.front().where, skipped.front().reason));
                continue;
            }
            for (core::SkippedRow& row : skipped) {
                row.row_index += taken_rows;
                row.where = QStringLiteral("%1, %2").arg(name, row.where);
                unread.push_back(std::move(row));
            }
            methods.insert(method);
            taken_rows += int(rows.size());
            taken.push_back({name, std::move(rows), *hash});
        } catch (const std::exception& error) {
            problems.append(QStringLiteral("%1: %2").arg(name, error_text(error)));
        } catch (...) {
            problems.append(QStringLiteral("%1: no transaction rows found").arg(name));
        }
    }
    link->post([window, taken = std::move(taken), methods, unread = std::move(unread), refused]() mutable {
        window->_append_files(std::move(taken), methods, std::move(unread), refused);
    });
    if (!problems.isEmpty()) {
        link->post([window, problems]() { window->add_messages(problems); });
        post_status(link, window, _cut(problems.mid(0, 2).join(QStringLiteral("; ")), 500));
    }
}

} // namespace app
