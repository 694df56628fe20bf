// The TallyPrime documents of the purchase side: the masters the vouchers
// need, and one Purchase voucher per invoice.
#include "internal.h"

#include "core/field_readers.h"
#include "tally_export/voucher_parts.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace purchase_invoice {

using core::_round2;
using tally_export::XmlWriter;

namespace {

// Seeds every voucher GUID made below. Another value here would give every invoice a new GUID, so
// a bill already posted would no longer be recognised when it is imported again.
const QUuid URL_NAMESPACE(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));

// The import envelope up to its messages; `envelope_end` closes it.
void envelope_start(XmlWriter& out, QStringView report, const QString& company)
{
    out.markup(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE><HEADER>"
               u"<TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>");
    out.element(u"REPORTNAME", report);
    out.markup(u"<STATICVARIABLES>");
    out.element(u"SVCURRENTCOMPANY", company);
    out.markup(u"</STATICVARIABLES></REQUESTDESC><REQUESTDATA>");
}

// Closes exactly the elements that `envelope_start` left open, then takes the finished text out of
// the writer, so it has to be the last step of a document.
QString envelope_end(XmlWriter& out)
{
    out.markup(u"</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>");
    return out.take();
}

// <TALLYMESSAGE><KIND NAME="name" ACTION="Create/Alter"><NAME>name</NAME>
void master_start(XmlWriter& out, QStringView kind, const QString& name)
{
    // Leaves both the message and the `kind` element open: the caller adds the remaining fields
    // and must end with the matching closing tag and `</TALLYMESSAGE>`.
    out.markup(tally_export::TALLY_MESSAGE_OPEN);
    out.markup(u'<');
    out.markup(kind);
    out.markup(u" NAME=\"");
    out.text(name);
    out.markup(u"\" ACTION=\"Create/Alter\">");
    out.element(u"NAME", name);
}

// Both the UNIT masters and the BASEUNITS of the stock items take their name from here, so an item
// cannot refer to a unit spelled differently from its master. A blank unit becomes "Nos".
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
    // Whatever the other fields do not claim, including any tax whose ledger is not named, so the
    // parts of a row add up to its amount again.
    double goods = 0.0;
    // Signed: positive when the bill's total is above taxable value plus taxes, negative when it
    // is below.
    double round_off = 0.0;
};

// Divides one row's amount between the ledgers of the voucher. An empty ledger name means that
// part is not split off and stays in the goods. A row of 1180 with 90 CGST and 90 SGST gives goods
// of 1000 when both ledgers are named, but 1090 when only the CGST ledger is.
RowSplit split_row(const PurchaseInvoice& row, const QString& cgst_ledger, const QString& sgst_ledger,
                   const QString& igst_ledger, const QString& round_off_ledger)
{
    RowSplit split;
    // The rounding of the bill has a ledger of its own when one is named.
    if (!round_off_ledger.isEmpty())
        split.round_off = _round_off(row);
    // The rounding comes off first so that it is not counted as goods too. For a total of 1180
    // with a round-off of 0.48, 1179.52 is left to divide; less taxes of 89.96 and 89.96 that
    // makes goods of 999.60.
    const double amount = _row_amount(row) - split.round_off;
    split.cgst = cgst_ledger.isEmpty() ? 0.0 : row.cgst;
    split.sgst = sgst_ledger.isEmpty() ? 0.0 : row.sgst;
    split.igst = igst_ledger.isEmpty() ? 0.0 : row.igst;
    const double taxes = split.cgst + split.sgst + split.igst;
    // A negative tax, or taxes as large as the amount itself, are taken as misread. The row then
    // keeps its full amount as goods, so the voucher still balances: 1000 with a CGST of 9000
    // becomes goods of 1000 and no tax. A zero amount also ends here, with every part but the
    // rounding zero.
    if (split.cgst < 0.0 || split.sgst < 0.0 || split.igst < 0.0 || taxes >= std::abs(amount))
        split = RowSplit{0.0, 0.0, 0.0, 0.0, split.round_off};
    split.goods = _round2(amount - split.cgst - split.sgst - split.igst);
    return split;
}

} // namespace

