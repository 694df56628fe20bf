// The main window: it owns the imported rows, their balance warnings, the
// narration presets and the TallyPrime settings, and runs every long task
// (statement import, list refresh) on a worker that reports back to the GUI
// thread.
#pragma once

#include "ai_bank_statement/ai_bank_statement.h"
#include "app/user_prompts.h"
#include "bank_parser/pdf.h"
#include "ledger_choice/ledger_choice.h"
#include "sheets/xlsx_writer.h"
#include "statement_document/statement_document.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QUndoStack;

namespace app {

class GuiLink;
class PurchaseInvoiceForm;
class RowEditor;
class StatusLine;
class TransactionTableModel;

// The background workers still running (statement imports, list refreshes).
int running_workers();

class BankToTallyApp;
// From now on SIGTERM and SIGINT close `window` in order (close_on_request)
// on the GUI thread. Does nothing where the platform has no such signals.
void install_quit_signals(BankToTallyApp* window);

// The rows one statement file gave.
// A scan with more pages than offline OCR reads without asking.
struct LongScan
{
    QString path;
    int pages = 0;
};

using statement_document::ImportedFile;
using statement_document::ReviewState;

// The readers the import workers call; tests put their own in place.
struct StatementReaders
{
    // Empty: bank_parser::parse_pdf with the OCR settings of the import.
    std::function<bank_parser::PdfStatement(const QString& path, const std::optional<QString>& password,
                                            const document_text::StatusCallback& status)>
        parse_pdf;
    // Rows of the sheet that could not be read go to `skipped` (never null).
    std::function<std::pair<core::Transactions, QString>(const QString& path, core::SkippedRows* skipped)>
        parse_excel;

    static StatementReaders standard();
};

class BankToTallyApp : public QMainWindow
{
    Q_OBJECT

  public:
    // `prompts` answers every dialog and message box (the real dialogs when
    // none is given).
    explicit BankToTallyApp(std::unique_ptr<UserPrompts> prompts = nullptr, QWidget* parent = nullptr);
    ~BankToTallyApp() override;

    // ---- State -----------------------------------------------------------------------
    // The review the window shows: rows, files, checks and undo history.
    statement_document::StatementDocument* document() const { return m_document; }
    const core::Transactions& transactions() const { return m_document->rows(); }
    const QSet<int>& balance_warning_indexes() const { return m_document->balance_warnings(); }
    // One warning per pair of files whose periods do not join (a missing
    // statement between them, or the same period twice).
    const QStringList& period_warnings() const { return m_document->period_gaps(); }
    // The number of the file each row came from (index into file_names()).
    const std::vector<int>& row_files() const { return m_document->row_files(); }
    const QStringList& file_names() const { return m_document->file_names(); }
    // True while rows have changed since they were last posted or exported.
    bool has_unsaved_rows() const { return m_document->has_unsaved_rows(); }
    // True while an import or a posting runs; Send and the imports wait.
    bool is_busy() const { return m_running_imports > 0 || m_posting; }
    // True while the window closes because the program was asked to end.
    bool is_closing_on_request() const { return m_closing_on_request; }
    // Rows of imported files that could not be read, since the last Clear.
    const core::SkippedRows& unread_rows() const { return m_document->unread_rows(); }
    const QStringList& narration_items() const { return m_narration_items; }
    const QStringList& tally_ledgers() const { return m_tally_ledgers; }
    QString status() const;
    // What the imports since the last Clear had to say (files refused,
    // periods that overlap or leave a gap, repeated rows, rows to review,
    // rows not read), kept whole: the status line has room for one line.
    const QStringList& messages() const { return m_messages; }
    void add_messages(const QStringList& messages);
    // Shows every message in one box (the status bar's Messages button).
    void show_messages();
    QString progress_text() const;
    int progress_value() const;
    void set_status(const QString& text);
    void set_progress(int value, const QString& text);
    UserPrompts& prompts() { return *m_prompts; }
    TransactionTableModel* model() const { return m_model; }
    QTableView* grid() const { return m_grid; }
    QMenu* narration_menu() const { return m_narration_menu; }
    void set_statement_readers(StatementReaders readers) { m_readers = std::move(readers); }
    // The company setting as typed.
    QString company() const;
    // The purchase invoice window while it is open.
    PurchaseInvoiceForm* purchase_invoice_form() const;

