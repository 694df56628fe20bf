// The purchase invoice window: supplier invoice PDFs become item rows that
// the user reviews, exports and posts to TallyPrime as purchase vouchers with
// the masters they need. It is a child window of the main window and borrows
// its company, TallyPrime endpoint, ledger list, password prompt, save dialog
// and diagnostics folder.
#pragma once

#include "purchase_invoice/purchase_invoice.h"
#include "sheets/xlsx_writer.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QUndoStack;

class QTimer;

namespace app {

class BankToTallyApp;
class GuiLink;
class StatusLine;
class UserPrompts;

// The reader the import worker calls; tests put their own in place.
struct InvoiceReaders
{
    // Empty: parse_purchase_invoice_items_pdf with the OCR settings of the import.
    std::function<purchase_invoice::InvoiceReading(const QString& path,
                                                   const std::optional<QString>& password,
                                                   const document_text::StatusCallback& status)>
        parse_pdf;

    static InvoiceReaders standard();
};

// The grid's rows: the display texts of each (effective) row.
class PurchaseInvoiceTableModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;
    // `notes`: per row, why it is marked (empty: not marked); `blocked`:
    // the rows of an invoice that gets no voucher until mended (red).
    void set_rows(QList<QStringList> rows, QStringList notes = {}, QList<bool> blocked = {});
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    QList<QStringList> m_rows;
    QStringList m_notes;
    QList<bool> m_blocked;
};

// The "Edit Purchase Invoice" window: one input per grid column and Save.
class PurchaseInvoiceEditor : public QDialog
{
    Q_OBJECT

  public:
    PurchaseInvoiceEditor(const purchase_invoice::PurchaseInvoice& row, std::optional<int> position,
                          QWidget* parent);
    std::optional<int> position() const { return m_position; }
    // The input of a column of PURCHASE_COLUMNS ("date", "qty", ...).
    QLineEdit* input(const QString& column) const;
    QPushButton* save_button() const { return m_save; }

  private:
    // A quantity, rate or GST % typed: the taxable value, the taxes, the GST
    // amount and the total follow at once.
    void recompute();

    purchase_invoice::PurchaseInvoice m_row;
    std::optional<int> m_position;
    QList<QLineEdit*> m_inputs;
    QPushButton* m_save = nullptr;
};

class PurchaseInvoiceForm : public QMainWindow
{
    Q_OBJECT

  public:
    explicit PurchaseInvoiceForm(BankToTallyApp* main_window);
    ~PurchaseInvoiceForm() override;

    // ---- State -----------------------------------------------------------------------
    const purchase_invoice::PurchaseInvoices& invoices() const { return m_invoices; }
    QString status() const;
    // "Invoice X (file): items and taxes add to ...; the invoice says ...",
    // one per invoice of the list that gets no voucher until mended.
    QStringList invoice_problem_texts() const;
    QString progress_text() const;
    int progress_value() const;
    void set_status(const QString& text);
    QTableView* grid() const { return m_grid; }
    PurchaseInvoiceTableModel* model() const { return m_model; }
    QCheckBox* hsn_switch() const { return m_hsn_switch; }
    void set_invoice_readers(InvoiceReaders readers) { m_readers = std::move(readers); }
    // True while rows have changed since they were last posted or exported.
    bool has_unsaved_rows() const { return m_unsaved && !m_invoices.isEmpty(); }

    // ---- Commands --------------------------------------------------------------------
    // Gives the five ledger boxes the ledger list and picks the purchase and
    // tax ledgers from it; an empty list changes nothing.
    void set_ledgers(const QStringList& ledgers);
    void import_pdf();
    void import_pdf_files(const QStringList& files);
    void clear();
    void add_invoice();
    void edit_selected();
    void delete_selected();
    void export_csv();
    void export_excel();
    void export_tally();
    void send_to_tally();

