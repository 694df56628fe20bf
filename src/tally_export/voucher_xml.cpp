// The voucher import document: every bank row with an amount becomes one
// Payment, Receipt or Contra voucher against the bank ledger.
#include "tally_export/internal.h"

#include <QHash>
#include <QUuid>
#include <cmath>
#include <charconv>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tally_export {

namespace {

const QUuid URL_NAMESPACE(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));

constexpr QStringView MESSAGE_OPEN = u"<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">";
constexpr QStringView AUDIT_IDS = u"<OLDAUDITENTRYIDS.LIST TYPE=\"Number\"><OLDAUDITENTRYIDS>-1</OLDAUDITENTRYIDS>"
                                  u"</OLDAUDITENTRYIDS.LIST>";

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

bool matches_folded(const QString& narration, const QStringList& folded_items)
{
    if (folded_items.isEmpty())
        return false;
    const QString folded = _case_fold(narration);
    for (const QString& item : folded_items) {
        if (folded.contains(item))
            return true;
    }
    return false;
}

void append_bank_allocation(QString& out, const QString& date, double amount, const QString& counterpart_ledger,
                            const QString& reference)
{
    const QString ref = _escape(reference);
    const QString counterpart = _escape(counterpart_ledger);
    out += u"<BANKALLOCATIONS.LIST>";
    _append_element(out, u"DATE", date);
    _append_element(out, u"INSTRUMENTDATE", date);
    _append_element(out, u"NAME", ref);
    out += u"<TRANSACTIONTYPE>Cheque</TRANSACTIONTYPE>";
    _append_element(out, u"PAYMENTFAVOURING", counterpart);
    out += u"<CHEQUECROSSCOMMENT>A/c Payee</CHEQUECROSSCOMMENT>";
    _append_element(out, u"UNIQUEREFERENCENUMBER", ref);
    out += u"<STATUS>No</STATUS><PAYMENTMODE>Transacted</PAYMENTMODE>";
    _append_element(out, u"BANKPARTYNAME", counterpart);
    out += u"<ISCONNECTEDPAYMENT>No</ISCONNECTEDPAYMENT><ISSPLIT>No</ISSPLIT>"
           u"<ISCONTRACTUSED>No</ISCONTRACTUSED><ISACCEPTEDWITHWARNING>No</ISACCEPTEDWITHWARNING>"
           u"<ISTRANSFORCED>No</ISTRANSFORCED>";
    _append_element(out, u"AMOUNT", _amount(amount));
    out += u"<CONTRACTDETAILS.LIST></CONTRACTDETAILS.LIST><BANKSTATUSINFO.LIST></BANKSTATUSINFO.LIST>"
           u"</BANKALLOCATIONS.LIST>";
}

// A ledger entry; the bank allocation, when there is one, is written by `allocation`.
template <typename Allocation>
void append_ledger_entry(QString& out, const QString& ledger, double amount, bool is_party, Allocation allocation)
{
    const QStringView deemed_positive = amount < 0 ? QStringView(u"Yes") : QStringView(u"No");
    const QString amount_text = _amount(amount);
    out += u"<ALLLEDGERENTRIES.LIST>";
    out += AUDIT_IDS;
    _append_element(out, u"LEDGERNAME", _escape(ledger));
    out += u"<GSTCLASS/>";
    _append_element(out, u"ISDEEMEDPOSITIVE", deemed_positive);
    out += u"<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES>";
    _append_element(out, u"ISPARTYLEDGER", is_party ? QStringView(u"Yes") : QStringView(u"No"));
    _append_element(out, u"ISLASTDEEMEDPOSITIVE", deemed_positive);
    out += u"<ISCAPVATTAXALTERED>No</ISCAPVATTAXALTERED><ISCAPVATNOTCLAIMED>No</ISCAPVATNOTCLAIMED>";
    _append_element(out, u"AMOUNT", amount_text);
    _append_element(out, u"VATEXPAMOUNT", amount_text);
    if (!allocation(out))
        out += u"<BANKALLOCATIONS.LIST></BANKALLOCATIONS.LIST>";
    out += u"<BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST></ALLLEDGERENTRIES.LIST>";
}

const auto no_allocation = [](QString&) { return false; };

} // namespace

void _append_element(QString& out, QStringView tag, QStringView text)
{
    out += u'<';
    out += tag;
    out += u'>';
    out += text;
    out += u"</";
    out += tag;
    out += u'>';
}

