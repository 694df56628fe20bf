// The simulator's books and its handling of import and export requests.
// Where TallyPrime is strict (unknown ledgers, unbalanced vouchers, a voucher
// for a company that is not open) the simulator is strict too, so that a
// posting that passes here does not fail on a real TallyPrime for those reasons.
#include "tally_sim.h"

#include <QDate>
#include <QJsonArray>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>

namespace tally_sim {

QString money(qint64 paise)
{
    const qint64 magnitude = paise < 0 ? -paise : paise;
    return QStringLiteral("%1%2.%3")
        .arg(paise < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// Reads an amount as paise. Plain decimals are read digit by digit, so that
// every amount up to the largest 64-bit count of paise is held exactly and
// rounded (half away from zero) from its written digits, not from a double;
// other number forms (1e3) go through a double and are range-checked there.
// Nothing beyond +/-92233720368547758.07 is ever held: such an amount is out
// of range rather than wrapped or clamped.
AmountReading read_amount(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = plain.match(trimmed);
    if (match.hasMatch() && match.capturedLength(2) + match.capturedLength(3) > 0) {
        quint64 magnitude = 0;
        const auto add_digit = [&magnitude](QChar digit) {
            return !__builtin_mul_overflow(magnitude, quint64(10), &magnitude) &&
                   !__builtin_add_overflow(magnitude, quint64(digit.unicode() - u'0'), &magnitude);
        };
        const QString whole = match.captured(2);
        const QString fraction = match.captured(3);
        bool fits = true;
        for (const QChar digit : whole)
            fits = fits && add_digit(digit);
        for (qsizetype i = 0; i < 2; ++i)
            fits = fits && add_digit(i < fraction.size() ? fraction[i] : QChar(u'0'));
        if (fits && fraction.size() > 2 && fraction[2] >= QLatin1Char('5'))
            fits = !__builtin_add_overflow(magnitude, quint64(1), &magnitude);
        if (!fits || magnitude > quint64(MAX_PAISE))
            return {0, AmountReading::OutOfRange};
        const qint64 paise = static_cast<qint64>(magnitude);
        return {match.captured(1) == QLatin1String("-") ? -paise : paise, AmountReading::Read};
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || std::isnan(value))
        return {0, AmountReading::NotANumber};
    // 2^63 itself does not fit; every double below it rounds to at most MAX_PAISE.
    if (!std::isfinite(value) || std::fabs(value * 100.0) >= 9223372036854775808.0)
        return {0, AmountReading::OutOfRange};
    return {std::llround(value * 100.0), AmountReading::Read};
}

namespace {

// ---- A small element tree ----------------------------------------------------------------

struct Node
{
    QString tag;
    QXmlStreamAttributes attributes;
    QString text; // all character data directly inside the element
    std::vector<std::unique_ptr<Node>> children;

    const Node* child(QStringView name) const
    {
        for (const auto& c : children) {
            if (c->tag.compare(name, Qt::CaseInsensitive) == 0)
                return c.get();
        }
        return nullptr;
    }
    std::vector<const Node*> all(QStringView name) const
    {
        std::vector<const Node*> found;
        for (const auto& c : children) {
            if (c->tag.compare(name, Qt::CaseInsensitive) == 0)
                found.push_back(c.get());
        }
        return found;
    }
    QString child_text(QStringView name) const
    {
        const Node* c = child(name);
        return c ? c->text.trimmed() : QString();
    }
    // Every descendant named `name`, in document order.
    void descendants(QStringView name, std::vector<const Node*>& found) const
    {
        for (const auto& c : children) {
            if (c->tag.compare(name, Qt::CaseInsensitive) == 0)
                found.push_back(c.get());
            c->descendants(name, found);
        }
    }
    QString attribute(QStringView name) const
    {
        for (const QXmlStreamAttribute& a : attributes) {
            if (a.qualifiedName().compare(name, Qt::CaseInsensitive) == 0)
                return a.value().toString();
        }
        return QString();
    }
};

// How deep elements may nest. TallyPrime's documents go about ten levels
// deep; the limit keeps a hostile request from exhausting the stack (the tree
// is built and freed recursively).
constexpr int MAX_ELEMENT_DEPTH = 256;

// Why a request could not be read as a document.
enum class Unreadable { None, NotXml, Dtd, TooDeep };

// True when the text holds a character that XML 1.0 forbids anywhere in a
// document: C0 controls other than tab, LF and CR, a lone surrogate, U+FFFE or
// U+FFFF. (Character references to them are refused by the reader itself.)
bool has_forbidden_character(const QString& text)
{
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c >= 0x20 && c < 0xd800)
            continue;
        if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r')
                return true;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(data[i + 1].unicode()))
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xfffe || c == 0xffff) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<Node> parse(const QString& text, Unreadable& why)
{
    why = Unreadable::NotXml;
    if (has_forbidden_character(text))
        return nullptr;
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    std::unique_ptr<Node> root;
    std::vector<Node*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // No document type and no entity declarations: an import with a
            // DTD is refused, and nothing is ever expanded.
            why = Unreadable::Dtd;
            return nullptr;
        case QXmlStreamReader::StartElement: {
            if (open.size() >= MAX_ELEMENT_DEPTH) {
                why = Unreadable::TooDeep;
                return nullptr;
            }
            auto node = std::make_unique<Node>();
            node->tag = reader.qualifiedName().toString();
            node->attributes = reader.attributes();
            Node* raw = node.get();
            if (open.empty())
                root = std::move(node);
            else
                open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return nullptr;
    why = Unreadable::None;
    return root;
}

QString escape(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return out;
}

bool same_name(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

template <typename T>
T* find_named(std::vector<T>& items, const QString& name)
{
    for (T& item : items) {
        if (same_name(item.name, name))
            return &item;
    }
    return nullptr;
}

const QStringList& voucher_types()
{
    static const QStringList types = {"Payment", "Receipt", "Contra", "Journal", "Sales", "Purchase",
                                      "Credit Note", "Debit Note"};
    return types;
}

// The name of a master element: its NAME attribute, else NAME.LIST/NAME, else NAME.
QString master_name(const Node& node)
{
    QString name = node.attribute(u"NAME").trimmed();
    if (name.isEmpty()) {
        if (const Node* list = node.child(u"NAME.LIST"))
            name = list->child_text(u"NAME");
    }
    if (name.isEmpty())
        name = node.child_text(u"NAME");
    return name;
}

// An answer to a request the simulator does not serve; TallyPrime words it so.
QString unknown_request_answer(const QString& reason)
{
    return QStringLiteral("<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>0</STATUS>\r\n </HEADER>\r\n"
                          " <BODY>\r\n  <DATA>\r\n   <LINEERROR>%1</LINEERROR>\r\n  </DATA>\r\n </BODY>\r\n"
                          "</ENVELOPE>\r\n")
        .arg(escape(reason));
}

QString import_answer(const Books& books, const ImportCounts& counts)
{
    QString out = QStringLiteral("<RESPONSE>\r\n");
    for (const QString& line : counts.line_errors)
        out += QStringLiteral(" <LINEERROR>%1</LINEERROR>\r\n").arg(escape(line));
    const auto element = [&out](const char* tag, qint64 value) {
        out += QStringLiteral(" <%1>%2</%1>\r\n").arg(QLatin1String(tag)).arg(value);
    };
    element("CREATED", counts.created);
    element("ALTERED", counts.altered);
    element("DELETED", 0);
    element("LASTVCHID", books.last_voucher_id);
    element("LASTMID", books.last_master_id);
    element("COMBINED", 0);
    element("IGNORED", counts.ignored);
    element("ERRORS", counts.errors);
    element("CANCELLED", 0);
    element("EXCEPTIONS", 0);
    out += QStringLiteral("</RESPONSE>\r\n");
    return out;
}

// Reads one entry; an error text when it cannot be accepted.
QString read_entry(const Books& books, const Node& node, bool inventory, Entry& entry)
{
    if (inventory) {
        entry.stock_item = node.child_text(u"STOCKITEMNAME");
        if (entry.stock_item.isEmpty())
            return QStringLiteral("Stock item name is missing in an inventory entry.");
        const Master* item = nullptr;
        for (const Master& candidate : books.stock_items) {
            if (same_name(candidate.name, entry.stock_item))
                item = &candidate;
        }
        if (!item)
            return QStringLiteral("Stock Item '%1' does not exist!").arg(entry.stock_item);
        // A quantity is a number and a unit ("10 Kgs"); the unit must exist
        // and be the item's own, since nothing converts between them here.
        for (const char* tag : {"ACTUALQTY", "BILLEDQTY"}) {
            const QString quantity = node.child_text(QString::fromLatin1(tag));
            const qsizetype blank = quantity.indexOf(QLatin1Char(' '));
            const QString unit = blank < 0 ? QString() : quantity.mid(blank + 1).trimmed();
            if (unit.isEmpty())
                continue;
            bool unit_exists = false;
            for (const Master& known : books.units)
                unit_exists = unit_exists || same_name(known.name, unit);
            if (!unit_exists)
                return QStringLiteral("Unit '%1' does not exist!").arg(unit);
            if (!item->base_units.isEmpty() && !same_name(item->base_units, unit))
                return QStringLiteral("Stock Item '%1' is kept in '%2', not in '%3'.")
                    .arg(entry.stock_item, item->base_units, unit);
        }
        if (const Node* allocation = node.child(u"ACCOUNTINGALLOCATIONS.LIST"))
            entry.ledger = allocation->child_text(u"LEDGERNAME");
    } else {
        entry.ledger = node.child_text(u"LEDGERNAME");
        if (entry.ledger.isEmpty())
            return QStringLiteral("Ledger name is missing in a ledger entry.");
        entry.is_party_ledger = same_name(node.child_text(u"ISPARTYLEDGER"), QStringLiteral("Yes"));
    }
    const QString what = inventory ? QStringLiteral("Stock Item '%1'").arg(entry.stock_item)
                                   : QStringLiteral("Ledger '%1'").arg(entry.ledger);
    const QString amount_text = node.child_text(u"AMOUNT");
    const AmountReading amount = read_amount(amount_text);
    if (amount.status == AmountReading::NotANumber)
        return QStringLiteral("%1 has an amount '%2' that is not a number.").arg(what, amount_text);
    if (amount.status == AmountReading::OutOfRange)
        return QStringLiteral("%1 has an amount '%2' that is out of range.").arg(what, amount_text);
    entry.paise = amount.paise;
    const QString deemed = node.child_text(u"ISDEEMEDPOSITIVE");
    entry.is_deemed_positive = same_name(deemed, QStringLiteral("Yes"));
    // A debit (negative amount) is deemed positive; a credit is not.
    if ((entry.paise < 0 && !entry.is_deemed_positive) || (entry.paise > 0 && entry.is_deemed_positive))
        return QStringLiteral("%1 has ISDEEMEDPOSITIVE '%2' but its amount %3 is a %4.")
            .arg(what, deemed.isEmpty() ? QStringLiteral("No") : deemed, money(entry.paise),
                 entry.paise < 0 ? QStringLiteral("debit") : QStringLiteral("credit"));
    return QString();
}

QString import_voucher(Books& books, const Node& node, const QString& company, Voucher& voucher)
{
    if (!company.isEmpty() && !same_name(company, books.company))
        return QStringLiteral("Company '%1' is not open in TallyPrime; the open company is '%2'.")
            .arg(company, books.company);
    const QString action = node.attribute(u"ACTION").trimmed();
    if (!action.isEmpty() && !same_name(action, QStringLiteral("Create")))
        return QStringLiteral("Voucher ACTION '%1' is not supported; only Create is.").arg(action);

    voucher.type = node.child_text(u"VOUCHERTYPENAME");
    if (voucher.type.isEmpty())
        voucher.type = node.attribute(u"VCHTYPE").trimmed();
    bool known_type = false;
    for (const QString& type : voucher_types()) {
        if (same_name(type, voucher.type)) {
            voucher.type = type;
            known_type = true;
        }
    }
    if (!known_type)
        return QStringLiteral("Voucher Type '%1' does not exist!").arg(voucher.type);

    voucher.date = node.child_text(u"DATE");
    bool eight_digits = voucher.date.size() == 8;
    for (const QChar c : voucher.date)
        eight_digits = eight_digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!eight_digits || !QDate::fromString(voucher.date, QStringLiteral("yyyyMMdd")).isValid())
        return QStringLiteral("Voucher date '%1' is not a valid date.").arg(voucher.date);

    voucher.guid = node.child_text(u"GUID");
    if (!voucher.guid.isEmpty()) {
        for (const Voucher& existing : books.vouchers) {
            if (existing.guid == voucher.guid)
                return QStringLiteral("A voucher with GUID '%1' already exists.").arg(voucher.guid);
        }
    }
    voucher.reference = node.child_text(u"REFERENCE");
    voucher.narration = node.child(u"NARRATION") ? node.child(u"NARRATION")->text : QString();
    voucher.party_ledger = node.child_text(u"PARTYLEDGERNAME");

    // Every ledger the voucher names anywhere must exist.
    std::vector<const Node*> names;
    node.descendants(u"LEDGERNAME", names);
    for (const Node* name : names) {
        if (!books.find_ledger(name->text.trimmed()))
            return QStringLiteral("Ledger '%1' does not exist!").arg(name->text.trimmed());
    }

    // Debits and credits are summed apart, each checked: entries that each
    // fit can still add up beyond 64 bits, and a wrapped sum could balance.
    qint64 debits = 0;
    qint64 credits = 0;
    bool sums_fit = true;
    const auto add = [&](const Entry& entry) {
        qint64& side = entry.paise < 0 ? debits : credits;
        sums_fit = sums_fit && !__builtin_add_overflow(side, entry.paise < 0 ? -entry.paise : entry.paise, &side);
    };
    for (const char* list : {"ALLLEDGERENTRIES.LIST", "LEDGERENTRIES.LIST"}) {
        for (const Node* entry_node : node.all(QString::fromLatin1(list))) {
            Entry entry;
            const QString error = read_entry(books, *entry_node, false, entry);
            if (!error.isEmpty())
                return error;
            add(entry);
            voucher.entries.push_back(entry);
        }
    }
    for (const char* list : {"ALLINVENTORYENTRIES.LIST", "INVENTORYENTRIES.LIST"}) {
        for (const Node* entry_node : node.all(QString::fromLatin1(list))) {
            Entry entry;
            const QString error = read_entry(books, *entry_node, true, entry);
            if (!error.isEmpty())
                return error;
            add(entry);
            voucher.inventory_entries.push_back(entry);
        }
    }
    if (voucher.entries.empty() && voucher.inventory_entries.empty())
        return QStringLiteral("Voucher has no entries.");
    if (!sums_fit)
        return QStringLiteral("Voucher totals are out of range! Dr or Cr is above %1").arg(money(MAX_PAISE));
    if (debits != credits)
        return QStringLiteral("Voucher totals do not match! Dr: %1 Dr Cr: %2 Cr").arg(money(debits), money(credits));
    return QString();
}

// Creates or alters one master; an error text when it is refused.
QString import_master(Books& books, const Node& node, bool strict, ImportCounts& counts)
{
    const QString kind = node.tag.toUpper();
    const QString name = master_name(node);
    const QString label = kind == QLatin1String("LEDGER")       ? QStringLiteral("Ledger")
                          : kind == QLatin1String("GROUP")      ? QStringLiteral("Group")
                          : kind == QLatin1String("UNIT")       ? QStringLiteral("Unit")
                          : kind == QLatin1String("STOCKGROUP") ? QStringLiteral("Stock Group")
                                                                : QStringLiteral("Stock Item");
    if (name.isEmpty())
        return QStringLiteral("%1 name is missing.").arg(label);
    const QString action = node.attribute(u"ACTION").trimmed();
    if (!action.isEmpty() && !same_name(action, QStringLiteral("Create")) &&
        !same_name(action, QStringLiteral("Alter")) && !same_name(action, QStringLiteral("Create/Alter")))
        return QStringLiteral("%1 '%2': ACTION '%3' is not supported.").arg(label, name, action);
    const QString parent = node.child_text(u"PARENT");

    bool exists = false;
    if (kind == QLatin1String("LEDGER"))
        exists = books.find_ledger(name) != nullptr;
    else if (kind == QLatin1String("GROUP"))
        exists = books.has_group(name);
    else if (kind == QLatin1String("UNIT"))
        exists = find_named(books.units, name) != nullptr;
    else if (kind == QLatin1String("STOCKGROUP"))
        exists = find_named(books.stock_groups, name) != nullptr;
    else
        exists = find_named(books.stock_items, name) != nullptr;

    if (exists && (strict || same_name(action, QStringLiteral("Create"))))
        return QStringLiteral("%1 '%2' already exists.").arg(label, name);
    if (!exists && same_name(action, QStringLiteral("Alter")))
        return QStringLiteral("%1 '%2' does not exist!").arg(label, name);

    if (kind == QLatin1String("LEDGER") || kind == QLatin1String("GROUP")) {
        if (kind == QLatin1String("GROUP") && parent.isEmpty() && exists) {
            // Altering a group without naming a parent keeps its parent.
        } else if (!books.has_group(parent)) {
            return QStringLiteral("%1 '%2': Group '%3' does not exist!").arg(label, name, parent);
        }
    }
    const bool primary = parent.isEmpty() || same_name(parent, QStringLiteral("Primary"));
    if ((kind == QLatin1String("STOCKGROUP") || kind == QLatin1String("STOCKITEM")) && !primary &&
        !find_named(books.stock_groups, parent))
        return QStringLiteral("%1 '%2': Stock Group '%3' does not exist!").arg(label, name, parent);
    const QString units = node.child_text(u"BASEUNITS");
    if (kind == QLatin1String("STOCKITEM") && !units.isEmpty() && !find_named(books.units, units))
        return QStringLiteral("%1 '%2': Unit '%3' does not exist!").arg(label, name, units);

    if (kind == QLatin1String("LEDGER")) {
        if (Ledger* ledger = const_cast<Ledger*>(books.find_ledger(name)))
            ledger->parent = parent;
        else
            books.ledgers.push_back({name, parent});
    } else {
        std::vector<Master>& list = kind == QLatin1String("GROUP")        ? books.groups
                                    : kind == QLatin1String("UNIT")       ? books.units
                                    : kind == QLatin1String("STOCKGROUP") ? books.stock_groups
                                                                          : books.stock_items;
        Master* master = find_named(list, name);
        if (!master) {
            list.push_back({name, QString(), QString()});
            master = &list.back();
        }
        if (!(kind == QLatin1String("GROUP") && parent.isEmpty()))
            master->parent = kind == QLatin1String("UNIT") ? QString() : parent;
        if (kind == QLatin1String("STOCKITEM"))
            master->base_units = units;
    }
    ++books.last_master_id;
    if (exists)
        ++counts.altered;
    else
        ++counts.created;
    return QString();
}

Outcome import_request(Books& books, const Node& envelope, bool strict)
{
    const Node* body = envelope.child(u"BODY");
    const Node* import = body ? body->child(u"IMPORTDATA") : nullptr;
    const Node* description = import ? import->child(u"REQUESTDESC") : nullptr;
    const QString report = description ? description->child_text(u"REPORTNAME") : QString();
    if (!same_name(report, QStringLiteral("Vouchers")) && !same_name(report, QStringLiteral("All Masters")))
        return {unknown_request_answer(QStringLiteral("Unknown Request, cannot be processed")), false,
                QStringLiteral("import of unknown report '%1'").arg(report)};
    QString company;
    if (const Node* variables = description->child(u"STATICVARIABLES"))
        company = variables->child_text(u"SVCURRENTCOMPANY");

    ImportCounts counts;
    const Node* data = import->child(u"REQUESTDATA");
    if (data) {
        for (const Node* message : data->all(u"TALLYMESSAGE")) {
            for (const auto& object : message->children) {
                const QString kind = object->tag.toUpper();
                QString error;
                if (kind == QLatin1String("VOUCHER")) {
                    Voucher voucher;
                    error = import_voucher(books, *object, company, voucher);
                    if (error.isEmpty()) {
                        voucher.id = ++books.last_voucher_id;
                        books.vouchers.push_back(std::move(voucher));
                        ++counts.created;
                    }
                } else if (kind == QLatin1String("LEDGER") || kind == QLatin1String("GROUP") ||
                           kind == QLatin1String("UNIT") || kind == QLatin1String("STOCKGROUP") ||
                           kind == QLatin1String("STOCKITEM")) {
                    if (!company.isEmpty() && !same_name(company, books.company))
                        error = QStringLiteral("Company '%1' is not open in TallyPrime; the open company is '%2'.")
                                    .arg(company, books.company);
                    else
                        error = import_master(books, *object, strict, counts);
                } else {
                    ++counts.ignored;
                }
                if (!error.isEmpty()) {
                    ++counts.errors;
                    counts.line_errors.append(error);
                }
            }
        }
    }
    return {import_answer(books, counts), counts.created + counts.altered > 0,
            QStringLiteral("import %1: created %2, altered %3, errors %4")
                .arg(report)
                .arg(counts.created)
                .arg(counts.altered)
                .arg(counts.errors),
            counts};
}

QString collection_envelope(const QString& objects)
{
    return QStringLiteral("<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>1</STATUS>\r\n </HEADER>\r\n"
                          " <BODY>\r\n  <DESC>\r\n   <CMPINFO>\r\n    <COMPANY>0</COMPANY>\r\n    <GROUP>0</GROUP>\r\n"
                          "    <LEDGER>0</LEDGER>\r\n   </CMPINFO>\r\n  </DESC>\r\n  <DATA>\r\n   <COLLECTION>\r\n") +
           objects + QStringLiteral("   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n");
}

Outcome export_request(const Books& books, const Node& envelope)
{
    const Node* header = envelope.child(u"HEADER");
    const QString type = header->child_text(u"TYPE");
    const QString id = header->child_text(u"ID");
    if (!same_name(type, QStringLiteral("Collection")))
        return {unknown_request_answer(QStringLiteral("Unknown Request, cannot be processed")), false,
                QStringLiteral("export of unknown type '%1'").arg(type)};
    const Node* body = envelope.child(u"BODY");
    const Node* description = body ? body->child(u"DESC") : nullptr;
    const Node* tdl = description ? description->child(u"TDL") : nullptr;
    const Node* message = tdl ? tdl->child(u"TDLMESSAGE") : nullptr;
    const Node* collection = nullptr;
    if (message) {
        for (const Node* candidate : message->all(u"COLLECTION")) {
            if (same_name(candidate->attribute(u"NAME"), id))
                collection = candidate;
        }
    }
    if (!collection)
        return {unknown_request_answer(QStringLiteral("Could not find Collection '%1'").arg(id)), false,
                QStringLiteral("export of unknown collection '%1'").arg(id)};
    if (const Node* variables = description->child(u"STATICVARIABLES")) {
        const QString company = variables->child_text(u"SVCURRENTCOMPANY");
        if (!company.isEmpty() && !same_name(company, books.company))
            return {unknown_request_answer(QStringLiteral("Could not set 'SVCurrentCompany' to '%1'").arg(company)),
                    false, QStringLiteral("export for company '%1' that is not open").arg(company)};
    }

    const QString object_type = collection->child_text(u"TYPE");
    QStringList fetch;
    for (const QString& field : collection->child_text(u"FETCH").split(QLatin1Char(','), Qt::SkipEmptyParts))
        fetch.append(field.trimmed().toUpper());

    if (same_name(object_type, QStringLiteral("Company"))) {
        const QString filter = collection->child_text(u"FILTER");
        if (!filter.isEmpty()) {
            QString formula;
            for (const Node* system : message->all(u"SYSTEM")) {
                if (same_name(system->attribute(u"TYPE"), QStringLiteral("Formulae")) &&
                    same_name(system->attribute(u"NAME"), filter))
                    formula = system->text;
            }
            formula.remove(QLatin1Char(' '));
            // The one open company is the current company, so the only
            // formula served is the one that keeps it.
            if (!same_name(formula, QStringLiteral("$Name=$$CurrentCompany")))
                return {unknown_request_answer(QStringLiteral("Could not evaluate filter '%1'").arg(filter)), false,
                        QStringLiteral("company export with unknown filter '%1'").arg(filter)};
        }
        const QString name = escape(books.company);
        const QString object = QStringLiteral("    <COMPANY NAME=\"%1\" RESERVEDNAME=\"\">\r\n"
                                              "     <NAME TYPE=\"String\">%1</NAME>\r\n    </COMPANY>\r\n")
                                   .arg(name);
        return {collection_envelope(object), false, QStringLiteral("export current company")};
    }
    if (same_name(object_type, QStringLiteral("Ledger"))) {
        QString objects;
        for (const Ledger& ledger : books.ledgers) {
            objects += QStringLiteral("    <LEDGER NAME=\"%1\" RESERVEDNAME=\"\">\r\n").arg(escape(ledger.name));
            if (fetch.contains(QLatin1String("PARENT")))
                objects += QStringLiteral("     <PARENT TYPE=\"String\">%1</PARENT>\r\n").arg(escape(ledger.parent));
            if (fetch.contains(QLatin1String("NAME")))
                objects += QStringLiteral("     <LANGUAGENAME.LIST>\r\n      <NAME.LIST TYPE=\"String\">\r\n"
                                          "       <NAME>%1</NAME>\r\n      </NAME.LIST>\r\n"
                                          "      <LANGUAGEID TYPE=\"Number\"> 1033</LANGUAGEID>\r\n"
                                          "     </LANGUAGENAME.LIST>\r\n")
                               .arg(escape(ledger.name));
            objects += QStringLiteral("    </LEDGER>\r\n");
        }
        return {collection_envelope(objects), false,
                QStringLiteral("export %1 ledgers").arg(books.ledgers.size())};
    }
    QString compact_type = object_type;
    compact_type.remove(QLatin1Char(' '));
    if (same_name(compact_type, QStringLiteral("Vouchers:Ledger"))) {
        // The ledger vouchers collection: the vouchers with an entry for the
        // ledger named in CHILDOF, dated SVFROMDATE to SVTODATE.
        const QString ledger = collection->child_text(u"CHILDOF");
        if (!books.find_ledger(ledger))
            return {unknown_request_answer(QStringLiteral("Ledger '%1' does not exist!").arg(ledger)), false,
                    QStringLiteral("export of vouchers of unknown ledger '%1'").arg(ledger)};
        QString from;
        QString to;
        if (const Node* variables = description->child(u"STATICVARIABLES")) {
            from = variables->child_text(u"SVFROMDATE");
            to = variables->child_text(u"SVTODATE");
        }
        QString objects;
        int count = 0;
        for (const Voucher& voucher : books.vouchers) {
            if ((!from.isEmpty() && voucher.date < from) || (!to.isEmpty() && voucher.date > to))
                continue;
            bool names_ledger = false;
            for (const Entry& entry : voucher.entries)
                names_ledger = names_ledger || same_name(entry.ledger, ledger);
            if (!names_ledger)
                continue;
            ++count;
            objects += QStringLiteral("    <VOUCHER REMOTEID=\"%1\" VCHTYPE=\"%2\" ACTION=\"Create\" "
                                      "OBJVIEW=\"Accounting Voucher View\">\r\n"
                                      "     <DATE TYPE=\"Date\">%3</DATE>\r\n     <GUID TYPE=\"String\">%1</GUID>\r\n"
                                      "     <NARRATION TYPE=\"String\">%4</NARRATION>\r\n"
                                      "     <VOUCHERTYPENAME TYPE=\"String\">%2</VOUCHERTYPENAME>\r\n"
                                      "     <REFERENCE TYPE=\"String\">%5</REFERENCE>\r\n")
                           .arg(escape(voucher.guid), escape(voucher.type), voucher.date, escape(voucher.narration),
                                escape(voucher.reference));
            for (const Entry& entry : voucher.entries)
                objects += QStringLiteral("     <ALLLEDGERENTRIES.LIST>\r\n      <LEDGERNAME TYPE=\"String\">%1"
                                          "</LEDGERNAME>\r\n      <ISDEEMEDPOSITIVE TYPE=\"Logical\">%2"
                                          "</ISDEEMEDPOSITIVE>\r\n      <AMOUNT TYPE=\"Amount\">%3</AMOUNT>\r\n"
                                          "     </ALLLEDGERENTRIES.LIST>\r\n")
                               .arg(escape(entry.ledger),
                                    entry.is_deemed_positive ? QStringLiteral("Yes") : QStringLiteral("No"),
                                    money(entry.paise));
            objects += QStringLiteral("    </VOUCHER>\r\n");
        }
        return {collection_envelope(objects), false,
                QStringLiteral("export %1 vouchers of ledger '%2'").arg(count).arg(ledger)};
    }
    return {unknown_request_answer(QStringLiteral("Unknown collection type '%1'").arg(object_type)), false,
            QStringLiteral("export of unknown object type '%1'").arg(object_type)};
}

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
    std::optional<qint64> integer(const QJsonObject& object, const char* key, const QString& where, bool required)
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
        const std::vector<QJsonObject> found = objects(array(masters, key, QStringLiteral("masters"), false), where);
        for (std::size_t i = 0; i < found.size() && !failed(); ++i) {
            const QString at = QStringLiteral("%1 item %2").arg(where).arg(i + 1);
            list.push_back({text(found[i], "name", at), text(found[i], "parent", at),
                            with_units ? text(found[i], "base_units", at, false) : QString()});
        }
        return list;
    }

    std::vector<Entry> entries(const QJsonObject& voucher, const char* key, bool inventory, const QString& where)
    {
        std::vector<Entry> list;
        const std::vector<QJsonObject> found = objects(array(voucher, key, where), QStringLiteral("%1 %2").arg(where, QLatin1String(key)));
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

std::vector<Ledger> Books::default_ledgers()
{
    return {{"Cash", "Cash-in-Hand"},
            {"Bank Account", "Bank Accounts"},
            {"Suspense", "Suspense A/c"},
            {"Purchase Accounts", "Purchase Accounts"},
            {"Input CGST", "Duties & Taxes"},
            {"Input SGST", "Duties & Taxes"},
            {"Input IGST", "Duties & Taxes"}};
}

const QStringList& Books::predefined_groups()
{
    static const QStringList groups = {
        "Bank Accounts",       "Bank OCC A/c",           "Branch / Divisions",     "Capital Account",
        "Cash-in-Hand",        "Current Assets",         "Current Liabilities",    "Deposits (Asset)",
        "Direct Expenses",     "Direct Incomes",         "Duties & Taxes",         "Fixed Assets",
        "Indirect Expenses",   "Indirect Incomes",       "Investments",            "Loans & Advances (Asset)",
        "Loans (Liability)",   "Misc. Expenses (ASSET)", "Provisions",             "Purchase Accounts",
        "Reserves & Surplus",  "Sales Accounts",         "Secured Loans",          "Stock-in-Hand",
        "Sundry Creditors",    "Sundry Debtors",         "Suspense A/c",           "Unsecured Loans"};
    return groups;
}

bool Books::has_group(const QString& name) const
{
    if (name.isEmpty())
        return false;
    if (predefined_groups().contains(name, Qt::CaseInsensitive))
        return true;
    for (const Master& group : groups) {
        if (same_name(group.name, name))
            return true;
    }
    return false;
}

const Ledger* Books::find_ledger(const QString& name) const
{
    for (const Ledger& ledger : ledgers) {
        if (same_name(ledger.name, name))
            return &ledger;
    }
    return nullptr;
}

Books::Checkpoint Books::checkpoint() const
{
    return {vouchers.size(), last_voucher_id, last_master_id, ledgers, groups, units, stock_groups, stock_items};
}

void Books::restore(Checkpoint checkpoint)
{
    vouchers.resize(checkpoint.vouchers);
    last_voucher_id = checkpoint.last_voucher_id;
    last_master_id = checkpoint.last_master_id;
    ledgers = std::move(checkpoint.ledgers);
    groups = std::move(checkpoint.groups);
    units = std::move(checkpoint.units);
    stock_groups = std::move(checkpoint.stock_groups);
    stock_items = std::move(checkpoint.stock_items);
}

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
    const std::vector<QJsonObject> vouchers = read.objects(read.array(json, "vouchers", QString()), "vouchers");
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

QString unsaved_import_answer(const Books& books, const ImportCounts& counts, const QString& reason)
{
    ImportCounts undone;
    undone.ignored = counts.ignored;
    undone.errors = counts.errors + counts.created + counts.altered;
    undone.line_errors = counts.line_errors;
    undone.line_errors.append(
        QStringLiteral("Could not save the data of company '%1' (%2); nothing of this import was kept.")
            .arg(books.company, reason));
    return import_answer(books, undone);
}

Outcome handle_request(Books& books, const QString& xml, bool strict_masters)
{
    Unreadable why = Unreadable::None;
    const std::unique_ptr<Node> root = parse(xml, why);
    if (why == Unreadable::Dtd)
        return {unknown_request_answer(QStringLiteral("DOCTYPE is not allowed in an XML request")), false,
                QStringLiteral("request with a DTD refused")};
    if (why == Unreadable::TooDeep)
        return {unknown_request_answer(QStringLiteral("Elements nest deeper than %1 levels").arg(MAX_ELEMENT_DEPTH)),
                false, QStringLiteral("request nested too deep refused")};
    if (!root || !same_name(root->tag, QStringLiteral("ENVELOPE")) || !root->child(u"HEADER"))
        return {unknown_request_answer(QStringLiteral("Unknown Request, cannot be processed")), false,
                QStringLiteral("request that is not a TallyPrime envelope")};
    const QString request = root->child(u"HEADER")->child_text(u"TALLYREQUEST");
    if (same_name(request, QStringLiteral("Import Data")) || same_name(request, QStringLiteral("Import")))
        return import_request(books, *root, strict_masters);
    if (same_name(request, QStringLiteral("Export")) || same_name(request, QStringLiteral("Export Data")))
        return export_request(books, *root);
    return {unknown_request_answer(QStringLiteral("Unknown Request, cannot be processed")), false,
            QStringLiteral("unknown TALLYREQUEST '%1'").arg(request)};
}

std::optional<Fault> parse_fault(const QString& fault_text, QString* error)
{
    const QStringList parts = fault_text.split(QLatin1Char(':'));
    const auto fail = [&](const QString& message) -> std::optional<Fault> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (parts.size() < 2)
        return fail(QStringLiteral("a fault is N:KIND (hang, reset, empty, http500, notxml, refuse, delay:MS)"));
    Fault fault;
    bool ok = false;
    fault.request = parts[0].toInt(&ok);
    if (!ok || fault.request < 1)
        return fail(QStringLiteral("the request number of fault '%1' is not a positive number").arg(fault_text));
    const QString kind = parts[1].toLower();
    if (kind == QLatin1String("delay")) {
        fault.kind = Fault::Kind::Delay;
        fault.delay_ms = parts.value(2).toInt(&ok);
        if (parts.size() != 3 || !ok || fault.delay_ms < 0)
            return fail(QStringLiteral("a delay fault is N:delay:MS"));
        return fault;
    }
    if (parts.size() != 2)
        return fail(QStringLiteral("unknown fault '%1'").arg(fault_text));
    if (kind == QLatin1String("hang"))
        fault.kind = Fault::Kind::Hang;
    else if (kind == QLatin1String("reset"))
        fault.kind = Fault::Kind::Reset;
    else if (kind == QLatin1String("empty"))
        fault.kind = Fault::Kind::Empty;
    else if (kind == QLatin1String("http500"))
        fault.kind = Fault::Kind::Http500;
    else if (kind == QLatin1String("notxml"))
        fault.kind = Fault::Kind::NotXml;
    else if (kind == QLatin1String("refuse"))
        fault.kind = Fault::Kind::Refuse;
    else
        return fail(QStringLiteral("unknown fault kind '%1'").arg(parts[1]));
    return fault;
}

} // namespace tally_sim
