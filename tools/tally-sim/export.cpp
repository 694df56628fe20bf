// Export requests: the collections clients ask for (the open company, its
// ledgers and groups, its units, stock groups and stock items, a ledger's
// vouchers), worded as TallyPrime words them.
#include "internal.h"

#include <QDate>
#include <tuple>

namespace tally_sim {

namespace {

QString collection_envelope(const QString& objects)
{
    return QStringLiteral(
               "<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>1</STATUS>\r\n </HEADER>\r\n"
               " <BODY>\r\n  <DESC>\r\n   <CMPINFO>\r\n    <COMPANY>0</COMPANY>\r\n    <GROUP>0</GROUP>\r\n"
               "    <LEDGER>0</LEDGER>\r\n   </CMPINFO>\r\n  </DESC>\r\n  <DATA>\r\n   <COLLECTION>\r\n") +
           objects + QStringLiteral("   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n");
}

} // namespace

Outcome _export_request(const Books& books, const Node& envelope)
{
    const Node* header = envelope.child(u"HEADER");
    const QString type = header->child_text(u"TYPE");
    const QString id = header->child_text(u"ID");
    if (!_same_name(type, QStringLiteral("Collection")))
        return {_unknown_request_answer(QStringLiteral("Unknown Request, cannot be processed")), false,
                QStringLiteral("export of unknown type '%1'").arg(type)};
    const Node* body = envelope.child(u"BODY");
    const Node* description = body ? body->child(u"DESC") : nullptr;
    const Node* tdl = description ? description->child(u"TDL") : nullptr;
    const Node* message = tdl ? tdl->child(u"TDLMESSAGE") : nullptr;
    const Node* collection = nullptr;
    if (message) {
        for (const Node* candidate : message->all(u"COLLECTION")) {
            if (_same_name(candidate->attribute(u"NAME"), id))
                collection = candidate;
        }
    }
    if (!collection)
        return {_unknown_request_answer(QStringLiteral("Could not find Collection '%1'").arg(id)), false,
                QStringLiteral("export of unknown collection '%1'").arg(id)};
    if (const Node* variables = description->child(u"STATICVARIABLES")) {
        const QString company = variables->child_text(u"SVCURRENTCOMPANY");
        if (!company.isEmpty() && !_same_name(company, books.company))
            return {_unknown_request_answer(
                        QStringLiteral("Could not set 'SVCurrentCompany' to '%1'").arg(company)),
                    false, QStringLiteral("export for company '%1' that is not open").arg(company)};
    }

    const QString object_type = collection->child_text(u"TYPE");
    QStringList fetch;
    for (const QString& field : collection->child_text(u"FETCH").split(QLatin1Char(','), Qt::SkipEmptyParts))
        fetch.append(field.trimmed().toUpper());

    if (_same_name(object_type, QStringLiteral("Company"))) {
        const QString filter = collection->child_text(u"FILTER");
        if (!filter.isEmpty()) {
            QString formula;
            for (const Node* system : message->all(u"SYSTEM")) {
                if (_same_name(system->attribute(u"TYPE"), QStringLiteral("Formulae")) &&
                    _same_name(system->attribute(u"NAME"), filter))
                    formula = system->text;
            }
            formula.remove(QLatin1Char(' '));
            // The one open company is the current company, so the only
            // formula served is the one that keeps it.
            if (!_same_name(formula, QStringLiteral("$Name=$$CurrentCompany")))
                return {_unknown_request_answer(QStringLiteral("Could not evaluate filter '%1'").arg(filter)),
                        false, QStringLiteral("company export with unknown filter '%1'").arg(filter)};
        }
        const QString name = _escape(books.company);
        const QString object = QStringLiteral("    <COMPANY NAME=\"%1\" RESERVEDNAME=\"\">\r\n"
                                              "     <NAME TYPE=\"String\">%1</NAME>\r\n    </COMPANY>\r\n")
                                   .arg(name);
        return {collection_envelope(object), false, QStringLiteral("export current company")};
    }
    if (_same_name(object_type, QStringLiteral("Ledger"))) {
        QString objects;
        for (const Ledger& ledger : books.ledgers) {
            objects +=
                QStringLiteral("    <LEDGER NAME=\"%1\" RESERVEDNAME=\"\">\r\n").arg(_escape(ledger.name));
            if (fetch.contains(QLatin1String("PARENT")))
                objects += QStringLiteral("     <PARENT TYPE=\"String\">%1</PARENT>\r\n")
                               .arg(_escape(ledger.parent));
            if (fetch.contains(QLatin1String("NAME")))
                objects += QStringLiteral("     <LANGUAGENAME.LIST>\r\n      <NAME.LIST TYPE=\"String\">\r\n"
                                          "       <NAME>%1</NAME>\r\n      </NAME.LIST>\r\n"
                                          "      <LANGUAGEID TYPE=\"Number\"> 1033</LANGUAGEID>\r\n"
                                          "     </LANGUAGENAME.LIST>\r\n")
                               .arg(_escape(ledger.name));
            objects += QStringLiteral("    </LEDGER>\r\n");
        }
        return {collection_envelope(objects), false,
                QStringLiteral("export %1 ledgers").arg(books.ledgers.size())};
    }
    QString compact_type = object_type;
    compact_type.remove(QLatin1Char(' '));
    // The inventory masters, by name: what a client checks for when an
    // import's answer did not say whether they were made.
    for (const auto& [master_type, tag, masters] :
         {std::tuple{u"Unit", u"UNIT", &books.units},
          std::tuple{u"StockGroup", u"STOCKGROUP", &books.stock_groups},
          std::tuple{u"StockItem", u"STOCKITEM", &books.stock_items}}) {
        if (!_same_name(compact_type, QString::fromUtf16(master_type)))
            continue;
        QString objects;
        for (const Master& master : *masters) {
            objects += QStringLiteral("    <%1 NAME=\"%2\" RESERVEDNAME=\"\">\r\n")
                           .arg(QString::fromUtf16(tag), _escape(master.name));
            if (fetch.contains(QLatin1String("PARENT")) && !master.parent.isEmpty())
                objects += QStringLiteral("     <PARENT TYPE=\"String\">%1</PARENT>\r\n")
                               .arg(_escape(master.parent));
            objects += QStringLiteral("    </%1>\r\n").arg(QString::fromUtf16(tag));
        }
        return {collection_envelope(objects), false,
                QStringLiteral("export %1 masters of type %2").arg(masters->size()).arg(object_type)};
    }
    if (_same_name(compact_type, QStringLiteral("Vouchers:Ledger"))) {
        // The ledger vouchers collection: the vouchers with an entry for the
        // ledger named in CHILDOF, dated SVFROMDATE to SVTODATE.
        const QString ledger = collection->child_text(u"CHILDOF");
        if (!books.find_ledger(ledger))
            return {_unknown_request_answer(QStringLiteral("Ledger '%1' does not exist!").arg(ledger)), false,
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
                names_ledger = names_ledger || _same_name(entry.ledger, ledger);
            if (!names_ledger)
                continue;
            ++count;
            objects += QStringLiteral(
                           "    <VOUCHER REMOTEID=\"%1\" VCHTYPE=\"%2\" ACTION=\"Create\" "
                           "OBJVIEW=\"Accounting Voucher View\">\r\n"
                           "     <DATE TYPE=\"Date\">%3</DATE>\r\n     <GUID TYPE=\"String\">%1</GUID>\r\n"
                           "     <NARRATION TYPE=\"String\">%4</NARRATION>\r\n"
                           "     <VOUCHERTYPENAME TYPE=\"String\">%2</VOUCHERTYPENAME>\r\n"
                           "     <REFERENCE TYPE=\"String\">%5</REFERENCE>\r\n")
                           .arg(_escape(voucher.guid), _escape(voucher.type), voucher.date,
                                _escape(voucher.narration), _escape(voucher.reference));
            for (const Entry& entry : voucher.entries)
                objects +=
                    QStringLiteral("     <ALLLEDGERENTRIES.LIST>\r\n      <LEDGERNAME TYPE=\"String\">%1"
                                   "</LEDGERNAME>\r\n      <ISDEEMEDPOSITIVE TYPE=\"Logical\">%2"
                                   "</ISDEEMEDPOSITIVE>\r\n      <AMOUNT TYPE=\"Amount\">%3</AMOUNT>\r\n"
                                   "     </ALLLEDGERENTRIES.LIST>\r\n")
                        .arg(_escape(entry.ledger),
                             entry.is_deemed_positive ? QStringLiteral("Yes") : QStringLiteral("No"),
                             money(entry.paise));
            objects += QStringLiteral("    </VOUCHER>\r\n");
        }
        return {collection_envelope(objects), false,
                QStringLiteral("export %1 vouchers of ledger '%2'").arg(count).arg(ledger)};
    }
    return {_unknown_request_answer(QStringLiteral("Unknown collection type '%1'").arg(object_type)), false,
            QStringLiteral("export of unknown object type '%1'").arg(object_type)};
}

} // namespace tally_sim
