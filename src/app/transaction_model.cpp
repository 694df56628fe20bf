/*
 * Feeds the transaction grid from a row list it only reads, laying a sort order of its own on top.
 * build_view makes two index tables, from view position to row and back, and source_row and
 * view_row look them up; data, tag and setData go through source_row before they touch a row or
 * the warning and duplicate sets. The owner changes the rows first and then calls reset, appended
 * or contents_changed, which bring the shown count and the order up to date and signal the views.
 * An edited ledger leaves as a signal and is not written here.
 */
#include "transaction_model.h"

#include "app/app_constants.h"
#include "internal.h"

#include <QBrush>
#include <QColor>
#include <QtMath>
#include <algorithm>

namespace app {

namespace {

// Columns 3 to 5 are debit, credit and balance, the numbers data() switches on; cells and headings
// are both aligned by this test.
bool is_amount_column(int column)
{
    return column >= 3 && column <= 5;
}

QString amount_text(double value)
{
    return _indian_amount(value);
}

// The ledger as the grid shows it, with who chose it.
QString ledger_text(const core::Transaction& row)
{
    switch (row.ledger_from) {
    case core::LedgerFrom::Rule:
        return QStringLiteral("%1  [rule]").arg(row.ledger);
    case core::LedgerFrom::Books:
        // The confidence is cut down, not rounded: 0.996 shows as 99%, so 100% needs full
        // confidence.
        return QStringLiteral("%1  [learned %2%]").arg(row.ledger).arg(qFloor(row.ledger_confidence * 100));
    case core::LedgerFrom::User:
        return QStringLiteral("%1  [by hand]").arg(row.ledger);
    case core::LedgerFrom::Default:
        break;
    }
    return row.ledger.isEmpty() ? QStringLiteral("(default ledger)") : row.ledger;
}

} // namespace

// m_shown_rows is the count the views have been told of. It is kept apart from rows.size() because
// the list may grow before appended() announces it.
TransactionTableModel::TransactionTableModel(const core::Transactions& rows, const QSet<int>& warnings,
                                             const QSet<int>& duplicates, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows), m_warnings(warnings), m_duplicates(duplicates),
      m_shown_rows(int(rows.size()))
{
}

int TransactionTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown_rows;
}

int TransactionTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(COLUMNS.size()) + 1;
}

int TransactionTableModel::source_row(int view_row) const
{
    // While the view is unsorted the table is empty and both positions are the same. A position
    // out of range, such as -1, also comes back unchanged.
    if (m_view.empty() || view_row < 0 || view_row >= int(m_view.size()))
        return view_row;
    return m_view[size_t(view_row)];
}

int TransactionTableModel::view_row(int row) const
{
    if (m_position_in_view.empty() || row < 0 || row >= int(m_position_in_view.size()))
        return row;
    return m_position_in_view[size_t(row)];
}

void TransactionTableModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Views hold the selection and the current cell as persistent indexes. Their rows must be read
    // through the old m_view, before build_view replaces it; each index then moves to the new
    // place of the same row, so the selection stays on the same transactions.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rows_before;
    rows_before.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        rows_before.push_back(source_row(index.row()));
    m_sort_column = column;
    m_sort_order = order;
    build_view();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(view_row(rows_before[size_t(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TransactionTableModel::build_view()
{
    m_view.clear();
    m_position_in_view.clear();
    const int count = m_shown_rows;
    // Both tables stay empty here, which source_row and view_row take as the rows' own order.
    if (m_sort_column < 0 || m_sort_column > LEDGER_COLUMN || count == 0)
        return;
    m_view.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        m_view[size_t(i)] = i;
    const int column = m_sort_column;
    const auto& rows = m_rows;
    // Compares rows of m_rows, not view positions. Descending order swaps the arguments; negating
    // the result instead would make equal rows less than each other, which std::stable_sort does
    // not allow.
    auto less = [&rows, column](int a, int b) {
        const core::Transaction& x = rows[size_t(a)];
        const core::Transaction& y = rows[size_t(b)];
        switch (column) {
        case 0:
            return x.date < y.date;
        case 1:
            return x.narration.compare(y.narration, Qt::CaseInsensitive) < 0;
        case 2:
            return x.reference.compare(y.reference, Qt::CaseInsensitive) < 0;
        case 3:
            return x.debit < y.debit;
        case 4:
            return x.credit < y.credit;
        case 5:
            return x.balance < y.balance;
        case LEDGER_COLUMN:
            return x.ledger.compare(y.ledger, Qt::CaseInsensitive) < 0;
        default:
            return x.source.compare(y.source, Qt::CaseInsensitive) < 0;
        }
    };
    // Rows that compare equal keep their date order, in either direction.
    if (m_sort_order == Qt::AscendingOrder)
        std::stable_sort(m_view.begin(), m_view.end(), less);
    else
        std::stable_sort(m_view.begin(), m_view.end(), [&less](int a, int b) { return less(b, a); });
    // The inverse table: with m_view {2, 0, 1}, row 2 is shown first and m_position_in_view
    // becomes {1, 2, 0}.
    m_position_in_view.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        m_position_in_view[size_t(m_view[size_t(i)])] = i;
}

// A warning outranks a duplicate, as in the cell background. The stripes follow the view position,
// so they still alternate after a sort.
QString TransactionTableModel::tag(int row) const
{
    if (m_warnings.contains(source_row(row)))
        return QStringLiteral("balance_warning");
    if (m_duplicates.contains(source_row(row)))
        return QStringLiteral("duplicate");
    return row % 2 == 0 ? QStringLiteral("evenrow") : QStringLiteral("oddrow");
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown_rows || index.row() >= int(m_rows.size()))
        return {};
    const int position = source_row(index.row());
    const core::Transaction& row = m_rows[size_t(position)];
    // On a duplicate row this explanation replaces the cell's own text as the tooltip, whatever
    // the column.
    if (role == Qt::ToolTipRole && m_duplicates.contains(position))
        return QStringLiteral("Duplicate: this row repeats a row of another imported statement (same date, "
                              "amount and balance). It will not be posted.");
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case 0:
            return row.date;
        case 1:
            return row.narration;
        case 2:
            return row.reference;
        case 3:
            return amount_text(row.debit);
        case 4:
            return amount_text(row.credit);
        case 5:
            return amount_text(row.balance);
        case 6:
            return row.source;
        case LEDGER_COLUMN:
            return ledger_text(row);
        default:
            return {};
        }
    case Qt::EditRole:
        // The editor gets the bare name, without the "[rule]" or "(default ledger)" wording of
        // ledger_text, which would otherwise come back through setData as part of the name.
        return index.column() == LEDGER_COLUMN ? QVariant(row.ledger) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (is_amount_column(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::BackgroundRole: {
        static const QBrush warning{QColor(BALANCE_WARNING_BG)};
        static const QBrush even{QColor(EVEN_ROW_BG)};
        static const QBrush odd{QColor(ODD_ROW_BG)};
        static const QBrush duplicate{QColor(DUPLICATE_ROW_BG)};
        if (m_warnings.contains(position))
            return warning;
        if (m_duplicates.contains(position))
            return duplicate;
        return index.row() % 2 == 0 ? even : odd;
    }
    case Qt::ForegroundRole: {
        static const QBrush text{QColor(TEXT_DARK)};
        static const QBrush faint{QColor(LEDGER_DEFAULT_TEXT)};
        static const QBrush repeated{QColor(DUPLICATE_ROW_TEXT)};
        // A row in both sets has the warning background with the duplicate text colour.
        if (m_duplicates.contains(position))
            return repeated;
        if (index.column() == LEDGER_COLUMN && row.ledger.isEmpty())
            return faint;
        return text;
    }
    default:
        return {};
    }
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // A row's identity is its position.
        if (role == Qt::DisplayRole)
            return QString::number(section);
        return {};
    }
    if (section < 0 || section > LEDGER_COLUMN)
        return {};
    if (role == Qt::DisplayRole && section == LEDGER_COLUMN)
        return QStringLiteral("Ledger");
    if (role == Qt::DisplayRole) {
        const QString& name = COLUMNS[section];
        return name.left(1).toUpper() + name.mid(1);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (is_amount_column(section) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

Qt::ItemFlags TransactionTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == LEDGER_COLUMN)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TransactionTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != LEDGER_COLUMN ||
        index.row() >= m_shown_rows)
        return false;
    const int position = source_row(index.row());
    // Entering the name a row already has is refused only if it was set by hand. The same name on
    // a row filled by a rule is still sent on.
    if (m_rows[size_t(position)].ledger == value.toString().trimmed() &&
        m_rows[size_t(position)].ledger_from == core::LedgerFrom::User)
        return false;
    // The signal carries the position in the row list, so it means the same in a sorted view.
    emit ledger_edited(position, value.toString().trimmed());
    return true;
}

void TransactionTableModel::reset()
{
    beginResetModel();
    m_shown_rows = int(m_rows.size());
    build_view();
    endResetModel();
}

void TransactionTableModel::appended(int first)
{
    const int last = int(m_rows.size()) - 1;
    // Inserting needs an unsorted view and new rows that start right after the shown ones: with
    // 100 shown and 105 in the list, appended(100) inserts 100 to 104. In a sorted view they could
    // land anywhere, so the model is reset.
    if (first != m_shown_rows || last < first || m_sort_column >= 0) {
        reset();
        return;
    }
    beginInsertRows(QModelIndex(), first, last);
    m_shown_rows = last + 1;
    endInsertRows();
    // Earlier rows may have gained or lost a warning.
    contents_changed();
}

void TransactionTableModel::contents_changed()
{
    // A differing count means rows came or went, which dataChanged cannot express.
    if (m_shown_rows != int(m_rows.size())) {
        reset();
        return;
    }
    if (m_shown_rows == 0)
        return;
    // An edit may move a row in a sorted view.
    if (m_sort_column >= 0)
        sort(m_sort_column, m_sort_order);
    emit dataChanged(index(0, 0), index(m_shown_rows - 1, columnCount() - 1));
}

} // namespace app
