// Private helpers of the purchase_invoice library. Its sources, the window
// built on it and the tests include this header.
#pragma once

#include "purchase_invoice/purchase_invoice.h"

#include <QRegularExpression>
#include <optional>
#include <utility>

namespace tally_export {
class XmlWriter;
}

namespace purchase_invoice {

// ---- Patterns shared by the readers ---------------------------------------------------
// An amount token; group 1 is its value ("Rs." is not part of it; 18% gives 18).
extern const QRegularExpression AMOUNT_RE;
// A date token as a whole word; group 1 is the token.
extern const QRegularExpression DATE_RE;
// A word that marks a line as no item line (totals, taxes, bank and payment lines).
extern const QRegularExpression ITEM_STOP_RE;

// ---- Header readers -------------------------------------------------------------------
// No-break spaces to blanks, runs of blanks and tabs to one blank; line breaks stay.
QString _clean_text(const QString& text);
// No-break spaces to blanks, tabs to two blanks, runs of blanks kept: the
// text the supplier reader takes, where a wide gap parts two columns.
QString _column_text(const QString& text);
// The value of an amount text; 0.0 when it is not a number.
double _amount(const QString& text);
// The pattern that finds `label` (a pattern fragment) followed on the same
// line, within 90 characters, by an amount that is not a percentage.
QRegularExpression _label_amount_pattern(QStringView label);
// Every non-zero amount after each label (patterns of _label_amount_pattern),
// all of the first label, then of the second, and so on.
QList<double> _amounts_near(const QString& text, const QList<QRegularExpression>& labels);
double _last_amount_near(const QString& text, const QList<QRegularExpression>& labels);
// The invoice date as YYYYMMDD, or empty. Dates in the years around
// `current_year` and near a date label win; manufacturing, expiry and
// registration dates lose.
QString _find_date(const QString& text);
QString _find_date(const QString& text, int current_year);
QString _find_invoice_no(const QString& text);
QString _find_gstin(const QString& text);
QString _find_supplier(const QString& text);
QString _find_first_hsn(const QString& text);
// The invoice total after a total label, else the largest money amount.
double _find_total(const QString& text);
// The same, knowing what the items and taxes add to (0.0: not known): the
// total in words wins, then the labelled figure the items and taxes reach.
double _find_total(const QString& text, double adds_to);
// The tax amount among the figures after a tax label on its line.
double _tax_on_line(const QString& after_label);
// A date token as tally_date reads it ("May 03, 2024" gives 03-May-2024).
QString _date_token_text(const QString& token);
// The total after a total label only; 0.0 without one.
double _find_labelled_total(const QString& text);
// The amount an invoice prints in words, in paise ("Rupees Seven Hundred
// Sixty Four Only": 76400; lakh, crore and paise read as Indian invoices
// write them); nothing when the words make no amount.
std::optional<qint64> _amount_in_words_paise(const QString& words);
// The grand total in words found on an invoice's text: a line naming rupees
// that ends in "Only", or the line an "Amount in words" label heads.
std::optional<qint64> _find_amount_in_words(const QString& text);

// The tax totals an invoice prints (from their labels).
struct InvoiceTaxes
{
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double sum() const { return cgst + sgst + igst; }
};
InvoiceTaxes _find_taxes(const QString& text);
// Every tax line of each kind: the last one's figure (a total printed after
// the lines), and the sum of all (a bill that prints one line per rate).
struct TaxLines
{
    InvoiceTaxes last;
    InvoiceTaxes sum;
};
TaxLines _find_tax_lines(const QString& text);
// The taxable value after its label ("Taxable Value", "Sub Total", ...); 0.0 when none.
double _find_taxable(const QString& text);
// The round-off an invoice prints (at most a rupee, with its sign); 0.0 when none.
double _find_round_off(const QString& text);

// ---- Item lines -------------------------------------------------------------------------
struct InvoiceItem
{
    QString item_name;
    QString hsn;
    QString unit;
    double qty = 0.0;
    double rate = 0.0;
    double taxable = 0.0;
    double gst_percent = 0.0;
    double gst_amount = 0.0;
    double total = 0.0;
    // Taxes printed on the item's own line (an item table with tax columns);
    // 0.0 when the invoice prints its taxes once, under the items.
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
};

QList<double> _numbers(const QString& text);
QList<double> _money_values(const QString& text);
QString _clean_item_name(const QString& text);
std::optional<InvoiceItem> _parse_item_line(const QString& line);
QString _normalize_unit(const QString& word);
// Letters OCR put for digits in a quantity before its unit ("SO PCS": 50 PCS).
QString _ocr_quantity_repaired(const QString& text);
QString _unit_from_item_name(const QString& name);
QList<InvoiceItem> _parse_items(const QString& text);
// The items of a table read by its columns (text whose wide gaps part the
// cells, as _column_text gives it): none when no item heading is found.
QList<InvoiceItem> _parse_item_table(const QString& column_text);
// Whether two figures differ by one OCR slip: one character confused,
// dropped or added in their two-decimal form.
bool _one_slip_apart(double read, double expected);
QString _find_fallback_item_name(const QString& text, const QString& supplier = QString());
// Lower is better.
int _item_parse_score(const QString& text, const PurchaseInvoices& rows);

// ---- Documents ----------------------------------------------------------------------------
// The party ledger of a row: the default party ledger, else the row's
// supplier, else "Supplier" (trimmed).
QString _party_name(const PurchaseInvoice& row, const QString& party_ledger);
QList<PurchaseInvoices> _group_invoices(const PurchaseInvoices& rows, const QString& party_ledger);
struct InvoiceGroupKey
{
    QString date;
    QString reference;
    QString party;
    QString source;
    QString gstin;
    bool operator==(const InvoiceGroupKey&) const = default;
};
InvoiceGroupKey _invoice_group_key(const PurchaseInvoice& row, const QString& party_ledger);
// `list` is the entry's element: ALLLEDGERENTRIES.LIST in accounting
// vouchers, LEDGERENTRIES.LIST beside inventory entries.
// Nothing is written for an empty ledger or a zero amount.
void _ledger_entry(tally_export::XmlWriter& out, const QString& ledger, double amount, bool is_party = false,
                   QStringView list = u"ALLLEDGERENTRIES.LIST");
void _invoice_party_ledger_entry(tally_export::XmlWriter& out, const QString& ledger, double amount,
                                 const QString& reference);
// `amount` is the stock value of the row (positive; written as a debit).
void _inventory_entry(tally_export::XmlWriter& out, const PurchaseInvoice& row,
                      const QString& purchase_ledger, double amount);
QString _quantity(double qty, const QString& unit);
QString _xml_amount(double amount);
// What the supplier bills for a row: its total, else its taxable value.
double _row_amount(const PurchaseInvoice& row);

// ---- Posting ----------------------------------------------------------------------------
// True when every line error of an answer says the master exists already.
bool _is_duplicate_master_only_response(const QString& response);
// A master step label made safe for a file name ("item_Rice 25 Kg/Bag" gives item_Rice_25_Kg_Bag).
QString _safe_label(const QString& label);
// The master steps for `rows`, in posting order: (label, document).
QList<std::pair<QString, QString>> _purchase_master_steps(const PurchaseInvoices& rows,
                                                          const PurchasePostingSettings& settings);

} // namespace purchase_invoice
