#include "app/purchase_invoice_form.h"

#include "app/app_constants.h"
#include "app/bank_to_tally_app.h"
#include "app/internal.h"
#include "app/user_prompts.h"
#include "tally_export/tally_export.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QCloseEvent>
#include <QDate>
#include <QShortcut>
#include <QColor>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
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

// Columns 6 to 14 (qty ... total) hold amounts.
bool is_amount_column(int column)
{
    return column >= 6 && column <= 14;
}

// "gst_percent" -> "Gst Percent".
QString heading(const QString& name)
{
    QStringList words = name.split(QLatin1Char('_'));
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1);
    return words.join(QLatin1Char(' '));
}

// The nine amounts of a row, in column order.
std::array<double*, 9> amounts_of(PurchaseInvoice& row)
{
    return {&row.qty,     &row.rate, &row.gst_percent, &row.gst_amount, &row.taxable,
            &row.cgst,    &row.sgst, &row.igst,        &row.total};
}

QString two_decimals(double value)
{
    return _indian_amount(value);
}

// The readers' YYYYMMDD shown as the bank grid shows dates; a date typed in
// another form is shown as typed.
QString shown_date(const QString& date)
{
    const QDate read = date.size() == 8 ? QDate::fromString(date, QStringLiteral("yyyyMMdd")) : QDate();
    return read.isValid() ? read.toString(Qt::ISODate) : date;
}

// A date from the editor back in the readers' form: 2025-04-12, 12-04-2025
// and 12/04/2025 become 20250412; anything else stays as typed.
QString stored_date(const QString& typed)
{
    const QString iso = _read_date_input(typed);
    const QDate read = QDate::fromString(iso, Qt::ISODate);
    return read.isValid() ? read.toString(QStringLiteral("yyyyMMdd")) : iso;
}