    // ---- Commands --------------------------------------------------------------------
    void import_pdf();
    void import_excel();
    // What the commands do once files are chosen (also used for dropped files).
    // `ocr_page_limit` above 0 lets offline OCR read scans of that many pages
    // (the user agreed to wait); 0 keeps the setting.
    void import_pdf_files(const QStringList& files, int ocr_page_limit = 0);
    void import_excel_files(const QStringList& files);
    // The statements imported last, newest first (File > Recent Files).
    QStringList recent_files() const;
    QMenu* file_menu() const { return m_file_menu; }
    void refresh_companies();
    void add_row();
    void edit_selected();
    void delete_selected();
    void clear();
    void add_narration_item();
    void delete_narration_item();
    void select_narration_item(const QString& value);
    void export_csv();
    void export_excel();
    void export_tally();
    void send_to_tally();
    // ---- Each row's own ledger ------------------------------------------------------------
    // The rules and the user's choices are those of the company in the
    // settings (COMPANY_DIR): switching company switches them, and what was
    // learned from one company's books is never suggested in another's.
    QString ledger_rules_file() const;
    QString ledger_choices_file() const;
    // The company's folder changed (the company was typed or chosen): rows
    // not set by hand take its rules, and nothing learned elsewhere.
    void company_changed();
    // The Ledger Rules dialog; saved rules go to LEDGER_RULES_FILE() and are
    // applied to every row not set by hand (one undo step).
    void edit_ledger_rules();
    // "Make a rule from this row": the Ledger Rules dialog with a rule for
    // the first selected row added at the end (its words without numbers, its
    // side, and its ledger, or one chosen from TallyPrime's list).
    void make_rule_from_selected_row();
    // Reads the bank ledger's vouchers of the last twelve months from
    // TallyPrime on a worker and suggests ledgers from them (one undo step).
    void learn_from_tally();
    // Shows only the rows still on the default ledger.
    void set_default_ledger_filter(bool on);
    bool default_ledger_filter() const;
    // Shows only the rows that repeat rows of another statement.
    void set_duplicate_filter(bool on);
    bool duplicate_filter() const;
    // The ledgers TallyPrime lists under Cash-in-Hand or Bank Accounts, as
    // last read (Refresh Tally Lists, or learning).
    const QStringList& contra_ledgers() const { return m_contra_ledgers; }
    // Sets the ledger of the window's row `row` by hand (empty: the default).
    void _set_row_ledger(int row, const QString& ledger);
    // Chooses the ledgers of every row not set by hand with the rules of
    // LEDGER_RULES_FILE() and what was learned; a change is one undo step.
    void _choose_ledgers(const QString& step_text);
    // The rules of LEDGER_RULES_FILE(); none (with a status saying why) when
    // the file cannot be used.
    ledger_choice::RuleMatcher _ledger_rules();
    // Takes what a worker learned (called on the GUI thread).
    // `from` and `to` are the days whose vouchers were read. With no voucher
    // learned nothing is suggested: a row tagged learned always has vouchers
    // of the books behind it.
    void _set_learning(std::shared_ptr<ledger_choice::LedgerLearner> learner,
                       const QStringList& contra_ledgers, int vouchers, const QString& bank_ledger,
                       const QDate& from = {}, const QDate& to = {});
    void configure_ai_key();
    void configure_ocr_space_key();
    // Opens the About window (modal, not waited on) and returns it.
    QDialog* show_about_us();
    void download_latest_release();
    // Raises the purchase invoice window, or opens a fresh one with the
    // ledger list this window holds.
    PurchaseInvoiceForm* open_purchase_invoice_form();
    // Downloads the release archive to `target`; called on a worker.
    static void _download_latest_release_worker(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window,
                                                const QString& target);

