/*
 * Runs the main window's life: it builds the window, brings back the last settings and an
 * unfinished review, takes files from menus and drops, and decides at closing what is kept. The
 * rows live in m_document; an edit of the company, ledger or port fields starts a timer whose end
 * writes rows and fields to the autosave file. At the next start that file is the source of the
 * restore offer. Settings are remembered separately through QSettings and written when the window
 * closes. Workers reach the window through m_link, which has to be detached before the window
 * goes.
 */
#include "app/bank_to_tally_app.h"
#include "statement_import/statement_file.h"
#include "statement_import/statement_import.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "app/app_constants.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "bank_parser/excel_statement.h"
#include "core/whole_file.h"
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
#include <QMenuBar>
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

namespace app {

namespace {

// These two names decide where QSettings stores its values. Reading and writing must use the same
// pair, and changing either loses sight of the settings and recent files already stored.
const QString kSettingsOrganization = QStringLiteral("Corvane");
const QString kSettingsApplication = QStringLiteral("Corvane PDF to Tally");

// Keeps the local files whose names look like statements; web addresses and other files are
// dropped silently. The name is just a first filter, as dropEvent looks into each file to choose
// its reader.
QStringList dropped_files(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            if (statement_import::has_statement_file_name(path))
                files.append(path);
        }
    }
    return files;
}

// Without a stored value the box keeps the text it was built with. A stored empty text counts as a
// value and clears the box.
void remember_text(QSettings& settings, const QString& key, QComboBox* box)
{
    if (settings.contains(key))
        box->setEditText(settings.value(key).toString());
}

} // namespace

// Workers get a pool of their own with room for many: an import blocked on a
// password prompt or a slow TallyPrime must not hold up the next command.
// The pool is never destroyed, so the program never waits for a worker when
// its window closes.
QThreadPool* worker_pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // A blocked worker occupies its thread for as long as it waits, so up to 32 can wait
        // before further ones have to queue.
        p->setMaxThreadCount(32);
        return p;
    }();
    return pool;
}

StatementReaders StatementReaders::standard()
{
    StatementReaders readers;
    // parse_pdf stays empty: the import reads PDFs with bank_parser::parse_pdf
    // and the OCR settings it read for the whole import.
    readers.parse_excel = [](const QString& path, core::SkippedRows* skipped) {
        statement_import::StatementRows read = statement_import::read_statement_rows(path);
        // The caller may pass null when it has no use for the skipped rows. Otherwise they are
        // appended, so one list can gather those of several files.
        if (skipped)
            skipped->insert(skipped->end(), read.skipped.begin(), read.skipped.end());
        // std::move by itself moves nothing; the rows leave read inside the pair's constructor,
        // after method() has been evaluated.
        return std::pair(std::move(read.rows), read.method());
    };
    return readers;
}

// The order of the steps matters. The document comes before the Edit menu, which needs its undo
// stack, and the layout before the File menu, which searches its buttons, and before the settings,
// which fill its fields. A null prompts argument selects the ordinary Qt dialogs.
BankToTallyApp::BankToTallyApp(std::unique_ptr<UserPrompts> prompts, QWidget* parent)
    : QMainWindow(parent), m_prompts(prompts ? std::move(prompts) : std::make_unique<QtUserPrompts>()),
      m_link(std::make_shared<GuiLink>(this)), m_readers(StatementReaders::standard())
{
    setWindowTitle(APP_TITLE + QStringLiteral(" - v") + APP_VERSION);
    _set_window_icon(this);
    resize(1320, 760);
    setMinimumSize(980, 600);
    setAcceptDrops(true);

    m_narration_items = _load_narration_items(NARRATION_ITEMS_FILE(), LEGACY_NARRATION_ITEMS_FILE());
    m_document = new statement_document::StatementDocument(this);
    build_look();
    build_layout();
    build_file_menu();
    _add_edit_menu(this, m_document->undo_stack());
    watch_document();
    restore_settings();

    // The review is written shortly after a change, not on every keystroke:
    // a statement of thousands of rows is a few hundred kilobytes.
    m_autosave_timer = new QTimer(this);
    // Single-shot, so one burst of changes leads to one save; schedule_autosave starts it again.
    m_autosave_timer->setSingleShot(true);
    m_autosave_timer->setInterval(AUTOSAVE_DELAY_MS);
    connect(m_autosave_timer, &QTimer::timeout, this, &BankToTallyApp::_autosave_now);
    // Comes after restore_settings so that the fields saved with a review win over the ones last
    // used.
    _offer_restore();
    // The company is known now (as last used, or as the restored review had it).
    move_ledger_files_to_company();
    // Connected only now, so that filling the fields above does not start an autosave. With no
    // rows loaded yet, that autosave would remove the very file the restore offer reads.
    for (QComboBox* box : {m_company, m_bank_ledger, m_counter_ledger, m_cash_ledger})
        connect(box, &QComboBox::editTextChanged, this, &BankToTallyApp::schedule_autosave);
    connect(m_tally_port, &QLineEdit::textChanged, this, &BankToTallyApp::schedule_autosave);

    // Users start on a maximised window; one that was sized by hand before
    // comes back as it was left.
    if (!m_restored_geometry) {
        QTimer::singleShot(100, this, [this]() { setWindowState(windowState() | Qt::WindowMaximized); });
    }
}

