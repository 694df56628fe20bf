// The TallyPrime documents of the purchase side: the masters the vouchers
// need, and one Purchase voucher per invoice.
#include "purchase_invoice/internal.h"

#include "core/internal.h"
#include "tally_export/internal.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace purchase_invoice {

using bank_parser::_round2;
using tally_export::_append_element;
using tally_export::_escape;

namespace {

const QUuid URL_NAMESPACE(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));

constexpr QStringView MESSAGE_OPEN = u"<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">";
constexpr QStringView MESSAGE_CLOSE = u"</TALLYMESSAGE>";
constexpr QStringView AUDIT_IDS =
    u"<OLDAUDITENTRYIDS.LIST TYPE=\"Number\"><OLDAUDITENTRYIDS>-1</OLDAUDITENTRYIDS></OLDAUDITENTRYIDS.LIST>";

QString envelope(QStringView report, const QString& company, const QString& messages)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE><HEADER>"
                                 "<TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>");
    _append_element(out, u"REPORTNAME", report);
    out += u"<STATICVARIABLES>";
    _append_element(out, u"SVCURRENTCOMPANY", _escape(company));
    out += u"</STATICVARIABLES></REQUESTDESC><REQUESTDATA>";
    out += messages;
    out += u"</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
    return out;
}

QString unit_of(const PurchaseInvoice& row)
{
    const QString unit = row.unit.trimmed();
    return unit.isEmpty() ? QStringLiteral("Nos") : unit;
}

// The taxes of a row that go to a tax ledger (the ledger is named and the
// tax is a plausible part of the row's bill); what is left of the row's
// amount is the value of its goods.
struct RowSplit
{
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double goods = 0.0;
};

RowSplit split_row(const PurchaseInvoice& row, const QString& cgst_ledger, const QString& sgst_ledger,
                   const QString& igst_ledger)
{
    RowSplit split;
    const double amount = _row_amount(row);
    split.cgst = cgst_ledger.isEmpty() ? 0.0 : row.cgst;
    split.sgst = sgst_ledger.isEmpty() ? 0.0 : row.sgst;
    split.igst = igst_ledger.isEmpty() ? 0.0 : row.igst;
    const double taxes = split.cgst + split.sgst + split.igst;
    if (split.cgst < 0.0 || split.sgst < 0.0 || split.igst < 0.0 || taxes >= std::abs(amount))
        split = {};
    split.goods = _round2(amount - split.cgst - split.sgst - split.igst);
    return split;
}

} // namespace

double _row_amount(const PurchaseInvoice& row)
{
    return row.total != 0.0 ? row.total : row.taxable;
}

QString _xml_amount(double amount)
{
    return tally_export::_amount(amount);
}