    // ---- Operations ------------------------------------------------------------------
    // The TallyPrime host and port, or nothing after showing why not.
    std::optional<std::pair<QString, int>> _tally_endpoint();
    // Adds imported rows, each file's in date order among the rows already
    // there; `unread` are the rows the readers met and could not read (their
    // `where` names the file), told in the status line and kept among the
    // findings that block posting until the grid is cleared.
    // Asks whether to read each long scan whole, then reads those agreed to.
    void _offer_longer_ocr(const QList<LongScan>& scans);
    // `refused` are the files left out as already imported ("{name}: already
    // imported as {earlier}."); files the review already holds are refused
    // here too.
    void _append_files(std::vector<ImportedFile> files, const QSet<QString>& methods,
                       core::SkippedRows unread = {}, QStringList refused = {});
    // The same for rows of one file.
    void _append_transactions(core::Transactions rows, const QSet<QString>& methods,
                              core::SkippedRows unread = {});
    void _set_tally_lists(const QStringList& companies, const QStringList& ledgers,
                          bool force_company = false);
    void _refresh();
    RowEditor* _edit_dialog(const core::Transaction& row, std::optional<int> position);
    void _refresh_narration_menu();
    static void _set_window_icon(QWidget* window);

    // ---- Exports and the posting safety check ------------------------------------------
    // A path from a save dialog offering `extension` under "{label} (*{extension})";
    // empty when the user cancels.
    QString _choose_export(const QString& extension, const QString& label);
    // One record per row, in posting order: Date (a date cell when it reads
    // as one), Narration, Reference, Debit, Credit, Balance, Source, Ledger.
    std::vector<std::vector<sheets::WorkbookValue>> _records() const;
    // True when there is a row; otherwise says "Nothing to export".
    bool _has_transactions();
    // The audit findings on dates, amounts and balances of the current rows,
    // then the rows of imported files that could not be read.
    std::vector<core::ExtractionIssue> _unsafe_posting_issues() const;
    // True when no row fails the audit on a date, an amount or a balance;
    // otherwise shows "Unsafe extraction blocked" and sets the status.
    bool _ensure_safe_for_tally_posting();
    // The rows with a debit or a credit, and the 1-based positions of the others.
    std::pair<core::Transactions, QList<int>> _postable_transactions() const;
    // Selects the window's row `position` and scrolls it into view (filters
    // that hide it are turned off).
    void show_row(int position);
    // Progress under the bar: posted of total vouchers with `label`.
    void _set_post_progress(int posted, int total, const QString& label = QString());

    // ---- Undo ---------------------------------------------------------------------------
    // Every import, edit, added row, delete, Clear and ledger change is one
    // step of the document (Edit menu; Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y).
    QUndoStack* undo_stack() const;

    // ---- Autosave -----------------------------------------------------------------------
    // Writes the review (rows, their files, edits and the TallyPrime settings)
    // to AUTOSAVE_FILE() now, or removes that file when there are no rows.
    void _autosave_now();
    // Offers to restore the review AUTOSAVE_FILE() holds; true when restored.
    bool _offer_restore();
    // Closes without asking, keeping the autosave for the next start: the
    // program was asked to end (SIGTERM, SIGINT, logging off).
    void close_on_request();

    // Asks for the opening password of `path` on the GUI thread and waits for
    // the answer; called on a worker. Nothing when the user cancels or the
    // window has closed.
    static std::optional<QString> _ask_pdf_password(const std::shared_ptr<GuiLink>& link,
                                                    BankToTallyApp* window, const QString& path);