// The rounding can only be worked out when the row has both a total and a taxable value; otherwise
// it is 0. A total of 1180 over 999.60 + 89.96 + 89.96 leaves 0.48. All three taxes count here,
// whether or not they have a ledger.
double _round_off(const PurchaseInvoice& row)
{
    if (row.total == 0.0 || row.taxable <= 0.0)
        return 0.0;
    const double difference = _round2(row.total - row.taxable - row.cgst - row.sgst - row.igst);
    // A larger gap is not rounding but a figure that does not fit, so it is left in the goods. The
    // 1e-9 keeps a difference exactly at the limit from being lost to binary fractions.
    return std::fabs(difference) <= ROUND_OFF_LIMIT + 1e-9 ? difference : 0.0;
}

// `invoice_problems`, the voucher total and `split_row` all use this amount, so the sum checked
// against the printed total is the sum credited to the supplier. Changing it in only one of these
// places would unbalance the vouchers.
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
    // Near-whole quantities lose their fraction, so 2.00004 is written as "2". Others get three
    // decimals without trailing zeros: 2.5 goes from "2.500" to "2.5".
    if (std::abs(qty - whole) < 0.0001) {
        number = QString::number(static_cast<qint64>(whole));
    } else {
        number = QString::number(qty, 'f', 3);
        // The text has a decimal point at this stage, so the loop stops there and cannot eat zeros
        // of the whole part: 9.9998 becomes "10.000", then "10.", and the next step leaves "10".
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return number + QLatin1Char(' ') + (unit.isEmpty() ? QStringLiteral("Nos") : unit);
}

// A given ledger name overrides the supplier on every row. Masters, grouping and vouchers all ask
// here, so the ledger created is the one the voucher credits.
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
                                     const MasterKinds& kinds, const QString& round_off_ledger)
{
    // std::set orders by QString's operator<, which compares character codes.
    std::set<QString> units;
    // Sets drop repeats, so each unit, item and unit pair, and party gets one master however many
    // rows use it, and the output order does not depend on the row order.
    std::set<std::pair<QString, QString>> items;
    std::set<QString> parties;
    for (const PurchaseInvoice& row : rows) {
        const QString name = row.item_name.trimmed();
        if (!name.isEmpty()) {
            units.insert(unit_of(row));
            items.insert({name, unit_of(row)});
        }
        // Outside the item check, because a row without an item name still becomes part of a
        // voucher and needs its party ledger.
        parties.insert(_party_name(row, party_ledger));
    }

    XmlWriter out;
    envelope_start(out, u"All Masters", company);
    // The order matters: a stock item names its unit and its group, so both are written before the
    // items.
    if (kinds.include_units) {
        for (const QString& unit : units) {
            master_start(out, u"UNIT", unit);
            out.element(u"FORMALNAME", unit);
            out.markup(
                u"<ISSIMPLEUNIT>Yes</ISSIMPLEUNIT><DECIMALPLACES>3</DECIMALPLACES></UNIT></TALLYMESSAGE>");
        }
    }
    const QString group = DEFAULT_STOCK_GROUP.toString();
    if (kinds.include_stock_group) {
        master_start(out, u"STOCKGROUP", group);
        out.markup(u"<PARENT></PARENT><ISSUBLEDGER>No</ISSUBLEDGER><ISADDABLE>Yes</ISADDABLE>"
                   u"<GSTAPPLICABLE>Not Applicable</GSTAPPLICABLE></STOCKGROUP></TALLYMESSAGE>");
    }
    if (kinds.include_items) {
        for (const auto& [item, unit] : items) {
            master_start(out, u"STOCKITEM", item);
            out.element(u"PARENT", group);
            out.markup(u"<CATEGORY></CATEGORY>");
            out.element(u"BASEUNITS", unit);
            out.markup(u"<GSTAPPLICABLE>Applicable</GSTAPPLICABLE><COSTINGMETHOD>Avg. Cost</COSTINGMETHOD>"
                       u"<VALUATIONMETHOD>Avg. Price</VALUATIONMETHOD></STOCKITEM></TALLYMESSAGE>");
        }
    }
    // Bill-wise is "Yes" for parties only, since the party entry of an item invoice opens a bill
    // reference. Only the purchase ledger affects stock.
    const auto ledger = [&out](const QString& ledger_name, QStringView parent, QStringView bill_wise,
                               QStringView affects_stock) {
        master_start(out, u"LEDGER", ledger_name);
        out.element(u"PARENT", parent);
        out.element(u"ISBILLWISEON", bill_wise);
        out.element(u"AFFECTSSTOCK", affects_stock);
        out.markup(u"</LEDGER></TALLYMESSAGE>");
    };
    if (kinds.include_ledger && !purchase_ledger.isEmpty())
        ledger(purchase_ledger, u"Purchase Accounts", u"No", u"Yes");
    if (kinds.include_party_ledgers) {
        for (const QString& party : parties)
            ledger(party, u"Sundry Creditors", u"Yes", u"No");
    }
    if (kinds.include_round_off_ledger && !round_off_ledger.isEmpty())
        ledger(round_off_ledger, u"Indirect Expenses", u"No", u"No");
    return envelope_end(out);
}

