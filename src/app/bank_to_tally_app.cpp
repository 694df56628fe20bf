#include "app/bank_to_tally_app.h"
#include "statement_import/statement_import.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "app/app_constants.h"
#include "app/internal.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "app/transaction_model.h"
#include "bank_parser/excel_statement.h"
#include "document_text/key_store.h"
#include "tally_export/tally_export.h"

#include <QAction>
#include <QCheckBox>
#include <QStyledItemDelegate>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QDateTime>
#include <QFile>
#include <QDialog>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace app {

namespace {

const QString kSettingsOrganization = QStringLiteral("Corvane");
const QString kSettingsApplication = QStringLiteral("Corvane PDF to Tally");

bool is_pdf(const QString& path)
{
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

bool is_spreadsheet(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("xlsx") || suffix == QStringLiteral("xlsm") || suffix == QStringLiteral("csv");
}

QStringList dropped_files(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            if (is_pdf(path) || is_spreadsheet(path))
                files.append(path);
        }
    }
    return files;
}

void post_status(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window, const QString& text)
{
    link->post([window, text]() { window->set_status(text); });
}

// Runs `call` when the scope ends, by return or by exception.
class AtExit
{
public:
    explicit AtExit(std::function<void()> call) : m_call(std::move(call)) {}
    ~AtExit() { m_call(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    std::function<void()> m_call;
};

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
        p->setMaxThreadCount(32);
        return p;
    }();
    return pool;
}

StatementReaders StatementReaders::standard()
{
    StatementReaders readers;
    readers.parse_pdf = [](const QString& path, const std::optional<QString>& password,
                           const bank_parser::StatusCallback& status) {
        return bank_parser::parse_pdf(path, true, password, status);
    };
    readers.parse_excel = [](const QString& path, bank_parser::SkippedRows* skipped) {
        return bank_parser::parse_excel_statement(path, skipped);
    };
    return readers;
}

BankToTallyApp::BankToTallyApp(std::unique_ptr<UserPrompts> prompts, QWidget* parent)
    : QMainWindow(parent),
      m_prompts(prompts ? std::move(prompts) : std::make_unique<QtUserPrompts>()),
      m_link(std::make_shared<GuiLink>(this)),
      m_readers(StatementReaders::standard())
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
    _add_edit_menu(this, m_document->undo_stack());
    watch_document();
    restore_settings();

    // The review is written shortly after a change, not on every keystroke:
    // a statement of thousands of rows is a few hundred kilobytes.
    m_autosave_timer = new QTimer(this);
    m_autosave_timer->setSingleShot(true);
    m_autosave_timer->setInterval(AUTOSAVE_DELAY_MS);
    connect(m_autosave_timer, &QTimer::timeout, this, &BankToTallyApp::_autosave_now);
    _offer_restore();
    for (QComboBox* box : {m_company, m_bank_ledger, m_counter_ledger, m_cash_ledger})
        connect(box, &QComboBox::editTextChanged, this, &BankToTallyApp::schedule_autosave);
    connect(m_tally_port, &QLineEdit::textChanged, this, &BankToTallyApp::schedule_autosave);

    // Users start on a maximised window; one that was sized by hand before
    // comes back as it was left.
    if (!m_restored_geometry) {
        QTimer::singleShot(100, this, [this]() { setWindowState(windowState() | Qt::WindowMaximized); });
    }
}

BankToTallyApp::~BankToTallyApp()
{
    // From here on, calls that workers post are dropped; a worker waiting for
    // a password prompt is answered "cancelled" as its posted call is dropped.
    m_link->detach();
}

// ---- Look and layout ------------------------------------------------------------------

void BankToTallyApp::build_look()
{
    if (QFontDatabase::families().contains(QStringLiteral("Segoe UI"))) {
        m_font_family = QStringLiteral("Segoe UI");
    } else {
        QFont probe(QStringLiteral("sans-serif"));
        probe.setStyleHint(QFont::SansSerif);
        m_font_family = QFontInfo(probe).family();
    }
    setFont(QFont(m_font_family, 10));

    const QString f = QLatin1Char('"') + m_font_family + QLatin1Char('"');
    QString sheet;
    sheet += QStringLiteral("QMainWindow, QWidget#central { background: %1; }").arg(APP_BG);
    sheet += QStringLiteral("QWidget { color: %1; }").arg(TEXT_DARK);
    sheet += QStringLiteral("QPushButton { font: bold 9pt %1; padding: 7px 12px; background: #ffffff;"
                            " border: 1px solid %2; border-radius: 3px; }")
                 .arg(f, GRID_BG);
    sheet += QStringLiteral("QPushButton:hover { background: #f1f7fa; }");
    sheet += QStringLiteral("QPushButton:pressed { background: %1; }").arg(GRID_BG);
    sheet += QStringLiteral("QPushButton[role=\"header\"] { padding: 7px 11px; }");
    sheet += QStringLiteral("QPushButton[role=\"toolbar\"] { padding: 6px 10px; font: 9pt %1; }").arg(f);
    sheet += QStringLiteral("QPushButton[role=\"primary\"] { padding: 8px 14px; color: #ffffff; background: %1;"
                            " border: 1px solid %1; }")
                 .arg(BRAND_ACCENT);
    sheet += QStringLiteral("QPushButton[role=\"primary\"]:hover { background: #078f92; border-color: #078f92; }");
    sheet += QStringLiteral("QPushButton[role=\"primary\"]:disabled { background: #9bb6ba; color: #eef4f8;"
                            " border-color: #9bb6ba; }");
    sheet += QStringLiteral("QPushButton::menu-indicator { subcontrol-position: right center; right: 6px; }");
    sheet += QStringLiteral("QPushButton[role=\"toolbar\"][hasMenu=\"true\"] { padding-right: 22px; }");
    sheet += QStringLiteral("QGroupBox { background: %1; border: 1px solid %2; border-radius: 3px;"
                            " margin-top: 14px; padding-top: 10px; font: bold 10pt %3; }")
                 .arg(CARD_BG, GRID_BG, f);
    sheet += QStringLiteral("QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                            " left: 10px; padding: 0 4px; }");
    sheet += QStringLiteral("QGroupBox QLabel { font: 10pt %1; background: transparent; }").arg(f);
    sheet += QStringLiteral("QLineEdit, QComboBox { background: #ffffff; border: 1px solid %1; padding: 4px;"
                            " font: 10pt %2; }")
                 .arg(GRID_BG, f);
    sheet += QStringLiteral("QTableView { background: %1; color: %2; border: 1px solid %3; gridline-color: %3;"
                            " selection-background-color: %4; selection-color: %2; }")
                 .arg(TABLE_BG, TEXT_DARK, GRID_BG, TABLE_SELECT_BG);
    sheet += QStringLiteral("QHeaderView::section { background: %1; font: bold 9pt %2; border: none;"
                            " border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 4px 6px; }")
                 .arg(TABLE_HEADER_BG, f, GRID_BG);
    sheet += QStringLiteral("QStatusBar { background: #dbeaf2; color: %1; padding: 5px 12px; }").arg(TEXT_DARK);
    sheet += QStringLiteral("QStatusBar::item { border: none; }");
    sheet += QStringLiteral("QStatusBar QLabel { background: transparent; }");
    sheet += QStringLiteral("QStatusBar QLabel#status { padding: 5px 0 5px 12px; }");
    sheet += QStringLiteral("QStatusBar QLabel#progress_text { padding: 5px 12px 5px 0; }");
    sheet += QStringLiteral("QFrame#headerBand { background: %1; }").arg(BRAND_BG);
    sheet += QStringLiteral("QLabel#appTitle { color: #ffffff; font: bold 17pt %1; background: transparent; }").arg(f);
    sheet += QStringLiteral("QLabel#appSubtitle { color: #c8e9ee; font: bold 10pt %1; background: transparent; }")
                 .arg(f);
    setStyleSheet(sheet);
}

