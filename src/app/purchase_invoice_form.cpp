// The purchase invoice window: its layout, settings, status line and autosave.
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
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>

namespace app {

using purchase_invoice::PurchaseInvoice;
using purchase_invoice::PurchaseInvoices;

namespace {

const int kColumnWidths[] = {95, 120, 220, 260, 70, 70, 75, 80, 75, 90, 95, 80, 80, 80, 95, 180};

} // namespace

// ---- Window ----------------------------------------------------------------------------

PurchaseInvoiceForm::PurchaseInvoiceForm(BankToTallyApp* main_window)
    : QMainWindow(main_window), m_main(main_window), m_link(std::make_shared<GuiLink>(this)),
      m_readers(InvoiceReaders::standard())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Purchase Invoice PDF to TallyPrime"));
    setMinimumSize(920, 520);
    // 1180 x 640, or less on a small screen: a window wider than the screen
    // hides its own buttons past the edge.
    QSize size(1180, 640);
    if (const QScreen* shown_on = main_window ? main_window->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = shown_on->availableGeometry();
        size = size.boundedTo(QSize(std::max(minimumWidth(), room.width() - 40),
                                    std::max(minimumHeight(), room.height() - 60)));
    }
    resize(size);
    BankToTallyApp::_set_window_icon(this);
    // The same keys as the main window's review.
    m_undo = new QUndoStack(this);
    m_undo->setUndoLimit(50);
    _add_edit_menu(this, m_undo);
    build_layout();
    // Written shortly after a change, as the main window's review is.
    m_autosave_timer = new QTimer(this);
    m_autosave_timer->setSingleShot(true);
    m_autosave_timer->setInterval(AUTOSAVE_DELAY_MS);
    connect(m_autosave_timer, &QTimer::timeout, this, &PurchaseInvoiceForm::_autosave_now);
    _offer_restore();
}

void PurchaseInvoiceForm::schedule_autosave()
{
    if (m_autosave_timer)
        m_autosave_timer->start();
}

void PurchaseInvoiceForm::mark_saved()
{
    m_unsaved = false;
    schedule_autosave();
}

void PurchaseInvoiceForm::_autosave_now()
{
    if (m_invoices.isEmpty()) {
        QFile::remove(PURCHASE_AUTOSAVE_FILE());
        return;
    }
    QString error;
    QDir().mkpath(QFileInfo(PURCHASE_AUTOSAVE_FILE()).absolutePath());
    // A failed autosave must not interrupt the review; the status says so.
    if (!core::save_whole_file(PURCHASE_AUTOSAVE_FILE(), _purchase_review_json({m_invoices, m_unsaved, {}}),
                               &error))
        set_status(QStringLiteral("Could not autosave the invoice rows: %1").arg(error));
}

