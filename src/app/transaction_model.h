// The grid's model: a view over the window's rows and balance warnings, so
// that tens of thousands of rows cost nothing until they scroll into view.
#pragma once

#include "bank_parser/bank_parser.h"

#include <QAbstractTableModel>
#include <QSet>

namespace app {

class TransactionTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The model reads `rows` and `warnings`, which the window owns and keeps
    // alive longer than the model; the window tells it of every change.
    TransactionTableModel(const bank_parser::Transactions& rows, const QSet<int>& warnings,
                          QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The tag of a row: "balance_warning", "evenrow" or "oddrow".
    QString tag(int row) const;

    // Every row may have changed: the whole list was replaced.
    void reset();
    // Rows from `first` on were appended.
    void appended(int first);
    // Row contents or warnings changed, not the number of rows.
    void contents_changed();

private:
    const bank_parser::Transactions& m_rows;
    const QSet<int>& m_warnings;
    int m_shown_rows = 0;
};

} // namespace app