// Rows with equal keys form one invoice. The source file is part of the key even when an invoice
// number exists, so the same number read from two files stays two invoices. The checks and the
// vouchers both group by this key; otherwise an invoice could pass the check with other rows than
// it is posted with.
InvoiceGroupKey _invoice_group_key(const PurchaseInvoice& row, const QString& party_ledger)
{
    QString reference = row.invoice_no;
    if (reference.isEmpty())
        reference = row.source;
    if (reference.isEmpty())
        reference = QStringLiteral("Purchase Invoice");
    return {row.date, reference.trimmed(), _party_name(row, party_ledger), row.source, row.gstin};
}

// The two lists run in parallel: the key at an index belongs to the group at that index. Rows of
// one invoice need not be adjacent; groups keep the order in which their first rows appear, and no
// group is empty, which lets the caller take `first()`.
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

void _ledger_entry(XmlWriter& out, const QString& ledger, double amount, bool is_party, QStringView list)
{
    // Lets callers pass every ledger without checking: an unnamed one or a zero amount writes
    // nothing. The negative zero that comes from negating an empty sum equals 0.0 and is skipped
    // too.
    if (ledger.isEmpty() || amount == 0.0)
        return;
    out.open(list);
    tally_export::_ledger_entry_head(out, ledger, amount, is_party);
    out.amount_element(u"AMOUNT", amount);
    out.markup(u"<VATEXPAMOUNT>0.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST></BANKALLOCATIONS.LIST>"
               u"<BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST>");
    out.close(list);
}

// The party side of an item invoice. The credit is written twice, for the ledger and for the bill
// opened under `reference`, and the two must stay equal for the bill to cover the entry.
void _invoice_party_ledger_entry(XmlWriter& out, const QString& ledger, double amount,
                                 const QString& reference)
{
    if (ledger.isEmpty() || amount == 0.0)
        return;
    const double credit = std::abs(amount);
    out.markup(u"<LEDGERENTRIES.LIST>");
    tally_export::_ledger_entry_head(out, ledger, credit, true);
    out.amount_element(u"AMOUNT", credit);
    out.markup(u"<VATEXPAMOUNT>0.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST></"
               u"BANKALLOCATIONS.LIST><BILLALLOCATIONS.LIST>");
    out.element(u"NAME", reference.isEmpty() ? QStringLiteral("Purchase Invoice") : reference);
    out.markup(u"<BILLTYPE>New Ref</BILLTYPE>");
    out.amount_element(u"AMOUNT", credit);
    out.markup(u"</BILLALLOCATIONS.LIST></LEDGERENTRIES.LIST>");
}

