// Import requests: vouchers and masters taken into the books with
// TallyPrime's checks. Where TallyPrime is strict (unknown ledgers,
// unbalanced vouchers, a voucher for a company that is not open) the
// simulator is strict too, so that a posting that passes here does not fail
// on a real TallyPrime for those reasons.
#include "internal.h"

#include <QDate>
#include <QRegularExpression>
#include <optional>

namespace tally_sim {

namespace {

template <typename T> T* find_named(std::vector<T>& items, const QString& name)
{
    for (T& item : items) {
        if (_same_name(item.name, name))
            return &item;
    }
    return nullptr;
}

const QStringList& voucher_types()
{
    static const QStringList types = {"Payment", "Receipt",  "Contra",      "Journal",
                                      "Sales",   "Purchase", "Credit Note", "Debit Note"};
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

QString import_answer(const Books& books, const ImportCounts& counts)
{
    QString out = QStringLiteral("<RESPONSE>\r\n");
    for (const QString& line : counts.line_errors)
        out += QStringLiteral(" <LINEERROR>%1</LINEERROR>\r\n").arg(_escape(line));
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
            if (_same_name(candidate.name, entry.stock_item))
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
                unit_exists = unit_exists || _same_name(known.name, unit);
            if (!unit_exists)
                return QStringLiteral("Unit '%1' does not exist!").arg(unit);
            if (!item->base_units.isEmpty() && !_same_name(item->base_units, unit))
                return QStringLiteral("Stock Item '%1' is kept in '%2', not in '%3'.")
                    .arg(entry.stock_item, item->base_units, unit);
        }
        if (const Node* allocation = node.child(u"ACCOUNTINGALLOCATIONS.LIST"))
            entry.ledger = allocation->child_text(u"LEDGERNAME");
    } else {
        entry.ledger = node.child_text(u"LEDGERNAME");
        if (entry.ledger.isEmpty())
            return QStringLiteral("Ledger name is missing in a ledger entry.");
        entry.is_party_ledger = _same_name(node.child_text(u"ISPARTYLEDGER"), QStringLiteral("Yes"));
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
    entry.is_deemed_positive = _same_name(deemed, QStringLiteral("Yes"));
    // A debit (negative amount) is deemed positive; a credit is not.
    if ((entry.paise < 0 && !entry.is_deemed_positive) || (entry.paise > 0 && entry.is_deemed_positive))
        return QStringLiteral("%1 has ISDEEMEDPOSITIVE '%2' but its amount %3 is a %4.")
            .arg(what, deemed.isEmpty() ? QStringLiteral("No") : deemed, money(entry.paise),
                 entry.paise < 0 ? QStringLiteral("debit") : QStringLiteral("credit"));
    return QString();
}

// The one ledger all of a voucher's ledger entries name (as the books spell
// it), when there is one and no stock item.
std::optional<QString> only_ledger(const Books& books, const Voucher& voucher)
{
    if (voucher.entries.empty() || !voucher.inventory_entries.empty())
        return std::nullopt;
    const Ledger* first = books.find_ledger(voucher.entries.front().ledger);
    for (const Entry& entry : voucher.entries) {
        if (!first || books.find_ledger(entry.ledger) != first)
            return std::nullopt;
    }
    return first->name;
}

QString import_voucher(Books& books, const Node& node, const QString& company, Voucher& voucher)
{
    if (!company.isEmpty() && !_same_name(company, books.company))
        return QStringLiteral("Company '%1' is not open in TallyPrime; the open company is '%2'.")
            .arg(company, books.company);
    const QString action = node.attribute(u"ACTION").trimmed();
    if (!action.isEmpty() && !_same_name(action, QStringLiteral("Create")))
        return QStringLiteral("Voucher ACTION '%1' is not supported; only Create is.").arg(action);

    voucher.type = node.child_text(u"VOUCHERTYPENAME");
    if (voucher.type.isEmpty())
        voucher.type = node.attribute(u"VCHTYPE").trimmed();
    bool known_type = false;
    for (const QString& type : voucher_types()) {
        if (_same_name(type, voucher.type)) {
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
        sums_fit =
            sums_fit && !__builtin_add_overflow(side, entry.paise < 0 ? -entry.paise : entry.paise, &side);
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
    // TallyPrime will not save a voucher that debits and credits one ledger
    // and nothing else: it moves no money anywhere.
    if (const std::optional<QString> only = only_ledger(books, voucher); only && debits != 0 && credits != 0)
        return QStringLiteral("Ledger '%1' cannot be both debited and credited in the same voucher.")
            .arg(*only);
    if (!sums_fit)
        return QStringLiteral("Voucher totals are out of range! Dr or Cr is above %1").arg(money(MAX_PAISE));
    // A voucher of nil amounts (or of amounts that round to nil, below half
    // a paisa) moves no money: TallyPrime keeps no such voucher.
    if (debits == 0 && credits == 0)
        return QStringLiteral("Voucher totals are zero! Every amount is nil or below half a paisa.");
    if (debits != credits)
        return QStringLiteral("Voucher totals do not match! Dr: %1 Dr Cr: %2 Cr")
            .arg(money(debits), money(credits));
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
    if (!action.isEmpty() && !_same_name(action, QStringLiteral("Create")) &&
        !_same_name(action, QStringLiteral("Alter")) && !_same_name(action, QStringLiteral("Create/Alter")))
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

    if (exists && (strict || _same_name(action, QStringLiteral("Create"))))
        return QStringLiteral("%1 '%2' already exists.").arg(label, name);
    if (!exists && _same_name(action, QStringLiteral("Alter")))
        return QStringLiteral("%1 '%2' does not exist!").arg(label, name);

    if (kind == QLatin1String("LEDGER") || kind == QLatin1String("GROUP")) {
        if (kind == QLatin1String("GROUP") && parent.isEmpty() && exists) {
            // Altering a group without naming a parent keeps its parent.
        } else if (!books.has_group(parent)) {
            return QStringLiteral("%1 '%2': Group '%3' does not exist!").arg(label, name, parent);
        }
    }
    const bool primary = parent.isEmpty() || _same_name(parent, QStringLiteral("Primary"));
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

} // namespace

Outcome _import_request(Books& books, const Node& envelope, bool strict)
{
    const Node* body = envelope.child(u"BODY");
    const Node* import = body ? body->child(u"IMPORTDATA") : nullptr;
    const Node* description = import ? import->child(u"REQUESTDESC") : nullptr;
    const QString report = description ? description->child_text(u"REPORTNAME") : QString();
    if (!_same_name(report, QStringLiteral("Vouchers")) && !_same_name(report, QStringLiteral("All Masters")))
        return {_unknown_request_answer(QStringLiteral("Unknown Request, cannot be processed")), false,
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
                    if (!company.isEmpty() && !_same_name(company, books.company))
                        error = QStringLiteral(
                                    "Company '%1' is not open in TallyPrime; the open company is '%2'.")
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

} // namespace tally_sim
