// The simulator's state file (see StateFile in tally_sim.h). An import is
// answered only once what it changed is on disk, so the books a restarted
// simulator loads are exactly the books its clients were told about.
#include "tally_sim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace tally_sim {

namespace {

const QByteArray VOUCHERS_OPEN = ",\"vouchers\":[";

// Everything but the vouchers, as the first line, ending where they begin.
QByteArray header_line(const Books& books)
{
    QByteArray line = QJsonDocument(books.masters_to_json()).toJson(QJsonDocument::Compact);
    line.chop(1); // the closing brace: the vouchers and the closing line follow
    return line + VOUCHERS_OPEN + '\n';
}

// Compact JSON escapes every line break inside a text, so a voucher never
// spans two lines.
QByteArray voucher_json(const Books& books, const Voucher& voucher)
{
    return QJsonDocument(Books::voucher_to_json(voucher, books.company)).toJson(QJsonDocument::Compact);
}

QByteArray closing_line(const Books& books)
{
    return "],\"last_voucher_id\":" + QByteArray::number(books.last_voucher_id) + "}\n";
}

bool is_closing_line(const QByteArray& line)
{
    static const QRegularExpression closing(QStringLiteral("^\\],\"last_voucher_id\":[0-9]+\\}$"));
    return closing.match(QString::fromLatin1(line)).hasMatch();
}

// A line of vouchers: one or more voucher objects, after a comma unless it
// is the first line.
bool is_voucher_line(const QByteArray& line)
{
    const QByteArray items = line.startsWith(',') ? line.mid(1) : line;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + items + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().isEmpty())
        return false;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return false;
    }
    return true;
}

// The books in a file that is not JSON as a whole: in our layout, cut off
// by a crash while an import's line was being written. The damaged line must
// be the last (a closing line written in full may follow it, when the disk
// kept the end of the write and lost its middle); it goes, and when it is a
// cut-off or missing closing line, so does the voucher line before it,
// written by the same append. Anything else is refused.
std::optional<QByteArray> without_damaged_last_line(const QByteArray& data)
{
    QList<QByteArray> lines = data.split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 2 || !lines.first().startsWith('{') || !lines.first().endsWith(VOUCHERS_OPEN))
        return std::nullopt;
    qsizetype damaged = 1;
    while (damaged < lines.size() && is_voucher_line(lines[damaged]))
        ++damaged;
    qsizetype kept = damaged;
    if (damaged == lines.size()) {
        // Cut off before its closing line: the last voucher line was the append's.
        if (kept > 1)
            --kept;
    } else {
        if (is_closing_line(lines[damaged]))
            return std::nullopt; // the vouchers are whole: the damage is elsewhere
        const qsizetype after = lines.size() - damaged - 1;
        if (after > 1 || (after == 1 && !is_closing_line(lines.last())))
            return std::nullopt;
        if (lines[damaged].startsWith(']') && kept > 1)
            --kept;
    }
    QByteArray json = lines.first();
    for (qsizetype i = 1; i < kept; ++i)
        json += lines[i] + '\n';
    return json + "]}";
}

} // namespace

std::optional<Books> StateFile::load(QString* error, bool* repaired)
{
    if (repaired)
        *repaired = false;
    m_tail = -1; // whatever the file's layout, the first save writes it whole
    if (!QFile::exists(m_path))
        return std::nullopt;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    QJsonParseError parse_error;
    QJsonDocument document = QJsonDocument::fromJson(data, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        const std::optional<QByteArray> recovered = without_damaged_last_line(data);
        if (!recovered) {
            if (error)
                *error = QStringLiteral("not JSON (%1 at byte %2)")
                             .arg(parse_error.errorString())
                             .arg(parse_error.offset);
            return std::nullopt;
        }
        document = QJsonDocument::fromJson(*recovered, &parse_error);
        if (repaired)
            *repaired = true;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return Books::from_json(document.object(), error);
}

bool StateFile::save(const Books& books, const Books::Checkpoint& before, QString* error)
{
    // Every master created or altered moves the last master id on.
    if (m_tail < 0 || books.last_master_id != before.last_master_id || books.vouchers.size() < before.vouchers)
        return save_all(books, error);
    if (books.vouchers.size() == before.vouchers)
        return true;
    return append(books, before.vouchers, error);
}

bool StateFile::save_all(const Books& books, QString* error)
{
    m_tail = -1;
    QSaveFile file(m_path);
    bool ok = file.open(QIODevice::WriteOnly);
    QByteArray chunk = header_line(books);
    qint64 size = 0;
    const auto write = [&](bool last) {
        if (ok && (last || chunk.size() >= (1 << 20))) {
            ok = file.write(chunk) == chunk.size();
            size += chunk.size();
            chunk.clear();
        }
    };
    for (std::size_t i = 0; i < books.vouchers.size(); ++i) {
        if (i > 0)
            chunk += ',';
        chunk += voucher_json(books, books.vouchers[i]) + '\n';
        write(false);
    }
    const QByteArray closing = closing_line(books);
    chunk += closing;
    write(true);
    // commit() writes the file out to disk before it takes the old one's place.
    if (!ok || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    m_size = size;
    m_tail = size - closing.size();
    m_has_voucher_line = !books.vouchers.empty();
    return true;
}

bool StateFile::append(const Books& books, std::size_t first_new, QString* error)
{
    QFile file(m_path);
    // The file must still be the one last written; if something else changed
    // it, it is written whole again rather than patched blind.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || file.size() != m_size) {
        file.close();
        return save_all(books, error);
    }
    QByteArray line;
    for (std::size_t i = first_new; i < books.vouchers.size(); ++i) {
        if (i > first_new || m_has_voucher_line)
            line += ',';
        line += voucher_json(books, books.vouchers[i]);
    }
    line += '\n';
    const QByteArray closing = closing_line(books);
    const QByteArray data = line + closing;
    // The closing line is overwritten in place; the new data is longer than
    // it, so nothing of it is left behind. The data is with the system before
    // the import is answered, so a simulator that is killed keeps every
    // import it confirmed. It is not synced to the disk each time: that took
    // 4 ms an import here, more than the import itself, and a simulator has
    // no power failure to survive.
    if (!file.seek(m_tail) || file.write(data) != data.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        m_tail = -1; // the next save replaces whatever this left
        return false;
    }
    m_tail += line.size();
    m_size = m_tail + closing.size();
    m_has_voucher_line = true;
    return true;
}

} // namespace tally_sim
