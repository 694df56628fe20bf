// The narration presets: the window's menu of them, and their file, written
// byte for byte as earlier versions of the program wrote it, so that files
// move freely between versions.
#include "app/app_constants.h"
#include "app/bank_to_tally_app.h"
#include "core/json_text.h"
#include "core/whole_file.h"
#include "internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <algorithm>

namespace app {

namespace {

#ifdef Q_OS_WIN
constexpr const char* kLineBreak = "\r\n";
#else
constexpr const char* kLineBreak = "\n";
#endif

} // namespace

QByteArray _narration_items_json(const QStringList& items)
{
    if (items.isEmpty())
        return QByteArrayLiteral("[]");
    QByteArray out = "[";
    out += kLineBreak;
    for (qsizetype i = 0; i < items.size(); ++i) {
        out += "  ";
        out += core::json_string(items[i]).toUtf8();
        if (i + 1 < items.size())
            out += ',';
        out += kLineBreak;
    }
    out += ']';
    return out;
}

QStringList _load_narration_items(const QString& path, const QString& legacy_path)
{
    QString source = path;
    if (!QFileInfo::exists(path) && QFileInfo::exists(legacy_path))
        source = legacy_path;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return {};
    QStringList items;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            continue;
        const QString text = value.toString().trimmed();
        if (!text.isEmpty() && !items.contains(text))
            items.append(text);
    }
    return items;
}

bool _save_narration_items(const QStringList& items, const QString& path, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return core::save_whole_file(path, _narration_items_json(items), error);
}

QStringList _sorted_narration_items(QStringList items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return items;
}

// ---- Narration presets ---------------------------------------------------------------

void BankToTallyApp::save_narration_items()
{
    QString error;
    if (!_save_narration_items(m_narration_items, NARRATION_ITEMS_FILE(), &error)) {
        m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Narration save failed"),
                           QStringLiteral("Could not save narration list in application folder:\n%1\n\n%2")
                               .arg(QDir::toNativeSeparators(NARRATION_ITEMS_FILE()), error));
    }
}

void BankToTallyApp::_refresh_narration_menu()
{
    m_narration_menu->clear();
    m_narration_menu->addAction(QStringLiteral("Add Narration"), this, &BankToTallyApp::add_narration_item);
    m_narration_menu->addAction(QStringLiteral("Delete Narration"), this,
                                &BankToTallyApp::delete_narration_item);
    m_narration_menu->addSeparator();
    if (m_narration_items.isEmpty()) {
        QAction* none = m_narration_menu->addAction(QStringLiteral("No saved narration"));
        none->setEnabled(false);
        return;
    }
    for (const QString& item : m_narration_items) {
        QAction* action = m_narration_menu->addAction(item);
        // A preset's text is shown as it is; "&" is no mnemonic here.
        action->setText(QString(item).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(action, &QAction::triggered, this, [this, item]() { select_narration_item(item); });
    }
}

void BankToTallyApp::add_narration_item()
{
    const std::optional<QString> text = m_prompts->ask_text(this, QStringLiteral("Add Narration"),
                                                            QStringLiteral("Enter narration item to save:"));
    if (!text)
        return;
    const QString value = text->trimmed();
    if (value.isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("No text entered"),
                           QStringLiteral("Enter narration text to save."));
        return;
    }
    if (m_narration_items.contains(value)) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Already exists"),
                           QStringLiteral("This narration item is already saved."));
        return;
    }
    m_narration_items.append(value);
    m_narration_items = _sorted_narration_items(m_narration_items);
    save_narration_items();
    _refresh_narration_menu();
    set_status(QStringLiteral("Saved narration item: %1").arg(value));
}

void BankToTallyApp::delete_narration_item()
{
    if (m_narration_items.isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("No saved narration"),
                           QStringLiteral("There are no narration items to delete."));
        return;
    }
    const std::optional<QString> chosen = m_prompts->choose_item(
        this, QStringLiteral("Delete Narration"), QStringLiteral("Select narration item to delete:"),
        m_narration_items, QStringLiteral("Delete"));
    if (!chosen)
        return;
    m_narration_items.removeOne(*chosen);
    save_narration_items();
    _refresh_narration_menu();
    set_status(QStringLiteral("Deleted narration item: %1").arg(*chosen));
}

void BankToTallyApp::select_narration_item(const QString& value)
{
    set_status(QStringLiteral("Selected narration item: %1").arg(value));
}

} // namespace app
