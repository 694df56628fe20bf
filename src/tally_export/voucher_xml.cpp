// The voucher import document: every bank row with an amount becomes one
// Payment, Receipt or Contra voucher against the bank ledger.
#include "internal.h"

#include <QCryptographicHash>
#include <QHash>
#include <QUuid>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tally_export {

namespace {

const QUuid URL_NAMESPACE(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));

// A preset list folded and trimmed once per document, blanks dropped.
QStringList folded_presets(const QStringList& items)
{
    QStringList folded;
    for (const QString& item : items) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            folded.append(_case_fold(trimmed));
    }
    return folded;
}

// Case folding of plain ASCII is lower-casing; only other text needs ICU.
QString folded_narration(const QString& narration)
{
    QString folded(narration.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(folded.data());
    const char16_t* from = QStringView(narration).utf16();
    for (qsizetype i = 0; i < narration.size(); ++i) {
        const char16_t c = from[i];
        if (c >= 0x80)
            return _case_fold(narration);
        to[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return folded;
}

bool matches_folded(const QString& narration, const QStringList& folded_items)
{
    if (folded_items.isEmpty())
        return false;
    const QString folded = folded_narration(narration);
    for (const QString& item : folded_items) {
        if (folded.contains(item))
            return true;
    }
    return false;
}

void append_bank_allocation(XmlWriter& out, QStringView date, double amount, QStringView counterpart_ledger,
                            QStringView reference)
{
    out.markup(u"<BANKALLOCATIONS.LIST>");
    out.element(u"DATE", date);
    out.element(u"INSTRUMENTDATE", date);
    out.element(u"NAME", reference);
    out.markup(u"<TRANSACTIONTYPE>Cheque</TRANSACTIONTYPE>");
    out.element(u"PAYMENTFAVOURING", counterpart_ledger);
    out.markup(u"<CHEQUECROSSCOMMENT>A/c Payee</CHEQUECROSSCOMMENT>");
    out.element(u"UNIQUEREFERENCENUMBER", reference);
    out.markup(u"<STATUS>No</STATUS><PAYMENTMODE>Transacted</PAYMENTMODE>");
    out.element(u"BANKPARTYNAME", counterpart_ledger);
    out.markup(u"<ISCONNECTEDPAYMENT>No</ISCONNECTEDPAYMENT><ISSPLIT>No</ISSPLIT>"
               u"<ISCONTRACTUSED>No</ISCONTRACTUSED><ISACCEPTEDWITHWARNING>No</ISACCEPTEDWITHWARNING>"
               u"<ISTRANSFORCED>No</ISTRANSFORCED>");
    out.amount_element(u"AMOUNT", amount);
    out.markup(u"<CONTRACTDETAILS.LIST></CONTRACTDETAILS.LIST><BANKSTATUSINFO.LIST></BANKSTATUSINFO.LIST>"
               u"</BANKALLOCATIONS.LIST>");
}

// A ledger entry; the bank allocation, when there is one, is written by `allocation`.
template <typename Allocation>
void append_ledger_entry(XmlWriter& out, QStringView ledger, double amount, bool is_party,
                         Allocation allocation)
{
    out.markup(u"<ALLLEDGERENTRIES.LIST>");
    _ledger_entry_head(out, ledger, amount, is_party);
    out.markup(u"<ISCAPVATTAXALTERED>No</ISCAPVATTAXALTERED><ISCAPVATNOTCLAIMED>No</ISCAPVATNOTCLAIMED>");
    out.amount_element(u"AMOUNT", amount);
    out.amount_element(u"VATEXPAMOUNT", amount);
    if (!allocation(out))
        out.markup(u"<BANKALLOCATIONS.LIST></BANKALLOCATIONS.LIST>");
    out.markup(u"<BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST></ALLLEDGERENTRIES.LIST>");
}

const auto no_allocation = [](XmlWriter&) { return false; };

} // namespace

void _ledger_entry_head(XmlWriter& out, QStringView ledger, double amount, bool is_party)
{
    const QStringView deemed_positive = amount < 0 ? QStringView(u"Yes") : QStringView(u"No");
    out.markup(TALLY_AUDIT_IDS);
    out.element(u"LEDGERNAME", ledger);
    out.markup(u"<GSTCLASS/>");
    out.element(u"ISDEEMEDPOSITIVE", deemed_positive);
    out.markup(u"<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES>");
    out.element(u"ISPARTYLEDGER", is_party ? QStringView(u"Yes") : QStringView(u"No"));
    out.element(u"ISLASTDEEMEDPOSITIVE", deemed_positive);
}

QString _case_fold(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Full folding can grow the text (ß to ss); ask ICU for the size it needs.
    QString folded(text.size() + 16, Qt::Uninitialized);
    UErrorCode error = U_ZERO_ERROR;
    int32_t length =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(text.constData()), static_cast<int32_t>(text.size()),
                      U_FOLD_CASE_DEFAULT, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        folded.resize(length);
        error = U_ZERO_ERROR;
        length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                               reinterpret_cast<const UChar*>(text.constData()),
                               static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &error);
    }
    if (U_FAILURE(error))
        return text.toCaseFolded();
    folded.resize(length);
    return folded;
}

