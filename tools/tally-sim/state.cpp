// The simulator's state file (see StateFile in tally_sim.h). An import is
// answered only once what it changed is on disk, so the books a restarted
// simulator loads are exactly the books its clients were told about.
#include "tally_sim.h"

#include "core/whole_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <new>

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
    try {
        return load_within_memory(error, repaired);
    } catch (const std::bad_alloc&) {
        // Far below the size limit, JSON can still take many times its size.
        if (error)
            *error = QStringLiteral("too large to load in the memory this computer has");
        return std::nullopt;
    }
}

std::optional<Books> StateFile::load_within_memory(QString* error, bool* repaired)
{
    QString problem;
    const std::optional<QByteArray> whole = core::read_whole_file(m_path, STATE_FILE_LIMIT, &problem);
    if (!whole) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    const QByteArray& data = *whole;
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
    if (m_tail < 0 || books.last_master_id != before.last_master_id ||
        books.vouchers.size() < before.vouchers)
        return save_all(books, error);
    if (books.vouchers.size() == before.vouchers)
        return true;
    return append(books, before.vouchers, error);
}

bool StateFile::save_all(const Books& books, QString* error)
{
    m_tail = -1;
    // The old file stays until this one is whole: a full disk leaves the
    // books as they were last confirmed.
    core::WholeFileSave file(m_path);
    QByteArray chunk = header_line(books);
    qint64 size = 0;
    const auto write = [&](bool last) {
        if (last || chunk.size() >= (1 << 20)) {
            file.write(chunk);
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
    if (!file.commit(error))
        return false;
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

namespace {

QJsonArray masters_json(const std::vector<Master>& masters, bool with_units)
{
    QJsonArray array;
    for (const Master& master : masters) {
        QJsonObject object{{"name", master.name}, {"parent", master.parent}};
        if (with_units)
            object.insert("base_units", master.base_units);
        array.append(object);
    }
    return array;
}

QJsonArray entries_json(const std::vector<Entry>& entries, bool inventory)
{
    QJsonArray array;
    for (const Entry& entry : entries) {
        QJsonObject object{{"ledger", entry.ledger},
                           {"amount", static_cast<double>(entry.paise) / 100.0},
                           {"amount_text", money(entry.paise)},
                           {"is_deemed_positive", entry.is_deemed_positive}};
        if (inventory)
            object.insert("stock_item", entry.stock_item);
        else
            object.insert("is_party_ledger", entry.is_party_ledger);
        array.append(object);
    }
    return array;
}

// Reads a state strictly. A field of the wrong type or an unreadable amount
// stops the reading with a message naming where it is: a state read halfway
// (a list taken as empty, an amount as 0) would be saved back over the file
// at the next import, and what it held would be lost.
class StateReader
{
  public:
    QString error;

    bool failed() const { return !error.isEmpty(); }
    void fail(const QString& where, const QString& what)
    {
        if (error.isEmpty())
            error = where.isEmpty() ? what : QStringLiteral("%1: %2").arg(where, what);
    }

    // `required`: a missing field is an error too; otherwise it reads as empty.
    QString text(const QJsonObject& object, const char* key, const QString& where, bool required = true)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
        if (!value.isUndefined() || required)
            fail(where, QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        return QString();
    }
    bool flag(const QJsonObject& object, const char* key, const QString& where)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isBool())
            fail(where, QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
        return value.toBool();
    }
    std::optional<qint64> integer(const QJsonObject& object, const char* key, const QString& where,
                                  bool required)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() && !required)
            return std::nullopt;
        // toInteger answers its default for a fraction or a number beyond 64 bits.
        if (value.isDouble() && value.toInteger(-1) == value.toInteger(-2))
            return value.toInteger();
        fail(where, QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
        return std::nullopt;
    }
    QJsonArray array(const QJsonObject& object, const char* key, const QString& where, bool required = true)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isArray())
            return value.toArray();
        if (!value.isUndefined() || required)
            fail(where, QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
        return QJsonArray();
    }
    // The objects of a list, each of which must be an object.
    std::vector<QJsonObject> objects(const QJsonArray& array, const QString& where)
    {
        std::vector<QJsonObject> objects;
        objects.reserve(static_cast<std::size_t>(array.size()));
        for (qsizetype i = 0; i < array.size() && !failed(); ++i) {
            if (!array.at(i).isObject())
                fail(where, QStringLiteral("item %1 is not an object").arg(i + 1));
            objects.push_back(array.at(i).toObject());
        }
        return objects;
    }

    std::vector<Master> masters(const QJsonObject& masters, const char* key, bool with_units)
    {
        const QString where = QStringLiteral("masters.%1").arg(QLatin1String(key));
        std::vector<Master> list;
        const std::vector<QJsonObject> found =
            objects(array(masters, key, QStringLiteral("masters"), false), where);
        for (std::size_t i = 0; i < found.size() && !failed(); ++i) {
            const QString at = QStringLiteral("%1 item %2").arg(where).arg(i + 1);
            list.push_back({text(found[i], "name", at), text(found[i], "parent", at),
                            with_units ? text(found[i], "base_units", at, false) : QString()});
        }
        return list;
    }

    std::vector<Entry> entries(const QJsonObject& voucher, const char* key, bool inventory,
                               const QString& where)
    {
        std::vector<Entry> list;
        const std::vector<QJsonObject> found =
            objects(array(voucher, key, where), QStringLiteral("%1 %2").arg(where, QLatin1String(key)));
        for (std::size_t i = 0; i < found.size() && !failed(); ++i) {
            const QString at = QStringLiteral("%1, %2 item %3").arg(where, QLatin1String(key)).arg(i + 1);
            Entry entry;
            entry.ledger = text(found[i], "ledger", at);
            if (inventory)
                entry.stock_item = text(found[i], "stock_item", at);
            else
                entry.is_party_ledger = flag(found[i], "is_party_ledger", at);
            entry.is_deemed_positive = flag(found[i], "is_deemed_positive", at);
            const QString amount_text = text(found[i], "amount_text", at);
            const AmountReading amount = read_amount(amount_text);
            if (!failed() && amount.status != AmountReading::Read)
                fail(at, QStringLiteral("amount_text '%1' is %2")
                             .arg(amount_text, amount.status == AmountReading::OutOfRange
                                                   ? QStringLiteral("out of range")
                                                   : QStringLiteral("not an amount")));
            entry.paise = amount.paise;
            list.push_back(entry);
        }
        return list;
    }
};

} // namespace