void _inventory_entry(XmlWriter& out, const PurchaseInvoice& row, const QString& purchase_ledger,
                      double amount)
{
    QString item = row.item_name;
    if (item.isEmpty())
        item = row.narration;
    if (item.isEmpty())
        item = QStringLiteral("Purchase Item");
    const QString unit = row.unit.isEmpty() ? QStringLiteral("Nos") : row.unit;
    // A missing quantity counts as 1, which also keeps the division for the rate from being by
    // zero. With no rate read, goods of 1000 for 4 pieces give 250.
    const double qty = row.qty != 0.0 ? row.qty : 1.0;
    const double rate = row.rate != 0.0 ? row.rate : amount / qty;
    // Debits are negative in these vouchers. The same value goes into the item, its batch and its
    // purchase ledger allocation, which have to agree.
    const double value = -std::abs(amount);
    const QString quantity = _quantity(qty, unit);
    out.markup(u"<ALLINVENTORYENTRIES.LIST>");
    out.element(u"STOCKITEMNAME", item);
    out.markup(u"<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><RATE>");
    out.amount(rate);
    out.markup(u'/');
    out.text(unit);
    out.markup(u"</RATE>");
    out.amount_element(u"AMOUNT", value);
    out.element(u"ACTUALQTY", quantity);
    out.element(u"BILLEDQTY", quantity);
    out.markup(
        u"<BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME><BATCHNAME>Primary Batch</BATCHNAME>"
        u"<DESTINATIONGODOWNNAME>Main Location</DESTINATIONGODOWNNAME>");
    out.amount_element(u"AMOUNT", value);
    out.element(u"ACTUALQTY", quantity);
    out.element(u"BILLEDQTY", quantity);
    out.markup(u"</BATCHALLOCATIONS.LIST><ACCOUNTINGALLOCATIONS.LIST>");
    out.markup(tally_export::TALLY_AUDIT_IDS);
    out.element(u"LEDGERNAME", purchase_ledger);
    out.markup(u"<GSTCLASS/><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><LEDGERFROMITEM>No</LEDGERFROMITEM>"
               u"<REMOVEZEROENTRIES>No</REMOVEZEROENTRIES><ISPARTYLEDGER>No</ISPARTYLEDGER>");
    out.amount_element(u"AMOUNT", value);
    out.markup(u"</ACCOUNTINGALLOCATIONS.LIST></ALLINVENTORYENTRIES.LIST>");
}