QString _voucher_reference(const Transaction& row, const QString& date, int index)
{
    const QString reference = row.reference.trimmed();
    bool zeros_only = !reference.isEmpty();
    for (const QChar c : reference)
        zeros_only = zeros_only && c == QLatin1Char('0');
    if (!reference.isEmpty() && !zeros_only)
        return reference;
    return QStringLiteral("PDF-%1-%2").arg(date).arg(index, 6, 10, QLatin1Char('0'));
}

namespace {

void append_utf8(QByteArray& out, const QString& text)
{
    // Statement text is nearly always ASCII: copy it without a converter.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* to = out.data() + start;
    const char16_t* from = QStringView(text).utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (from[i] >= 0x80) {
            out.resize(start);
            out += text.toUtf8();
            return;
        }
        to[i] = static_cast<char>(from[i]);
    }
}

void append_amount(QByteArray& out, double value)
{
    char buffer[352];
    out.append(buffer, static_cast<qsizetype>(_amount_chars(value, buffer)));
}

// What makes two rows the same transaction: everything the statement prints
// for it, and nothing about where it was read from or sent in. UTF-8, the
// form the identity hashes; `key` is reused from row to row.
void content_key(const Transaction& row, QByteArray& key)
{
    key.resize(0); // keeps the capacity, unlike clear()
    append_utf8(key, row.date);
    key += '|';
    append_utf8(key, row.reference);
    key += '|';
    append_utf8(key, row.narration);
    key += '|';
    append_amount(key, row.debit);
    key += '|';
    append_amount(key, row.credit);
    key += '|';
    append_amount(key, row.balance);
}

// Version-5 UUIDs (SHA-1, URL namespace) of row contents, written as
// QUuid::toString(WithoutBraces) writes them. One hasher serves a whole
// document instead of one per voucher.
class VoucherIdentities
{
  public:
    VoucherIdentities() : namespace_bytes_(URL_NAMESPACE.toRfc4122()) {}

    // The 36 characters of the identity into `out`.
    void write(QByteArrayView content_key, int occurrence, char16_t* out)
    {
        // Neither the file name nor the position: the same statement saved
        // under another name, or posted again inside a longer period, must
        // map to the same GUIDs so that TallyPrime refuses the second copy.
        // Rows that are alike in every field are told apart by their
        // occurrence number.
        name_.resize(0);
        name_ += "corvane-pdf-to-tally/";
        name_ += content_key;
        name_ += '|';
        name_ += QByteArray::number(occurrence);
        hash_.reset();
        hash_.addData(namespace_bytes_);
        hash_.addData(name_);
        const QByteArrayView digest = hash_.resultView();
        unsigned char bytes[16];
        std::memcpy(bytes, digest.data(), 16);
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x50); // version 5
        bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
        static constexpr char16_t hex[] = u"0123456789abcdef";
        int at = 0;
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                out[at++] = u'-';
            out[at++] = hex[bytes[i] >> 4];
            out[at++] = hex[bytes[i] & 0x0f];
        }
    }

    QString text(QByteArrayView content_key, int occurrence)
    {
        char16_t out[36];
        write(content_key, occurrence, out);
        return QString(reinterpret_cast<const QChar*>(out), 36);
    }

  private:
    QByteArray namespace_bytes_;
    QByteArray name_;
    QCryptographicHash hash_{QCryptographicHash::Sha1};
};

} // namespace