QPushButton* BankToTallyApp::make_button(const QString& text, const QString& role, const QKeySequence& shortcut,
                                         const QString& tip)
{
    auto* button = new QPushButton(text);
    button->setProperty("role", role);
    button->setObjectName(text);
    button->setCursor(Qt::PointingHandCursor);
    if (!shortcut.isEmpty()) {
        button->setShortcut(shortcut);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(tip, shortcut.toString(QKeySequence::NativeText)));
    } else {
        button->setToolTip(tip);
    }
    return button;
}

void BankToTallyApp::build_layout()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header band.
    auto* header = new QFrame(central);
    header->setObjectName(QStringLiteral("headerBand"));
    auto* header_row = new QBoxLayout(QBoxLayout::LeftToRight, header);
    header_row->setContentsMargins(18, 13, 18, 13);
    m_header_row = header_row;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(APP_TITLE, header);
    title->setObjectName(QStringLiteral("appTitle"));
    auto* subtitle = new QLabel(QStringLiteral("Version %1 | Bank PDF to TallyPrime").arg(APP_VERSION), header);
    subtitle->setObjectName(QStringLiteral("appSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header_row->addLayout(titles);
    header_row->addStretch(1);
    auto* header_buttons = new QHBoxLayout;
    header_buttons->setSpacing(4);
    struct HeaderButton
    {
        QString text;
        QString role;
        QKeySequence shortcut;
        QString tip;
        std::function<void()> run;
    };
    const QList<HeaderButton> header_list = {
        {QStringLiteral("Purchase Invoices"), QStringLiteral("header"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
         QStringLiteral("Open the purchase invoice window: supplier invoice PDFs to purchase vouchers"),
         [this]() { open_purchase_invoice_form(); }},
        {QStringLiteral("About Us"), QStringLiteral("header"), QKeySequence(Qt::Key_F1),
         QStringLiteral("About this program"), [this]() { show_about_us(); }},
        {QStringLiteral("Download Latest Release"), QStringLiteral("header"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), QStringLiteral("Download the latest installer"),
         [this]() { download_latest_release(); }},
        {QStringLiteral("OCR Key"), QStringLiteral("header"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
         QStringLiteral("Set the OCR.space API key for scanned statements"),
         [this]() { configure_ocr_space_key(); }},
        {QStringLiteral("AI Key"), QStringLiteral("header"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
         QStringLiteral("Set the OpenAI API key for the AI review of doubtful statements"),
         [this]() { configure_ai_key(); }},
        {QStringLiteral("Clear"), QStringLiteral("header"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete),
         QStringLiteral("Remove every row from the grid"), [this]() { clear(); }},
        {QStringLiteral("Import Excel"), QStringLiteral("header"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
         QStringLiteral("Import bank statements downloaded as Excel or CSV"), [this]() { import_excel(); }},
        {QStringLiteral("Import PDF"), QStringLiteral("primary"), QKeySequence(Qt::CTRL | Qt::Key_O),
         QStringLiteral("Import bank statement PDFs (text or scanned)"), [this]() { import_pdf(); }},
    };
    for (const HeaderButton& item : header_list) {
        QPushButton* button = make_button(item.text, item.role, item.shortcut, item.tip);
        button->setParent(header);
        connect(button, &QPushButton::clicked, this, item.run);
        header_buttons->addWidget(button);
        if (item.text == QLatin1String("Import PDF"))
            m_import_pdf_button = button;
        else if (item.text == QLatin1String("Import Excel"))
            m_import_excel_button = button;
    }
    header_row->addLayout(header_buttons);
    m_header_parts = {titles, header_buttons};
    column->addWidget(header);

    // TallyPrime settings.
    auto* settings_holder = new QVBoxLayout;
    settings_holder->setContentsMargins(14, 12, 14, 10);
    auto* settings = new QGroupBox(QStringLiteral("TallyPrime Settings"), central);
    auto* settings_grid = new QGridLayout(settings);
    settings_grid->setContentsMargins(10, 10, 10, 10);
    settings_grid->setHorizontalSpacing(10);
    settings_grid->setVerticalSpacing(4);
    auto make_combo = [settings](const QString& name, const QString& text, int characters) {
        auto* box = new QComboBox(settings);
        box->setObjectName(name);
        box->setEditable(true);
        // The lists hold what TallyPrime answered, never what the user typed.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setEditText(text);
        box->setMinimumContentsLength(characters);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumWidth(80);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return box;
    };
    m_company = make_combo(QStringLiteral("company"), QStringLiteral("My Company"), 28);
    m_bank_ledger = make_combo(QStringLiteral("bank_ledger"), QStringLiteral("Bank Account"), 24);
    m_counter_ledger = make_combo(QStringLiteral("counter_ledger"), QStringLiteral("Suspense"), 24);
    m_cash_ledger = make_combo(QStringLiteral("cash_ledger"), QStringLiteral("Cash"), 24);
    m_company->setToolTip(QStringLiteral("The TallyPrime company the vouchers go to"));
    m_bank_ledger->setToolTip(QStringLiteral("The ledger of this bank account in TallyPrime"));
    m_counter_ledger->setToolTip(QStringLiteral("The other side of each voucher"));
    m_cash_ledger->setToolTip(QStringLiteral("The cash ledger of cash deposits and withdrawals (Contra)"));
    m_tally_host = new QLineEdit(LOCAL_TALLY_HOST, settings);
    m_tally_host->setObjectName(QStringLiteral("tally_host"));
    m_tally_host->setToolTip(QStringLiteral("TallyPrime runs on this computer (127.0.0.1)"));
    m_tally_port = new QLineEdit(QStringLiteral("9000"), settings);
    m_tally_port->setObjectName(QStringLiteral("tally_port"));
    m_tally_port->setToolTip(QStringLiteral("The port of TallyPrime's XML server (F1 > Settings > Connectivity)"));
    for (QLineEdit* input : {m_tally_host, m_tally_port}) {
        input->setMinimumWidth(80);
        input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const QList<std::pair<QString, QWidget*>> cells = {
        {QStringLiteral("Company"), m_company},
        {QStringLiteral("Bank ledger"), m_bank_ledger},
        {QStringLiteral("Counter ledger"), m_counter_ledger},
        {QStringLiteral("Cash ledger"), m_cash_ledger},
        {QStringLiteral("Tally host"), m_tally_host},
        {QStringLiteral("Tally ODBC/XML port"), m_tally_port},
    };
    for (int i = 0; i < cells.size(); ++i) {
        auto* caption = new QLabel(cells[i].first, settings);
        caption->setBuddy(cells[i].second);
        settings_grid->addWidget(caption, 0, i);
        settings_grid->addWidget(cells[i].second, 1, i);
        settings_grid->setColumnStretch(i, 1);
    }
    auto* notice = new QLabel(QStringLiteral("Scanned Dark PDF Not Accepting"), settings);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    settings_grid->addWidget(notice, 2, 0, 1, 6);
    settings_holder->addWidget(settings);
    column->addLayout(settings_holder);

    // Toolbar.
    m_toolbar_row = new QBoxLayout(QBoxLayout::LeftToRight);
    m_toolbar_row->setContentsMargins(14, 0, 14, 10);
    m_toolbar_row->setSpacing(3);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(3);
    auto* toolbar_right = new QHBoxLayout;
    toolbar_right->setSpacing(3);
    QPushButton* add = make_button(QStringLiteral("Add Row"), QStringLiteral("toolbar"),
                                   QKeySequence(Qt::CTRL | Qt::Key_N), QStringLiteral("Add a row by hand"));
    QPushButton* edit = make_button(QStringLiteral("Edit Selected"), QStringLiteral("toolbar"),
                                    QKeySequence(Qt::Key_F2), QStringLiteral("Edit the first selected row"));
    QPushButton* remove = make_button(QStringLiteral("Delete Selected"), QStringLiteral("toolbar"), QKeySequence(),
                                      QStringLiteral("Delete every selected row (Delete key in the grid)"));
    QPushButton* narration = make_button(QStringLiteral("Narration Add/Delete"), QStringLiteral("toolbar"),
                                         QKeySequence(),
                                         QStringLiteral("Saved narrations; rows holding one become Contra "
                                                        "vouchers with the cash ledger (Ctrl+M)"));
    narration->setProperty("hasMenu", true);
    QPushButton* refresh = make_button(QStringLiteral("Refresh Tally Lists"), QStringLiteral("toolbar"),
                                       QKeySequence(Qt::Key_F5),
                                       QStringLiteral("Read the company and ledger names from TallyPrime"));
    m_narration_menu = new QMenu(narration);
    narration->setMenu(m_narration_menu);
    auto* narration_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(narration_shortcut, &QShortcut::activated, narration, &QPushButton::showMenu);
    connect(add, &QPushButton::clicked, this, &BankToTallyApp::add_row);
    connect(edit, &QPushButton::clicked, this, &BankToTallyApp::edit_selected);
    connect(remove, &QPushButton::clicked, this, &BankToTallyApp::delete_selected);
    connect(refresh, &QPushButton::clicked, this, &BankToTallyApp::refresh_companies);
    QPushButton* rules = make_button(QStringLiteral("Ledger Rules"), QStringLiteral("toolbar"), QKeySequence(),
                                     QStringLiteral("Rules that put rows on their ledgers; the first that matches "
                                                    "wins"));
    QPushButton* learn = make_button(QStringLiteral("Learn Ledgers"), QStringLiteral("toolbar"), QKeySequence(),
                                     QStringLiteral("Suggest ledgers learned from the bank ledger's vouchers of the "
                                                    "last 12 months in TallyPrime"));
    rules->setObjectName(QStringLiteral("ledger_rules"));
    learn->setObjectName(QStringLiteral("learn_ledgers"));
    connect(rules, &QPushButton::clicked, this, &BankToTallyApp::edit_ledger_rules);
    connect(learn, &QPushButton::clicked, this, &BankToTallyApp::learn_from_tally);
    m_default_only = new QCheckBox(QStringLiteral("Only rows still on the default ledger"), this);
    m_default_only->setObjectName(QStringLiteral("default_ledger_only"));
    m_default_only->setToolTip(QStringLiteral("Show only the rows still on the default ledger"));
    connect(m_default_only, &QCheckBox::toggled, this, [this]() { apply_ledger_filter(); });
    for (QPushButton* button : {add, edit, remove, narration, refresh})
        toolbar->addWidget(button);
    toolbar->addStretch(1);
    toolbar_right->addStretch(1);
    struct ToolButton
    {
        QString text;
        QString role;
        QKeySequence shortcut;
        QString tip;
        void (BankToTallyApp::*run)();
    };
    const QList<ToolButton> right = {
        {QStringLiteral("Send to TallyPrime"), QStringLiteral("primary"), QKeySequence(Qt::CTRL | Qt::Key_T),
         QStringLiteral("Post the rows as vouchers into the company open in TallyPrime"), &BankToTallyApp::send_to_tally},
        {QStringLiteral("Export Tally XML"), QStringLiteral("toolbar"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
         QStringLiteral("Save a TallyPrime import file"), &BankToTallyApp::export_tally},
        {QStringLiteral("Export Excel"), QStringLiteral("toolbar"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
         QStringLiteral("Save the rows as an Excel workbook"), &BankToTallyApp::export_excel},
        {QStringLiteral("Export CSV"), QStringLiteral("toolbar"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
         QStringLiteral("Save the rows as a CSV file"), &BankToTallyApp::export_csv},
    };
    for (const ToolButton& item : right) {
        QPushButton* button = make_button(item.text, item.role, item.shortcut, item.tip);
        connect(button, &QPushButton::clicked, this, item.run);
        toolbar_right->addWidget(button);
        if (item.run == &BankToTallyApp::send_to_tally)
            m_send_button = button;
    }
    m_toolbar_row->addLayout(toolbar);
    m_toolbar_row->addLayout(toolbar_right);
    m_toolbar_parts = {toolbar, toolbar_right};
    column->addLayout(m_toolbar_row);

    // The ledger bar over the grid: the rows' own ledgers.
    auto* ledger_bar = new QHBoxLayout;
    ledger_bar->setContentsMargins(14, 0, 14, 6);
    ledger_bar->setSpacing(3);
    ledger_bar->addWidget(m_default_only);
    ledger_bar->addStretch(1);
    ledger_bar->addWidget(rules);
    ledger_bar->addWidget(learn);
    column->addLayout(ledger_bar);

    // Grid.
    auto* grid_holder = new QVBoxLayout;
    grid_holder->setContentsMargins(14, 0, 14, 6);
    m_model = new TransactionTableModel(m_document->rows(), m_document->balance_warnings(), this);
    m_grid = new QTableView(central);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setShowGrid(false);
    m_grid->setWordWrap(false);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(28);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // Headings sort the view; a third click on one brings back date order.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->horizontalHeader()->setSortIndicatorClearable(true);
    m_grid->setSortingEnabled(true);
    const int widths[] = {100, 385, 130, 100, 100, 110, 120, 220};
    for (int i = 0; i <= LEDGER_COLUMN; ++i)
        m_grid->setColumnWidth(i, widths[i]);
    m_grid->setToolTip(QString());
    // The Ledger cell is edited in place, from TallyPrime's ledger list; the
    // rest of a row in the row editor.
    m_grid->setItemDelegateForColumn(LEDGER_COLUMN, _ledger_delegate(m_grid, [this]() { return m_tally_ledgers; }));
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == LEDGER_COLUMN)
            m_grid->edit(index);
        else
            edit_selected();
    });
    connect(m_model, &TransactionTableModel::ledger_edited, this, &BankToTallyApp::_set_row_ledger);
    // The filter of rows on the default ledger follows every change to the view.
    connect(m_model, &QAbstractItemModel::modelReset, this, &BankToTallyApp::apply_ledger_filter);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &BankToTallyApp::apply_ledger_filter);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &BankToTallyApp::apply_ledger_filter);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &BankToTallyApp::apply_ledger_filter);
    auto* make_rule = new QAction(QStringLiteral("Make a rule from this row"), m_grid);
    connect(make_rule, &QAction::triggered, this, &BankToTallyApp::make_rule_from_selected_row);
    m_grid->addAction(make_rule);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Clearing the indicator asks the model for no order at all.
    connect(m_grid->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                if (section < 0)
                    m_model->sort(-1, order);
            });
    auto* delete_key = new QShortcut(QKeySequence(QKeySequence::Delete), m_grid);
    delete_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(delete_key, &QShortcut::activated, this, &BankToTallyApp::delete_selected);
    grid_holder->addWidget(m_grid);
    column->addLayout(grid_holder, 1);
    setCentralWidget(central);

    m_status_line = std::make_unique<StatusLine>(this, READY_STATUS);

    _refresh_narration_menu();
}

void BankToTallyApp::_set_window_icon(QWidget* window)
{
    const QIcon icon(APP_ICON_FILE());
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        window->setWindowIcon(icon);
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
    emit status_changed(text);
}

void BankToTallyApp::set_progress(int value, const QString& text)
{
    m_status_line->set_progress(value, text);
}

// ---- Workers ----------------------------------------------------------------------------

template <typename Task> void BankToTallyApp::run_worker(Task task)
{
    std::shared_ptr<GuiLink> link = m_link;
    BankToTallyApp* window = this;
    (void)QtConcurrent::run(worker_pool(), [link, window, task = std::move(task)]() {
        WorkerCount counting;
        task(link, window);
        link->post([window]() { emit window->worker_finished(); });
    });
}

void BankToTallyApp::import_pdf()
{
    const QStringList files = m_prompts->open_files(this, QStringLiteral("Select bank statement PDF"),
                                                    {QStringLiteral("PDF files (*.pdf)")});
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
    ++m_running_imports;
    update_busy();
    run_worker([readers = m_readers, files, ocr_page_limit](const std::shared_ptr<GuiLink>& link,
                                                            BankToTallyApp* window) {
        QList<LongScan> long_scans;
        {
            // However the worker ends, Send and the imports come back.
            const AtExit done([link, window]() {
                link->post([window]() {
                    --window->m_running_imports;
                    window->update_busy();
                });
            });
            long_scans = _load_files(link, window, readers, files, ocr_page_limit);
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

QList<LongScan> BankToTallyApp::_load_files(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window,
                                            const StatementReaders& readers, const QStringList& files,
                                            int ocr_page_limit)
{
    // Scans the offline OCR page limit stopped, offered once the rest is in.
    QList<LongScan> over_limit;
    std::vector<ImportedFile> taken;
    QSet<QString> methods;
    // Files that gave nothing for want of the right password, told in a box
    // at the end: the status line moves on to the next file at once.
    QStringList password_problems;
    const int file_count = int(files.size());
    for (int file_index = 0; file_index < file_count; ++file_index) {
        const QString& path = files[file_index];
        const QString name = QFileInfo(path).fileName();
        if (file_count > 1) {
            const int percent = file_index * 100 / file_count;
            const QString text = QStringLiteral("File %1 of %2").arg(file_index + 1).arg(file_count);
            link->post([window, percent, text]() { window->set_progress(percent, text); });
        }
        post_status(link, window, QStringLiteral("%1: reading PDF. Offline OCR first.").arg(name));
        const bank_parser::StatusCallback callback = [link, window, name, file_index, file_count](
                                                         const QString& message) {
            post_status(link, window, QStringLiteral("%1: %2").arg(name, message));
            // OCR reports each page: the bar moves within this file's share.
            if (const auto page = bank_parser::read_ocr_page_status(message)) {
                const int percent = (file_index * page->second + page->first - 1) * 100 /
                                    std::max(1, file_count * page->second);
                const QString text = file_count > 1 ? QStringLiteral("File %1 of %2, %3")
                                                          .arg(file_index + 1)
                                                          .arg(file_count)
                                                          .arg(message)
                                                    : message;
                link->post([window, percent, text]() { window->set_progress(percent, text); });
            }
        };
        statement_import::PdfImportOptions options;
        if (ocr_page_limit > 0)
            options.max_ocr_pages = ocr_page_limit;
        statement_import::PdfImportCallbacks callbacks;
        callbacks.status = callback;
        callbacks.read = readers.parse_pdf;
        callbacks.ask_password = [link, window, path](const QString&) { return _ask_pdf_password(link, window, path); };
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
        if (!statement.rows.empty()) {
            methods.insert(statement.method);
            taken.push_back({name, std::move(statement.rows)});
        } else if (imported.pages_over_ocr_limit > 0) {
            over_limit.append({path, imported.pages_over_ocr_limit});
            post_status(link, window,
                        QStringLiteral("%1: %2 scanned pages, more than offline OCR reads without asking.")
                            .arg(name)
                            .arg(imported.pages_over_ocr_limit));
        } else if (statement.method.contains(QStringLiteral("OCR.space"))) {
            post_status(link, window, QStringLiteral("%1: OCR.space API used.").arg(name));
        } else {
            post_status(link, window, QStringLiteral("%1: no transaction rows found.").arg(name));
        }
    }
    link->post([window, taken = std::move(taken), methods]() mutable {
        window->_append_files(std::move(taken), methods);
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
        {QStringLiteral("Excel/CSV bank statements (*.xlsx *.xlsm *.csv)"),
         QStringLiteral("Excel workbooks (*.xlsx *.xlsm)"), QStringLiteral("CSV files (*.csv)")});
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
    ++m_running_imports;
    update_busy();
    run_worker([readers = m_readers, files](const std::shared_ptr<GuiLink>& link, BankToTallyApp* window) {
        // However the worker ends, Send and the imports come back.
        const AtExit done([link, window]() {
            link->post([window]() {
                --window->m_running_imports;
                window->update_busy();
            });
        });
        _load_excel_files(link, window, readers, files);
    });
}

void BankToTallyApp::_load_excel_files(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window,
                                       const StatementReaders& readers, const QStringList& files)
{
    std::vector<ImportedFile> taken;
    int taken_rows = 0;
    bank_parser::SkippedRows unread;
    QSet<QString> methods;
    QStringList problems;
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        try {
            bank_parser::SkippedRows skipped;
            auto [rows, method] = readers.parse_excel(path, &skipped);
            if (rows.empty()) {
                // Every row unreadable is a failure with a reason, as on the
                // command line, not an empty statement.
                problems.append(skipped.empty()
                                    ? QStringLiteral("%1: no transaction rows found").arg(name)
                                    : QStringLiteral("%1: No transaction row could be read (%2 row(s) not read; %3: %4).")
                                          .arg(name)
                                          .arg(skipped.size())
                                          .arg(skipped.front().where, skipped.front().reason));
                continue;
            }
            for (bank_parser::SkippedRow& row : skipped) {
                row.row_index += taken_rows;
                row.where = QStringLiteral("%1, %2").arg(name, row.where);
                unread.push_back(std::move(row));
            }
            methods.insert(method);
            taken_rows += int(rows.size());
            taken.push_back({name, std::move(rows)});
        } catch (const std::exception& error) {
            problems.append(QStringLiteral("%1: %2").arg(name, error_text(error)));
        } catch (...) {
            problems.append(QStringLiteral("%1: no transaction rows found").arg(name));
        }
    }
    link->post([window, taken = std::move(taken), methods, unread = std::move(unread)]() mutable {
        window->_append_files(std::move(taken), methods, std::move(unread));
    });
    if (!problems.isEmpty())
        post_status(link, window, _cut(problems.mid(0, 2).join(QStringLiteral("; ")), 500));
}

// ---- Rows -----------------------------------------------------------------------------

QUndoStack* BankToTallyApp::undo_stack() const
{
    return m_document->undo_stack();
}

void BankToTallyApp::watch_document()
{
    using statement_document::StatementDocument;
    // Open editors follow their rows; an editor whose row went refuses to save.
    connect(m_document, &StatementDocument::rows_reset, this, [this]() {
        for (RowEditor* editor : findChildren<RowEditor*>()) {
            if (!editor->is_new_row())
                editor->set_position(std::nullopt);
        }
        m_model->reset();
    });
    connect(m_document, &StatementDocument::rows_moved, this, [this](const std::vector<int>& new_positions) {
        for (RowEditor* editor : findChildren<RowEditor*>()) {
            const std::optional<int> position = editor->position();
            if (!position || *position < 0 || *position >= int(new_positions.size()))
                continue;
            const int now = new_positions[size_t(*position)];
            editor->set_position(now < 0 ? std::nullopt : std::optional<int>(now));
        }
        m_model->reset();
    });
    connect(m_document, &StatementDocument::rows_changed, this, [this]() { m_model->contents_changed(); });
    connect(m_document, &StatementDocument::changed, this, &BankToTallyApp::schedule_autosave);
}

void BankToTallyApp::_append_transactions(bank_parser::Transactions rows, const QSet<QString>& methods,
                                          bank_parser::SkippedRows unread)
{
    std::vector<ImportedFile> files;
    if (!rows.empty())
        files.push_back({QStringLiteral("imported rows"), std::move(rows)});
    _append_files(std::move(files), methods, std::move(unread));
}

void BankToTallyApp::_append_files(std::vector<ImportedFile> files, const QSet<QString>& methods,
                                   bank_parser::SkippedRows unread)
{
    int date_warnings = 0;
    const ledger_choice::RuleMatcher ledger_rules = _ledger_rules();
    for (ImportedFile& file : files) {
        if (file.rows.empty())
            continue;
        ledger_choice::choose_ledgers(file.rows, ledger_rules, m_learner.get());
        date_warnings += int(tally_export::normalize_transaction_dates(file.rows).size());
    }
    QString unread_text;
    if (!unread.empty())
        unread_text = QStringLiteral(" %1 row(s) not read (%2: %3).")
                          .arg(unread.size())
                          .arg(unread.front().where, unread.front().reason);
    const int count = m_document->import_files(std::move(files), std::move(unread));
    QString status = _import_status(count, _method_text(methods), int(m_document->balance_warnings().size()),
                                    date_warnings);
    if (count > 0 && !m_document->period_gaps().isEmpty())
        status += QLatin1Char(' ') + m_document->period_gaps().join(QLatin1Char(' '));
    set_status(status + unread_text);
}

void BankToTallyApp::_refresh()
{
    m_model->reset();
}

void BankToTallyApp::add_row()
{
    _edit_dialog(bank_parser::Transaction{}, std::nullopt);
}

void BankToTallyApp::edit_selected()
{
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The first selected row on screen.
    int first_shown = selected.first().row();
    for (const QModelIndex& index : selected)
        first_shown = std::min(first_shown, index.row());
    const int first = m_model->source_row(first_shown);
    if (first < 0 || first >= int(transactions().size()))
        return;
    _edit_dialog(transactions()[size_t(first)], first);
}

RowEditor* BankToTallyApp::_edit_dialog(const bank_parser::Transaction& row, std::optional<int> position)
{
    auto* editor = new RowEditor(row, position, this);
    connect(editor, &RowEditor::save_requested, this, &BankToTallyApp::save_edit);
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

void BankToTallyApp::save_edit(RowEditor* editor)
{
    bank_parser::Transaction row;
    row.date = _read_date_input(editor->input(QStringLiteral("date"))->text());
    row.narration = editor->input(QStringLiteral("narration"))->text().trimmed();
    row.reference = editor->input(QStringLiteral("reference"))->text().trimmed();
    row.source = editor->input(QStringLiteral("source"))->text().trimmed();
    const std::optional<double> debit = _read_amount_input(editor->input(QStringLiteral("debit"))->text());
    const std::optional<double> credit = _read_amount_input(editor->input(QStringLiteral("credit"))->text());
    const std::optional<double> balance = _read_amount_input(editor->input(QStringLiteral("balance"))->text());
    if (!debit || !credit || !balance) {
        m_prompts->message(editor, UserPrompts::Kind::Error, QStringLiteral("Invalid amount"),
                           QStringLiteral("Debit, credit and balance must be numbers."));
        return;
    }
    row.debit = *debit;
    row.credit = *credit;
    row.balance = *balance;
    // The user has checked the amount worked out from the running balance
    // against the statement: it is no longer a guess.
    if (editor->amount_confirmed() && row.source.endsWith(bank_parser::AMOUNT_FROM_BALANCE_MARK))
        row.source = row.source.chopped(bank_parser::AMOUNT_FROM_BALANCE_MARK.size()).trimmed();
    if (editor->is_new_row()) {
        m_document->add_row(std::move(row));
    } else {
        const std::optional<int> position = editor->position();
        if (!position || !m_document->edit_row(*position, std::move(row))) {
            m_prompts->message(editor, UserPrompts::Kind::Error, QStringLiteral("Row changed"),
                               QStringLiteral("Selected transaction row is no longer available. "
                                              "Please reopen the row and try again."));
            return;
        }
    }
    editor->close();
}

bool BankToTallyApp::confirm_discard(const QString& title, const QString& action)
{
    if (!has_unsaved_rows())
        return true;
    return m_prompts->ask_yes_no(
        this, title,
        QStringLiteral("%1 row(s) have not been sent to TallyPrime or exported.\n\n%2")
            .arg(transactions().size())
            .arg(action));
}

void BankToTallyApp::delete_selected()
{
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    std::vector<int> positions;
    QSet<int> seen;
    for (const QModelIndex& index : selected) {
        const int row = m_model->source_row(index.row());
        if (row >= 0 && row < int(transactions().size()) && !seen.contains(row)) {
            seen.insert(row);
            positions.push_back(row);
        }
    }
    if (positions.empty())
        return;
    if (positions.size() > 1 && has_unsaved_rows()
        && !m_prompts->ask_yes_no(this, QStringLiteral("Delete rows"),
                                  QStringLiteral("Delete %1 selected rows?").arg(positions.size())))
        return;
    m_document->delete_rows(positions);
}

void BankToTallyApp::clear()
{
    if (!confirm_discard(QStringLiteral("Clear"), QStringLiteral("Remove every row from the grid?")))
        return;
    m_document->clear();
    set_status(READY_STATUS);
}

// ---- Narration presets ---------------------------------------------------------------

void BankToTallyApp::save_narration_items()
{
    QString error;
    if (!_save_narration_items(m_narration_items, NARRATION_ITEMS_FILE(), &error)) {
        m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Narration save failed"),
                           QStringLiteral("Could not save narration list in application folder:\n%1\n\n%2")
                               .arg(QDir::toNativeSeparators(NARRATION_ITEMS_FILE()), error));
    }
}

void BankToTallyApp::_refresh_narration_menu()
{
    m_narration_menu->clear();
    m_narration_menu->addAction(QStringLiteral("Add Narration"), this, &BankToTallyApp::add_narration_item);
    m_narration_menu->addAction(QStringLiteral("Delete Narration"), this, &BankToTallyApp::delete_narration_item);
    m_narration_menu->addSeparator();
    if (m_narration_items.isEmpty()) {
        QAction* none = m_narration_menu->addAction(QStringLiteral("No saved narration"));
        none->setEnabled(false);
        return;
    }
    for (const QString& item : m_narration_items) {
        QAction* action = m_narration_menu->addAction(item);
        // A preset's text is shown as it is; "&" is no mnemonic here.
        action->setText(QString(item).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(action, &QAction::triggered, this, [this, item]() { select_narration_item(item); });
    }
}

void BankToTallyApp::add_narration_item()
{
    const std::optional<QString> text = m_prompts->ask_text(this, QStringLiteral("Add Narration"),
                                                            QStringLiteral("Enter narration item to save:"));
    if (!text)
        return;
    const QString value = text->trimmed();
    if (value.isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("No text entered"),
                           QStringLiteral("Enter narration text to save."));
        return;
    }
    if (m_narration_items.contains(value)) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Already exists"),
                           QStringLiteral("This narration item is already saved."));
        return;
    }
    m_narration_items.append(value);
    m_narration_items = _sorted_narration_items(m_narration_items);
    save_narration_items();
    _refresh_narration_menu();
    set_status(QStringLiteral("Saved narration item: %1").arg(value));
}

void BankToTallyApp::delete_narration_item()
{
    if (m_narration_items.isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("No saved narration"),
                           QStringLiteral("There are no narration items to delete."));
        return;
    }
    const std::optional<QString> chosen =
        m_prompts->choose_item(this, QStringLiteral("Delete Narration"), QStringLiteral("Select narration item to delete:"),
                               m_narration_items, QStringLiteral("Delete"));
    if (!chosen)
        return;
    m_narration_items.removeOne(*chosen);
    save_narration_items();
    _refresh_narration_menu();
    set_status(QStringLiteral("Deleted narration item: %1").arg(*chosen));
}

void BankToTallyApp::select_narration_item(const QString& value)
{
    set_status(QStringLiteral("Selected narration item: %1").arg(value));
}

// ---- TallyPrime lists ------------------------------------------------------------------

std::optional<std::pair<QString, int>> BankToTallyApp::_tally_endpoint()
{
    m_tally_host->setText(LOCAL_TALLY_HOST);
    const std::optional<int> port = _read_port(m_tally_port->text());
    if (!port) {
        m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Invalid Tally port"),
                           QStringLiteral("Tally port must be a number."));
        return std::nullopt;
    }
    return std::make_pair(LOCAL_TALLY_HOST, *port);
}

void BankToTallyApp::refresh_companies()
{
    const auto endpoint = _tally_endpoint();
    if (!endpoint)
        return;
    set_status(QStringLiteral("Fetching companies and ledgers from TallyPrime..."));
    for (QComboBox* box : {m_company, m_bank_ledger, m_counter_ledger, m_cash_ledger}) {
        const QString text = box->currentText();
        box->clear();
        box->setEditText(text);
    }
    run_worker([host = endpoint->first, port = endpoint->second](const std::shared_ptr<GuiLink>& link,
                                                                  BankToTallyApp* window) {
        try {
            const QStringList companies = tally_export::fetch_tally_companies(host, port, TALLY_LIST_TIMEOUT_SECONDS);
            const QString company = companies.value(0);
            const std::vector<tally_export::TallyLedger> listed = tally_export::fetch_tally_ledgers(
                host, port, std::chrono::seconds(TALLY_LIST_TIMEOUT_SECONDS), company);
            QStringList ledgers;
            for (const tally_export::TallyLedger& ledger : listed)
                ledgers.append(ledger.name);
            const QStringList contra = tally_export::contra_ledger_names(listed);
            link->post([window, companies, ledgers, contra]() {
                window->m_contra_ledgers = contra;
                window->_set_tally_lists(companies, ledgers, true);
            });
        } catch (const std::exception& error) {
            // Nothing listening is a different trouble from a company that is
            // not open: say where the program looked.
            const bool unreachable = dynamic_cast<const tally_export::TallyConnectError*>(&error) != nullptr;
            const QString text = (unreachable ? QStringLiteral("Could not connect to TallyPrime at %1:%2.\n\n")
                                                    .arg(host)
                                                    .arg(port)
                                              : QString()) +
                                 error_text(error) +
                                 QStringLiteral("\n\nKeep TallyPrime open on Gateway/normal screen and try "
                                                "Refresh Tally Lists again.");
            link->post([window, text]() {
                window->prompts().message(window, UserPrompts::Kind::Error, QStringLiteral("Tally list fetch failed"),
                                          text);
            });
            post_status(link, window, QStringLiteral("Tally list fetch failed."));
        }
    });
}

void BankToTallyApp::learn_from_tally()
{
    const auto endpoint = _tally_endpoint();
    if (!endpoint)
        return;
    const QString bank_ledger = m_bank_ledger->currentText().trimmed();
    if (bank_ledger.isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Learn Ledgers"),
                           QStringLiteral("Choose the bank ledger first: its vouchers are what is learned."));
        return;
    }
    const QString company = m_company->currentText().trimmed();
    set_status(QStringLiteral("Learning ledgers from the vouchers of %1 in TallyPrime...").arg(bank_ledger));
    run_worker([host = endpoint->first, port = endpoint->second, company,
                bank_ledger](const std::shared_ptr<GuiLink>& link, BankToTallyApp* window) {
        try {
            const QDate today = QDate::currentDate();
            const auto timeout = std::chrono::seconds(TALLY_LIST_TIMEOUT_SECONDS);
            auto learner = std::make_shared<ledger_choice::LedgerLearner>();
            const int vouchers = ledger_choice::learn_from_tally(*learner, host, port, timeout, company, bank_ledger,
                                                                 ledger_choice::default_learning_start(today), today);
            const QStringList contra =
                tally_export::contra_ledger_names(tally_export::fetch_tally_ledgers(host, port, timeout, company));
            link->post([window, learner, contra, vouchers, bank_ledger]() {
                window->_set_learning(learner, contra, vouchers, bank_ledger);
            });
        } catch (const std::exception& error) {
            const QString text = error_text(error);
            link->post([window, text]() {
                window->prompts().message(window, UserPrompts::Kind::Error, QStringLiteral("Learn Ledgers failed"),
                                          text);
            });
            post_status(link, window, QStringLiteral("Learning ledgers from TallyPrime failed."));
        }
    });
}

// ---- Keys, About and the release download ------------------------------------------------

void BankToTallyApp::configure_key(const QString& title, const QString& text, const QString& file_name,
                                   const QString& saved, const QString& removed)
{
    // Masked: the key is never shown on screen, and it is never logged.
    const std::optional<QString> entry = m_prompts->ask_text(this, title, text, true);
    if (!entry)
        return;
    const QString key = entry->trimmed();
    // The store entry is named after the key file, without its extension.
    const QString store_name = QFileInfo(file_name).completeBaseName();
    const QString folder = PERSISTENT_DATA_DIR();
    const QString path = QDir(folder).filePath(file_name);
    try {
        if (!QDir().mkpath(folder))
            throw std::runtime_error(QStringLiteral("Could not create %1").arg(folder).toStdString());
        if (key.isEmpty())
            bank_parser::remove_key(store_name, path);
        else
            bank_parser::save_key(store_name, key, path);
    } catch (const std::exception& error) {
        m_prompts->message(this, UserPrompts::Kind::Error, title,
                           QStringLiteral("The key was not saved.\n\n") + QString::fromStdString(error.what()));
        return;
    }
    set_status(key.isEmpty() ? removed : saved);
}

void BankToTallyApp::configure_ai_key()
{
    configure_key(QStringLiteral("AI Extraction Key"),
                  QStringLiteral("Paste OpenAI API key for AI review.\nIt will be stored locally on this PC only."),
                  QStringLiteral("openai_api_key.txt"), QStringLiteral("AI review enabled on this PC."),
                  QStringLiteral("AI review key removed."));
}

void BankToTallyApp::configure_ocr_space_key()
{
    configure_key(QStringLiteral("OCR.space Key"),
                  QStringLiteral("Paste OCR.space API key for scanned PDFs.\n"
                                 "Offline OCR is tried first; OCR.space is used only as fallback."),
                  QStringLiteral("ocr_space_api_key.txt"), QStringLiteral("OCR.space fallback enabled on this PC."),
                  QStringLiteral("OCR.space fallback key removed."));
}

QDialog* BankToTallyApp::show_about_us()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("about_us"));
    dialog->setWindowTitle(QStringLiteral("About Us"));
    dialog->setModal(true);
    _set_window_icon(dialog);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(APP_BG));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(0);
    QPixmap logo(ABOUT_LOGO_FILE());
    if (!logo.isNull()) {
        if (logo.width() > 300 || logo.height() > 160)
            logo = logo.scaled(300, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        auto* picture = new QLabel(dialog);
        picture->setObjectName(QStringLiteral("about_logo"));
        picture->setPixmap(logo);
        layout->addWidget(picture, 0, Qt::AlignHCenter);
        layout->addSpacing(12);
    }
    auto* name = new QLabel(QStringLiteral("Corvane"), dialog);
    name->setFont(QFont(QStringLiteral("Segoe UI"), 14, QFont::Bold));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    auto* version = new QLabel(QStringLiteral("Version %1").arg(APP_VERSION), dialog);
    version->setObjectName(QStringLiteral("about_version"));
    version->setFont(QFont(QStringLiteral("Segoe UI"), 11));
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    auto* contact = new QLabel(ABOUT_CONTACT_LINE(), dialog);
    contact->setFont(QFont(QStringLiteral("Segoe UI"), 11));
    layout->addWidget(contact, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog->show();
    // Placed once laid out and shown, when its final size is known.
    const int left = std::max(x(), x() + (width() - dialog->width()) / 2);
    const int top = std::max(y(), y() + (height() - dialog->height()) / 2);
    dialog->move(left, top);
    return dialog;
}

void BankToTallyApp::download_latest_release()
{
    if (LATEST_RELEASE_URL().isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Download Latest Release"),
                           RELEASES_PUBLISHED_TEXT);
        return;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = APP_DATA_DIR();
    const QString target = m_prompts->save_file(
        this, QStringLiteral("Save latest release"), QDir(folder).filePath(LATEST_RELEASE_FILENAME),
        {QStringLiteral("Windows setup ZIP (*.zip)"), QStringLiteral("All files (*.*)")});
    if (target.isEmpty())
        return;
    const QString path = QFileInfo(target).suffix().isEmpty() ? target + QStringLiteral(".zip") : target;
    set_status(QStringLiteral("Downloading latest release from %1...").arg(QUrl(LATEST_RELEASE_URL()).host()));
    run_worker([path](const std::shared_ptr<GuiLink>& link, BankToTallyApp* window) {
        _download_latest_release_worker(link, window, path);
    });
}

void BankToTallyApp::_download_latest_release_worker(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window,
                                                     const QString& target)
{
    constexpr qint64 kChunk = 262144;
    const QString temporary = target + QStringLiteral(".download");
    const QString address =
        LATEST_RELEASE_URL() + QStringLiteral("?v=%1").arg(QDateTime::currentSecsSinceEpoch());
    const QUrl url(address);
    QString error;
    // Only over HTTPS (with the certificate checked); plain HTTP only to this
    // computer, where tests run their own server.
    const bool loopback = url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost");
    if (url.scheme() != QLatin1String("https") && !(url.scheme() == QLatin1String("http") && loopback))
        error = QStringLiteral("The release server must be reached over HTTPS.");
    if (error.isEmpty()) {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("%1: %2").arg(temporary, file.errorString());
        } else {
            QNetworkAccessManager manager;
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Corvane PDF to Tally"));
            request.setRawHeader("Cache-Control", "no-cache");
            request.setRawHeader("Pragma", "no-cache");
            request.setTransferTimeout(120000);
            QNetworkReply* reply = manager.get(request);
            qint64 total = -1;
            qint64 done = 0;
            QEventLoop loop;
            auto take = [&](bool all) {
                while (error.isEmpty() && (reply->bytesAvailable() >= kChunk || (all && reply->bytesAvailable() > 0))) {
                    const QByteArray chunk = reply->read(kChunk);
                    if (file.write(chunk) != chunk.size()) {
                        error = QStringLiteral("%1: %2").arg(temporary, file.errorString());
                        reply->abort();
                        return;
                    }
                    done += chunk.size();
                    if (total > 0) {
                        const int percent = int(std::min<qint64>(100, done * 100 / total));
                        const QString text = QStringLiteral("Download: %1/%2 KB").arg(done / 1024).arg(total / 1024);
                        link->post([window, percent, text]() { window->set_progress(percent, text); });
                    }
                }
            };
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&]() {
                const QByteArray length = reply->rawHeader("Content-Length").trimmed();
                bool digits = !length.isEmpty();
                for (char c : length)
                    digits = digits && c >= '0' && c <= '9';
                total = digits ? length.toLongLong() : -1;
            });
            QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&]() { take(false); });
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            if (error.isEmpty() && reply->error() != QNetworkReply::NoError) {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                error = status > 0 ? QStringLiteral("HTTP %1: %2").arg(status).arg(reply->errorString())
                                   : reply->errorString();
            }
            if (error.isEmpty())
                take(true);
            delete reply;
            if (error.isEmpty() && !file.flush())
                error = QStringLiteral("%1: %2").arg(temporary, file.errorString());
            file.close();
        }
    }
    if (error.isEmpty()) {
        QFile::remove(target);
        if (!QFile::rename(temporary, target))
            error = QStringLiteral("Could not move %1 to %2").arg(temporary, target);
    }
    if (!error.isEmpty()) {
        QFile::remove(temporary);
        link->post([window, address, error]() {
            window->m_status_line->set_progress_text(QStringLiteral("Download failed"));
            window->set_status(QStringLiteral("Latest release download failed."));
            window->prompts().message(window, UserPrompts::Kind::Error, QStringLiteral("Download failed"),
                                      QStringLiteral("Could not download latest release from:\n%1\n\n%2")
                                          .arg(address, error));
        });
        return;
    }
    link->post([window, target]() {
        window->set_progress(100, QStringLiteral("Download complete"));
        window->set_status(QStringLiteral("Downloaded latest release: %1").arg(target));
        window->prompts().message(window, UserPrompts::Kind::Information, QStringLiteral("Download complete"),
                                  QStringLiteral("Latest release saved:\n%1").arg(target));
    });
}