QString _case_fold(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Full folding can grow the text (ß to ss); ask ICU for the size it needs.
    QString folded(text.size() + 16, Qt::Uninitialized);
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                                   reinterpret_cast<const UChar*>(text.constData()),
                                   static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        folded.resize(length);
        error = U_ZERO_ERROR;
        length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                               reinterpret_cast<const UChar*>(text.constData()), static_cast<int32_t>(text.size()),
                               U_FOLD_CASE_DEFAULT, &error);
    }
    if (U_FAILURE(error))
        return text.toCaseFolded();
    folded.resize(length);
    return folded;
}

namespace {

// Characters that XML 1.0 does not allow in a document at all, escaped or
// not: C0 controls other than tab, line feed and carriage return, and
// U+FFFE/U+FFFF. (Lone surrogates are judged in context, see _escape.)
// TallyPrime's parser refuses the whole document for one of them, so a
// statement narration holding a form feed would sink a batch of 25.
constexpr bool forbidden_in_xml(char16_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff;
}

constexpr bool needs_care(char16_t c)
{
    return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c < 0x20 || (c >= 0xd800 && c <= 0xdfff) ||
           c >= 0xfffe;
}

} // namespace

QString _escape(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    while (i < n && !needs_care(data[i].unicode()))
        ++i;
    if (i == n)
        return text;
    QString out;
    out.reserve(n + 16);
    out.append(data, i);
    for (; i < n; ++i) {
        const char16_t c = data[i].unicode();
        switch (c) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#x27;"); break;
        default:
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1].unicode())) {
                out += data[i];
                out += data[++i];
            } else if (QChar::isSurrogate(c) || forbidden_in_xml(c)) {
                // A blank keeps the words around a form feed or a stray
                // control apart; the document stays readable XML.
                out += u' ';
            } else {
                out += data[i];
            }
        }
    }
    return out;
}

QString _amount(double value)
{
    // Rounds the exact binary value as printf's "%.2f" does: 2.675 is held
    // just below and gives 2.67.
    char buffer[352];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, result.ptr - buffer);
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

// What makes two rows the same transaction: everything the statement prints
// for it, and nothing about where it was read from or sent in.
QString content_key(const Transaction& row)
{
    // Appended into one string: this runs twice per voucher.
    QString key;
    key.reserve(row.date.size() + row.reference.size() + row.narration.size() + 48);
    key += row.date;
    key += u'|';
    key += row.reference;
    key += u'|';
    key += row.narration;
    key += u'|';
    key += _amount(row.debit);
    key += u'|';
    key += _amount(row.credit);
    key += u'|';
    key += _amount(row.balance);
    return key;
}

} // namespace

QString _voucher_identity(const Transaction& row, int occurrence)
{
    // Neither the file name nor the position: the same statement saved under
    // another name, or posted again inside a longer period, must map to the
    // same GUIDs so that TallyPrime refuses the second copy. Rows that are
    // alike in every field are told apart by their occurrence number.
    QString name = QStringLiteral("corvane-pdf-to-tally/");
    name += content_key(row);
    name += u'|';
    name += QString::number(occurrence);
    return QUuid::createUuidV5(URL_NAMESPACE, name.toUtf8()).toString(QUuid::WithoutBraces);
}

QList<int> _content_occurrences(const Transactions& rows)
{
    QHash<QString, int> seen;
    seen.reserve(static_cast<qsizetype>(rows.size()));
    QList<int> occurrences;
    occurrences.reserve(static_cast<qsizetype>(rows.size()));
    for (const Transaction& row : rows)
        occurrences.append(++seen[content_key(row)]);
    return occurrences;
}

bool _matches_contra_narration(const QString& narration, const QStringList& items)
{
    return matches_folded(narration, folded_presets(items));
}

QString _bank_allocation(const QString& date, double amount, const QString& counterpart_ledger,
                         const QString& reference)
{
    QString out;
    append_bank_allocation(out, date, amount, counterpart_ledger, reference);
    return out;
}

QString _ledger_entry(const QString& ledger, double amount, bool is_party, const QString& bank_allocation)
{
    QString out;
    append_ledger_entry(out, ledger, amount, is_party, [&bank_allocation](QString& text) {
        text += bank_allocation;
        return !bank_allocation.isEmpty();
    });
    return out;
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
    return ledger.compare(cash_ledger, Qt::CaseInsensitive) == 0 || contra_ledgers.contains(ledger, Qt::CaseInsensitive);
}