QString _voucher_identity(const Transaction& row, int occurrence)
{
    QByteArray key;
    content_key(row, key);
    return VoucherIdentities().text(key, occurrence);
}

QList<int> _content_occurrences(const Transactions& rows)
{
    QHash<QByteArray, int> seen;
    seen.reserve(static_cast<qsizetype>(rows.size()));
    QList<int> occurrences;
    occurrences.reserve(static_cast<qsizetype>(rows.size()));
    QByteArray key;
    for (const Transaction& row : rows) {
        content_key(row, key);
        occurrences.append(++seen[key]);
    }
    return occurrences;
}

bool _matches_contra_narration(const QString& narration, const QStringList& items)
{
    return matches_folded(narration, folded_presets(items));
}

QString _bank_allocation(const QString& date, double amount, const QString& counterpart_ledger,
                         const QString& reference)
{
    XmlWriter out;
    append_bank_allocation(out, date, amount, counterpart_ledger, reference);
    return out.take();
}

QString _ledger_entry(const QString& ledger, double amount, bool is_party, const QString& bank_allocation)
{
    XmlWriter out;
    append_ledger_entry(out, ledger, amount, is_party, [&bank_allocation](XmlWriter& text) {
        text.markup(bank_allocation);
        return !bank_allocation.isEmpty();
    });
    return out.take();
}

QString _debit_entry(const QString& ledger, double amount, bool is_party, const QString& bank_allocation)
{
    return _ledger_entry(ledger, -std::fabs(amount), is_party, bank_allocation);
}

QString _credit_entry(const QString& ledger, double amount, bool is_party, const QString& bank_allocation)
{
    return _ledger_entry(ledger, std::fabs(amount), is_party, bank_allocation);
}

QString tally_xml(Transactions& transactions, const QString& company, const QString& bank_ledger,
                  const QString& counter_ledger, const QStringList& contra_narration_items,
                  const QString& cash_ledger, const QStringList& contra_ledgers)
{
    normalize_transaction_dates(transactions);
    return _tally_xml(transactions, company, bank_ledger, counter_ledger, contra_narration_items, cash_ledger,
                      _content_occurrences(transactions), contra_ledgers);
}

bool _is_contra_ledger(const QString& ledger, const QString& cash_ledger, const QStringList& contra_ledgers)
{
    return ledger.compare(cash_ledger, Qt::CaseInsensitive) == 0 ||
           contra_ledgers.contains(ledger, Qt::CaseInsensitive);
}