QString _quantity(double qty, const QString& unit)
{
    QString number;
    const double whole = std::round(qty);
    if (std::abs(qty - whole) < 0.0001) {
        number = QString::number(static_cast<qint64>(whole));
    } else {
        number = QString::number(qty, 'f', 3);
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return number + QLatin1Char(' ') + (unit.isEmpty() ? QStringLiteral("Nos") : unit);
}

QString _party_name(const PurchaseInvoice& row, const QString& party_ledger)
{
    const QString given = party_ledger.trimmed();
    if (!given.isEmpty())
        return given;
    const QString supplier = row.supplier.trimmed();
    // "Sundry Creditors" is a group: a voucher naming it as a ledger fails.
    return supplier.isEmpty() ? QStringLiteral("Supplier") : supplier;
}

QString purchase_invoice_masters_xml(const PurchaseInvoices& rows, const QString& company,
                                     const QString& purchase_ledger, const QString& party_ledger,
                                     const MasterKinds& kinds)
{
    // std::set orders by QString's operator<, which compares character codes.
    std::set<QString> units;
    std::set<std::pair<QString, QString>> items;
    std::set<QString> parties;
    for (const PurchaseInvoice& row : rows) {
        const QString name = row.item_name.trimmed();
        if (!name.isEmpty()) {
            units.insert(unit_of(row));
            items.insert({name, unit_of(row)});
        }
        parties.insert(_party_name(row, party_ledger));
    }

    QString messages;
    if (kinds.include_units) {
        for (const QString& unit : units) {
            const QString name = _escape(unit);
            messages += MESSAGE_OPEN;
            messages += QStringLiteral("<UNIT NAME=\"%1\" ACTION=\"Create/Alter\">").arg(name);
            _append_element(messages, u"NAME", name);
            _append_element(messages, u"FORMALNAME", name);
            messages += u"<ISSIMPLEUNIT>Yes</ISSIMPLEUNIT><DECIMALPLACES>3</DECIMALPLACES></UNIT>";
            messages += MESSAGE_CLOSE;
        }
    }
    const QString group = _escape(DEFAULT_STOCK_GROUP.toString());
    if (kinds.include_stock_group) {
        messages += MESSAGE_OPEN;
        messages += QStringLiteral("<STOCKGROUP NAME=\"%1\" ACTION=\"Create/Alter\">").arg(group);
        _append_element(messages, u"NAME", group);
        messages += u"<PARENT></PARENT><ISSUBLEDGER>No</ISSUBLEDGER><ISADDABLE>Yes</ISADDABLE>"
                    u"<GSTAPPLICABLE>Not Applicable</GSTAPPLICABLE></STOCKGROUP>";
        messages += MESSAGE_CLOSE;
    }
    if (kinds.include_items) {
        for (const auto& [item, unit] : items) {
            const QString name = _escape(item);
            messages += MESSAGE_OPEN;
            messages += QStringLiteral("<STOCKITEM NAME=\"%1\" ACTION=\"Create/Alter\">").arg(name);
            _append_element(messages, u"NAME", name);
            _append_element(messages, u"PARENT", group);
            messages += u"<CATEGORY></CATEGORY>";
            _append_element(messages, u"BASEUNITS", _escape(unit));
            messages += u"<GSTAPPLICABLE>Applicable</GSTAPPLICABLE><COSTINGMETHOD>Avg. Cost</COSTINGMETHOD>"
                        u"<VALUATIONMETHOD>Avg. Price</VALUATIONMETHOD></STOCKITEM>";
            messages += MESSAGE_CLOSE;
        }
    }
    const auto ledger = [&messages](const QString& ledger_name, QStringView parent, QStringView bill_wise,
                                    QStringView affects_stock) {
        const QString name = _escape(ledger_name);
        messages += MESSAGE_OPEN;
        messages += QStringLiteral("<LEDGER NAME=\"%1\" ACTION=\"Create/Alter\">").arg(name);
        _append_element(messages, u"NAME", name);
        _append_element(messages, u"PARENT", parent);
        _append_element(messages, u"ISBILLWISEON", bill_wise);
        _append_element(messages, u"AFFECTSSTOCK", affects_stock);
        messages += u"</LEDGER>";
        messages += MESSAGE_CLOSE;
    };
    if (kinds.include_ledger && !purchase_ledger.isEmpty())
        ledger(purchase_ledger, u"Purchase Accounts", u"No", u"Yes");
    if (kinds.include_party_ledgers) {
        for (const QString& party : parties)
            ledger(party, u"Sundry Creditors", u"Yes", u"No");
    }
    return envelope(u"All Masters", company, messages);
}

InvoiceGroupKey _invoice_group_key(const PurchaseInvoice& row, const QString& party_ledger)
{
    QString reference = row.invoice_no;
    if (reference.isEmpty())
        reference = row.source;
    if (reference.isEmpty())
        reference = QStringLiteral("Purchase Invoice");
    return {row.date, reference.trimmed(), _party_name(row, party_ledger), row.source, row.gstin};
}

QList<PurchaseInvoices> _group_invoices(const PurchaseInvoices& rows, const QString& party_ledger)
{
    QList<InvoiceGroupKey> keys;
    QList<PurchaseInvoices> groups;
    for (const PurchaseInvoice& row : rows) {
        const InvoiceGroupKey key = _invoice_group_key(row, party_ledger);
        const qsizetype at = keys.indexOf(key);
        if (at >= 0) {
            groups[at].append(row);
        } else {
            keys.append(key);
            groups.append({row});
        }
    }
    return groups;
}

QString _ledger_entry(const QString& ledger, double amount, bool is_party, QStringView list)
{
    if (ledger.isEmpty() || amount == 0.0)
        return QString();
    const QStringView deemed = amount < 0 ? QStringView(u"Yes") : QStringView(u"No");
    QString out;
    out += u'<';
    out += list;
    out += u'>';
    out += AUDIT_IDS;
    _append_element(out, u"LEDGERNAME", _escape(ledger));
    out += u"<GSTCLASS/>";
    _append_element(out, u"ISDEEMEDPOSITIVE", deemed);
    out += u"<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES>";
    _append_element(out, u"ISPARTYLEDGER", is_party ? QStringView(u"Yes") : QStringView(u"No"));
    _append_element(out, u"ISLASTDEEMEDPOSITIVE", deemed);
    _append_element(out, u"AMOUNT", _xml_amount(amount));
    out += u"<VATEXPAMOUNT>0.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST></BANKALLOCATIONS.LIST>"
           u"<BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST></";
    out += list;
    out += u'>';
    return out;
}

QString _invoice_party_ledger_entry(const QString& ledger, double amount, const QString& reference)
{
    if (ledger.isEmpty() || amount == 0.0)
        return QString();
    const QString amount_text = _xml_amount(std::abs(amount));
    const QString bill = reference.isEmpty() ? QStringLiteral("Purchase Invoice") : reference;
    QString out = QStringLiteral("<LEDGERENTRIES.LIST>");
    out += AUDIT_IDS;
    _append_element(out, u"LEDGERNAME", _escape(ledger));
    out += u"<GSTCLASS/><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><LEDGERFROMITEM>No</LEDGERFROMITEM>"
           u"<REMOVEZEROENTRIES>No</REMOVEZEROENTRIES><ISPARTYLEDGER>Yes</ISPARTYLEDGER>"
           u"<ISLASTDEEMEDPOSITIVE>No</ISLASTDEEMEDPOSITIVE>";
    _append_element(out, u"AMOUNT", amount_text);
    out += u"<VATEXPAMOUNT>0.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST></BANKALLOCATIONS.LIST><BILLALLOCATIONS.LIST>";
    _append_element(out, u"NAME", _escape(bill));
    out += u"<BILLTYPE>New Ref</BILLTYPE>";
    _append_element(out, u"AMOUNT", amount_text);
    out += u"</BILLALLOCATIONS.LIST></LEDGERENTRIES.LIST>";
    return out;
}

QString _inventory_entry(const PurchaseInvoice& row, const QString& purchase_ledger, double amount)
{
    QString item = row.item_name;
    if (item.isEmpty())
        item = row.narration;
    if (item.isEmpty())
        item = QStringLiteral("Purchase Item");
    const QString unit = row.unit.isEmpty() ? QStringLiteral("Nos") : row.unit;
    const double qty = row.qty != 0.0 ? row.qty : 1.0;
    const double rate = row.rate != 0.0 ? row.rate : amount / qty;
    const QString amount_text = _xml_amount(-std::abs(amount));
    const QString quantity = _escape(_quantity(qty, unit));
    QString out = QStringLiteral("<ALLINVENTORYENTRIES.LIST>");
    _append_element(out, u"STOCKITEMNAME", _escape(item));
    out += u"<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>";
    _append_element(out, u"RATE", _xml_amount(rate) + QLatin1Char('/') + _escape(unit));
    _append_element(out, u"AMOUNT", amount_text);
    _append_element(out, u"ACTUALQTY", quantity);
    _append_element(out, u"BILLEDQTY", quantity);
    out += u"<BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME><BATCHNAME>Primary Batch</BATCHNAME>"
           u"<DESTINATIONGODOWNNAME>Main Location</DESTINATIONGODOWNNAME>";
    _append_element(out, u"AMOUNT", amount_text);
    _append_element(out, u"ACTUALQTY", quantity);
    _append_element(out, u"BILLEDQTY", quantity);
    out += u"</BATCHALLOCATIONS.LIST><ACCOUNTINGALLOCATIONS.LIST>";
    out += AUDIT_IDS;
    _append_element(out, u"LEDGERNAME", _escape(purchase_ledger));
    out += u"<GSTCLASS/><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><LEDGERFROMITEM>No</LEDGERFROMITEM>"
           u"<REMOVEZEROENTRIES>No</REMOVEZEROENTRIES><ISPARTYLEDGER>No</ISPARTYLEDGER>";
    _append_element(out, u"AMOUNT", amount_text);
    out += u"</ACCOUNTINGALLOCATIONS.LIST></ALLINVENTORYENTRIES.LIST>";
    return out;
}

QString purchase_invoice_xml(const PurchaseInvoices& rows, const QString& company, const QString& party_ledger,
                             const QString& purchase_ledger, const QString& cgst_ledger, const QString& sgst_ledger,
                             const QString& igst_ledger)
{
    QString messages;
    const QList<PurchaseInvoices> groups = _group_invoices(rows, party_ledger);
    // How often each invoice's content came before it in this document: two
    // copies of one invoice file are one voucher, two real invoices alike
    // in every figure are two.
    QHash<QString, int> occurrences;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const int index = static_cast<int>(g) + 1;
        const PurchaseInvoices& group = groups[g];
        const PurchaseInvoice& first = group.first();
        double sum = 0.0;
        for (const PurchaseInvoice& row : group) {
            const double amount = _row_amount(row);
            if (!std::isfinite(amount) || std::fabs(amount) >= bank_parser::AMOUNT_LIMIT)
                throw bank_parser::UserError(
                    QStringLiteral("Amount at invoice row %1 cannot be written to the paisa.").arg(index));
            sum += amount;
        }
        const double total = _round2(sum);
        if (total == 0.0)
            continue;
        if (std::fabs(total) >= bank_parser::AMOUNT_LIMIT)
            throw bank_parser::UserError(
                QStringLiteral("Amount at invoice row %1 cannot be written to the paisa.").arg(index));
        if (total < 0.0)
            throw bank_parser::UserError(
                QStringLiteral("Invoice %1 totals %2: a return is a Debit Note, not a Purchase. Remove it from the "
                               "list and enter the return in TallyPrime.")
                    .arg(first.invoice_no.trimmed().isEmpty() ? QString::number(index) : first.invoice_no.trimmed(),
                         _xml_amount(total)));
        if (first.date.isEmpty())
            throw bank_parser::UserError(QStringLiteral("Voucher date missing at invoice row %1.").arg(index));
        const QString date = tally_export::tally_date(first.date);
        const QString party = _party_name(first, party_ledger);
        QString reference = first.invoice_no.trimmed();
        if (reference.isEmpty())
            reference = QStringLiteral("PINV-%1-%2").arg(date).arg(index, 5, 10, QLatin1Char('0'));
        const QString narration =
            first.narration.isEmpty() ? QStringLiteral("Purchase Invoice %1").arg(reference) : first.narration;
        // The voucher's identity is the invoice's content, never the file it
        // was read from or its place in the list: the same bill posted again
        // (or from a copy of its file) is refused by TallyPrime as known.
        const QString supplier = first.gstin.trimmed().isEmpty() ? party : first.gstin.trimmed().toUpper();
        const QString content = QStringList{QStringLiteral("corvane-purchase-invoice"), supplier, date,
                                            first.invoice_no.trimmed(), _xml_amount(total)}
                                    .join(QLatin1Char('|'));
        const int occurrence = ++occurrences[content];
        const QString guid =
            QUuid::createUuidV5(URL_NAMESPACE, (content + QLatin1Char('|') + QString::number(occurrence)).toUtf8())
                .toString(QUuid::WithoutBraces);

        // The tax of every row goes to its ledger; the goods carry the rest.
        RowSplit taxes;
        QList<RowSplit> splits;
        bool item_invoice = false;
        for (const PurchaseInvoice& row : group) {
            const RowSplit split = split_row(row, cgst_ledger, sgst_ledger, igst_ledger);
            taxes.cgst += split.cgst;
            taxes.sgst += split.sgst;
            taxes.igst += split.igst;
            taxes.goods += split.goods;
            splits.append(split);
            item_invoice = item_invoice || !row.item_name.isEmpty();
        }
        const QStringView view = item_invoice ? QStringView(u"Invoice Voucher View") : QStringView(u"Accounting Voucher View");
        const QStringView tax_list = item_invoice ? QStringView(u"LEDGERENTRIES.LIST") : QStringView(u"ALLLEDGERENTRIES.LIST");
        QString tax_entries;
        tax_entries += _ledger_entry(cgst_ledger, -_round2(taxes.cgst), false, tax_list);
        tax_entries += _ledger_entry(sgst_ledger, -_round2(taxes.sgst), false, tax_list);
        tax_entries += _ledger_entry(igst_ledger, -_round2(taxes.igst), false, tax_list);

        messages += MESSAGE_OPEN;
        messages += QStringLiteral("<VOUCHER VCHTYPE=\"Purchase\" ACTION=\"Create\" OBJVIEW=\"%1\">").arg(view);
        messages += AUDIT_IDS;
        const QString party_text = _escape(party);
        _append_element(messages, u"GUID", guid);
        _append_element(messages, u"DATE", date);
        messages += u"<VOUCHERTYPENAME>Purchase</VOUCHERTYPENAME>";
        _append_element(messages, u"PARTYNAME", party_text);
        _append_element(messages, u"BASICBASEPARTYNAME", party_text);
        _append_element(messages, u"PARTYLEDGERNAME", party_text);
        _append_element(messages, u"REFERENCE", _escape(reference));
        _append_element(messages, u"NARRATION", _escape(narration));
        _append_element(messages, u"EFFECTIVEDATE", date);
        _append_element(messages, u"PERSISTEDVIEW", view);
        _append_element(messages, u"ISINVOICE", item_invoice ? QStringView(u"Yes") : QStringView(u"No"));
        if (item_invoice) {
            messages += _invoice_party_ledger_entry(party, total, reference);
            messages += tax_entries;
            // A row without an item (typed in by hand) is booked to the
            // purchase ledger, so the voucher still balances.
            double unnamed = 0.0;
            for (qsizetype i = 0; i < group.size(); ++i) {
                if (group[i].item_name.isEmpty())
                    unnamed += splits[i].goods;
            }
            messages += _ledger_entry(purchase_ledger, -_round2(unnamed), false, u"LEDGERENTRIES.LIST");
            for (qsizetype i = 0; i < group.size(); ++i) {
                if (!group[i].item_name.isEmpty())
                    messages += _inventory_entry(group[i], purchase_ledger, splits[i].goods);
            }
        } else {
            messages += _ledger_entry(purchase_ledger, -_round2(taxes.goods));
            messages += tax_entries;
            messages += _ledger_entry(party, total, true);
        }
        messages += u"</VOUCHER>";
        messages += MESSAGE_CLOSE;
    }
    return envelope(u"Vouchers", company, messages);
}

} // namespace purchase_invoice