    // ---- Operations ------------------------------------------------------------------
    void _append_invoices(purchase_invoice::PurchaseInvoices rows, const QSet<QString>& methods);
    // The rows as an undo or redo step left them.
    void _set_invoices(const purchase_invoice::PurchaseInvoices& rows);
    // Imports, edits, new rows, deletes and Clear, each one step (Ctrl+Z,
    // Ctrl+Shift+Z or Ctrl+Y).
    QUndoStack* undo_stack() const { return m_undo; }
    void _refresh();
    // The row as the grid, exports and documents see it: with the switch on
    // and an HSN code present, the code in place of the item name.
    purchase_invoice::PurchaseInvoice _effective_invoice(const purchase_invoice::PurchaseInvoice& row) const;
    purchase_invoice::PurchaseInvoices _effective_invoices() const;
    QStringList _display_values(int position) const;
    PurchaseInvoiceEditor* _edit_dialog(const purchase_invoice::PurchaseInvoice& row,
                                        std::optional<int> position);
    // True when there is a row; otherwise says "Nothing to export".
    bool _has_invoices();
    // One export record per row: texts as text, the nine amounts as numbers.
    std::vector<std::vector<sheets::WorkbookValue>> _records() const;
    // The vouchers document of the effective rows and the current settings.
    // Throws what purchase_invoice_xml throws.
    QString _xml() const;
    // The posting settings as they stand (ledger texts trimmed).
    purchase_invoice::PurchasePostingSettings _posting_settings() const;
    void _set_progress(int posted, int total, const QString& label = QString());

    // ---- Autosave -----------------------------------------------------------------------
    // Writes the rows to PURCHASE_AUTOSAVE_FILE() now, or removes that file
    // when there are none.
    void _autosave_now();
    // Offers to restore the rows PURCHASE_AUTOSAVE_FILE() holds; true when restored.
    bool _offer_restore();

  signals:
    void status_changed(const QString& text);
    // A worker has posted its last call.
    void worker_finished();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_layout();
    // Asks before `action` throws away rows not yet posted or exported.
    bool confirm_discard(const QString& title, const QString& action);
    void save_edit(PurchaseInvoiceEditor* editor);
    void record_step(const QString& text, purchase_invoice::PurchaseInvoices before);
    // The rows were posted or exported as they are.
    void mark_saved();
    void schedule_autosave();
    void export_failed(const QString& path, const QString& error);
    UserPrompts& prompts() const;
    template <typename Task> void run_worker(Task task);

    BankToTallyApp* m_main;
    std::shared_ptr<GuiLink> m_link;
    InvoiceReaders m_readers;
    purchase_invoice::PurchaseInvoices m_invoices;
    bool m_unsaved = false;
    QUndoStack* m_undo = nullptr;
    QTimer* m_autosave_timer = nullptr;

    PurchaseInvoiceTableModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QComboBox* m_party_ledger = nullptr;
    QComboBox* m_purchase_ledger = nullptr;
    QComboBox* m_cgst_ledger = nullptr;
    QComboBox* m_sgst_ledger = nullptr;
    QComboBox* m_igst_ledger = nullptr;
    QComboBox* m_round_off_ledger = nullptr;
    QCheckBox* m_hsn_switch = nullptr;
    std::unique_ptr<StatusLine> m_status_line;
    // The toolbar folds into two rows on a narrow window.
    QBoxLayout* m_toolbar_row = nullptr;
    QList<QLayout*> m_toolbar_parts;
};

// The purchase window's rows as its autosave keeps them.
struct SavedPurchaseReview
{
    purchase_invoice::PurchaseInvoices rows;
    // Rows changed since they were last posted or exported.
    bool unsaved = true;
    QString saved_at;
};
QByteArray _purchase_review_json(const SavedPurchaseReview& review);
// Nothing when `bytes` is no autosave of this format (damaged, cut short).
std::optional<SavedPurchaseReview> _read_purchase_review(const QByteArray& bytes);

// The display texts of a purchase row, in the order of PURCHASE_COLUMNS:
// the date as the bank grid shows dates (2025-04-12), amounts with two
// decimals in Indian grouping.
QStringList _values(const purchase_invoice::PurchaseInvoice& row);

// A column's heading from its name, as the export names it: "gst_percent"
// -> "GST %", "hsn" -> "HSN", "invoice_no" -> "Invoice No".
QString _heading(const QString& name);

// `row` with its taxable value, taxes, GST amount and total worked out again
// from its quantity, rate and GST % (the taxes of the kind the row had:
// IGST, or CGST and SGST in halves; with no GST % the old taxes in
// proportion). Its old rounding is dropped: it rounded another total.
purchase_invoice::PurchaseInvoice _recomputed(const purchase_invoice::PurchaseInvoice& row);

// "6 item rows from 2 invoices": the rows of one invoice are those that
// become one voucher (same date, number, supplier, GSTIN and file).
int _invoice_count(const purchase_invoice::PurchaseInvoices& rows);

} // namespace app
