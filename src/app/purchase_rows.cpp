// The purchase window's rows: how the grid and the editor show them, and
// the edits, additions, deletions and Clear the user makes.
#include "app/purchase_invoice_form.h"

#include "app/app_constants.h"
#include "app/bank_to_tally_app.h"
#include "app/user_prompts.h"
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
#include <QHash>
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
#include <cmath>

namespace app {

using purchase_invoice::PurchaseInvoice;
using purchase_invoice::PurchaseInvoices;

namespace {

// Columns 6 to 14 (qty ... total) hold amounts.
bool is_amount_column(int column)
{
    return column >= 6 && column <= 14;
}

// The nine amounts of a row, in column order.
std::array<double*, 9> amounts_of(PurchaseInvoice& row)
{
    return {&row.qty,  &row.rate, &row.gst_percent, &row.gst_amount, &row.taxable,
            &row.cgst, &row.sgst, &row.igst,        &row.total};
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

QString _heading(const QString& name)
{
    // The tax words are abbreviations an accountant reads in capitals.
    static const QHash<QString, QString> special = {
        {QStringLiteral("hsn"), QStringLiteral("HSN")},
        {QStringLiteral("gst_percent"), QStringLiteral("GST %")},
        {QStringLiteral("gst_amount"), QStringLiteral("GST Amount")},
        {QStringLiteral("cgst"), QStringLiteral("CGST")},
        {QStringLiteral("sgst"), QStringLiteral("SGST")},
        {QStringLiteral("igst"), QStringLiteral("IGST")},
    };
    if (const auto found = special.constFind(name); found != special.constEnd())
        return *found;
    QStringList words = name.split(QLatin1Char('_'));
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1);
    return words.join(QLatin1Char(' '));
}

PurchaseInvoice _recomputed(const PurchaseInvoice& row)
{
    const auto round2 = [](double value) { return std::round(value * 100.0) / 100.0; };
    PurchaseInvoice result = row;
    const double old_taxable = row.taxable;
    result.taxable = round2(row.qty * row.rate);
    if (row.gst_percent > 0.0) {
        const double tax = result.taxable * row.gst_percent / 100.0;
        // An invoice to another state charges IGST; within the state, CGST
        // and SGST in halves.
        if (row.igst != 0.0 && row.cgst == 0.0 && row.sgst == 0.0) {
            result.igst = round2(tax);
        } else {
            result.cgst = round2(tax / 2.0);
            result.sgst = round2(tax / 2.0);
            result.igst = 0.0;
        }
    } else if (old_taxable != 0.0) {
        const double share = result.taxable / old_taxable;
        result.cgst = round2(row.cgst * share);
        result.sgst = round2(row.sgst * share);
        result.igst = round2(row.igst * share);
    }
    result.gst_amount = round2(result.cgst + result.sgst + result.igst);
    result.total = round2(result.taxable + result.gst_amount);
    return result;
}

QStringList _values(const PurchaseInvoice& row)
{
    PurchaseInvoice copy = row;
    QStringList values = {shown_date(row.date), row.invoice_no, row.supplier,
                          row.item_name,        row.hsn,        row.unit};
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
    // parse_pdf stays empty: the import reads PDFs with the OCR settings it
    // read for the whole import.
    return {};
}

// ---- Grid model ------------------------------------------------------------------------

void PurchaseInvoiceTableModel::set_rows(QList<QStringList> rows, QStringList notes, QList<bool> blocked)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_notes = std::move(notes);
    m_blocked = std::move(blocked);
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
        // An invoice that does not add up is red wherever it stands; a row
        // made from the invoice's totals is shaded; the rest are striped by
        // position: "evenrow" and "oddrow".
        if (m_blocked.value(index.row()))
            return QColor(BALANCE_WARNING_BG);
        if (!m_notes.value(index.row()).isEmpty())
            return QColor(TOTALS_ROW_BG);
        return QColor(index.row() % 2 == 0 ? EVEN_ROW_BG : ODD_ROW_BG);
    case Qt::ToolTipRole:
        return m_notes.value(index.row()).isEmpty() ? QVariant() : QVariant(m_notes.value(index.row()));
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
        return _heading(PURCHASE_COLUMNS[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (is_amount_column(section) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

// ---- Editor ----------------------------------------------------------------------------

PurchaseInvoiceEditor::PurchaseInvoiceEditor(const PurchaseInvoice& row, std::optional<int> position,
                                             QWidget* parent)
    : QDialog(parent), m_row(row), m_position(position)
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
        grid->addWidget(new QLabel(_heading(PURCHASE_COLUMNS[i]), this), i, 0);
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
    for (const char* column : {"qty", "rate", "gst_percent"})
        connect(input(QString::fromLatin1(column)), &QLineEdit::textEdited, this,
                &PurchaseInvoiceEditor::recompute);
}

void PurchaseInvoiceEditor::recompute()
{
    const std::optional<double> qty = _read_amount_input(input(QStringLiteral("qty"))->text());
    const std::optional<double> rate = _read_amount_input(input(QStringLiteral("rate"))->text());
    const std::optional<double> percent = _read_amount_input(input(QStringLiteral("gst_percent"))->text());
    // Half-typed figures change nothing until they read as numbers.
    if (!qty || !rate || !percent)
        return;
    PurchaseInvoice row = m_row;
    row.qty = *qty;
    row.rate = *rate;
    row.gst_percent = *percent;
    const PurchaseInvoice result = _recomputed(row);
    const QList<std::pair<const char*, double>> figures = {{"taxable", result.taxable},
                                                           {"cgst", result.cgst},
                                                           {"sgst", result.sgst},
                                                           {"igst", result.igst},
                                                           {"gst_amount", result.gst_amount},
                                                           {"total", result.total}};
    for (const auto& [column, value] : figures)
        input(QString::fromLatin1(column))->setText(_indian_amount(value));
}

QLineEdit* PurchaseInvoiceEditor::input(const QString& column) const
{
    const qsizetype at = PURCHASE_COLUMNS.indexOf(column);
    return at < 0 ? nullptr : m_inputs.value(at);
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
    QStringList notes;
    QList<bool> blocked(m_invoices.size(), false);
    for (int i = 0; i < m_invoices.size(); ++i) {
        rows.append(_display_values(i));
        notes.append(m_invoices[i].from_totals ? FROM_TOTALS_NOTE.toString() : QString());
    }
    for (const purchase_invoice::InvoiceProblem& problem : purchase_invoice::invoice_problems(m_invoices)) {
        for (const qsizetype row : problem.rows) {
            blocked[row] = true;
            notes[row] = QStringLiteral("%1. No voucher is written for this invoice until its rows add up.")
                             .arg(problem.describe());
        }
    }
    m_model->set_rows(std::move(rows), std::move(notes), std::move(blocked));
}

QStringList PurchaseInvoiceForm::invoice_problem_texts() const
{
    QStringList texts;
    for (const purchase_invoice::InvoiceProblem& problem : purchase_invoice::invoice_problems(m_invoices))
        texts.append(problem.describe());
    return texts;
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
    return prompts().ask_yes_no(
        this, title,
        QStringLiteral("%1 invoice row(s) have not been sent to TallyPrime or exported.\n\n%2")
            .arg(m_invoices.size())
            .arg(action));
}

void PurchaseInvoiceForm::closeEvent(QCloseEvent* event)
{
    if (!confirm_discard(QStringLiteral("Close"),
                         QStringLiteral("Close the purchase invoice window and lose them?"))) {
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
    QString status =
        QStringLiteral("Imported %1 item row%2 from %3 invoice%4 using %5. Review before posting.")
            .arg(count)
            .arg(count == 1 ? QString() : QStringLiteral("s"))
            .arg(invoices)
            .arg(invoices == 1 ? QString() : QStringLiteral("s"))
            .arg(_method_text(methods));
    // What stops a voucher is said at once, not first at Post.
    const QStringList problems = invoice_problem_texts();
    if (!problems.isEmpty())
        status += QStringLiteral(" %1 invoice(s) do not add up to their printed total (red rows): %2")
                      .arg(problems.size())
                      .arg(problems.first());
    set_status(status);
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
    if (positions.size() > 1 && has_unsaved_rows() &&
        !prompts().ask_yes_no(this, QStringLiteral("Delete rows"),
                              QStringLiteral("Delete %1 selected rows?").arg(positions.size())))
        return;
    PurchaseInvoices before = m_invoices;
    for (int position : positions)
        if (position >= 0 && position < m_invoices.size())
            m_invoices.removeAt(position);
    if (m_invoices.size() != before.size()) {
        m_unsaved = true;
        record_step(QStringLiteral("Delete of %1 row(s)").arg(before.size() - m_invoices.size()),
                    std::move(before));
    }
    _refresh();
}

PurchaseInvoiceEditor* PurchaseInvoiceForm::_edit_dialog(const PurchaseInvoice& row,
                                                         std::optional<int> position)
{
    auto* editor = new PurchaseInvoiceEditor(row, position, this);
    connect(editor->save_button(), &QPushButton::clicked, this, [this, editor]() { save_edit(editor); });
    editor->show();
    return editor;
}

void PurchaseInvoiceForm::save_edit(PurchaseInvoiceEditor* editor)
{
    auto text = [editor](const char* column) {
        return editor->input(QString::fromLatin1(column))->text().trimmed();
    };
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
        const std::optional<double> value =
            _read_amount_input(editor->input(PURCHASE_COLUMNS[6 + i])->text());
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

} // namespace app