bool PurchaseInvoiceForm::_offer_restore()
{
    QString problem;
    const std::optional<QByteArray> saved =
        core::read_whole_file(PURCHASE_AUTOSAVE_FILE(), AUTOSAVE_FILE_LIMIT, &problem);
    if (!saved && problem.isEmpty())
        return false;
    std::optional<SavedPurchaseReview> review = saved ? _read_purchase_review(*saved) : std::nullopt;
    if (!review) {
        prompts().message(
            this, UserPrompts::Kind::Warning, QStringLiteral("Restore purchase invoices"),
            _damaged_autosave_notice(PURCHASE_AUTOSAVE_FILE(),
                                     problem.isEmpty() ? QStringLiteral("not saved invoice rows") : problem));
        return false;
    }
    if (review->rows.isEmpty()) {
        QFile::remove(PURCHASE_AUTOSAVE_FILE());
        return false;
    }
    const int invoices = _invoice_count(review->rows);
    const QString question =
        QStringLiteral(
            "Unfinished purchase invoice rows were saved %1: %2 item row(s) from %3 invoice(s).\n\n"
            "Restore them?")
            .arg(QDateTime::fromString(review->saved_at, Qt::ISODate)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm")))
            .arg(review->rows.size())
            .arg(invoices);
    if (!prompts().ask_yes_no(this, QStringLiteral("Restore purchase invoices"), question)) {
        QFile::remove(PURCHASE_AUTOSAVE_FILE());
        return false;
    }
    m_invoices = std::move(review->rows);
    m_unsaved = review->unsaved;
    _refresh();
    set_status(
        QStringLiteral("Restored %1 item row(s) from %2 invoice(s).").arg(m_invoices.size()).arg(invoices));
    return true;
}

void PurchaseInvoiceForm::_set_invoices(const PurchaseInvoices& rows)
{
    m_invoices = rows;
    m_unsaved = true;
    _refresh();
    schedule_autosave();
}

void PurchaseInvoiceForm::record_step(const QString& text, PurchaseInvoices before)
{
    m_undo->push(new WholeStateStep<PurchaseInvoices>(
        text, std::move(before), m_invoices, [this](const PurchaseInvoices& rows) { _set_invoices(rows); }));
    schedule_autosave();
}

PurchaseInvoiceForm::~PurchaseInvoiceForm()
{
    // Workers still running drop what they post from now on.
    m_link->detach();
}

UserPrompts& PurchaseInvoiceForm::prompts() const
{
    return m_main->prompts();
}

void PurchaseInvoiceForm::build_layout()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    setCentralWidget(central);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bank window's shortcuts, for the same commands here.
    auto make_button = [this](const QString& text, const QString& tip, const QKeySequence& shortcut = {}) {
        auto* button = new QPushButton(text);
        button->setObjectName(text);
        button->setProperty("role", QStringLiteral("toolbar"));
        button->setCursor(Qt::PointingHandCursor);
        if (shortcut.isEmpty()) {
            button->setToolTip(tip);
        } else {
            // A shortcut of the window, not of the button: the bank window
            // behind has the same keys.
            auto* key = new QShortcut(shortcut, this);
            connect(key, &QShortcut::activated, button, &QPushButton::click);
            button->setToolTip(
                QStringLiteral("%1 (%2)").arg(tip, shortcut.toString(QKeySequence::NativeText)));
        }
        return button;
    };

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* caption = new QLabel(QStringLiteral("Purchase Invoice PDF to TallyPrime"), central);
    caption->setObjectName(QStringLiteral("formTitle"));
    caption->setStyleSheet(QStringLiteral("font: bold 15pt; background: transparent;"));
    header->addWidget(caption);
    header->addStretch(1);
    header->setSpacing(4);
    QPushButton* clear_button =
        make_button(QStringLiteral("Clear"), QStringLiteral("Remove every invoice row"),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    QPushButton* import_button = make_button(QStringLiteral("Import Purchase Invoice PDF"),
                                             QStringLiteral("Read supplier invoice PDFs into item rows"),
                                             QKeySequence(Qt::CTRL | Qt::Key_O));
    header->addWidget(clear_button);
    header->addWidget(import_button);
    connect(clear_button, &QPushButton::clicked, this, &PurchaseInvoiceForm::clear);
    connect(import_button, &QPushButton::clicked, this, &PurchaseInvoiceForm::import_pdf);
    column->addLayout(header);

    // Ledgers.
    auto* frame_holder = new QVBoxLayout;
    frame_holder->setContentsMargins(12, 0, 12, 8);
    auto* frame = new QGroupBox(QStringLiteral("Purchase Voucher Ledgers"), central);
    auto* ledgers = new QGridLayout(frame);
    ledgers->setContentsMargins(10, 10, 10, 10);
    ledgers->setHorizontalSpacing(10);
    ledgers->setVerticalSpacing(4);
    auto make_combo = [frame](const QString& name, const QString& text) {
        auto* box = new QComboBox(frame);
        box->setObjectName(name);
        box->setEditable(true);
        box->setEditText(text);
        box->setMinimumContentsLength(24);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The boxes share the row: on a narrow screen they shrink rather than
        // push the window past it.
        box->setMinimumWidth(80);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return box;
    };
    m_party_ledger = make_combo(QStringLiteral("party_ledger"), QString());
    m_purchase_ledger =
        make_combo(QStringLiteral("purchase_ledger"), purchase_invoice::DEFAULT_PURCHASE_LEDGER.toString());
    m_cgst_ledger = make_combo(QStringLiteral("cgst_ledger"), QStringLiteral("Input CGST"));
    m_sgst_ledger = make_combo(QStringLiteral("sgst_ledger"), QStringLiteral("Input SGST"));
    m_igst_ledger = make_combo(QStringLiteral("igst_ledger"), QStringLiteral("Input IGST"));
    m_round_off_ledger =
        make_combo(QStringLiteral("round_off_ledger"), purchase_invoice::DEFAULT_ROUND_OFF_LEDGER.toString());
    m_round_off_ledger->setToolTip(
        QStringLiteral("The ledger an invoice's rounding (round off) is posted to; "
                       "created in TallyPrime if it is not there"));
    const QList<std::pair<QString, QComboBox*>> cells = {
        {QStringLiteral("Party ledger (blank = PDF supplier)"), m_party_ledger},
        {QStringLiteral("Purchase ledger"), m_purchase_ledger},
        {QStringLiteral("CGST input ledger"), m_cgst_ledger},
        {QStringLiteral("SGST input ledger"), m_sgst_ledger},
        {QStringLiteral("IGST input ledger"), m_igst_ledger},
        {QStringLiteral("Round-off ledger"), m_round_off_ledger}};
    for (int i = 0; i < cells.size(); ++i) {
        // Captions wrap rather than lose their ends in a narrow window.
        auto* caption_label = new QLabel(cells[i].first, frame);
        caption_label->setWordWrap(true);
        caption_label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        caption_label->setToolTip(cells[i].first);
        caption_label->setBuddy(cells[i].second);
        // Room for the longest caption on two lines: the layout does not
        // grow the frame for a label that wraps once the window narrows.
        caption_label->setMinimumHeight(caption_label->fontMetrics().lineSpacing() * 2);
        ledgers->addWidget(caption_label, 0, i);
        ledgers->addWidget(cells[i].second, 1, i);
        ledgers->setColumnStretch(i, 1);
    }
    frame_holder->addWidget(frame);
    column->addLayout(frame_holder);

    // Toolbar.
    m_toolbar_row = new QBoxLayout(QBoxLayout::LeftToRight);
    m_toolbar_row->setContentsMargins(12, 0, 12, 8);
    m_toolbar_row->setSpacing(4);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(4);
    auto* toolbar_right = new QHBoxLayout;
    toolbar_right->setSpacing(4);
    using Command = void (PurchaseInvoiceForm::*)();
    const QList<std::tuple<QString, QString, Command, QKeySequence>> left = {
        {QStringLiteral("Add Invoice"), QStringLiteral("Type in an invoice row"),
         &PurchaseInvoiceForm::add_invoice, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {QStringLiteral("Edit Selected"), QStringLiteral("Edit the first selected row"),
         &PurchaseInvoiceForm::edit_selected, QKeySequence(Qt::Key_F2)},
        {QStringLiteral("Delete Selected"),
         QStringLiteral("Delete every selected row (Delete key in the grid)"),
         &PurchaseInvoiceForm::delete_selected, QKeySequence()}};
    for (const auto& [text, tip, command, shortcut] : left) {
        QPushButton* button = make_button(text, tip, shortcut);
        connect(button, &QPushButton::clicked, this, command);
        toolbar->addWidget(button);
    }
    toolbar->addSpacing(14);
    m_hsn_switch = new QCheckBox(QStringLiteral("Consider HSN as item name"), central);
    m_hsn_switch->setToolTip(QStringLiteral("Show, export and post each row's HSN code as its item name"));
    connect(m_hsn_switch, &QCheckBox::toggled, this, [this]() { _refresh(); });
    toolbar->addWidget(m_hsn_switch);
    toolbar->addStretch(1);
    toolbar_right->addStretch(1);
    const QList<std::tuple<QString, QString, Command, QKeySequence>> right = {
        {QStringLiteral("Send Purchase to TallyPrime"),
         QStringLiteral("Create the masters and post the vouchers"), &PurchaseInvoiceForm::send_to_tally,
         QKeySequence(Qt::CTRL | Qt::Key_T)},
        {QStringLiteral("Export Tally XML"),
         QStringLiteral("Save the purchase vouchers as a TallyPrime import file"),
         &PurchaseInvoiceForm::export_tally, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X)},
        {QStringLiteral("Export Excel"), QStringLiteral("Save the rows as an Excel workbook"),
         &PurchaseInvoiceForm::export_excel, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {QStringLiteral("Export CSV"), QStringLiteral("Save the rows as a CSV file"),
         &PurchaseInvoiceForm::export_csv, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}};
    for (const auto& [text, tip, command, shortcut] : right) {
        QPushButton* button = make_button(text, tip, shortcut);
        connect(button, &QPushButton::clicked, this, command);
        toolbar_right->addWidget(button);
    }
    m_toolbar_row->addLayout(toolbar);
    m_toolbar_row->addLayout(toolbar_right);
    m_toolbar_parts = {toolbar, toolbar_right};
    column->addLayout(m_toolbar_row);

    // Grid.
    auto* grid_holder = new QVBoxLayout;
    grid_holder->setContentsMargins(12, 0, 12, 4);
    m_model = new PurchaseInvoiceTableModel(this);
    m_grid = new QTableView(central);
    m_grid->setObjectName(QStringLiteral("purchase_grid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->verticalHeader()->hide();
    // No heading is cut: a column is at least as wide as its heading.
    for (int i = 0; i < int(std::size(kColumnWidths)); ++i)
        m_grid->setColumnWidth(i, std::max(kColumnWidths[i], m_grid->horizontalHeader()->sectionSizeHint(i)));
    connect(m_grid, &QTableView::doubleClicked, this, [this]() { edit_selected(); });
    auto* delete_key = new QShortcut(QKeySequence(QKeySequence::Delete), m_grid);
    delete_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(delete_key, &QShortcut::activated, this, &PurchaseInvoiceForm::delete_selected);
    grid_holder->addWidget(m_grid);
    column->addLayout(grid_holder, 1);

    m_status_line = std::make_unique<StatusLine>(this, PURCHASE_READY_STATUS);
}

QString PurchaseInvoiceForm::status() const
{
    return m_status_line->text();
}

QString PurchaseInvoiceForm::progress_text() const
{
    return m_status_line->progress_text();
}

int PurchaseInvoiceForm::progress_value() const
{
    return m_status_line->progress_value();
}

void PurchaseInvoiceForm::set_status(const QString& text)
{
    m_status_line->set_text(text);
    emit status_changed(text);
}

void PurchaseInvoiceForm::_set_progress(int posted, int total, const QString& label)
{
    m_status_line->set_post_progress(posted, total, label);
}

void PurchaseInvoiceForm::set_ledgers(const QStringList& ledgers)
{
    if (ledgers.isEmpty())
        return;
    for (QComboBox* box : {m_party_ledger, m_purchase_ledger, m_cgst_ledger, m_sgst_ledger, m_igst_ledger,
                           m_round_off_ledger}) {
        const QString text = box->currentText();
        box->clear();
        box->addItems(ledgers);
        box->setEditText(text);
    }
    // The party stays as typed: blank means each invoice's own supplier.
    const QList<std::pair<QComboBox*, QStringList>> chosen = {
        {m_purchase_ledger, {QStringLiteral("purchase")}},
        {m_cgst_ledger, {QStringLiteral("input cgst"), QStringLiteral("cgst")}},
        {m_sgst_ledger, {QStringLiteral("input sgst"), QStringLiteral("sgst")}},
        {m_igst_ledger, {QStringLiteral("input igst"), QStringLiteral("igst")}},
        {m_round_off_ledger,
         {QStringLiteral("round off"), QStringLiteral("rounding"), QStringLiteral("round")}}};
    for (const auto& [box, keywords] : chosen)
        box->setEditText(_prefer_ledger_value(box->currentText(), ledgers, keywords));
}

} // namespace app