// ---- Posting to TallyPrime ----------------------------------------------------------------

void BankToTallyApp::_set_post_progress(int posted, int total, const QString& label)
{
    m_status_line->set_post_progress(posted, total, label);
}

void BankToTallyApp::send_to_tally()
{
    // One posting at a time: a second one would send the same vouchers again
    // and write over the first one's diagnostics.
    if (is_busy()) {
        set_status(BUSY_STATUS);
        return;
    }
    if (!_has_transactions() || !_ensure_safe_for_tally_posting())
        return;
    const auto endpoint = _tally_endpoint();
    if (!endpoint)
        return;
    bank_parser::Transactions rows = _postable_transactions().first;
    const int count = static_cast<int>(rows.size());
    QString question = QStringLiteral("Send %1 voucher row(s) to TallyPrime now?\n\nCompany: %2\nBank ledger: %3\n"
                                      "Counter ledger: %4")
                           .arg(count)
                           .arg(m_company->currentText(), m_bank_ledger->currentText(),
                                m_counter_ledger->currentText());
    for (const QString& gap : m_document->period_gaps())
        question += QStringLiteral("\n\n") + gap;
    if (!m_prompts->ask_yes_no(this, QStringLiteral("Send to TallyPrime"), question))
        return;
    m_posting = true;
    update_busy();
    // Fixed now: edits made while the worker runs do not reach this posting.
    tally_export::PostingSettings settings;
    settings.host = endpoint->first;
    settings.port = endpoint->second;
    settings.company = m_company->currentText();
    settings.bank_ledger = m_bank_ledger->currentText();
    settings.counter_ledger = m_counter_ledger->currentText();
    settings.cash_ledger = m_cash_ledger->currentText();
    settings.contra_narration_items = m_narration_items;
    settings.contra_ledgers = m_contra_ledgers;
    settings.diagnostic_dir = DIAGNOSTIC_DIR();
    set_status(QStringLiteral("Sending entries to TallyPrime..."));
    _set_post_progress(0, count, QStringLiteral("Preparing"));
    run_worker([rows = std::move(rows), settings](const std::shared_ptr<GuiLink>& link, BankToTallyApp* window) {
        // However the worker ends, Send comes back.
        const AtExit done([link, window]() {
            link->post([window]() {
                window->m_posting = false;
                window->update_busy();
            });
        });
        tally_export::PostingCallbacks callbacks;
        callbacks.progress = [link, window](int posted, int total, const QString& label) {
            link->post([window, posted, total, label]() { window->_set_post_progress(posted, total, label); });
        };
        callbacks.status = [link, window](const QString& text) { post_status(link, window, text); };
        const tally_export::PostingResult result = tally_export::post_to_tally(rows, settings, callbacks);
        const tally_export::PostingReport report = tally_export::posting_report(result);
        link->post([window, report]() {
            using Kind = tally_export::PostingReport::Kind;
            window->m_posting = false;
            window->update_busy();
            if (report.kind == Kind::Complete) {
                window->m_document->mark_saved();
                window->schedule_autosave();
            }
            if (report.kind == Kind::Failed) {
                window->prompts().message(window, UserPrompts::Kind::Error, report.title, report.text);
                window->set_status(report.status);
                window->m_status_line->set_progress_text(QStringLiteral("Failed"));
                return;
            }
            window->prompts().message(window,
                                      report.kind == Kind::Complete ? UserPrompts::Kind::Information
                                                                     : UserPrompts::Kind::Warning,
                                      report.title, report.text);
            window->set_status(report.status);
            if (report.kind == Kind::Complete && report.created > 0)
                window->_set_post_progress(report.created, report.created, QStringLiteral("Posted"));
        });
    });
}

