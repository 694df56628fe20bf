// The grid's model: a view over the window's rows and balance warnings, so
// that tens of thousands of rows cost nothing until they scroll into view.
// A column heading sorts the view only: the window's rows stay in date
// order, which is the order they are exported and posted in.
#pragma once

#include "bank_parser/bank_parser.h"

#include <QAbstractTableModel>
#include <QSet>
#include <vector>

namespace app {

// The grid shows COLUMNS and, after them, each row's counter ledger with
// where it came from; only the ledger is edited in the grid.
inline constexpr int LEDGER_COLUMN = 7;

class TransactionTableModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    // The model reads `rows` and `warnings`, which the window owns and keeps
    // alive longer than the model; the window tells it of every change.
    // `duplicates` are the rows that repeat another statement's rows.
    TransactionTableModel(const core::Transactions& rows, const QSet<int>& warnings,
                          const QSet<int>& duplicates, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A ledger typed or chosen in the grid is passed on as ledger_edited; the
    // window changes the row (one undo step).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Sorts the view by `column` (a negative column: the rows' own order).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The position among the window's rows of the row shown at `view_row`.
    int source_row(int view_row) const;
    // The view position of the window's row `row`.
    int view_row(int row) const;

    // The tag of the row shown at `row`: "balance_warning", "duplicate",
    // "evenrow" or "oddrow".
    QString tag(int row) const;

    // Every row may have changed: the whole list was replaced.
    void reset();
    // Rows from `first` on were appended.
    void appended(int first);
    // Row contents or warnings changed, not the number of rows.
    void contents_changed();

  signals:
    // The user set the ledger of the window's row `row` (empty: back to the default).
    void ledger_edited(int row, const QString& ledger);

  private:
    void build_view();

    const core::Transactions& m_rows;
    const QSet<int>& m_warnings;
    const QSet<int>& m_duplicates;
    int m_shown_rows = 0;
    int m_sort_column = -1;
    Qt::SortOrder m_sort_order = Qt::AscendingOrder;
    // View position to row position; empty while the view is unsorted.
    std::vector<int> m_view;
    std::vector<int> m_position_in_view;
};

} // namespace app
