// The "Edit Transaction" window: one input per grid column and a Save
// button. It is not modal; the main window checks and stores what it holds.
#pragma once

#include "bank_parser/bank_parser.h"

#include <QDialog>
#include <QList>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace app {

class RowEditor : public QDialog
{
    Q_OBJECT

  public:
    // `position` is the row being edited, nothing for a new row.
    RowEditor(const core::Transaction& row, std::optional<int> position, QWidget* parent);

    std::optional<int> position() const { return m_position; }
    // Rows before it were deleted, or the row itself was (nothing): the
    // editor keeps naming the row it was opened on.
    void set_position(std::optional<int> position) { m_position = position; }
    bool is_new_row() const { return m_new_row; }

    // The input of a column of COLUMNS ("date", "debit", ...).
    QLineEdit* input(const QString& column) const;
    QPushButton* save_button() const { return m_save; }
    // Shown only for a row whose amount was worked out from the running
    // balance: ticked, saving confirms the amount and drops the mark.
    QCheckBox* amount_check() const { return m_amount_check; }
    bool amount_confirmed() const;
    // Shown only for a row whose side no figure of the statement proves:
    // ticked, saving confirms the side and drops the mark.
    QCheckBox* side_check() const { return m_side_check; }
    bool side_confirmed() const;

  signals:
    void save_requested(app::RowEditor* editor);

  private:
    std::optional<int> m_position;
    bool m_new_row = false;
    QList<QLineEdit*> m_inputs;
    QPushButton* m_save = nullptr;
    QCheckBox* m_amount_check = nullptr;
    QCheckBox* m_side_check = nullptr;
};

} // namespace app