  signals:
    void status_changed(const QString& text);
    // A worker has posted its last call (after its rows and statuses).
    void worker_finished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void build_look();
    void build_layout();
    // File: Import, Recent Files, Export and Quit, with their keys.
    void build_file_menu();
    void remember_recent(const QStringList& files);
    void refresh_recent_menu();
    QPushButton* make_button(const QString& text, const QString& role, const QKeySequence& shortcut,
                             const QString& tip);
    // Shows an export that could not be built or written; the program goes on.
    void export_failed(const QString& path, const QString& error);
    void configure_key(const QString& title, const QString& text, const QString& file_name,
                       const QString& saved, const QString& removed);
    void save_edit(RowEditor* editor);
    // Keeps the grid and open editors with the document's rows, and
    // autosaves shortly after each change.
    void watch_document();
    void schedule_autosave();
    // Asks before `action` throws away rows not yet posted or exported.
    bool confirm_discard(const QString& title, const QString& action);
    void update_busy();
    void apply_ledger_filter();
    // Writes the rules the dialog saved and applies them to the rows.
    void save_ledger_rules(const ledger_choice::LedgerRules& rules);
    void save_narration_items();
    void restore_settings();
    void save_settings() const;
    template <typename Task> void run_worker(Task task);

    // Returns the scans the offline OCR page limit stopped. `known` are the
    // hashes of the files the review held when the import began, by name:
    // such a file is not read again.
    static QList<LongScan> _load_files(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window,
                                       const StatementReaders& readers, const QStringList& files,
                                       int ocr_page_limit, const QMap<QByteArray, QString>& known);
    static void _load_excel_files(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window,
                                  const StatementReaders& readers, const QStringList& files,
                                  const QMap<QByteArray, QString>& known);
    // The hashes of the files in the review, with their names.
    QMap<QByteArray, QString> known_files() const;

    std::unique_ptr<UserPrompts> m_prompts;
    std::shared_ptr<GuiLink> m_link;
    StatementReaders m_readers;

    statement_document::StatementDocument* m_document = nullptr;
    int m_running_imports = 0;
    bool m_posting = false;
    bool m_closing_on_request = false;
    QTimer* m_autosave_timer = nullptr;
    QPushButton* m_send_button = nullptr;
    QPushButton* m_import_pdf_button = nullptr;
    QPushButton* m_import_excel_button = nullptr;
    // The header band and the toolbar fold into two rows on a narrow window.
    QBoxLayout* m_header_row = nullptr;
    QList<QLayout*> m_header_parts;
    QBoxLayout* m_toolbar_row = nullptr;
    QList<QLayout*> m_toolbar_parts;
    QStringList m_tally_ledgers;
    QStringList m_narration_items;
    std::shared_ptr<ledger_choice::LedgerLearner> m_learner;
    // The company folder m_learner was learned for, and the one the rows'
    // ledgers were last chosen with.
    QString m_learner_folder;
    QString m_rules_folder;
    // The learner of the company in the settings; an empty one when what was
    // learned belongs to another company.
    const ledger_choice::LedgerLearner* current_learner() const;
    // Moves the rules and choices kept in the application folder before they
    // were kept per company to the company chosen now.
    void move_ledger_files_to_company();
    QStringList m_contra_ledgers;
    QCheckBox* m_default_only = nullptr;
    QCheckBox* m_duplicates_only = nullptr;

    TransactionTableModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QComboBox* m_company = nullptr;
    QComboBox* m_bank_ledger = nullptr;
    QComboBox* m_counter_ledger = nullptr;
    QComboBox* m_cash_ledger = nullptr;
    QLineEdit* m_tally_host = nullptr;
    QLineEdit* m_tally_port = nullptr;
    QMenu* m_narration_menu = nullptr;
    QMenu* m_file_menu = nullptr;
    QMenu* m_recent_menu = nullptr;
    QPushButton* m_clear_button = nullptr;
    QPushButton* m_messages_button = nullptr;
    QStringList m_messages;
    std::unique_ptr<StatusLine> m_status_line;
    QPointer<PurchaseInvoiceForm> m_purchase_invoice_form;
    QString m_font_family;
    bool m_restored_geometry = false;
};

} // namespace app
