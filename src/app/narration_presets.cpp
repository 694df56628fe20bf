// The narration presets file, written byte for byte as earlier versions of
// the program wrote it, so that files move freely between versions.
#include "app/internal.h"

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

// A JSON string with only the characters JSON requires escaped.
QByteArray json_string(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out.toUtf8();
}

} // namespace

QByteArray _narration_items_json(const QStringList& items)
{
    if (items.isEmpty())
        return QByteArrayLiteral("[]");
    QByteArray out = "[";
    out += kLineBreak;
    for (qsizetype i = 0; i < items.size(); ++i) {
        out += "  ";
        out += json_string(items[i]);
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