QJsonObject Books::masters_to_json() const
{
    QJsonArray ledger_array;
    for (const Ledger& ledger : ledgers)
        ledger_array.append(QJsonObject{{"name", ledger.name}, {"parent", ledger.parent}});
    return QJsonObject{
        {"company", company},
        {"companies", QJsonArray{QJsonObject{{"name", company}, {"current", true}}}},
        {"ledgers", ledger_array},
        {"masters", QJsonObject{{"groups", masters_json(groups, false)},
                                {"units", masters_json(units, false)},
                                {"stock_groups", masters_json(stock_groups, false)},
                                {"stock_items", masters_json(stock_items, true)}}},
        {"last_master_id", last_master_id},
    };
}

QJsonObject Books::voucher_to_json(const Voucher& voucher, const QString& company)
{
    return QJsonObject{{"id", voucher.id},
                       {"guid", voucher.guid},
                       {"date", voucher.date},
                       {"type", voucher.type},
                       {"company", company},
                       {"reference", voucher.reference},
                       {"narration", voucher.narration},
                       {"party_ledger", voucher.party_ledger},
                       {"entries", entries_json(voucher.entries, false)},
                       {"inventory_entries", entries_json(voucher.inventory_entries, true)}};
}

QJsonObject Books::to_json() const
{
    QJsonArray voucher_array;
    for (const Voucher& voucher : vouchers)
        voucher_array.append(voucher_to_json(voucher, company));
    QJsonObject json = masters_to_json();
    json.insert("vouchers", voucher_array);
    json.insert("last_voucher_id", last_voucher_id);
    return json;
}

std::optional<Books> Books::from_json(const QJsonObject& json, QString* error)
{
    StateReader read;
    Books books;
    books.company = read.text(json, "company", QString());
    const std::vector<QJsonObject> ledgers = read.objects(read.array(json, "ledgers", QString()), "ledgers");
    for (std::size_t i = 0; i < ledgers.size() && !read.failed(); ++i) {
        const QString at = QStringLiteral("ledgers item %1").arg(i + 1);
        books.ledgers.push_back({read.text(ledgers[i], "name", at), read.text(ledgers[i], "parent", at)});
    }
    const QJsonValue masters_value = json.value("masters");
    if (!masters_value.isUndefined() && !masters_value.isObject())
        read.fail(QString(), QStringLiteral("\"masters\" is not an object"));
    const QJsonObject masters = masters_value.toObject();
    books.groups = read.masters(masters, "groups", false);
    books.units = read.masters(masters, "units", false);
    books.stock_groups = read.masters(masters, "stock_groups", false);
    books.stock_items = read.masters(masters, "stock_items", true);
    const std::optional<qint64> last_voucher_id = read.integer(json, "last_voucher_id", QString(), false);
    books.last_master_id = read.integer(json, "last_master_id", QString(), false).value_or(0);
    const std::vector<QJsonObject> vouchers =
        read.objects(read.array(json, "vouchers", QString()), "vouchers");
    books.vouchers.reserve(vouchers.size());
    qint64 highest_id = 0;
    for (std::size_t i = 0; i < vouchers.size() && !read.failed(); ++i) {
        const QJsonObject& object = vouchers[i];
        const QString at = QStringLiteral("vouchers item %1").arg(i + 1);
        Voucher voucher;
        voucher.id = read.integer(object, "id", at, true).value_or(0);
        if (!read.failed() && voucher.id < 1)
            read.fail(at, QStringLiteral("\"id\" %1 is not a voucher id").arg(voucher.id));
        highest_id = qMax(highest_id, voucher.id);
        voucher.guid = read.text(object, "guid", at);
        voucher.date = read.text(object, "date", at);
        voucher.type = read.text(object, "type", at);
        voucher.reference = read.text(object, "reference", at);
        voucher.narration = read.text(object, "narration", at);
        voucher.party_ledger = read.text(object, "party_ledger", at);
        voucher.entries = read.entries(object, "entries", false, at);
        voucher.inventory_entries = read.entries(object, "inventory_entries", true, at);
        books.vouchers.push_back(std::move(voucher));
    }
    // A new voucher's id follows the last one; ids must not repeat.
    if (!read.failed() && last_voucher_id && *last_voucher_id < highest_id)
        read.fail(QString(), QStringLiteral("a voucher has id %1, beyond \"last_voucher_id\" %2")
                                 .arg(highest_id)
                                 .arg(*last_voucher_id));
    books.last_voucher_id = last_voucher_id.value_or(highest_id);
    if (read.failed()) {
        if (error)
            *error = read.error;
        return std::nullopt;
    }
    return books;
}

} // namespace tally_sim
