// The purchase window's work with files and TallyPrime: invoice PDFs read on
// workers, the CSV, Excel and TallyPrime XML exports, and posting.
#include "app/purchase_invoice_form.h"

#include "app/app_constants.h"
#include "app/bank_to_tally_app.h"
#include "app/user_prompts.h"
#include "core/whole_file.h"
#include "internal.h"
#include "tally_export/tally_export.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <variant>

namespace app {

using purchase_invoice::PurchaseInvoice;
using purchase_invoice::PurchaseInvoices;

// ---- Import ----------------------------------------------------------------------------

template <typename Task> void PurchaseInvoiceForm::run_worker(Task task)
{
    // The worker gets its own shared reference to the link, while the form is only a bare pointer.
    // A task must therefore not touch the form directly, only inside functions it hands to
    // link->post.
    std::shared_ptr<GuiLink> link = m_link;
    PurchaseInvoiceForm* form = this;
    (void)QtConcurrent::run(worker_pool(), [link, form, task = std::move(task)]() {
        // Lives until the lambda ends, so it spans both the task and the post that follows it.
        WorkerCount counting;
        // The task runs to its end on this pool thread. An exception escaping it would skip the
        // next post and worker_finished would not be emitted, which is why the import task turns
        // its errors into a message itself.
        task(link, form);
        // Reached after an early return from the task too, so a failed import still emits
        // worker_finished.
        link->post([form]() { emit form->worker_finished(); });
    });
}

void PurchaseInvoiceForm::import_pdf()
{
    const QStringList files = prompts().open_files(this, QStringLiteral("Select purchase invoice PDF"),
                                                   {QStringLiteral("PDF files (*.pdf)")});
    // A cancelled dialog gives an empty list, and no worker is started for it.
    if (!files.isEmpty())
        import_pdf_files(files);
}

void PurchaseInvoiceForm::import_pdf_files(const QStringList& files)
{
    set_status(QStringLiteral("Extracting purchase invoice data..."));
    // Copied to a local so that the lambda captures the pointer itself and not this form.
    BankToTallyApp* main = m_main;
    // The readers and the file list are captured by value, so the worker does not read members
    // that the window may change meanwhile.
    run_worker([readers = m_readers, files, main](const std::shared_ptr<GuiLink>& link,
                                                  PurchaseInvoiceForm* form) {
        // Gathers the rows of all the files. They reach the form in a single call after the last
        // file has been read, so a half-finished import is not seen there.
        PurchaseInvoices taken;
        // A set, so three files read by the same method leave one entry.
        QSet<QString> methods;
        // Read once for every file of this import (the key store is asked once).
        const document_text::OcrSettings settings = document_text::ocr_settings_from_environment();
        // A parse_pdf function supplied in the readers takes precedence over the built-in parser.
        // Both attempts below go through here, the first without a password.
        const auto read = [&](const QString& path, const std::optional<QString>& password,
                              const auto& status) {
            if (readers.parse_pdf)
                return readers.parse_pdf(path, password, status);
            return purchase_invoice::parse_purchase_invoice_items_pdf(settings, path, password, status);
        };
        try {
            for (const QString& path : files) {
                const QString name = QFileInfo(path).fileName();
                // The file name is captured by value because the callback's text is built while
                // this file is being read. The two-argument arg() fills both places in one pass,
                // so a "%2" inside a file name stays as it is.
                const document_text::StatusCallback status = [link, form, name](const QString& message) {
                    link->post([form, text = QStringLiteral("%1: %2").arg(name, message)]() {
                        form->set_status(text);
                    });
                };
                purchase_invoice::InvoiceReading reading;
                // This inner try deals only with a missing password; other errors pass on to the
                // outer handler.
                try {
                    reading = read(path, std::nullopt, status);
                } catch (const core::PdfPasswordRequired&) {
                    // The user is asked only after a read without a password has failed. An empty
                    // optional means no answer and ends the import, whereas an empty string still
                    // counts as an answer and is tried.
                    std::optional<QString> password = BankToTallyApp::_ask_pdf_password(link, main, path);
                    if (!password)
                        throw core::UserError(QStringLiteral("Password is required to import %1.").arg(name));
                    // There is a single retry. An exception thrown here is already outside the
                    // inner try, so the question is not asked again for this file.
                    reading = read(path, password, status);
                }
                methods.insert(reading.method);
                taken.append(std::move(reading.rows));
            }
        } catch (const std::exception& error) {
            // One file that cannot be read discards the whole import.
            link->post([form, text = error_text(error)]() {
                form->prompts().message(form, UserPrompts::Kind::Error,
                                        QStringLiteral("Invoice import failed"), text);
                form->set_status(QStringLiteral("Invoice import failed."));
            });
            // Rows from earlier files are dropped with the local list: if the second of three
            // files fails, nothing from the first is added and the third is not opened.
            return;
        }
        // The lambda has to be mutable, otherwise the captured rows would be const and the
        // std::move below would copy them.
        link->post([form, taken = std::move(taken), methods]() mutable {
            form->_append_invoices(std::move(taken), methods);
        });
    });
}

// ---- Exports ---------------------------------------------------------------------------

bool PurchaseInvoiceForm::_has_invoices()
{
    if (!m_invoices.isEmpty())
        return true;
    prompts().message(this, UserPrompts::Kind::Information, QStringLiteral("Nothing to export"),
                      QStringLiteral("Import or add at least one purchase invoice."));
    return false;
}

// Turns the export records into workbook cells. The visit passes on whichever type each value
// holds, so a cell is built from that type and not from text made out of it.
std::vector<std::vector<sheets::WorkbookValue>> PurchaseInvoiceForm::_records() const
{
    std::vector<std::vector<sheets::WorkbookValue>> records;
    for (const auto& record : purchase_invoice::purchase_export_records(_effective_invoices())) {
        std::vector<sheets::WorkbookValue> cells;
        cells.reserve(record.size());
        for (const auto& value : record)
            cells.push_back(std::visit([](const auto& held) { return sheets::WorkbookValue(held); }, value));
        records.push_back(std::move(cells));
    }
    return records;
}

// Takes the ledger names from the widgets as they stand, trimmed, so it belongs on the GUI thread.
// Host and port are left for send_to_tally to fill in.
purchase_invoice::PurchasePostingSettings PurchaseInvoiceForm::_posting_settings() const
{
    purchase_invoice::PurchasePostingSettings settings;
    settings.company = m_main->company();
    settings.party_ledger = m_party_ledger->currentText().trimmed();
    settings.purchase_ledger = m_purchase_ledger->currentText().trimmed();
    // Only the purchase ledger has a fallback; the other names are passed on empty when their
    // boxes are blank.
    if (settings.purchase_ledger.isEmpty())
        settings.purchase_ledger = purchase_invoice::DEFAULT_PURCHASE_LEDGER.toString();
    settings.cgst_ledger = m_cgst_ledger->currentText().trimmed();
    settings.sgst_ledger = m_sgst_ledger->currentText().trimmed();
    settings.igst_ledger = m_igst_ledger->currentText().trimmed();
    settings.round_off_ledger = m_round_off_ledger->currentText().trimmed();
    settings.diagnostic_dir = DIAGNOSTIC_DIR();
    return settings;
}

// Uses the same settings and effective rows as posting does, so the exported file and a posting
// name the same ledgers.
QString PurchaseInvoiceForm::_xml() const
{
    const purchase_invoice::PurchasePostingSettings settings = _posting_settings();
    return purchase_invoice::purchase_invoice_xml(
        _effective_invoices(), settings.company, settings.party_ledger, settings.purchase_ledger,
        settings.cgst_ledger, settings.sgst_ledger, settings.igst_ledger, settings.round_off_ledger);
}

// Shared by the three exports. Each returns right after it, so mark_saved is not reached when
// nothing was saved.
void PurchaseInvoiceForm::export_failed(const QString& path, const QString& error)
{
    prompts().message(this, UserPrompts::Kind::Error, QStringLiteral("Export failed"),
                      QStringLiteral("Could not save:\n%1\n\n%2").arg(path, error));
    set_status(QStringLiteral("Export failed: %1").arg(path));
}

void PurchaseInvoiceForm::export_csv()
{
    if (!_has_invoices())
        return;
    const QString path = m_main->_choose_export(QStringLiteral(".csv"), QStringLiteral("CSV files"));
    // No path means no file was chosen; the status and the saved state stay as they were.
    if (path.isEmpty())
        return;
    QString error;
    if (!core::save_whole_file(path, purchase_invoice::purchase_invoices_csv(_effective_invoices()),
                               &error)) {
        export_failed(path, error);
        return;
    }
    mark_saved();
    set_status(QStringLiteral("Saved purchase invoice CSV: %1").arg(path));
}

void PurchaseInvoiceForm::export_excel()
{
    if (!_has_invoices())
        return;
    const QString path = m_main->_choose_export(QStringLiteral(".xlsx"), QStringLiteral("Excel files"));
    if (path.isEmpty())
        return;
    sheets::WorkbookSheet sheet;
    sheet.name = QStringLiteral("Purchase Invoices");
    sheet.headers = purchase_invoice::purchase_export_fields();
    // Sixteen widths matched to columns by position. A change to the export fields needs the same
    // change here, in the same order.
    sheet.column_widths = {12, 18, 35, 35, 12, 10, 10, 10, 12, 12, 10, 10, 10, 12, 12, 28};
    sheet.rows = _records();
    // The workbook writer reports failure by throwing, unlike save_whole_file, which returns false
    // and fills in the error text.
    try {
        sheets::write_xlsx_workbook(path, sheet);
    } catch (const std::exception& error) {
        export_failed(path, error_text(error));
        return;
    }
    mark_saved();
    set_status(QStringLiteral("Saved purchase invoice workbook: %1").arg(path));
}

void PurchaseInvoiceForm::export_tally()
{
    if (!_has_invoices())
        return;
    const QString path = m_main->_choose_export(QStringLiteral(".xml"), QStringLiteral("Tally XML files"));
    if (path.isEmpty())
        return;
    // Declared outside the try because building the text and writing it fail in different ways and
    // are handled apart.
    QString document;
    try {
        // The vouchers only: the masters are created when posting.
        document = _xml();
    } catch (const std::exception& error) {
        export_failed(path, error_text(error));
        return;
    }
    QString error;
    if (!core::save_whole_file(path, document.toUtf8(), &error)) {
        export_failed(path, error);
        return;
    }
    mark_saved();
    set_status(QStringLiteral("Saved purchase invoice TallyPrime XML: %1").arg(path));
}

// ---- Posting ---------------------------------------------------------------------------

void PurchaseInvoiceForm::send_to_tally()
{
    if (!_has_invoices())
        return;
    // Without an endpoint the method stops before the question is asked.
    const auto endpoint = m_main->_tally_endpoint();
    if (!endpoint)
        return;
    // The question and the bar count vouchers, one per invoice, not item
    // rows: two invoices posted are "2/2", not "2/6".
    const int count = int(m_invoices.size());
    // Two invoices of three items each give a count of 6 and 2 vouchers.
    const int vouchers = _invoice_count(_effective_invoices());
    if (!prompts().ask_yes_no(
            this, QStringLiteral("Send Purchase to TallyPrime"),
            QStringLiteral("Send %1 purchase invoice(s) (%2 item row(s)) to TallyPrime now?")
                .arg(vouchers)
                .arg(count)))
        return;
    // Fixed now: edits made while the worker runs do not reach this posting.
    purchase_invoice::PurchasePostingSettings settings = _posting_settings();
    settings.host = endpoint->first;
    settings.port = endpoint->second;
    PurchaseInvoices rows = _effective_invoices();
    set_status(QStringLiteral("Sending purchase invoices to TallyPrime..."));
    _set_progress(0, vouchers, QStringLiteral("Preparing"));
    run_worker([rows = std::move(rows), settings, vouchers](const std::shared_ptr<GuiLink>& link,
                                                            PurchaseInvoiceForm* form) {
        purchase_invoice::PurchasePostingCallbacks callbacks;
        // The second number passed by the posting code is ignored; the total shown is the voucher
        // count fixed before the worker started.
        callbacks.progress = [link, form, vouchers](int posted, int, const QString& label) {
            // Keeps the bar within its total: a report of 3 posted out of 2 vouchers is shown as
            // 2.
            const int shown = std::min(posted, vouchers);
            link->post([form, shown, vouchers, label]() { form->_set_progress(shown, vouchers, label); });
        };
        callbacks.status = [link, form](const QString& text) {
            link->post([form, text]() { form->set_status(text); });
        };
        // Blocks this worker until posting ends. The progress and status callbacks meanwhile pass
        // their updates to the GUI thread through the link.
        const purchase_invoice::PurchasePostingResult result =
            purchase_invoice::post_purchase_invoices(rows, settings, callbacks);
        const purchase_invoice::PurchasePostingReport report =
            purchase_invoice::purchase_posting_report(result);
        link->post([form, report]() {
            using Kind = purchase_invoice::PurchasePostingReport::Kind;
            // A failed posting returns here, before mark_saved, and leaves "Failed" on the
            // progress bar.
            if (report.kind == Kind::Failed) {
                form->prompts().message(form, UserPrompts::Kind::Error, report.title, report.text);
                form->set_status(report.status);
                form->m_status_line->set_progress_text(QStringLiteral("Failed"));
                return;
            }
            // Only a complete posting counts as saved. Any other outcome that is not a failure
            // gets a warning and leaves the saved state alone.
            if (report.kind == Kind::Complete)
                form->mark_saved();
            form->prompts().message(form,
                                    report.kind == Kind::Complete ? UserPrompts::Kind::Information
                                                                  : UserPrompts::Kind::Warning,
                                    report.title, report.text);
            form->set_status(report.status);
        });
    });
}

} // namespace app