QString purchase_invoice_xml(const PurchaseInvoices& rows, const QString& company,
                             const QString& party_ledger, const QString& purchase_ledger,
                             const QString& cgst_ledger, const QString& sgst_ledger,
                             const QString& igst_ledger, const QString& round_off_ledger)
{
    // An invoice that does not add up to its printed total gets no voucher:
    // the supplier would be credited with a misread amount.
    const QList<InvoiceProblem> problems = invoice_problems(rows, party_ledger);
    // Checked before anything is written, and one bad invoice stops the whole document. Only the
    // first problem is reported. Invoices without a printed total have nothing to compare with and
    // pass.
    if (!problems.isEmpty())
        throw core::UserError(
            QStringLiteral("%1.\n\nNo voucher is written for it: correct its rows or remove the invoice.")
                .arg(problems.first().describe()));
    XmlWriter out;
    envelope_start(out, u"Vouchers", company);
    const QList<PurchaseInvoices> groups = _group_invoices(rows, party_ledger);
    // How often each invoice's content came before it in this document: two
    // copies of one invoice file are one voucher, two real invoices alike
    // in every figure are two.
    QHash<QString, int> occurrences;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        // Counts invoices from 1, including those skipped for a zero total, for the messages and
        // the made-up references.
        const int index = static_cast<int>(g) + 1;
        const PurchaseInvoices& group = groups[g];
        const PurchaseInvoice& first = group.first();
        double sum = 0.0;
        for (const PurchaseInvoice& row : group) {
            const double amount = _row_amount(row);
            // The finite check is needed as well as the limit: a NaN compares false with
            // everything and would slip past the second test.
            if (!std::isfinite(amount) || std::fabs(amount) >= core::AMOUNT_LIMIT)
                throw core::UserError(
                    QStringLiteral("Amount at invoice row %1 cannot be written to the paisa.").arg(index));
            sum += amount;
        }
        const double total = _round2(sum);
        // An invoice of nothing has no entries to post. This comes before the date check, so such
        // an invoice may lack a date.
        if (total == 0.0)
            continue;
        // Tested again on the sum, because rows that are each below the limit can reach it
        // together.
        if (std::fabs(total) >= core::AMOUNT_LIMIT)
            throw core::UserError(
                QStringLiteral("Amount at invoice row %1 cannot be written to the paisa.").arg(index));
        if (total < 0.0)
            throw core::UserError(
                QStringLiteral(
                    "Invoice %1 totals %2: a return is a Debit Note, not a Purchase. Remove it from the "
                    "list and enter the return in TallyPrime.")
                    .arg(first.invoice_no.trimmed().isEmpty() ? QString::number(index)
                                                              : first.invoice_no.trimmed(),
                         _xml_amount(total)));
        if (first.date.isEmpty())
            throw core::UserError(QStringLiteral("Voucher date missing at invoice row %1.").arg(index));
        const QString date = tally_export::tally_date(first.date);
        const QString party = _party_name(first, party_ledger);
        QString reference = first.invoice_no.trimmed();
        // Invoice 7 without a number gets "PINV-", the date and "-00007". This depends on its
        // place in the list, so the GUID below uses the invoice number as read instead.
        if (reference.isEmpty())
            reference = QStringLiteral("PINV-%1-%2").arg(date).arg(index, 5, 10, QLatin1Char('0'));
        const QString narration = first.narration.isEmpty()
                                      ? QStringLiteral("Purchase Invoice %1").arg(reference)
                                      : first.narration;
        // The voucher's identity is the invoice's content, never the file it
        // was read from or its place in the list: the same bill posted again
        // (or from a copy of its file) is refused by TallyPrime as known.
        const QString supplier = first.gstin.trimmed().isEmpty() ? party : first.gstin.trimmed().toUpper();
        // The GSTIN is preferred to the party name, so renaming the ledger does not change the
        // identity. The order, the separator and the amount format are all part of the hashed
        // text; changing any of them changes the GUIDs of bills already posted.
        const QString content = QStringList{QStringLiteral("corvane-purchase-invoice"), supplier, date,
                                            first.invoice_no.trimmed(), _xml_amount(total)}
                                    .join(QLatin1Char('|'));
        // A new entry starts at 0, so the first invoice gets 1 and the next with equal content 2,
        // which gives them different GUIDs. The count starts afresh with each document.
        const int occurrence = ++occurrences[content];
        // A version 5 UUID is computed from the namespace and the text, with nothing random in it,
        // so the same content and count give the same GUID on every run.
        const QString guid =
            QUuid::createUuidV5(URL_NAMESPACE,
                                (content + QLatin1Char('|') + QString::number(occurrence)).toUtf8())
                .toString(QUuid::WithoutBraces);

        // The tax of every row goes to its ledger; the goods carry the rest.
        RowSplit taxes;
        // Holds one split per row in the order of `group`; the loops below read both by the same
        // index.
        QList<RowSplit> splits;
        bool item_invoice = false;
        for (const PurchaseInvoice& row : group) {
            const RowSplit split = split_row(row, cgst_ledger, sgst_ledger, igst_ledger, round_off_ledger);
            taxes.cgst += split.cgst;
            taxes.sgst += split.sgst;
            taxes.igst += split.igst;
            taxes.goods += split.goods;
            taxes.round_off += split.round_off;
            splits.append(split);
            // A single row with an item name is enough to write the whole invoice as an item
            // invoice.
            item_invoice = item_invoice || !row.item_name.isEmpty();
        }
        const QStringView view =
            item_invoice ? QStringView(u"Invoice Voucher View") : QStringView(u"Accounting Voucher View");
        const QStringView tax_list =
            item_invoice ? QStringView(u"LEDGERENTRIES.LIST") : QStringView(u"ALLLEDGERENTRIES.LIST");
        // Tax sums are negated because they are debits beside the purchase, against the party's
        // positive credit. They are rounded once, after adding up the rows. Both voucher forms
        // call this, each with its own list element.
        const auto tax_entries = [&] {
            _ledger_entry(out, cgst_ledger, -_round2(taxes.cgst), false, tax_list);
            _ledger_entry(out, sgst_ledger, -_round2(taxes.sgst), false, tax_list);
            _ledger_entry(out, igst_ledger, -_round2(taxes.igst), false, tax_list);
            // More billed than goods and taxes is a debit of the round-off
            // ledger; less, a credit.
            _ledger_entry(out, round_off_ledger, -_round2(taxes.round_off), false, tax_list);
        };

        out.markup(tally_export::TALLY_MESSAGE_OPEN);
        out.markup(u"<VOUCHER VCHTYPE=\"Purchase\" ACTION=\"Create\" OBJVIEW=\"");
        out.markup(view);
        out.markup(u"\">");
        out.markup(tally_export::TALLY_AUDIT_IDS);
        out.element(u"GUID", guid);
        out.element(u"DATE", date);
        out.markup(u"<VOUCHERTYPENAME>Purchase</VOUCHERTYPENAME>");
        out.element(u"PARTYNAME", party);
        out.element(u"BASICBASEPARTYNAME", party);
        out.element(u"PARTYLEDGERNAME", party);
        out.element(u"REFERENCE", reference);
        out.element(u"NARRATION", narration);
        out.element(u"EFFECTIVEDATE", date);
        out.element(u"PERSISTEDVIEW", view);
        out.element(u"ISINVOICE", item_invoice ? QStringView(u"Yes") : QStringView(u"No"));
        if (item_invoice) {
            // Credit and debits must cancel: a party credit of 1180 stands against taxes of 90 and
            // 90 and goods of 1000 in the inventory entries.
            _invoice_party_ledger_entry(out, party, total, reference);
            tax_entries();
            // A row without an item (typed in by hand) is booked to the
            // purchase ledger, so the voucher still balances.
            double unnamed = 0.0;
            for (qsizetype i = 0; i < group.size(); ++i) {
                if (group[i].item_name.isEmpty())
                    unnamed += splits[i].goods;
            }
            // Only the goods of rows without an item are booked here. Named rows debit the
            // purchase ledger through their own inventory entries, so adding them would count them
            // twice.
            _ledger_entry(out, purchase_ledger, -_round2(unnamed), false, u"LEDGERENTRIES.LIST");
            for (qsizetype i = 0; i < group.size(); ++i) {
                if (!group[i].item_name.isEmpty())
                    _inventory_entry(out, group[i], purchase_ledger, splits[i].goods);
            }
        } else {
            // With no items at all, the goods of all rows become one purchase debit, followed by
            // the taxes and the party's credit for the full total.
            _ledger_entry(out, purchase_ledger, -_round2(taxes.goods));
            tax_entries();
            _ledger_entry(out, party, total, true);
        }
        out.markup(u"</VOUCHER></TALLYMESSAGE>");
    }
    return envelope_end(out);
}

} // namespace purchase_invoice
