// The voucher import document: every bank row with an amount becomes one
// Payment, Receipt or Contra voucher against the bank ledger.
#include "tally_export/internal.h"

#include <QUuid>
#include <cmath>
#include <cstdio>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tally_export {

namespace {

const QUuid URL_NAMESPACE(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));

const QLatin1String MESSAGE_OPEN("<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">");
const QLatin1String AUDIT_IDS("<OLDAUDITENTRYIDS.LIST TYPE=\"Number\"><OLDAUDITENTRYIDS>-1</OLDAUDITENTRYIDS>"
                              "</OLDAUDITENTRYIDS.LIST>");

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

void append_element(QString& out, QLatin1String tag, const QString& text)
{
    out += QLatin1Char('<');
    out += tag;
    out += QLatin1Char('>');
    out += text;
    out += QLatin1String("</");
    out += tag;
    out += QLatin1Char('>');
}

} // namespace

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

QString _escape(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    while (i < n) {
        const char16_t c = data[i].unicode();
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
            break;
        ++i;
    }
    if (i == n)
        return text;
    QString out;
    out.reserve(n + 16);
    out.append(data, i);
    for (; i < n; ++i) {
        switch (data[i].unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#x27;"); break;
        default: out += data[i];
        }
    }
    return out;
}

QString _amount(double value)
{
    // printf rounds the exact binary value, as two-decimal fixed formatting
    // should: 2.675 is held just below and gives 2.67.
    char buffer[352];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return QString::fromLatin1(buffer);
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

QString _voucher_identity(const Transaction& row, int index)
{
    const QString name = QStringLiteral("corvane-pdf-to-tally/") +
                         QStringList{row.source, row.date, row.reference, row.narration, _amount(row.debit),
                                     _amount(row.credit), _amount(row.balance), QString::number(index)}
                             .join(QLatin1Char('|'));
    return QUuid::createUuidV5(URL_NAMESPACE, name.toUtf8()).toString(QUuid::WithoutBraces);
}

bool _matches_contra_narration(const QString& narration, const QStringList& items)
{
    return matches_folded(narration, folded_presets(items));
}

QString _bank_allocation(const QString& date, double amount, const QString& counterpart_ledger,
                         const QString& reference)
{
    const QString ref = _escape(reference);
    const QString counterpart = _escape(counterpart_ledger);
    QString out;
    out.reserve(900);
    out += QLatin1String("<BANKALLOCATIONS.LIST>");
    append_element(out, QLatin1String("DATE"), date);
    append_element(out, QLatin1String("INSTRUMENTDATE"), date);
    append_element(out, QLatin1String("NAME"), ref);
    out += QLatin1String("<TRANSACTIONTYPE>Cheque</TRANSACTIONTYPE>");
    append_element(out, QLatin1String("PAYMENTFAVOURING"), counterpart);
    out += QLatin1String("<CHEQUECROSSCOMMENT>A/c Payee</CHEQUECROSSCOMMENT>");
    append_element(out, QLatin1String("UNIQUEREFERENCENUMBER"), ref);
    out += QLatin1String("<STATUS>No</STATUS><PAYMENTMODE>Transacted</PAYMENTMODE>");
    append_element(out, QLatin1String("BANKPARTYNAME"), counterpart);
    out += QLatin1String("<ISCONNECTEDPAYMENT>No</ISCONNECTEDPAYMENT><ISSPLIT>No</ISSPLIT>"
                         "<ISCONTRACTUSED>No</ISCONTRACTUSED><ISACCEPTEDWITHWARNING>No</ISACCEPTEDWITHWARNING>"
                         "<ISTRANSFORCED>No</ISTRANSFORCED>");
    append_element(out, QLatin1String("AMOUNT"), _amount(amount));
    out += QLatin1String("<CONTRACTDETAILS.LIST></CONTRACTDETAILS.LIST><BANKSTATUSINFO.LIST></BANKSTATUSINFO.LIST>"
                         "</BANKALLOCATIONS.LIST>");
    return out;
}

QString _ledger_entry(const QString& ledger, double amount, bool is_party, const QString& bank_allocation)
{
    const QLatin1String deemed_positive = amount < 0 ? QLatin1String("Yes") : QLatin1String("No");
    const QString amount_text = _amount(amount);
    QString out;
    out.reserve(700 + bank_allocation.size());
    out += QLatin1String("<ALLLEDGERENTRIES.LIST>");
    out += AUDIT_IDS;
    append_element(out, QLatin1String("LEDGERNAME"), _escape(ledger));
    out += QLatin1String("<GSTCLASS/>");
    append_element(out, QLatin1String("ISDEEMEDPOSITIVE"), deemed_positive);
    out += QLatin1String("<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES>");
    append_element(out, QLatin1String("ISPARTYLEDGER"), is_party ? QStringLiteral("Yes") : QStringLiteral("No"));
    append_element(out, QLatin1String("ISLASTDEEMEDPOSITIVE"), deemed_positive);
    out += QLatin1String("<ISCAPVATTAXALTERED>No</ISCAPVATTAXALTERED><ISCAPVATNOTCLAIMED>No</ISCAPVATNOTCLAIMED>");
    append_element(out, QLatin1String("AMOUNT"), amount_text);
    append_element(out, QLatin1String("VATEXPAMOUNT"), amount_text);
    if (bank_allocation.isEmpty())
        out += QLatin1String("<BANKALLOCATIONS.LIST></BANKALLOCATIONS.LIST>");
    else
        out += bank_allocation;
    out += QLatin1String("<BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST></ALLLEDGERENTRIES.LIST>");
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
                  const QString& cash_ledger)
{
    normalize_transaction_dates(transactions);
    const QStringList presets = folded_presets(contra_narration_items);
    const QString bank_escaped = _escape(bank_ledger);

    QString messages;
    messages.reserve(static_cast<qsizetype>(transactions.size()) * 4000);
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
        const QString guid = _voucher_identity(row, index);
        const QString reference = _voucher_reference(row, date, index);
        const bool contra = matches_folded(row.narration, presets);

        QLatin1String voucher_type;
        QString first;
        QString second;
        if (contra && row.debit != 0) {
            voucher_type = QLatin1String("Contra");
            first = _credit_entry(bank_ledger, row.debit, true,
                                  _bank_allocation(date, row.debit, cash_ledger, reference));
            second = _debit_entry(cash_ledger, row.debit);
        } else if (contra) {
            voucher_type = QLatin1String("Contra");
            first = _credit_entry(cash_ledger, row.credit);
            second = _debit_entry(bank_ledger, row.credit, true,
                                  _bank_allocation(date, -row.credit, cash_ledger, reference));
        } else if (row.debit != 0) {
            voucher_type = QLatin1String("Payment");
            first = _debit_entry(counter_ledger, row.debit);
            second = _credit_entry(bank_ledger, row.debit, true,
                                   _bank_allocation(date, row.debit, counter_ledger, reference));
        } else {
            voucher_type = QLatin1String("Receipt");
            first = _credit_entry(counter_ledger, row.credit);
            second = _debit_entry(bank_ledger, row.credit, true,
                                  _bank_allocation(date, -row.credit, counter_ledger, reference));
        }

        messages += MESSAGE_OPEN;
        messages += QLatin1String("<VOUCHER VCHTYPE=\"");
        messages += voucher_type;
        messages += QLatin1String("\" ACTION=\"Create\" OBJVIEW=\"Accounting Voucher View\">");
        messages += AUDIT_IDS;
        append_element(messages, QLatin1String("GUID"), guid);
        append_element(messages, QLatin1String("DATE"), date);
        append_element(messages, QLatin1String("VOUCHERTYPENAME"), voucher_type);
        append_element(messages, QLatin1String("PARTYLEDGERNAME"), bank_escaped);
        append_element(messages, QLatin1String("REFERENCE"), _escape(reference));
        append_element(messages, QLatin1String("NARRATION"), _escape(row.narration));
        append_element(messages, QLatin1String("EFFECTIVEDATE"), date);
        messages += QLatin1String("<PERSISTEDVIEW>Accounting Voucher View</PERSISTEDVIEW><ISINVOICE>No</ISINVOICE>");
        messages += first;
        messages += second;
        messages += QLatin1String("</VOUCHER></TALLYMESSAGE>");
    }

    QString out;
    out.reserve(messages.size() + 400);
    out += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE><HEADER>"
                         "<TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
                         "<REPORTNAME>Vouchers</REPORTNAME><STATICVARIABLES>");
    append_element(out, QLatin1String("SVCURRENTCOMPANY"), _escape(company));
    out += QLatin1String("</STATICVARIABLES></REQUESTDESC><REQUESTDATA>");
    out += messages;
    out += QLatin1String("</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>");
    return out;
}

} // namespace tally_export