// Workers share ownership of the link, so it can outlive the window; detaching it is what keeps
// their late calls away from a destroyed window.
BankToTallyApp::~BankToTallyApp()
{
    // From here on, calls that workers post are dropped; a worker waiting for
    // a password prompt is answered "cancelled" as its posted call is dropped.
    m_link->detach();
}

// ---- Status line ----------------------------------------------------------------------

QString BankToTallyApp::status() const
{
    return m_status_line->text();
}

QString BankToTallyApp::progress_text() const
{
    return m_status_line->progress_text();
}

int BankToTallyApp::progress_value() const
{
    return m_status_line->progress_value();
}

void BankToTallyApp::set_status(const QString& text)
{
    m_status_line->set_text(text);
    // Emitted after the line has its new text, so a listener that asks status() gets the same
    // text.
    emit status_changed(text);
}

void BankToTallyApp::set_progress(int value, const QString& text)
{
    m_status_line->set_progress(value, text);
}

// ---- Settings memory, drops, closing ------------------------------------------------------

void BankToTallyApp::restore_settings()
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    remember_text(settings, QStringLiteral("tally/company"), m_company);
    remember_text(settings, QStringLiteral("tally/bank_ledger"), m_bank_ledger);
    remember_text(settings, QStringLiteral("tally/counter_ledger"), m_counter_ledger);
    remember_text(settings, QStringLiteral("tally/cash_ledger"), m_cash_ledger);
    if (settings.contains(QStringLiteral("tally/host")))
        m_tally_host->setText(settings.value(QStringLiteral("tally/host")).toString());
    if (settings.contains(QStringLiteral("tally/port")))
        m_tally_port->setText(settings.value(QStringLiteral("tally/port")).toString());
    const QByteArray geometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
    // restoreGeometry answers false for data it cannot use; the constructor then maximises the
    // window as on a first start.
    if (!geometry.isEmpty())
        m_restored_geometry = restoreGeometry(geometry);
}

// Writes the same keys that restore_settings reads; a key changed in one of them has to change in
// the other. saveGeometry needs the window still alive, so closeEvent calls this before it lets
// the window go.
void BankToTallyApp::save_settings() const
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.setValue(QStringLiteral("tally/company"), m_company->currentText());
    settings.setValue(QStringLiteral("tally/bank_ledger"), m_bank_ledger->currentText());
    settings.setValue(QStringLiteral("tally/counter_ledger"), m_counter_ledger->currentText());
    settings.setValue(QStringLiteral("tally/cash_ledger"), m_cash_ledger->currentText());
    settings.setValue(QStringLiteral("tally/host"), m_tally_host->text());
    settings.setValue(QStringLiteral("tally/port"), m_tally_port->text());
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.sync();
}

QString BankToTallyApp::company() const
{
    return m_company->currentText();
}

PurchaseInvoiceForm* BankToTallyApp::purchase_invoice_form() const
{
    return m_purchase_invoice_form.data();
}

