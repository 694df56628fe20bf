// Purchase invoices: the record of one invoice item line, the readers that
// turn an invoice's text (or PDF) into such records, the TallyPrime masters
// and purchase voucher documents built from them, and the posting of both.
#pragma once

#include "document_text/pdf_text.h"
#include "tally_export/tally_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace purchase_invoice {

// One purchase invoice item line with its invoice's header fields, or one
// record for a whole invoice whose item lines could not be read.
//
// Amounts are rupees. `taxable` is the value before tax and `total` the value
// the supplier bills for the line (taxable plus cgst, sgst and igst): the
// readers spread the invoice's printed tax totals over its item lines in
// proportion to their values, so that the lines add up to the bill.
struct PurchaseInvoice
{
    QString date;       // YYYYMMDD from the readers; any form tally_date reads when typed
    QString invoice_no; // the supplier's invoice number
    QString supplier;   // at most 80 characters; "Supplier" when the readers find nothing better
    QString gstin;      // the first GSTIN of the text, upper case
    QString item_name;  // at most 80 characters; empty in an invoice-level record
    QString hsn;        // digits
    QString unit;       // "Gms", "Kgs", "MT", "Ltr", "Mtrs", "Pcs" or "Nos"
    double qty = 0.0;
    double rate = 0.0;
    double gst_percent = 0.0;
    double gst_amount = 0.0;
    double taxable = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double total = 0.0;
    QString narration;
    QString source; // the invoice file's name without its folder
    // The grand total the invoice prints, as the reader established it (the
    // figure the amount in words, or the items and taxes, confirm); 0.0 for
    // rows typed by hand. The rows of one invoice must bill this amount.
    double printed_total = 0.0;
    // The row stands for the whole invoice's taxable value: no item line
    // could be read, and the printed totals close.
    bool from_totals = false;
};
using PurchaseInvoices = QList<PurchaseInvoice>;

// The stock group of every stock item the masters document creates.
inline constexpr QStringView DEFAULT_STOCK_GROUP = u"Purchase Items";
inline constexpr QStringView DEFAULT_PURCHASE_LEDGER = u"Purchase Accounts";

// ---- Readers ---------------------------------------------------------------------------

// One invoice-level record (no item fields) from the header and totals of an
// invoice's text. Never throws.
PurchaseInvoice parse_purchase_invoice_text(const QString& text, const QString& source = QString());

// One record per item line, in line order; when no item line reads, one
// invoice-level row (an item row of quantity 1 when the invoice shows an
// amount). Never empty, never throws.
PurchaseInvoices parse_purchase_invoice_items_text(const QString& text, const QString& source = QString());

// The rows of an invoice PDF and the method label of the reading ("PDF text",
// "OCR", ..., with " fallback" when a doubtful text layer was read again by
// OCR and the OCR reading won).
struct InvoiceReading
{
    PurchaseInvoices rows;
    QString method;
};

// Reads an invoice PDF as the purchase invoice window does, OCR as
// `settings` say. Passes on every error of extract_pdf_text:
// PdfPasswordRequired when the file needs a password, UserError otherwise.
InvoiceReading parse_purchase_invoice_items_pdf(const document_text::OcrSettings& settings,
                                                const QString& pdf_path,
                                                const std::optional<QString>& password = std::nullopt,
                                                const document_text::StatusCallback& status_callback = {});
// The same with the settings read from the environment for this one call.
InvoiceReading parse_purchase_invoice_items_pdf(const QString& pdf_path,
                                                const std::optional<QString>& password = std::nullopt,
                                                const document_text::StatusCallback& status_callback = {});

// ---- Checks ------------------------------------------------------------------------------

// An invoice whose rows do not add up to the grand total it prints. No
// voucher is written for it until its rows are mended.
struct InvoiceProblem
{
    QString invoice_no;
    QString source;
    qsizetype first_row = 0; // index of the invoice's first row in the list
    QList<qsizetype> rows;   // indexes of all its rows
    double adds_to = 0.0;    // items and taxes (and round-off) of its rows
    double printed = 0.0;    // the grand total the invoice prints
    // "items and taxes add to 1,902.56; the invoice says 764.00"
    QString message;
    // The message with the invoice named: "Invoice 42 (bill.pdf): items ..."
    QString describe() const;
};

