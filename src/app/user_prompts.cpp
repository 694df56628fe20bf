/*
 * Puts questions and messages to the user through Qt's modal dialogs and hands the answers back as
 * plain values. Each call returns only when its dialog has closed. A cancelled text or item prompt
 * gives nullopt, while a cancelled file dialog gives an empty list or string.
 */
#include "app/user_prompts.h"

#include "app/app_constants.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

QStringList QtUserPrompts::open_files(QWidget* parent, const QString& title, const QStringList& filters)
{
    // Qt takes the filters as one string: "PDF (*.pdf)" and "All (*)" become "PDF (*.pdf);;All
    // (*)".
    return QFileDialog::getOpenFileNames(parent, title, QString(), filters.join(QStringLiteral(";;")));
}

QString QtUserPrompts::save_file(QWidget* parent, const QString& title, const QString& suggested_name,
                                 const QStringList& filters)
{
    return QFileDialog::getSaveFileName(parent, title, suggested_name, filters.join(QStringLiteral(";;")));
}

std::optional<QString> QtUserPrompts::ask_text(QWidget* parent, const QString& title, const QString& label,
                                               bool masked)
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent, title, label, masked ? QLineEdit::Password : QLineEdit::Normal, QString(), &ok);
    // The flag, not the text, tells a cancel from an empty answer: OK on an empty field returns an
    // empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtUserPrompts::choose_item(QWidget* parent, const QString& title,
                                                  const QString& caption, const QStringList& items,
                                                  const QString& button_text)
{
    // The dialog lives on the stack and owns the label, list and button, so they all go when the
    // method returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    dialog.setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(APP_BG));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(new QLabel(caption, &dialog));
    auto* combo = new QComboBox(&dialog);
    combo->setEditable(false);
    combo->addItems(items);
    combo->setMinimumContentsLength(55);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(combo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* button = new QPushButton(button_text, &dialog);
    buttons->addWidget(button);
    layout->addLayout(buttons);
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    combo->setFocus();
    // Only the button accepts; Escape or closing the window ends up here as a cancel. With no
    // items the button returns an empty text.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return combo->currentText();
}

void QtUserPrompts::message(QWidget* parent, Kind kind, const QString& title, const QString& text)
{
    switch (kind) {
    case Kind::Information:
        QMessageBox::information(parent, title, text);
        break;
    case Kind::Warning:
        QMessageBox::warning(parent, title, text);
        break;
    case Kind::Error:
        QMessageBox::critical(parent, title, text);
        break;
    }
}

bool QtUserPrompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                               Preselected preselected)
{
    // The preselected button is the one Enter presses. Closing the box without choosing Yes gives
    // false, whichever is preselected.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 preselected == Preselected::No ? QMessageBox::No : QMessageBox::Yes) ==
           QMessageBox::Yes;
}

} // namespace app