// Keeps to one purchase window: an existing one is shown and brought to the front, with its
// contents untouched. Only a newly made one is given the ledgers known to this window.
PurchaseInvoiceForm* BankToTallyApp::open_purchase_invoice_form()
{
    if (m_purchase_invoice_form) {
        m_purchase_invoice_form->show();
        m_purchase_invoice_form->raise();
        m_purchase_invoice_form->activateWindow();
        return m_purchase_invoice_form;
    }
    m_purchase_invoice_form = new PurchaseInvoiceForm(this);
    m_purchase_invoice_form->set_ledgers(m_tally_ledgers);
    m_purchase_invoice_form->show();
    return m_purchase_invoice_form;
}

// Asks first and changes settings and files afterwards, so a refusal leaves both as they were.
// With m_closing_on_request set, no question is asked and the review is written instead of
// removed.
void BankToTallyApp::closeEvent(QCloseEvent* event)
{
    // The purchase window asks for its own rows first.
    if (!m_closing_on_request && m_purchase_invoice_form && !m_purchase_invoice_form->close()) {
        event->ignore();
        return;
    }
    if (!m_closing_on_request &&
        !confirm_discard(QStringLiteral("Close"), QStringLiteral("Close %1 and lose them?").arg(APP_TITLE))) {
        event->ignore();
        return;
    }
    save_settings();
    if (m_closing_on_request) {
        // Kept for the restore offer of the next start.
        m_autosave_timer->stop();
        // Written directly, because the window may be gone before the timer would have fired.
        _autosave_now();
    } else {
        // Closed by the user, who saved the rows or let them go.
        m_autosave_timer->stop();
        // The timer was stopped first; a save still pending could otherwise write the file again
        // and bring up a restore offer for rows the user has finished with.
        QFile::remove(AUTOSAVE_FILE());
    }
    QMainWindow::closeEvent(event);
}

void BankToTallyApp::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // 36 and 28: the band's and the toolbar's side margins, plus room
    // between the two parts.
    _fold_row(m_header_row, m_header_parts, width(), 36 + 24);
    _fold_row(m_toolbar_row, m_toolbar_parts, width(), 28 + 12);
}

void BankToTallyApp::close_on_request()
{
    // Has to be set before anything closes, since closeEvent reads it to skip its questions and
    // keep the review.
    m_closing_on_request = true;
    // Editors are closed first, while the window and its document still exist.
    for (RowEditor* editor : findChildren<RowEditor*>())
        editor->close();
    if (m_purchase_invoice_form)
        m_purchase_invoice_form->close();
    // Workers see a detached link and their results are dropped.
    m_link->detach();
    // Goes through closeEvent, which saves the settings and the review.
    close();
}

void BankToTallyApp::update_busy()
{
    // Sending and importing wait for each other, but clearing depends on m_posting alone and so
    // stays possible during an import. Call this after either state changes, as nothing here
    // watches them.
    const bool idle = !is_busy();
    for (QPushButton* button : {m_send_button, m_import_pdf_button, m_import_excel_button}) {
        if (button)
            button->setEnabled(idle);
    }
    // The rows a posting sends stay in the grid until it has said what it did.
    if (m_clear_button)
        m_clear_button->setEnabled(!m_posting);
}

