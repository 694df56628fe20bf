// The main window's look: its style sheet, header band, settings, toolbars
// and grid, and how they fold on a narrow screen.
#include "app/bank_to_tally_app.h"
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
#include <QKeyEvent>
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

namespace {

// The grid whose selection follows the keyboard: a row command (Delete, F2,
// a rule from the row) acts on the selected rows, and the row the focus
// frame stands on must be one of them, or the user deletes a row they no
// longer see. A plain table moves only the focus frame on Ctrl+End,
// Ctrl+Home and Ctrl with the arrows; here those keys select the row they
// reach, as the arrows alone do. Shift still extends, and Ctrl+Space and
// Ctrl+click still add or take out one row.
class RowGrid : public QTableView
{
  public:
    using QTableView::QTableView;

  protected:
    // Qt asks this what a key press or click should do to the selection. Returning ClearAndSelect
    // with Rows makes the row reached the only selected one; in the remaining cases the table's
    // standard answer stands.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override
    {
        // The event may be null, when the current cell is changed from code, and mouse events have
        // other types; neither is handled here.
        if (event && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // These two keys act on the current row without leaving it, so they must not clear a
            // selection gathered with Ctrl.
            const bool moves = key->key() != Qt::Key_Space && key->key() != Qt::Key_Select;
            // With rows 2 and 3 selected in a grid of 500 rows, Ctrl+End leaves only row 499
            // selected. With Shift held as well, the test fails and the standard range selection
            // applies.
            if (moves && (key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::ShiftModifier))
                return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        }
        return QTableView::selectionCommand(index, event);
    }
};

} // namespace

// ---- Look and layout ------------------------------------------------------------------

void BankToTallyApp::build_look()
{
    if (QFontDatabase::families().contains(QStringLiteral("Segoe UI"))) {
        m_font_family = QStringLiteral("Segoe UI");
    } else {
        // A QFont keeps the name it was asked for, while QFontInfo gives the family the system
        // really matched. The style sheet below therefore names an installed font, not a generic
        // one.
        QFont probe(QStringLiteral("sans-serif"));
        probe.setStyleHint(QFont::SansSerif);
        m_font_family = QFontInfo(probe).family();
    }
    setFont(QFont(m_font_family, 10));

    // The quotes are needed in the style sheet because a family name may hold a space, as "Segoe
    // UI" does.
    const QString f = QLatin1Char('"') + m_font_family + QLatin1Char('"');
    // The rules are collected in one string because setStyleSheet replaces the sheet a widget had;
    // calling it once for each rule would keep only the last.
    QString sheet;
    sheet += QStringLiteral("QMainWindow, QWidget#central { background: %1; }").arg(APP_BG);
    sheet += QStringLiteral("QWidget { color: %1; }").arg(TEXT_DARK);
    // The base look of every button. The rules with a role further down have a more specific
    // selector, so they override just the properties they name and take the rest, such as the
    // rounded corners, from here.
    sheet += QStringLiteral("QPushButton { font: bold 9pt %1; padding: 7px 12px; background: #ffffff;"
                            " border: 1px solid %2; border-radius: 3px; }")
                 .arg(f, GRID_BG);
    sheet += QStringLiteral("QPushButton:hover { background: #f1f7fa; }");
    sheet += QStringLiteral("QPushButton:pressed { background: %1; }").arg(GRID_BG);
    sheet += QStringLiteral("QPushButton[role=\"header\"] { padding: 7px 11px; }");
    sheet += QStringLiteral("QPushButton[role=\"toolbar\"] { padding: 6px 10px; font: 9pt %1; }").arg(f);
    // One argument fills both places of %1, so the fill and the border share the accent colour.
    sheet +=
        QStringLiteral("QPushButton[role=\"primary\"] { padding: 8px 14px; color: #ffffff; background: %1;"
                       " border: 1px solid %1; }")
            .arg(BRAND_ACCENT);
    sheet +=
        QStringLiteral("QPushButton[role=\"primary\"]:hover { background: #078f92; border-color: #078f92; }");
    sheet += QStringLiteral("QPushButton[role=\"primary\"]:disabled { background: #9bb6ba; color: #eef4f8;"
                            " border-color: #9bb6ba; }");
    sheet += QStringLiteral("QPushButton::menu-indicator { subcontrol-position: right center; right: 6px; }");
    // The 22 pixels on the right keep the caption clear of the menu arrow, which the rule above
    // puts 6 pixels from the edge. The selector reads the hasMenu property that build_layout sets
    // on the narration button.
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
    sheet +=
        QStringLiteral("QTableView { background: %1; color: %2; border: 1px solid %3; gridline-color: %3;"
                       " selection-background-color: %4; selection-color: %2; }")
            .arg(TABLE_BG, TEXT_DARK, GRID_BG, TABLE_SELECT_BG);
    // The sort arrow has a place of its own at the right of a heading, so it
    // never covers the words of a right-aligned one ("Debit").
    sheet += QStringLiteral("QHeaderView::section { background: %1; font: bold 9pt %2; border: none;"
                            " border-right: 1px solid %3; border-bottom: 1px solid %3;"
                            " padding: 4px 18px 4px 6px; }")
                 .arg(TABLE_HEADER_BG, f, GRID_BG);
    sheet += QStringLiteral("QHeaderView::up-arrow, QHeaderView::down-arrow { subcontrol-origin: padding;"
                            " subcontrol-position: center right; right: 4px; width: 9px; height: 9px; }");
    sheet +=
        QStringLiteral("QStatusBar { background: #dbeaf2; color: %1; padding: 5px 12px; }").arg(TEXT_DARK);
    sheet += QStringLiteral("QStatusBar::item { border: none; }");
    sheet += QStringLiteral("QStatusBar QLabel { background: transparent; }");
    sheet += QStringLiteral("QStatusBar QLabel#status { padding: 5px 0 5px 12px; }");
    sheet += QStringLiteral("QStatusBar QLabel#progress_text { padding: 5px 12px 5px 0; }");
    // Selectors with # match object names. build_layout gives out headerBand, appTitle and
    // appSubtitle, as well as central above; a name changed in one place only loses its style
    // without any error.
    sheet += QStringLiteral("QFrame#headerBand { background: %1; }").arg(BRAND_BG);
    sheet +=
        QStringLiteral("QLabel#appTitle { color: #ffffff; font: bold 17pt %1; background: transparent; }")
            .arg(f);
    sheet +=
        QStringLiteral("QLabel#appSubtitle { color: #c8e9ee; font: bold 10pt %1; background: transparent; }")
            .arg(f);
    setStyleSheet(sheet);
}

