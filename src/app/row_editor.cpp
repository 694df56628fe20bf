#include "app/row_editor.h"

#include "app/app_constants.h"
#include "internal.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

RowEditor::RowEditor(const core::Transaction& row, std::optional<int> position, QWidget* parent)
    : QDialog(parent), m_position(position), m_new_row(!position.has_value())
{
    setWindowTitle(QStringLiteral("Edit Transaction"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const QStringList values = _values(row);
    for (int i = 0; i < COLUMNS.size(); ++i) {
        const QString& name = COLUMNS[i];
        auto* caption = new QLabel(name.left(1).toUpper() + name.mid(1), this);
        auto* input = new QLineEdit(values[i], this);
        input->setObjectName(name);
        // "Characters wide" as the classic toolkits count it: widths of the digit 0.
        input->setMinimumWidth(input->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 70);
        grid->addWidget(caption, i, 0);
        grid->addWidget(input, i, 1);
        m_inputs.append(input);
    }
    layout->addLayout(grid);
    if (row.source.endsWith(core::AMOUNT_FROM_BALANCE_MARK)) {
        m_amount_check = new QCheckBox(QStringLiteral("Amount checked against the statement"), this);
        m_amount_check->setObjectName(QStringLiteral("amount_checked"));
        m_amount_check->setToolTip(
            QStringLiteral("This amount was worked out from the running balance. Tick when it "
                           "matches the statement; saving then clears the mark."));
        layout->addWidget(m_amount_check);
    }
    if (row.source.endsWith(core::SIDE_UNPROVEN_MARK)) {
        m_side_check = new QCheckBox(QStringLiteral("Debit or credit checked against the statement"), this);
        m_side_check->setObjectName(QStringLiteral("side_checked"));
        m_side_check->setToolTip(
            QStringLiteral("No balance or total on the statement shows whether this amount is a debit or a "
                           "credit. Tick when the side matches the statement; saving then clears the mark."));
        layout->addWidget(m_side_check);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    m_save->setToolTip(QStringLiteral("Store this row in the grid (Enter)"));
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, [this]() { emit save_requested(this); });
}

bool RowEditor::amount_confirmed() const
{
    return m_amount_check && m_amount_check->isChecked();
}

bool RowEditor::side_confirmed() const
{
    return m_side_check && m_side_check->isChecked();
}

QLineEdit* RowEditor::input(const QString& column) const
{
    const qsizetype i = COLUMNS.indexOf(column);
    return i < 0 ? nullptr : m_inputs[i];
}

} // namespace app