// One problem per invoice (rows grouped as vouchers group them) whose rows
// bill another amount than its printed total. Rows without a printed total
// (typed by hand) are not checked.
QList<InvoiceProblem> invoice_problems(const PurchaseInvoices& rows, const QString& party_ledger = QString());

// Whether a GSTIN's fifteenth character is the check digit of the first fourteen.
bool gstin_check_digit_ok(const QString& gstin);
// What the user should look at but that does not stop a voucher: a GSTIN
// whose check digit fails ("GSTIN ... fails its check digit: ...").
QStringList invoice_warnings(const PurchaseInvoices& rows);

// ---- Rows as shown and exported ---------------------------------------------------------

// The rows with each item name replaced by the row's HSN code where it has
// one (the window's switch "Consider HSN as item name").
PurchaseInvoices effective_invoices(const PurchaseInvoices& rows, bool use_hsn_as_item_name);
// The field names of an exported row: "Date", "Invoice No", ..., "Source".
const QStringList& purchase_export_fields();
// One export record per row, in the order of purchase_export_fields(): texts
// as text, the nine amounts as numbers.
std::vector<std::vector<core::CsvValue>> purchase_export_records(const PurchaseInvoices& rows);
// The rows as CSV: UTF-8 with byte-order mark, CR LF line ends, a header line
// of purchase_export_fields(), minimal quoting, amounts in their shortest form.
QByteArray purchase_invoices_csv(const PurchaseInvoices& rows);

// ---- TallyPrime documents ----------------------------------------------------------------

// Which masters a masters document creates; every kind by default.
struct MasterKinds
{
    bool include_units = true;
    bool include_items = true;
    bool include_ledger = true;
    bool include_stock_group = true;
    bool include_party_ledgers = true;
    // The round-off ledger only when asked for by name: most invoices need none.
    bool include_round_off_ledger = false;

    static MasterKinds only_units() { return {true, false, false, false, false}; }
    static MasterKinds only_items() { return {false, true, false, false, false}; }
    static MasterKinds only_ledger() { return {false, false, true, false, false}; }
    static MasterKinds only_stock_group() { return {false, false, false, true, false}; }
    static MasterKinds only_party_ledgers() { return {false, false, false, false, true}; }
    static MasterKinds only_round_off_ledger() { return {false, false, false, false, false, true}; }
};

// The round-off ledger a purchase posts an invoice's rounding to.
inline constexpr QStringView DEFAULT_ROUND_OFF_LEDGER = u"Round Off";
// The most a row's bill may differ from its value and taxes and still be
// a rounding of the invoice's total (a rupee); a larger difference is no
// rounding, and the goods carry it as before.
inline constexpr double ROUND_OFF_LIMIT = 1.0;

// What rounds a row's bill: its total less its taxable value and taxes, when
// the row has both and they differ by at most ROUND_OFF_LIMIT; else 0.
double _round_off(const PurchaseInvoice& row);

// The masters document (one line) for the units, the stock group, the stock
// items, the purchase ledger and the party ledgers that vouchers of `rows`
// need. `party_ledger` empty: each row's supplier is its party. Never throws.
// `round_off_ledger` is created (under Indirect Expenses) when `kinds` asks
// for it and it is named.
QString purchase_invoice_masters_xml(const PurchaseInvoices& rows, const QString& company,
                                     const QString& purchase_ledger = DEFAULT_PURCHASE_LEDGER.toString(),
                                     const QString& party_ledger = QString(), const MasterKinds& kinds = {},
                                     const QString& round_off_ledger = QString());

// The vouchers document (one line): one Purchase voucher per invoice (rows of
// the same date, number, party, source and GSTIN). The supplier is credited
// with what the invoice bills; the stock (or the purchase ledger) is debited
// with the value before tax, and each tax ledger named with its tax. An empty
// tax ledger name leaves that tax in the stock value. Throws UserError
// ("Voucher date missing at invoice row N.", or an invoice_problems()
// message: an invoice that does not add up gets no voucher) and
// tally_export::InvalidDateError.
// With `round_off_ledger` named, what rounds a row's bill (_round_off) is
// posted to that ledger and the goods carry their taxable value alone: a
// stock item is never valued with the invoice's rounding.
QString purchase_invoice_xml(const PurchaseInvoices& rows, const QString& company,
                             const QString& party_ledger, const QString& purchase_ledger,
                             const QString& cgst_ledger, const QString& sgst_ledger,
                             const QString& igst_ledger, const QString& round_off_ledger = QString());