QString _tally_xml(Transactions& transactions, const QString& company, const QString& bank_ledger,
                   const QString& counter_ledger, const QStringList& contra_narration_items,
                   const QString& cash_ledger, const QList<int>& occurrences, const QStringList& contra_ledgers)
{
    // The dates are normalised already (by tally_xml, or by the posting
    // engine for the whole list).
    const QStringList presets = folded_presets(contra_narration_items);
    const QString bank_escaped = _escape(bank_ledger);

    QString out;
    out.reserve(static_cast<qsizetype>(transactions.size()) * 2700 + 400);
    out += u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE><HEADER>"
           u"<TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
           u"<REPORTNAME>Vouchers</REPORTNAME><STATICVARIABLES>";
    _append_element(out, u"SVCURRENTCOMPANY", _escape(company));
    out += u"</STATICVARIABLES></REQUESTDESC><REQUESTDATA>";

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
                QStringLiteral("Invalid date at row %1: %2. Use YYYYMMDD, DDMMYYYY, YYYY-MM-DD, or DD-MM-YYYY.")
                    .arg(QString::number(index), row.date));
        }
        // Two decimals of a double are exact only below the amount limit; a
        // figure past it (or no figure at all) would reach TallyPrime changed.
        for (const double amount : {row.debit, row.credit}) {
            if (!std::isfinite(amount) || std::fabs(amount) >= bank_parser::AMOUNT_LIMIT)
                throw bank_parser::UserError(QStringLiteral("Amount at row %1 cannot be written to the paisa: %2")
                                    .arg(index)
                                    .arg(amount, 0, 'g', 17));
        }
        const QString guid = _voucher_identity(row, occurrences.value(index - 1, 1));
        const QString reference = _voucher_reference(row, date, index);
        // A row on a ledger of its own posts against it, and is a Contra when
        // that ledger is cash or a bank; a row on the settings' ledger is a
        // Contra with the cash ledger when its narration names a preset.
        const bool own_ledger = !row.ledger.isEmpty();
        const QString& counter = own_ledger ? row.ledger : counter_ledger;
        const QString& contra_ledger = own_ledger ? row.ledger : cash_ledger;
        const bool contra = own_ledger ? _is_contra_ledger(row.ledger, cash_ledger, contra_ledgers)
                                       : matches_folded(row.narration, presets);
        const QStringView voucher_type = contra ? QStringView(u"Contra")
                                         : row.debit != 0 ? QStringView(u"Payment")
                                                          : QStringView(u"Receipt");

        out += MESSAGE_OPEN;
        out += u"<VOUCHER VCHTYPE=\"";
        out += voucher_type;
        out += u"\" ACTION=\"Create\" OBJVIEW=\"Accounting Voucher View\">";
        out += AUDIT_IDS;
        _append_element(out, u"GUID", guid);
        _append_element(out, u"DATE", date);
        _append_element(out, u"VOUCHERTYPENAME", voucher_type);
        _append_element(out, u"PARTYLEDGERNAME", bank_escaped);
        _append_element(out, u"REFERENCE", _escape(reference));
        _append_element(out, u"NARRATION", _escape(row.narration));
        _append_element(out, u"EFFECTIVEDATE", date);
        out += u"<PERSISTEDVIEW>Accounting Voucher View</PERSISTEDVIEW><ISINVOICE>No</ISINVOICE>";

        // Entries as (ledger, signed amount, party); the bank's entry carries
        // the allocation, whose amount is the debit or the negated credit as held.
        const auto allocation = [&](double amount, const QString& counterpart) {
            return [&, amount](QString& text) {
                append_bank_allocation(text, date, amount, counterpart, reference);
                return true;
            };
        };
        if (contra && row.debit != 0) {
            append_ledger_entry(out, bank_ledger, std::fabs(row.debit), true, allocation(row.debit, contra_ledger));
            append_ledger_entry(out, contra_ledger, -std::fabs(row.debit), false, no_allocation);
        } else if (contra) {
            append_ledger_entry(out, contra_ledger, std::fabs(row.credit), false, no_allocation);
            append_ledger_entry(out, bank_ledger, -std::fabs(row.credit), true, allocation(-row.credit, contra_ledger));
        } else if (row.debit != 0) {
            append_ledger_entry(out, counter, -std::fabs(row.debit), false, no_allocation);
            append_ledger_entry(out, bank_ledger, std::fabs(row.debit), true, allocation(row.debit, counter));
        } else {
            append_ledger_entry(out, counter, std::fabs(row.credit), false, no_allocation);
            append_ledger_entry(out, bank_ledger, -std::fabs(row.credit), true, allocation(-row.credit, counter));
        }
        out += u"</VOUCHER></TALLYMESSAGE>";
    }
    out += u"</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
    return out;
}

} // namespace tally_export