void BankToTallyApp::_set_tally_lists(const QStringList& companies, const QStringList& ledgers, bool force_company)
{
    const QString company_text = m_company->currentText();
    m_company->clear();
    m_company->addItems(companies);
    m_company->setEditText(company_text);
    if (!companies.isEmpty()
        && (force_company || company_text.trimmed().isEmpty() || company_text == QStringLiteral("My Company")))
        m_company->setEditText(companies.first());

    if (!ledgers.isEmpty()) {
        m_tally_ledgers = ledgers;
        if (m_purchase_invoice_form)
            m_purchase_invoice_form->set_ledgers(ledgers);
        const QList<std::pair<QComboBox*, QString>> fields = {
            {m_bank_ledger, QStringLiteral("bank")},
            {m_counter_ledger, QStringLiteral("suspense")},
            {m_cash_ledger, QStringLiteral("cash")},
        };
        for (const auto& [box, keyword] : fields) {
            const QString text = box->currentText();
            box->clear();
            box->addItems(ledgers);
            box->setEditText(_prefer_ledger_value(text, ledgers, {keyword}));
        }
    }
    set_status(QStringLiteral("Loaded %1 companies and %2 ledgers from TallyPrime.")
                   .arg(companies.size())
                   .arg(ledgers.size()));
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
    if (!geometry.isEmpty())
        m_restored_geometry = restoreGeometry(geometry);
}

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