QString _tally_xml(Transactions& transactions, const QString& company, const QString& bank_ledger,
                   const QString& counter_ledger, const QStringList& contra_narration_items,
                   const QString& cash_ledger, const QList<int>& occurrences,
                   const QStringList& contra_ledgers)
{
    // The dates are normalised already (by tally_xml, or by the posting
    // engine for the whole list).
    const QStringList presets = folded_presets(contra_narration_items);
    VoucherIdentities identities;
    QByteArray key;

    XmlWriter out(static_cast<qsizetype>(transactions.size()) * 2600 + 400);
    out.markup(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE><HEADER>"
               u"<TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
               u"<REPORTNAME>Vouchers</REPORTNAME><STATICVARIABLES>");
    out.element(u"SVCURRENTCOMPANY", company);
    out.markup(u"</STATICVARIABLES></REQUESTDESC><REQUESTDATA>");

    int index = 0;
    for (const Transaction& row : transactions) {
        ++index;
        if (row.debit == 0 && row.credit == 0)
            continue;
        QString date;
        try {
            date = tally_date(row.date);
        } catch (const InvalidDateError&) {
            throw InvalidDateError(
                QStringLiteral(
                    "Invalid date at row %1: %2. Use YYYYMMDD, DDMMYYYY, YYYY-MM-DD, or DD-MM-YYYY.")
                    .arg(QString::number(index), row.date));
        }
        // Two decimals of a double are exact only below the amount limit; a
        // figure past it (or no figure at all) would reach TallyPrime changed.
        for (const double amount : {row.debit, row.credit}) {
            if (!std::isfinite(amount) || std::fabs(amount) >= core::AMOUNT_LIMIT)
                throw core::UserError(QStringLiteral("Amount at row %1 cannot be written to the paisa: %2")
                                          .arg(index)
                                          .arg(amount, 0, 'g', 17));
        }
        char16_t guid[36];
        content_key(row, key);
        identities.write(key, occurrences.value(index - 1, 1), guid);
        const QString reference = _voucher_reference(row, date, index);
        // A row on a ledger of its own posts against it, and is a Contra when
        // that ledger is cash or a bank; a row on the settings' ledger is a
        // Contra with the cash ledger when its narration names a preset.
        const bool own_ledger = !row.ledger.isEmpty();
        const QString& counter = own_ledger ? row.ledger : counter_ledger;
        const QString& contra_ledger = own_ledger ? row.ledger : cash_ledger;
        const bool contra = own_ledger ? _is_contra_ledger(row.ledger, cash_ledger, contra_ledgers)
                                       : matches_folded(row.narration, presets);
        const QStringView voucher_type = contra           ? QStringView(u"Contra")
                                         : row.debit != 0 ? QStringView(u"Payment")
                                                          : QStringView(u"Receipt");

        out.markup(TALLY_MESSAGE_OPEN);
        out.markup(u"<VOUCHER VCHTYPE=\"");
        out.markup(voucher_type);
        out.markup(u"\" ACTION=\"Create\" OBJVIEW=\"Accounting Voucher View\">");
        out.markup(TALLY_AUDIT_IDS);
        out.element(u"GUID", QStringView(guid, 36));
        out.element(u"DATE", date);
        out.element(u"VOUCHERTYPENAME", voucher_type);
        out.element(u"PARTYLEDGERNAME", bank_ledger);
        out.element(u"REFERENCE", reference);
        out.element(u"NARRATION", row.narration);
        out.element(u"EFFECTIVEDATE", date);
        out.markup(u"<PERSISTEDVIEW>Accounting Voucher View</PERSISTEDVIEW><ISINVOICE>No</ISINVOICE>");

        // Entries as (ledger, signed amount, party); the bank's entry carries
        // the allocation, whose amount is the debit or the negated credit as held.
        const auto allocation = [&](double amount, const QString& counterpart) {
            return [&, amount](XmlWriter& text) {
                append_bank_allocation(text, date, amount, counterpart, reference);
                return true;
            };
        };
        if (contra && row.debit != 0) {
            append_ledger_entry(out, bank_ledger, std::fabs(row.debit), true,
                                allocation(row.debit, contra_ledger));
            append_ledger_entry(out, contra_ledger, -std::fabs(row.debit), false, no_allocation);
        } else if (contra) {
            append_ledger_entry(out, contra_ledger, std::fabs(row.credit), false, no_allocation);
            append_ledger_entry(out, bank_ledger, -std::fabs(row.credit), true,
                                allocation(-row.credit, contra_ledger));
        } else if (row.debit != 0) {
            append_ledger_entry(out, counter, -std::fabs(row.debit), false, no_allocation);
            append_ledger_entry(out, bank_ledger, std::fabs(row.debit), true, allocation(row.debit, counter));
        } else {
            append_ledger_entry(out, counter, std::fabs(row.credit), false, no_allocation);
            append_ledger_entry(out, bank_ledger, -std::fabs(row.credit), true,
                                allocation(-row.credit, counter));
        }
        out.markup(u"</VOUCHER></TALLYMESSAGE>");
    }
    out.markup(u"</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>");
    return out.take();
}

} // namespace tally_export