// ---- Posting -----------------------------------------------------------------------------

// Everything a posting needs, fixed when the user confirms. Ledger texts are
// trimmed; an empty purchase ledger becomes "Purchase Accounts".
struct PurchasePostingSettings
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 9000;
    std::chrono::milliseconds timeout = std::chrono::seconds(180); // per wait on the connection
    QString company;
    QString party_ledger; // empty: each row's supplier
    QString purchase_ledger = DEFAULT_PURCHASE_LEDGER.toString();
    QString cgst_ledger = QStringLiteral("Input CGST");
    QString sgst_ledger = QStringLiteral("Input SGST");
    QString igst_ledger = QStringLiteral("Input IGST");
    // Where an invoice's rounding goes; empty: the goods carry it.
    QString round_off_ledger = DEFAULT_ROUND_OFF_LEDGER.toString();
    QString diagnostic_dir; // where the requests and answers are written
    // Reads the party's purchase vouchers first and leaves out the invoices
    // TallyPrime holds (same party, date and invoice number).
    bool skip_invoices_in_tally = true;
};

struct PurchasePostingCallbacks
{
    // (posted, total, label): "Preparing", "Masters", "Sending", "Posted".
    std::function<void(int posted, int total, const QString& label)> progress;
    std::function<void(const QString& status)> status;
};

struct PurchasePostingResult
{
    bool failed = false; // the posting stopped; `error` is the text of the "Purchase transfer failed" box
    QString error;
    int rows = 0;
    int master_steps = 0; // master requests sent
    qint64 created = 0;   // from the vouchers answer
    qint64 errors = 0;
    bool tally_errors = false; // the vouchers answer reports an error
    QString response;          // the vouchers answer
    QString request_path;      // tally_last_purchase_invoice_request.xml
    QString response_path;     // tally_last_purchase_invoice_response.xml
    bool request_saved = false;
    bool response_saved = false;
    qint64 already_posted = 0;    // vouchers TallyPrime refused as known (same GUID)
    QStringList already_in_tally; // invoice numbers found by the read-back, not sent
    int masters_skipped = 0;      // ledgers TallyPrime listed, not sent again
    // Masters whose request was answered with something unreadable, then
    // found in TallyPrime's list of their kind ("unit 'Kgs'").
    QStringList masters_confirmed_by_list;
    // "{path}: {error}" for diagnostics that could not be written, and
    // "Purchase master already existed in TallyPrime and was skipped: {label}".
    QStringList warnings;
};

// Posts the masters one kind and name per request (masters TallyPrime holds
// already are skipped with a warning), then every voucher in one request,
// writing each request and answer to the diagnostics folder. Blocks; run it
// on a worker thread. Never throws: every failure ends in `failed`.
PurchasePostingResult post_purchase_invoices(const PurchaseInvoices& rows,
                                             const PurchasePostingSettings& settings,
                                             const PurchasePostingCallbacks& callbacks = {});

// A masters request that posting would send, and the file name its
// diagnostic copy gets ("tally_last_purchase_invoice_masters_001_purchase_ledger_request.xml").
struct PurchaseMasterRequest
{
    QString file_name;
    QString xml;
};
// The masters requests for `rows`, in the order posting sends them.
QList<PurchaseMasterRequest> purchase_master_requests(const PurchaseInvoices& rows,
                                                      const PurchasePostingSettings& settings);

// The final report as the purchase window shows it: the bank posting's report
// ("Purchase transfer complete", "Tally response", "Purchase transfer failed";
// `created` is left at 0).
using PurchasePostingReport = tally_export::PostingReport;
PurchasePostingReport purchase_posting_report(const PurchasePostingResult& result);

} // namespace purchase_invoice