// Has to run after build_layout: the last step looks for buttons that already exist, and one added
// later could still clash with a menu key.
void BankToTallyApp::build_file_menu()
{
    m_file_menu = menuBar()->addMenu(QStringLiteral("&File"));
    m_file_menu->setObjectName(QStringLiteral("file_menu"));
    const auto item = [this](const QString& text, const QKeySequence& keys, auto&& run) {
        QAction* action = m_file_menu->addAction(text);
        action->setShortcut(keys);
        // The keys work wherever the focus is in the window.
        action->setShortcutContext(Qt::WindowShortcut);
        // The action is added to the window as well as to the menu, so its keys count as the
        // window's own.
        addAction(action);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    item(QStringLiteral("&Import PDF..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this]() { import_pdf(); });
    item(QStringLiteral("Import &Excel/CSV..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
         [this]() { import_excel(); });
    m_recent_menu = m_file_menu->addMenu(QStringLiteral("&Recent Files"));
    m_recent_menu->setObjectName(QStringLiteral("recent_menu"));
    refresh_recent_menu();
    m_file_menu->addSeparator();
    item(QStringLiteral("Export &CSV..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
         [this]() { export_csv(); });
    item(QStringLiteral("Export E&xcel..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
         [this]() { export_excel(); });
    item(QStringLiteral("Export &Tally XML..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
         [this]() { export_tally(); });
    m_file_menu->addSeparator();
    item(QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this]() { close(); });
    // The menu holds these keys now; a button with the same keys would make
    // them ambiguous, and Qt would then run neither.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // An empty sequence is skipped, or buttons and menu entries without keys would be compared
        // as equal.
        const QKeySequence keys = button->shortcut();
        for (QAction* action : m_file_menu->actions()) {
            if (!keys.isEmpty() && action->shortcut() == keys)
                button->setShortcut(QKeySequence());
        }
    }
}

QStringList BankToTallyApp::recent_files() const
{
    return QSettings(kSettingsOrganization, kSettingsApplication)
        .value(QStringLiteral("recent_files"))
        .toStringList();
}

// Puts the newest file first and holds the list to eight. With a and b stored, remembering c and
// then a gives a, c, b, so the last file of a batch ends on top.
void BankToTallyApp::remember_recent(const QStringList& files)
{
    constexpr int kRecentCount = 8;
    QStringList recent = recent_files();
    for (const QString& file : files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        // Removed before it is put in front, so a file appears once. The absolute path makes the
        // same file match however it was named at opening.
        recent.removeAll(path);
        recent.prepend(path);
    }
    QSettings(kSettingsOrganization, kSettingsApplication)
        .setValue(QStringLiteral("recent_files"), recent.mid(0, kRecentCount));
    refresh_recent_menu();
}

void BankToTallyApp::refresh_recent_menu()
{
    // Does nothing until build_file_menu has made the submenu; that function then fills it.
    if (!m_recent_menu)
        return;
    m_recent_menu->clear();
    const QStringList recent = recent_files();
    if (recent.isEmpty()) {
        // A disabled entry explains the empty list instead of showing a menu with nothing in it.
        m_recent_menu->addAction(QStringLiteral("No recent statements"))->setEnabled(false);
        return;
    }
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent[i];
        // The number becomes the access key. An ampersand in the file name is doubled, or Qt would
        // take it for another one: "A&B.pdf" in first place reads "&1  A&&B.pdf" and shows as "1
        // A&B.pdf".
        QAction* action = m_recent_menu->addAction(QStringLiteral("&%1  %2").arg(i + 1).arg(
            QFileInfo(path).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"))));
        action->setToolTip(path);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path]() {
            // Checked at the click, since the file may have been moved or deleted after the menu
            // was filled. The entry stays in the list, as the file may be on a drive that comes
            // back.
            if (!QFileInfo::exists(path)) {
                m_prompts->message(this, UserPrompts::Kind::Warning, QStringLiteral("Recent Files"),
                                   QStringLiteral("This file is no longer there:\n%1").arg(path));
                return;
            }
            // What the file holds decides its reader, as for a dropped file.
            bool pdf = false;
            // A file whose kind cannot be told leaves pdf false and goes to the sheet import.
            try {
                pdf =
                    statement_import::statement_file_kind(path).kind == statement_import::StatementKind::Pdf;
            } catch (const core::UserError&) {
            }
            if (pdf)
                import_pdf_files({path});
            else
                import_excel_files({path});
        });
    }
}

// ---- Autosave --------------------------------------------------------------------------

void BankToTallyApp::schedule_autosave()
{
    // Before the constructor has made the timer, changes are ignored. Starting a running timer
    // begins its wait anew, so the save follows the last change of a burst.
    if (m_autosave_timer)
        m_autosave_timer->start();
}

void BankToTallyApp::_autosave_now()
{
    // Without rows there is nothing to restore, and an old file left behind would offer rows the
    // user has already cleared.
    if (transactions().empty()) {
        QFile::remove(AUTOSAVE_FILE());
        return;
    }
    // The keys must match those in _offer_restore, which looks each field up by them.
    SavedReview review =
        m_document->saved({{QStringLiteral("company"), m_company->currentText()},
                           {QStringLiteral("bank_ledger"), m_bank_ledger->currentText()},
                           {QStringLiteral("counter_ledger"), m_counter_ledger->currentText()},
                           {QStringLiteral("cash_ledger"), m_cash_ledger->currentText()},
                           {QStringLiteral("port"), m_tally_port->text()}});
    QString error;
    // The data folder may not exist yet, for example when CORVANE_APP_DIR names a new one.
    QDir().mkpath(QFileInfo(AUTOSAVE_FILE()).absolutePath());
    // A failed autosave must not interrupt the review; the status says so once.
    if (!core::save_whole_file(AUTOSAVE_FILE(), _review_json(review), &error))
        set_status(QStringLiteral("Could not autosave the review: %1").arg(error));
}

// Returns true only when rows were put back. An empty or declined review is removed, so the
// question does not return at the next start; a file that cannot be read is reported and not
// removed here.
bool BankToTallyApp::_offer_restore()
{
    QString problem;
    const std::optional<QByteArray> saved =
        core::read_whole_file(AUTOSAVE_FILE(), AUTOSAVE_FILE_LIMIT, &problem);
    // Nothing read and no problem given means that there is no file, the ordinary case, so nothing
    // is said.
    if (!saved && problem.isEmpty())
        return false;
    // Both a file that could not be read and one whose contents make no sense end up without a
    // review, and so share the notice below.
    std::optional<SavedReview> review = saved ? _read_review(*saved) : std::nullopt;
    if (!review) {
        // A crash may have left the only copy of the user's work in it.
        m_prompts->message(
            this, UserPrompts::Kind::Warning, QStringLiteral("Restore review"),
            _damaged_autosave_notice(AUTOSAVE_FILE(),
                                     problem.isEmpty() ? QStringLiteral("not a saved review") : problem));
        return false;
    }
    if (review->rows.empty()) {
        QFile::remove(AUTOSAVE_FILE());
        return false;
    }
    // Each source file is named once, in order of first appearance; rows without a file name add
    // nothing, and with no names at all the "from" part is left out.
    QStringList names;
    for (const QString& name : review->file_names) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    const QString question =
        QStringLiteral("An unfinished review of %1 row(s)%2 was saved %3.\n\nRestore it?")
            .arg(review->rows.size())
            .arg(names.isEmpty() ? QString() : QStringLiteral(" from ") + names.join(QStringLiteral(", ")))
            .arg(QDateTime::fromString(review->saved_at, Qt::ISODate)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (!m_prompts->ask_yes_no(this, QStringLiteral("Restore review"), question)) {
        QFile::remove(AUTOSAVE_FILE());
        return false;
    }
    const QMap<QString, QString>& settings = review->settings;
    const QList<std::pair<QString, QComboBox*>> boxes = {{QStringLiteral("company"), m_company},
                                                         {QStringLiteral("bank_ledger"), m_bank_ledger},
                                                         {QStringLiteral("counter_ledger"), m_counter_ledger},
                                                         {QStringLiteral("cash_ledger"), m_cash_ledger}};
    // A field missing from the saved review keeps the text that restore_settings gave it.
    for (const auto& [key, box] : boxes) {
        if (settings.contains(key))
            box->setEditText(settings.value(key));
    }
    if (settings.contains(QStringLiteral("port")))
        m_tally_port->setText(settings.value(QStringLiteral("port")));
    m_document->restore(*review);
    set_status(QStringLiteral("Restored %1 row(s) of the last review.").arg(transactions().size()));
    return true;
}

void BankToTallyApp::dragEnterEvent(QDragEnterEvent* event)
{
    // One usable file is enough to accept the drag; dropEvent sorts out the rest by the same
    // filter.
    if (!dropped_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void BankToTallyApp::dropEvent(QDropEvent* event)
{
    const QStringList files = dropped_files(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // What a file holds decides its import, whatever its name says; a file
    // that cannot be read goes with the sheets, whose import reports it.
    QStringList pdfs;
    QStringList sheets;
    for (const QString& path : files) {
        bool pdf = false;
        try {
            pdf = statement_import::statement_file_kind(path).kind == statement_import::StatementKind::Pdf;
        } catch (const core::UserError&) {
        }
        (pdf ? pdfs : sheets).append(path);
    }
    // Each group goes to its import in one call, so a mixed drop starts at most two imports, the
    // PDFs first.
    if (!pdfs.isEmpty())
        import_pdf_files(pdfs);
    if (!sheets.isEmpty())
        import_excel_files(sheets);
}

} // namespace app
