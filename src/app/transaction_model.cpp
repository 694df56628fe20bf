#include "app/transaction_model.h"

#include "app/app_constants.h"
#include "app/internal.h"

#include <QBrush>
#include <QColor>

namespace app {

namespace {

bool is_amount_column(int column)
{
    return column >= 3 && column <= 5;
}

QString amount_text(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

TransactionTableModel::TransactionTableModel(const bank_parser::Transactions& rows, const QSet<int>& warnings,
                                             QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows), m_warnings(warnings), m_shown_rows(int(rows.size()))
{
}

int TransactionTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown_rows;
}

int TransactionTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(COLUMNS.size());
}

QString TransactionTableModel::tag(int row) const
{
    if (m_warnings.contains(row))
        return QStringLiteral("balance_warning");
    return row % 2 == 0 ? QStringLiteral("evenrow") : QStringLiteral("oddrow");
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const bank_parser::Transaction& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case 0: return row.date;
        case 1: return row.narration;
        case 2: return row.reference;
        case 3: return amount_text(row.debit);
        case 4: return amount_text(row.credit);
        case 5: return amount_text(row.balance);
        case 6: return row.source;
        default: return {};
        }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (is_amount_column(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::BackgroundRole: {
        static const QBrush warning{QColor(BALANCE_WARNING_BG)};
        static const QBrush even{QColor(EVEN_ROW_BG)};
        static const QBrush odd{QColor(ODD_ROW_BG)};
        if (m_warnings.contains(index.row()))
            return warning;
        return index.row() % 2 == 0 ? even : odd;
    }
    case Qt::ForegroundRole: {
        static const QBrush text{QColor(TEXT_DARK)};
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
    if (section < 0 || section >= COLUMNS.size())
        return {};
    if (role == Qt::DisplayRole) {
        const QString& name = COLUMNS[section];
        return name.left(1).toUpper() + name.mid(1);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (is_amount_column(section) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

void TransactionTableModel::reset()
{
    beginResetModel();
    m_shown_rows = int(m_rows.size());
    endResetModel();
}

void TransactionTableModel::appended(int first)
{
    const int last = int(m_rows.size()) - 1;
    if (first != m_shown_rows || last < first) {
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
    if (m_shown_rows != int(m_rows.size())) {
        reset();
        return;
    }
    if (m_shown_rows == 0)
        return;
    emit dataChanged(index(0, 0), index(m_shown_rows - 1, columnCount() - 1));
}

} // namespace app