// The narration an edited row gets: "Purchase Invoice {no} - {name}" without
// blanks and hyphens at either end.
QString edited_narration(const PurchaseInvoice& row)
{
    const QString name = row.item_name.isEmpty() ? row.supplier : row.item_name;
    QString text = QStringLiteral("Purchase Invoice %1 - %2").arg(row.invoice_no, name);
    qsizetype start = 0;
    qsizetype end = text.size();
    auto trimmed_away = [](QChar c) { return c.isSpace() || c == QLatin1Char('-'); };
    while (start < end && trimmed_away(text[start]))
        ++start;
    while (end > start && trimmed_away(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QStringList _values(const PurchaseInvoice& row)
{
    PurchaseInvoice copy = row;
    QStringList values = {shown_date(row.date), row.invoice_no, row.supplier, row.item_name, row.hsn, row.unit};
    for (double* amount : amounts_of(copy))
        values.append(two_decimals(*amount));
    values.append(row.source);
    return values;
}

int _invoice_count(const PurchaseInvoices& rows)
{
    QSet<QStringList> invoices;
    for (const PurchaseInvoice& row : rows)
        invoices.insert({row.date, row.invoice_no.trimmed(), row.supplier, row.gstin, row.source});
    return int(invoices.size());
}

InvoiceReaders InvoiceReaders::standard()
{
    InvoiceReaders readers;
    readers.parse_pdf = [](const QString& path, const std::optional<QString>& password,
                           const bank_parser::StatusCallback& status) {
        return purchase_invoice::parse_purchase_invoice_items_pdf(path, password, status);
    };
    return readers;
}

// ---- Grid model ------------------------------------------------------------------------

void PurchaseInvoiceTableModel::set_rows(QList<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PurchaseInvoiceTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PurchaseInvoiceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(PURCHASE_COLUMNS.size());
}

QVariant PurchaseInvoiceTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_rows[index.row()].value(index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (is_amount_column(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::BackgroundRole:
        // Stripes by position: "evenrow" and "oddrow".
        return QColor(index.row() % 2 == 0 ? EVEN_ROW_BG : ODD_ROW_BG);
    default:
        return {};
    }
}

QVariant PurchaseInvoiceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString::number(section)) : QVariant();
    if (section < 0 || section >= PURCHASE_COLUMNS.size())
        return {};
    if (role == Qt::DisplayRole)
        return heading(PURCHASE_COLUMNS[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (is_amount_column(section) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

// ---- Editor ----------------------------------------------------------------------------

PurchaseInvoiceEditor::PurchaseInvoiceEditor(const PurchaseInvoice& row, std::optional<int> position,
                                             QWidget* parent)
    : QDialog(parent), m_position(position)
{
    setWindowTitle(QStringLiteral("Edit Purchase Invoice"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const QStringList values = _values(row);
    for (int i = 0; i < PURCHASE_COLUMNS.size(); ++i) {
        auto* input = new QLineEdit(values[i], this);
        input->setObjectName(PURCHASE_COLUMNS[i]);
        input->setMinimumWidth(input->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 70);
        grid->addWidget(new QLabel(heading(PURCHASE_COLUMNS[i]), this), i, 0);
        grid->addWidget(input, i, 1);
        m_inputs.append(input);
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
}

QLineEdit* PurchaseInvoiceEditor::input(const QString& column) const
{
    const qsizetype at = PURCHASE_COLUMNS.indexOf(column);
    return at < 0 ? nullptr : m_inputs.value(at);
}

// ---- Window ----------------------------------------------------------------------------

PurchaseInvoiceForm::PurchaseInvoiceForm(BankToTallyApp* main_window)
    : QMainWindow(main_window), m_main(main_window), m_link(std::make_shared<GuiLink>(this)),
      m_readers(InvoiceReaders::standard())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Purchase Invoice PDF to TallyPrime"));
    resize(1180, 640);
    setMinimumSize(920, 520);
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
    if (!_write_whole_file(PURCHASE_AUTOSAVE_FILE(), _purchase_review_json({m_invoices, m_unsaved, {}}), &error))
        set_status(QStringLiteral("Could not autosave the invoice rows: %1").arg(error));
}

bool PurchaseInvoiceForm::_offer_restore()
{
    QFile file(PURCHASE_AUTOSAVE_FILE());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    std::optional<SavedPurchaseReview> review = _read_purchase_review(file.readAll());
    file.close();
    if (!review || review->rows.isEmpty()) {
        QFile::remove(PURCHASE_AUTOSAVE_FILE());
        return false;
    }
    const int invoices = _invoice_count(review->rows);
    const QString question =
        QStringLiteral("Unfinished purchase invoice rows were saved %1: %2 item row(s) from %3 invoice(s).\n\n"
                       "Restore them?")
            .arg(QDateTime::fromString(review->saved_at, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd HH:mm")))
            .arg(review->rows.size())
            .arg(invoices);
    if (!prompts().ask_yes_no(this, QStringLiteral("Restore purchase invoices"), question)) {
        QFile::remove(PURCHASE_AUTOSAVE_FILE());
        return false;
    }
    m_invoices = std::move(review->rows);
    m_unsaved = review->unsaved;
    _refresh();
    set_status(QStringLiteral("Restored %1 item row(s) from %2 invoice(s).").arg(m_invoices.size()).arg(invoices));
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
    m_undo->push(new WholeStateStep<PurchaseInvoices>(text, std::move(before), m_invoices,
                                                      [this](const PurchaseInvoices& rows) { _set_invoices(rows); }));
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
            button->setToolTip(QStringLiteral("%1 (%2)").arg(tip, shortcut.toString(QKeySequence::NativeText)));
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
    QPushButton* clear_button = make_button(QStringLiteral("Clear"), QStringLiteral("Remove every invoice row"),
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
        return box;
    };
    m_party_ledger = make_combo(QStringLiteral("party_ledger"), QString());
    m_purchase_ledger = make_combo(QStringLiteral("purchase_ledger"), purchase_invoice::DEFAULT_PURCHASE_LEDGER.toString());
    m_cgst_ledger = make_combo(QStringLiteral("cgst_ledger"), QStringLiteral("Input CGST"));
    m_sgst_ledger = make_combo(QStringLiteral("sgst_ledger"), QStringLiteral("Input SGST"));
    m_igst_ledger = make_combo(QStringLiteral("igst_ledger"), QStringLiteral("Input IGST"));
    const QList<std::pair<QString, QComboBox*>> cells = {
        {QStringLiteral("Party ledger (blank = PDF supplier)"), m_party_ledger},
        {QStringLiteral("Purchase ledger"), m_purchase_ledger},
        {QStringLiteral("CGST input ledger"), m_cgst_ledger},
        {QStringLiteral("SGST input ledger"), m_sgst_ledger},
        {QStringLiteral("IGST input ledger"), m_igst_ledger}};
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
        {QStringLiteral("Add Invoice"), QStringLiteral("Type in an invoice row"), &PurchaseInvoiceForm::add_invoice,
         QKeySequence(Qt::CTRL | Qt::Key_N)},
        {QStringLiteral("Edit Selected"), QStringLiteral("Edit the first selected row"),
         &PurchaseInvoiceForm::edit_selected, QKeySequence(Qt::Key_F2)},
        {QStringLiteral("Delete Selected"), QStringLiteral("Delete every selected row (Delete key in the grid)"),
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
        {QStringLiteral("Send Purchase to TallyPrime"), QStringLiteral("Create the masters and post the vouchers"),
         &PurchaseInvoiceForm::send_to_tally, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {QStringLiteral("Export Tally XML"), QStringLiteral("Save the purchase vouchers as a TallyPrime import file"),
         &PurchaseInvoiceForm::export_tally, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X)},
        {QStringLiteral("Export Excel"), QStringLiteral("Save the rows as an Excel workbook"),
         &PurchaseInvoiceForm::export_excel, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {QStringLiteral("Export CSV"), QStringLiteral("Save the rows as a CSV file"), &PurchaseInvoiceForm::export_csv,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}};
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
    for (QComboBox* box : {m_party_ledger, m_purchase_ledger, m_cgst_ledger, m_sgst_ledger, m_igst_ledger}) {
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
        {m_igst_ledger, {QStringLiteral("input igst"), QStringLiteral("igst")}}};
    for (const auto& [box, keywords] : chosen)
        box->setEditText(_prefer_ledger_value(box->currentText(), ledgers, keywords));
}

// ---- Rows ------------------------------------------------------------------------------

PurchaseInvoice PurchaseInvoiceForm::_effective_invoice(const PurchaseInvoice& row) const
{
    return purchase_invoice::effective_invoices({row}, m_hsn_switch->isChecked()).first();
}

PurchaseInvoices PurchaseInvoiceForm::_effective_invoices() const
{
    return purchase_invoice::effective_invoices(m_invoices, m_hsn_switch->isChecked());
}

QStringList PurchaseInvoiceForm::_display_values(int position) const
{
    return _values(_effective_invoice(m_invoices.at(position)));
}

void PurchaseInvoiceForm::_refresh()
{
    QList<QStringList> rows;
    rows.reserve(m_invoices.size());
    for (int i = 0; i < m_invoices.size(); ++i)
        rows.append(_display_values(i));
    m_model->set_rows(std::move(rows));
}

void PurchaseInvoiceForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    _fold_row(m_toolbar_row, m_toolbar_parts, width(), 24 + 12);
}

bool PurchaseInvoiceForm::confirm_discard(const QString& title, const QString& action)
{
    if (!has_unsaved_rows() || m_main->is_closing_on_request())
        return true;
    return prompts().ask_yes_no(this, title,
                                QStringLiteral("%1 invoice row(s) have not been sent to TallyPrime or exported.\n\n%2")
                                    .arg(m_invoices.size())
                                    .arg(action));
}

void PurchaseInvoiceForm::closeEvent(QCloseEvent* event)
{
    if (!confirm_discard(QStringLiteral("Close"), QStringLiteral("Close the purchase invoice window and lose them?"))) {
        event->ignore();
        return;
    }
    m_autosave_timer->stop();
    if (m_main->is_closing_on_request())
        _autosave_now(); // kept for the restore offer of the next start
    else
        QFile::remove(PURCHASE_AUTOSAVE_FILE()); // the user saved the rows or let them go
    QMainWindow::closeEvent(event);
}

void PurchaseInvoiceForm::_append_invoices(PurchaseInvoices rows, const QSet<QString>& methods)
{
    // Counted as what they are: item rows, and the invoices (vouchers) they make.
    const int count = int(rows.size());
    const int invoices = _invoice_count(rows);
    PurchaseInvoices before = m_invoices;
    m_invoices.append(std::move(rows));
    if (count > 0) {
        m_unsaved = true;
        record_step(QStringLiteral("Import of %1 item row(s)").arg(count), std::move(before));
    }
    _refresh();
    set_status(QStringLiteral("Imported %1 item row%2 from %3 invoice%4 using %5. Review before posting.")
                   .arg(count)
                   .arg(count == 1 ? QString() : QStringLiteral("s"))
                   .arg(invoices)
                   .arg(invoices == 1 ? QString() : QStringLiteral("s"))
                   .arg(_method_text(methods)));
}

void PurchaseInvoiceForm::clear()
{
    if (!confirm_discard(QStringLiteral("Clear"), QStringLiteral("Remove every invoice row?")))
        return;
    PurchaseInvoices before = std::move(m_invoices);
    m_invoices.clear();
    if (!before.isEmpty())
        record_step(QStringLiteral("Clear"), std::move(before));
    mark_saved();
    _refresh();
    set_status(PURCHASE_READY_STATUS);
    m_status_line->set_progress(0, QString());
}

void PurchaseInvoiceForm::add_invoice()
{
    PurchaseInvoice row;
    row.supplier = QStringLiteral("Supplier");
    _edit_dialog(row, std::nullopt);
}

void PurchaseInvoiceForm::edit_selected()
{
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    int first = selected.first().row();
    for (const QModelIndex& index : selected)
        first = std::min(first, index.row());
    if (first < 0 || first >= m_invoices.size())
        return;
    _edit_dialog(m_invoices[first], first);
}

void PurchaseInvoiceForm::delete_selected()
{
    QList<int> positions;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        positions.append(index.row());
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.size() > 1 && has_unsaved_rows()
        && !prompts().ask_yes_no(this, QStringLiteral("Delete rows"),
                                 QStringLiteral("Delete %1 selected rows?").arg(positions.size())))
        return;
    PurchaseInvoices before = m_invoices;
    for (int position : positions)
        if (position >= 0 && position < m_invoices.size())
            m_invoices.removeAt(position);
    if (m_invoices.size() != before.size()) {
        m_unsaved = true;
        record_step(QStringLiteral("Delete of %1 row(s)").arg(before.size() - m_invoices.size()), std::move(before));
    }
    _refresh();
}

PurchaseInvoiceEditor* PurchaseInvoiceForm::_edit_dialog(const PurchaseInvoice& row, std::optional<int> position)
{
    auto* editor = new PurchaseInvoiceEditor(row, position, this);
    connect(editor->save_button(), &QPushButton::clicked, this, [this, editor]() { save_edit(editor); });
    editor->show();
    return editor;
}

void PurchaseInvoiceForm::save_edit(PurchaseInvoiceEditor* editor)
{
    auto text = [editor](const char* column) { return editor->input(QString::fromLatin1(column))->text().trimmed(); };
    PurchaseInvoice row;
    row.date = stored_date(text("date"));
    row.invoice_no = text("invoice_no");
    row.item_name = text("item_name");
    row.hsn = text("hsn");
    row.source = text("source");
    row.supplier = text("supplier");
    if (row.supplier.isEmpty())
        row.supplier = QStringLiteral("Supplier");
    row.unit = text("unit");
    if (row.unit.isEmpty())
        row.unit = QStringLiteral("Nos");
    const std::array<double*, 9> amounts = amounts_of(row);
    for (int i = 0; i < 9; ++i) {
        const std::optional<double> value = _read_amount_input(editor->input(PURCHASE_COLUMNS[6 + i])->text());
        if (!value) {
            prompts().message(editor, UserPrompts::Kind::Error, QStringLiteral("Invalid amount"),
                              QStringLiteral("Taxable, tax and total fields must be numbers."));
            return;
        }
        *amounts[i] = *value;
    }
    row.narration = edited_narration(row);
    const std::optional<int> position = editor->position();
    PurchaseInvoices before = m_invoices;
    const bool edit = position && *position >= 0 && *position < m_invoices.size();
    if (edit)
        m_invoices[*position] = row;
    else
        m_invoices.append(row);
    m_unsaved = true;
    record_step(edit ? QStringLiteral("Edit of a row") : QStringLiteral("New row"), std::move(before));
    _refresh();
    editor->close();
}

// ---- Import ----------------------------------------------------------------------------

template <typename Task> void PurchaseInvoiceForm::run_worker(Task task)
{
    std::shared_ptr<GuiLink> link = m_link;
    PurchaseInvoiceForm* form = this;
    (void)QtConcurrent::run(worker_pool(), [link, form, task = std::move(task)]() {
        WorkerCount counting;
        task(link, form);
        link->post([form]() { emit form->worker_finished(); });
    });
}

void PurchaseInvoiceForm::import_pdf()
{
    const QStringList files = prompts().open_files(this, QStringLiteral("Select purchase invoice PDF"),
                                                   {QStringLiteral("PDF files (*.pdf)")});
    if (!files.isEmpty())
        import_pdf_files(files);
}

void PurchaseInvoiceForm::import_pdf_files(const QStringList& files)
{
    set_status(QStringLiteral("Extracting purchase invoice data..."));
    BankToTallyApp* main = m_main;
    run_worker([readers = m_readers, files, main](const std::shared_ptr<GuiLink>& link, PurchaseInvoiceForm* form) {
        PurchaseInvoices taken;
        QSet<QString> methods;
        try {
            for (const QString& path : files) {
                const QString name = QFileInfo(path).fileName();
                const bank_parser::StatusCallback status = [link, form, name](const QString& message) {
                    link->post([form, text = QStringLiteral("%1: %2").arg(name, message)]() { form->set_status(text); });
                };
                purchase_invoice::InvoiceReading reading;
                try {
                    reading = readers.parse_pdf(path, std::nullopt, status);
                } catch (const bank_parser::PdfPasswordRequired&) {
                    std::optional<QString> password = BankToTallyApp::_ask_pdf_password(link, main, path);
                    if (!password)
                        throw bank_parser::UserError(QStringLiteral("Password is required to import %1.").arg(name));
                    reading = readers.parse_pdf(path, password, status);
                }
                methods.insert(reading.method);
                taken.append(std::move(reading.rows));
            }
        } catch (const std::exception& error) {
            // One file that cannot be read discards the whole import.
            link->post([form, text = error_text(error)]() {
                form->prompts().message(form, UserPrompts::Kind::Error, QStringLiteral("Invoice import failed"), text);
                form->set_status(QStringLiteral("Invoice import failed."));
            });
            return;
        }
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

std::vector<std::vector<bank_parser::WorkbookValue>> PurchaseInvoiceForm::_records() const
{
    return purchase_invoice::purchase_export_records(_effective_invoices());
}

purchase_invoice::PurchasePostingSettings PurchaseInvoiceForm::_posting_settings() const
{
    purchase_invoice::PurchasePostingSettings settings;
    settings.company = m_main->company();
    settings.party_ledger = m_party_ledger->currentText().trimmed();
    settings.purchase_ledger = m_purchase_ledger->currentText().trimmed();
    if (settings.purchase_ledger.isEmpty())
        settings.purchase_ledger = purchase_invoice::DEFAULT_PURCHASE_LEDGER.toString();
    settings.cgst_ledger = m_cgst_ledger->currentText().trimmed();
    settings.sgst_ledger = m_sgst_ledger->currentText().trimmed();
    settings.igst_ledger = m_igst_ledger->currentText().trimmed();
    settings.diagnostic_dir = DIAGNOSTIC_DIR();
    return settings;
}

QString PurchaseInvoiceForm::_xml() const
{
    const purchase_invoice::PurchasePostingSettings settings = _posting_settings();
    return purchase_invoice::purchase_invoice_xml(_effective_invoices(), settings.company, settings.party_ledger,
                                                  settings.purchase_ledger, settings.cgst_ledger,
                                                  settings.sgst_ledger, settings.igst_ledger);
}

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
    if (path.isEmpty())
        return;
    QString error;
    if (!_write_whole_file(path, purchase_invoice::purchase_invoices_csv(_effective_invoices()), &error)) {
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
    bank_parser::WorkbookSheet sheet;
    sheet.name = QStringLiteral("Purchase Invoices");
    sheet.headers = purchase_invoice::purchase_export_fields();
    sheet.column_widths = {12, 18, 35, 35, 12, 10, 10, 10, 12, 12, 10, 10, 10, 12, 12, 28};
    sheet.rows = _records();
    try {
        bank_parser::write_xlsx_workbook(path, sheet);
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
    QString document;
    try {
        // The vouchers only: the masters are created when posting.
        document = _xml();
    } catch (const std::exception& error) {
        export_failed(path, error_text(error));
        return;
    }
    QString error;
    if (!_write_whole_file(path, document.toUtf8(), &error)) {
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
    const auto endpoint = m_main->_tally_endpoint();
    if (!endpoint)
        return;
    // The question and the bar count vouchers, one per invoice, not item
    // rows: two invoices posted are "2/2", not "2/6".
    const int count = int(m_invoices.size());
    const int vouchers = _invoice_count(_effective_invoices());
    if (!prompts().ask_yes_no(this, QStringLiteral("Send Purchase to TallyPrime"),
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
        callbacks.progress = [link, form, vouchers](int posted, int, const QString& label) {
            const int shown = std::min(posted, vouchers);
            link->post([form, shown, vouchers, label]() { form->_set_progress(shown, vouchers, label); });
        };
        callbacks.status = [link, form](const QString& text) {
            link->post([form, text]() { form->set_status(text); });
        };
        const purchase_invoice::PurchasePostingResult result =
            purchase_invoice::post_purchase_invoices(rows, settings, callbacks);
        const purchase_invoice::PurchasePostingReport report = purchase_invoice::purchase_posting_report(result);
        link->post([form, report]() {
            using Kind = purchase_invoice::PurchasePostingReport::Kind;
            if (report.kind == Kind::Failed) {
                form->prompts().message(form, UserPrompts::Kind::Error, report.title, report.text);
                form->set_status(report.status);
                form->m_status_line->set_progress_text(QStringLiteral("Failed"));
                return;
            }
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
