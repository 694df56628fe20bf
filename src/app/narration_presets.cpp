// The narration presets file, written byte for byte as earlier versions of
// the program wrote it, so that files move freely between versions.
#include "app/internal.h"
#include "core/json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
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
        out += bank_parser::json_string(items[i]).toUtf8();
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
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(_narration_items_json(items));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QStringList _sorted_narration_items(QStringList items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return items;
}

} // namespace app