// Makes a button with no parent: the caller must give it one, by setParent or by putting it in a
// layout that ends up on a widget. The role picks the button's rules in the style sheet of
// build_look.
QPushButton* BankToTallyApp::make_button(const QString& text, const QString& role,
                                         const QKeySequence& shortcut, const QString& tip)
{
    auto* button = new QPushButton(text);
    // Set before the button is shown, because Qt does not restyle a widget by itself when a
    // property used in a selector changes later.
    button->setProperty("role", role);
    // The caption doubles as the object name until a caller sets another, as build_layout does for
    // the ledger rules button.
    button->setObjectName(text);
    button->setCursor(Qt::PointingHandCursor);
    if (!shortcut.isEmpty()) {
        // Calling setText afterwards would clear this shortcut, since Qt then takes the shortcut
        // from the new caption.
        button->setShortcut(shortcut);
        // The key is added to the tip here, so callers leave it out: "Add a row by hand" with
        // Ctrl+N reads "Add a row by hand (Ctrl+N)".
        button->setToolTip(QStringLiteral("%1 (%2)").arg(tip, shortcut.toString(QKeySequence::NativeText)));
    } else {
        button->setToolTip(tip);
    }
    return button;
}

// Builds the window from top to bottom: header band, TallyPrime settings, toolbar, ledger bar,
// grid and status line. m_document must exist already, because the model made here keeps
// references to its rows and its two sets. Controls that are needed later are kept in members; the
// rest belong to their parents and are reached only through their signals.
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
    // The direction of a QBoxLayout can be switched between side by side and stacked. This row and
    // its two halves, the titles and the buttons, are kept in members so that the band can fold
    // after it is built.
    auto* header_row = new QBoxLayout(QBoxLayout::LeftToRight, header);
    header_row->setContentsMargins(18, 13, 18, 13);
    m_header_row = header_row;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(APP_TITLE, header);
    title->setObjectName(QStringLiteral("appTitle"));
    auto* subtitle =
        new QLabel(QStringLiteral("Version %1 | Bank PDF to TallyPrime").arg(APP_VERSION), header);
    subtitle->setObjectName(QStringLiteral("appSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header_row->addLayout(titles);
    header_row->addStretch(1);
    auto* header_buttons = new QHBoxLayout;
    header_buttons->setSpacing(4);
    // One entry for each header button. The action is a std::function, which cannot be compared
    // with another, so the loop below recognises its special buttons by their captions.
    struct HeaderButton
    {
        QString text;
        QString role;
        QKeySequence shortcut;
        QString tip;
        std::function<void()> run;
    };
    // The order here is the order on screen, from left to right.
    const QList<HeaderButton> header_list = {
        {QStringLiteral("Purchase Invoices"), QStringLiteral("header"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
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
        {QStringLiteral("Clear"), QStringLiteral("header"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete),
         QStringLiteral("Remove every row from the grid"), [this]() { clear(); }},
        {QStringLiteral("Import Excel"), QStringLiteral("header"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
         QStringLiteral("Import bank statements downloaded as Excel or CSV"), [this]() { import_excel(); }},
        {QStringLiteral("Import PDF"), QStringLiteral("primary"), QKeySequence(Qt::CTRL | Qt::Key_O),
         QStringLiteral("Import bank statement PDFs (text or scanned)"), [this]() { import_pdf(); }},
    };
    for (const HeaderButton& item : header_list) {
        QPushButton* button = make_button(item.text, item.role, item.shortcut, item.tip);
        button->setParent(header);
        // The window is the context object, so the connection ends with it and the captured
        // pointer is not used after that.
        connect(button, &QPushButton::clicked, this, item.run);
        header_buttons->addWidget(button);
        // The members are found by caption, so a caption changed in the list must be changed here
        // too, or the member is not set.
        if (item.text == QLatin1String("Clear"))
            m_clear_button = button;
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
    // Makes one editable list of the settings. It is editable from the start, because an edit text
    // and a line edit exist only for an editable combo box, and the company's signal below relies
    // on its line edit.
    auto make_combo = [settings](const QString& name, const QString& text, int characters) {
        auto* box = new QComboBox(settings);
        box->setObjectName(name);
        box->setEditable(true);
        // The lists hold what TallyPrime answered, never what the user typed.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setEditText(text);
        // The width follows this number of characters and not the longest entry, so a long ledger
        // name from TallyPrime does not widen the window. The minimum of 80 pixels then lets the
        // box shrink below that width on a narrow screen.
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
    m_company->setToolTip(QStringLiteral("The TallyPrime company the vouchers go to; its ledger rules and "
                                         "choices are its own"));
    // Another company: its own rules and choices, once the name is chosen or
    // typed in full (not at every letter).
    connect(m_company, &QComboBox::activated, this, [this]() { company_changed(); });
    // Return or leaving the field ends the typing. Together with the list's own signal this can
    // report one choice more than once, so company_changed has to bear being called again with the
    // same name.
    connect(m_company->lineEdit(), &QLineEdit::editingFinished, this, &BankToTallyApp::company_changed);
    m_bank_ledger->setToolTip(QStringLiteral("The ledger of this bank account in TallyPrime"));
    m_counter_ledger->setToolTip(QStringLiteral("The other side of each voucher"));
    m_cash_ledger->setToolTip(QStringLiteral("The cash ledger of cash deposits and withdrawals (Contra)"));
    m_tally_host = new QLineEdit(LOCAL_TALLY_HOST, settings);
    m_tally_host->setObjectName(QStringLiteral("tally_host"));
    m_tally_host->setToolTip(QStringLiteral("TallyPrime runs on this computer (127.0.0.1)"));
    m_tally_port = new QLineEdit(QStringLiteral("9000"), settings);
    m_tally_port->setObjectName(QStringLiteral("tally_port"));
    m_tally_port->setToolTip(
        QStringLiteral("The port of TallyPrime's XML server (F1 > Settings > Connectivity)"));
    for (QLineEdit* input : {m_tally_host, m_tally_port}) {
        input->setMinimumWidth(80);
        input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The position in this list is the grid column: the loop puts the caption in row 0 and the
    // field under it in row 1.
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
        // The buddy ties the caption to its field, which also gives screen readers a name for the
        // field.
        caption->setBuddy(cells[i].second);
        settings_grid->addWidget(caption, 0, i);
        settings_grid->addWidget(cells[i].second, 1, i);
        // Equal stretch shares the spare width evenly among the fields.
        settings_grid->setColumnStretch(i, 1);
    }
    auto* notice = new QLabel(
        QStringLiteral(
            "Dark or faint scans may not read well: use a clear scan, or the PDF the bank's website "
            "gives."),
        settings);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The notice spans six columns, one for each entry of cells; another entry needs a wider span
    // here.
    settings_grid->addWidget(notice, 2, 0, 1, 6);
    settings_holder->addWidget(settings);
    column->addLayout(settings_holder);

    // Toolbar.
    m_toolbar_row = new QBoxLayout(QBoxLayout::LeftToRight);
    // The toolbar is a row of two halves, built like the header band, so that it can fold in the
    // same way.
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
    // The button gets no shortcut of its own. A Delete key for the whole window would also fire
    // while the user edits text, so the key is bound to the grid alone further down.
    QPushButton* remove =
        make_button(QStringLiteral("Delete Selected"), QStringLiteral("toolbar"), QKeySequence(),
                    QStringLiteral("Delete every selected row (Delete key in the grid)"));
    QPushButton* narration =
        make_button(QStringLiteral("Narration Add/Delete"), QStringLiteral("toolbar"), QKeySequence(),
                    QStringLiteral("Saved narrations; rows holding one become Contra "
                                   "vouchers with the cash ledger (Ctrl+M)"));
    // Turns on the wider right padding that build_look has for buttons with a menu arrow.
    narration->setProperty("hasMenu", true);
    QPushButton* refresh = make_button(QStringLiteral("Refresh Tally Lists"), QStringLiteral("toolbar"),
                                       QKeySequence(Qt::Key_F5),
                                       QStringLiteral("Read the company and ledger names from TallyPrime"));
    // setMenu does not take ownership, so the menu is made a child of its button. It starts empty.
    m_narration_menu = new QMenu(narration);
    narration->setMenu(m_narration_menu);
    // Ctrl+M opens the menu through a shortcut of its own and not through make_button, which is
    // why the tip above spells the key out.
    auto* narration_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(narration_shortcut, &QShortcut::activated, narration, &QPushButton::showMenu);
    connect(add, &QPushButton::clicked, this, &BankToTallyApp::add_row);
    connect(edit, &QPushButton::clicked, this, &BankToTallyApp::edit_selected);
    connect(remove, &QPushButton::clicked, this, &BankToTallyApp::delete_selected);
    connect(refresh, &QPushButton::clicked, this, &BankToTallyApp::refresh_companies);
    QPushButton* rules =
        make_button(QStringLiteral("Ledger Rules"), QStringLiteral("toolbar"), QKeySequence(),
                    QStringLiteral("Rules that put rows on their ledgers; the first that matches "
                                   "wins"));
    QPushButton* learn =
        make_button(QStringLiteral("Learn Ledgers"), QStringLiteral("toolbar"), QKeySequence(),
                    QStringLiteral("Suggest ledgers learned from the bank ledger's vouchers of the "
                                   "last 12 months in TallyPrime"));
    // These two replace the captions as object names. The buttons are made with the toolbar's but
    // are placed in the ledger bar over the grid.
    rules->setObjectName(QStringLiteral("ledger_rules"));
    learn->setObjectName(QStringLiteral("learn_ledgers"));
    connect(rules, &QPushButton::clicked, this, &BankToTallyApp::edit_ledger_rules);
    connect(learn, &QPushButton::clicked, this, &BankToTallyApp::learn_from_tally);
    m_default_only = new QCheckBox(QStringLiteral("Only rows still on the default ledger"), this);
    m_default_only->setObjectName(QStringLiteral("default_ledger_only"));
    m_default_only->setToolTip(QStringLiteral("Show only the rows still on the default ledger"));
    // Both check boxes lead to the same method, which gets no argument and so has to read the
    // state of the boxes for itself.
    connect(m_default_only, &QCheckBox::toggled, this, [this]() { apply_ledger_filter(); });
    m_duplicates_only = new QCheckBox(QStringLiteral("Only duplicate rows"), this);
    m_duplicates_only->setObjectName(QStringLiteral("duplicates_only"));
    m_duplicates_only->setToolTip(
        QStringLiteral("Show only the rows that repeat rows of another imported statement (never posted)"));
    connect(m_duplicates_only, &QCheckBox::toggled, this, [this]() { apply_ledger_filter(); });
    for (QPushButton* button : {add, edit, remove, narration, refresh})
        toolbar->addWidget(button);
    // One stretch ends the left half and another starts the right half. Side by side, they push
    // the two groups to the window's edges; stacked, the first group stays left and the second
    // right.
    toolbar->addStretch(1);
    toolbar_right->addStretch(1);
    // Unlike the header's entries, these hold a pointer to a member function. Such pointers can be
    // compared, so the send button is recognised by its action and its caption may change freely.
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
         QStringLiteral("Post the rows as vouchers into the company open in TallyPrime"),
         &BankToTallyApp::send_to_tally},
        {QStringLiteral("Export Tally XML"), QStringLiteral("toolbar"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X), QStringLiteral("Save a TallyPrime import file"),
         &BankToTallyApp::export_tally},
        {QStringLiteral("Export Excel"), QStringLiteral("toolbar"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), QStringLiteral("Save the rows as an Excel workbook"),
         &BankToTallyApp::export_excel},
        {QStringLiteral("Export CSV"), QStringLiteral("toolbar"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), QStringLiteral("Save the rows as a CSV file"),
         &BankToTallyApp::export_csv},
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
    // The two halves in the order they were added, kept for folding the toolbar.
    m_toolbar_parts = {toolbar, toolbar_right};
    column->addLayout(m_toolbar_row);

    // The ledger bar over the grid: the rows' own ledgers.
    auto* ledger_bar = new QHBoxLayout;
    ledger_bar->setContentsMargins(14, 0, 14, 6);
    ledger_bar->setSpacing(3);
    ledger_bar->addWidget(m_default_only);
    ledger_bar->addSpacing(14);
    ledger_bar->addWidget(m_duplicates_only);
    ledger_bar->addStretch(1);
    // Being added here is what gives the rules and learn buttons their place and, once the bar
    // joins the column, their parent.
    ledger_bar->addWidget(rules);
    ledger_bar->addWidget(learn);
    column->addLayout(ledger_bar);

    // Grid.
    auto* grid_holder = new QVBoxLayout;
    grid_holder->setContentsMargins(14, 0, 14, 6);
    // Red: every row the audit would stop a posting for, not only the
    // balance check's, so that "the highlighted rows" are the ones to fix.
    m_model = new TransactionTableModel(m_document->rows(), m_document->flagged_rows(),
                                        m_document->duplicates(), this);
    // The subclass from the top of the file, so that Ctrl with a moving key selects the row it
    // reaches.
    m_grid = new RowGrid(central);
    m_grid->setObjectName(QStringLiteral("grid"));
    // The model comes before the column settings below: widths and resize modes apply to header
    // sections, which exist only once the model has given its columns.
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No key or click starts editing by itself. The ledger cell is opened by the explicit edit
    // call on a double click, and F2 is left to the Edit Selected button.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setShowGrid(false);
    // Tab goes on to the next control, as everywhere else in the window; the
    // arrows move within the grid.
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The header is hidden but still sets the row height: 28 pixels for each row, with no
    // measuring of contents, which matters with many rows.
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(28);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // Headings sort the view; a third click on one brings back date order.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->horizontalHeader()->setSortIndicatorClearable(true);
    // Turning sorting on sorts at once by the column the indicator is on. The indicator must
    // therefore be cleared first, as above, or the grid would open sorted by a column.
    m_grid->setSortingEnabled(true);
    // Narrow enough that the Ledger column shows on a 1024-pixel screen: the
    // narration takes the room that is left and is cut with "..." (its
    // tooltip holds the whole text); the user may still widen any column.
    const int widths[] = {92, 300, 110, 100, 100, 110, 100, 190};
    // The loop runs from 0 to LEDGER_COLUMN, which is 7, so widths needs eight entries; a new
    // column needs one more.
    for (int i = 0; i <= LEDGER_COLUMN; ++i)
        m_grid->setColumnWidth(i, widths[i]);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->horizontalHeader()->setMinimumSectionSize(60);
    // The header now works out the narration's width and the 300 above is not kept. The other
    // columns add up to 802, so a window 1024 pixels wide, less the two margins of 14, leaves the
    // narration about 194.
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_grid->setToolTip(QString());
    // The Ledger cell is edited in place, from TallyPrime's ledger list; the
    // rest of a row in the row editor.
    m_grid->setItemDelegateForColumn(LEDGER_COLUMN,
                                     _ledger_delegate(m_grid, [this]() { return m_tally_ledgers; }));
    // edit() opens the ledger cell although the edit triggers are off, because the model's flags
    // mark that column as editable. A double click elsewhere goes to the same method as the Edit
    // Selected button.
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == LEDGER_COLUMN)
            m_grid->edit(index);
        else
            edit_selected();
    });
    // The signal carries a position in the document's rows and not in the view, so the receiver
    // must not map it again.
    connect(m_model, &TransactionTableModel::ledger_edited, this, &BankToTallyApp::_set_row_ledger);
    // The filter of rows on the default ledger follows every change to the view.
    connect(m_model, &QAbstractItemModel::modelReset, this, &BankToTallyApp::apply_ledger_filter);
    // A sort moves rows to other view positions, so the filter has to be worked out afresh.
    // apply_ledger_filter must not make the model emit one of these four signals, or it would call
    // itself again.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &BankToTallyApp::apply_ledger_filter);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &BankToTallyApp::apply_ledger_filter);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &BankToTallyApp::apply_ledger_filter);
    // With the ActionsContextMenu policy set below, the grid shows its own actions on a right
    // click, so adding the action is enough to fill the menu.
    auto* make_rule = new QAction(QStringLiteral("Make a rule from this row"), m_grid);
    connect(make_rule, &QAction::triggered, this, &BankToTallyApp::make_rule_from_selected_row);
    m_grid->addAction(make_rule);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Clearing the indicator asks the model for no order at all.
    connect(m_grid->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                // For a real column the table view calls the model's sort itself; handling that
                // here too would sort twice. A negative section makes build_view empty its tables,
                // and the rows show in their own order.
                if (section < 0)
                    m_model->sort(-1, order);
            });
    auto* delete_key = new QShortcut(QKeySequence(QKeySequence::Delete), m_grid);
    // Delete removes rows only while the focus is in the grid or one of its children. In the Tally
    // host field, for example, the key still deletes text.
    delete_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(delete_key, &QShortcut::activated, this, &BankToTallyApp::delete_selected);
    grid_holder->addWidget(m_grid);
    // The only part of the column with a stretch, so the grid takes the height that the bands
    // above it leave.
    column->addLayout(grid_holder, 1);
    // The window takes ownership of the central widget and, through it, of the controls laid out
    // on it.
    setCentralWidget(central);

    // Made before the messages button, which is placed on it below.
    m_status_line = std::make_unique<StatusLine>(this, READY_STATUS);
    m_messages_button = new QPushButton(this);
    m_messages_button->setObjectName(QStringLiteral("messages"));
    m_messages_button->setProperty("role", QStringLiteral("status"));
    m_messages_button->setToolTip(QStringLiteral("Everything the imports had to say, in full"));
    // Hidden at the start; this method connects the button but does not show it.
    m_messages_button->setVisible(false);
    connect(m_messages_button, &QPushButton::clicked, this, &BankToTallyApp::show_messages);
    m_status_line->add_before_progress(m_messages_button);

    // Runs last, when the narration menu and the other controls exist.
    _refresh_narration_menu();
}

void BankToTallyApp::_set_window_icon(QWidget* window)
{
    const QIcon icon(APP_ICON_FILE());
    // An icon made from a file name is not null even if the file is missing or unreadable, so the
    // sizes are checked too. Without a usable picture the window keeps the icon it had.
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        window->setWindowIcon(icon);
}

} // namespace app