void BankToTallyApp::closeEvent(QCloseEvent* event)
{
    // The purchase window asks for its own rows first.
    if (!m_closing_on_request && m_purchase_invoice_form && !m_purchase_invoice_form->close()) {
        event->ignore();
        return;
    }
    if (!m_closing_on_request
        && !confirm_discard(QStringLiteral("Close"), QStringLiteral("Close %1 and lose them?").arg(APP_TITLE))) {
        event->ignore();
        return;
    }
    save_settings();
    if (m_closing_on_request) {
        // Kept for the restore offer of the next start.
        m_autosave_timer->stop();
        _autosave_now();
    } else {
        // Closed by the user, who saved the rows or let them go.
        m_autosave_timer->stop();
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
    m_closing_on_request = true;
    for (RowEditor* editor : findChildren<RowEditor*>())
        editor->close();
    if (m_purchase_invoice_form)
        m_purchase_invoice_form->close();
    // Workers see a detached link and their results are dropped.
    m_link->detach();
    close();
}

void BankToTallyApp::update_busy()
{
    const bool idle = !is_busy();
    for (QPushButton* button : {m_send_button, m_import_pdf_button, m_import_excel_button}) {
        if (button)
            button->setEnabled(idle);
    }
}

// ---- Autosave --------------------------------------------------------------------------

void BankToTallyApp::schedule_autosave()
{
    if (m_autosave_timer)
        m_autosave_timer->start();
}

void BankToTallyApp::_autosave_now()
{
    if (transactions().empty()) {
        QFile::remove(AUTOSAVE_FILE());
        return;
    }
    SavedReview review = m_document->saved({{QStringLiteral("company"), m_company->currentText()},
                                            {QStringLiteral("bank_ledger"), m_bank_ledger->currentText()},
                                            {QStringLiteral("counter_ledger"), m_counter_ledger->currentText()},
                                            {QStringLiteral("cash_ledger"), m_cash_ledger->currentText()},
                                            {QStringLiteral("port"), m_tally_port->text()}});
    QString error;
    QDir().mkpath(QFileInfo(AUTOSAVE_FILE()).absolutePath());
    // A failed autosave must not interrupt the review; the status says so once.
    if (!_write_whole_file(AUTOSAVE_FILE(), _review_json(review), &error))
        set_status(QStringLiteral("Could not autosave the review: %1").arg(error));
}

bool BankToTallyApp::_offer_restore()
{
    QFile file(AUTOSAVE_FILE());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    std::optional<SavedReview> review = _read_review(file.readAll());
    file.close();
    if (!review || review->rows.empty()) {
        QFile::remove(AUTOSAVE_FILE());
        return false;
    }
    QStringList names;
    for (const QString& name : review->file_names) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    const QString question =
        QStringLiteral("An unfinished review of %1 row(s)%2 was saved %3.\n\nRestore it?")
            .arg(review->rows.size())
            .arg(names.isEmpty() ? QString() : QStringLiteral(" from ") + names.join(QStringLiteral(", ")))
            .arg(QDateTime::fromString(review->saved_at, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (!m_prompts->ask_yes_no(this, QStringLiteral("Restore review"), question)) {
        QFile::remove(AUTOSAVE_FILE());
        return false;
    }
    const QMap<QString, QString>& settings = review->settings;
    const QList<std::pair<QString, QComboBox*>> boxes = {{QStringLiteral("company"), m_company},
                                                         {QStringLiteral("bank_ledger"), m_bank_ledger},
                                                         {QStringLiteral("counter_ledger"), m_counter_ledger},
                                                         {QStringLiteral("cash_ledger"), m_cash_ledger}};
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
    if (!dropped_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void BankToTallyApp::dropEvent(QDropEvent* event)
{
    const QStringList files = dropped_files(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    QStringList pdfs;
    QStringList sheets;
    for (const QString& path : files)
        (is_pdf(path) ? pdfs : sheets).append(path);
    if (!pdfs.isEmpty())
        import_pdf_files(pdfs);
    if (!sheets.isEmpty())
        import_excel_files(sheets);
}

} // namespace app
