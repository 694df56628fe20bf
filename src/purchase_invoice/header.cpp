// The header of a purchase invoice: date, number, supplier, GSTIN, the first
// HSN code, the printed totals and taxes, and the invoice-level record.
#include "internal.h"

#include "core/field_readers.h"
#include "tally_export/tally_export.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace purchase_invoice {

using core::_compile;
using core::_round2;

const QRegularExpression AMOUNT_RE =
    _compile(u"(?<![A-Za-z0-9_])(?:rs\\.?\\s*)?(-?(?:[0-9]{1,3}(?:,[0-9]{2,3})+|[0-9]+)(?:\\.[0-9]{1,2})?)");

const QRegularExpression DATE_RE =
    _compile(u"\\b([0-9]{1,2}[-/.][0-9]{1,2}[-/.][0-9]{2,4}"
             u"|[0-9]{1,2}[- ](?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*[- ][0-9]{2,4}"
             u"|[0-9]{8})\\b");

const QRegularExpression ITEM_STOP_RE = _compile(
    u"\\b(?:total|subtotal|sub\\s*total|grand\\s*total|cgst|sgst|igst|round\\s*off|rounding\\s*off"
    u"|amount\\s+chargeable|tax\\s+amount|bank\\s+details|terms|declaration|purchase\\s+total|cash|gpay"
    u"|delayed\\s+payment|branch|ifsc|account|a/c)(?![A-Za-z0-9_])");

namespace {

// Characters stripped from the ends of header lines.
constexpr QStringView LINE_EDGE = u" :-|";

QStringList stripped_lines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString stripped = core::_strip_chars(line.trimmed(), LINE_EDGE).trimmed();
        if (!stripped.isEmpty())
            lines.append(stripped);
    }
    return lines;
}

bool has_letter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

bool has_digit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

const QRegularExpression& gstin_pattern()
{
    static const QRegularExpression pattern =
        _compile(u"\\b([0-9]{2}[A-Za-z]{5}[0-9]{4}[A-Za-z][A-Za-z0-9][Zz][A-Za-z0-9])\\b");
    return pattern;
}

} // namespace

QString _clean_text(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    QString out = text;
    out.replace(QChar(0x00A0), QLatin1Char(' '));
    out.replace(blanks, QStringLiteral(" "));
    return out;
}

double _amount(const QString& text)
{
    QString value = text.toLower();
    value.remove(QStringLiteral("rs"));
    value.remove(QLatin1Char(','));
    value = core::_strip_chars(value, u" .:");
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

QRegularExpression _label_amount_pattern(QStringView label)
{
    // The amount is the first one after the label that is not a percentage:
    // "CGST @ 9% 90.00" prints the rate between the label and the amount.
    QString pattern = QStringLiteral("(?:");
    pattern += label;
    pattern += u")[^\\n]{0,90}?(?<![A-Za-z0-9_])(?:rs\\.?\\s*)?"
               u"(-?(?:[0-9]{1,3}(?:,[0-9]{2,3})+|[0-9]+)(?:\\.[0-9]{1,2})?)(?![0-9.,]*\\s*%)";
    return _compile(pattern);
}

QList<double> _amounts_near(const QString& text, const QList<QRegularExpression>& labels)
{
    QList<double> values;
    for (const QRegularExpression& label : labels) {
        auto it = label.globalMatch(text);
        while (it.hasNext()) {
            const double value = _amount(it.next().captured(1));
            if (value != 0.0)
                values.append(value);
        }
    }
    return values;
}

double _last_amount_near(const QString& text, const QList<QRegularExpression>& labels)
{
    const QList<double> values = _amounts_near(text, labels);
    return values.isEmpty() ? 0.0 : values.last();
}

QString _find_date(const QString& text)
{
    return _find_date(text, QDate::currentDate().year());
}

QString _find_date(const QString& text, int current_year)
{
    static const QRegularExpression date_words =
        _compile(u"\\b(?:invoice\\s+date|bill\\s+date|dated|date|bill\\s+no|invoice\\s+no)\\b");
    // "Manufactured", "Manufacturing": the word is cut, so its endings count.
    static const QRegularExpression other_dates =
        _compile(u"\\b(?:udyam|mfg|manufactur[a-z]*|expiry|exp|valid|ack|irn|gstin|pan|fssai)\\b");

    struct Candidate
    {
        int score;
        QString date;
    };
    std::vector<Candidate> candidates;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringList context_lines;
        if (i > 0)
            context_lines.append(lines[i - 1]);
        context_lines.append(lines[i]);
        if (i + 1 < lines.size())
            context_lines.append(lines[i + 1]);
        const QString context = context_lines.join(QLatin1Char(' '));
        int context_score = 0;
        if (date_words.match(context).hasMatch())
            context_score += 40;
        if (other_dates.match(context).hasMatch())
            context_score -= 90;
        auto it = DATE_RE.globalMatch(lines[i]);
        while (it.hasNext()) {
            const QString token = it.next().captured(1);
            QString date;
            try {
                date = tally_export::tally_date(token);
            } catch (const core::UserError&) {
                continue;
            }
            const int year = QStringView(date).left(4).toInt();
            int score = context_score;
            if (year >= current_year - 1 && year <= current_year + 1)
                score += 35;
            if (year < current_year - 2)
                score -= 80;
            if (year > current_year + 2)
                score -= 70;
            candidates.push_back({score, date});
        }
    }
    if (candidates.empty())
        return QString();
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return candidates.front().date;
}

QString _find_invoice_no(const QString& text)
{
    static const QRegularExpression label = _compile(u"\\b(?:invoice|bill)\\b(\\s*(?:no\\b|number\\b|#))?");
    static const QRegularExpression filler =
        _compile(u"\\b(?:sale|sales|cash|credit|bill|invoice|no|number|date|dated)\\b");
    // A single character counts: "Bill No: 9".
    static const QRegularExpression candidate = _compile(u"[A-Za-z0-9][A-Za-z0-9./_-]{0,30}");
    static const QRegularExpression not_a_number_line =
        _compile(u"\\b(?:date|dated|delivery|mode|terms|reference)\\b");
    static const QStringList label_words = {"no",    "bill",  "cash",   "date",   "sale",
                                            "dated", "sales", "credit", "number", "invoice"};
    static const QList<QRegularExpression> fallbacks = {
        _compile(
            u"(?:invoice|bill|document)\\s*(?:no|number|#)\\s*[:#-]?\\s*([A-Za-z0-9][A-Za-z0-9./_-]{2,30})"),
        _compile(u"(?:invoice|bill|document)\\s*[:#-]\\s*([A-Za-z0-9][A-Za-z0-9./_-]{2,30})"),
        _compile(u"(?:inv|bill)\\s*[:#-]\\s*([A-Za-z0-9][A-Za-z0-9./_-]{2,30})"),
    };
    const auto clean = [](const QString& number) { return core::_strip_chars(number, u" .:-"); };
    const auto first_candidate = [&](const QString& tail) -> QString {
        auto it = candidate.globalMatch(tail);
        while (it.hasNext()) {
            const QString value = it.next().captured(0);
            if (!has_digit(value) || label_words.contains(value, Qt::CaseInsensitive))
                continue;
            // A GSTIN printed near the label is the supplier's, not the invoice's.
            if (gstin_pattern().match(value).capturedLength(0) == value.size())
                continue;
            return clean(value);
        }
        return QString();
    };

    const QStringList lines = stripped_lines(text);
    const qsizetype limit = std::min<qsizetype>(lines.size(), 120);
    for (qsizetype i = 0; i < limit; ++i) {
        const QString& line = lines[i];
        // Only a number label ("Invoice No", "Bill #") announces a number:
        // "TAX INVOICE" and "Bill to" head addresses, whose door numbers,
        // PIN codes and GSTINs are no invoice numbers.
        bool number_label = false;
        auto labels = label.globalMatch(line);
        while (labels.hasNext()) {
            if (labels.next().capturedLength(1) > 0)
                number_label = true;
        }
        if (!number_label)
            continue;
        QString tail = line;
        tail.replace(label, QStringLiteral(" "));
        tail.replace(filler, QStringLiteral(" "));
        const QString same_line = first_candidate(tail);
        if (!same_line.isEmpty())
            return same_line;
        for (qsizetype j = i + 1; j < lines.size() && j <= i + 3; ++j) {
            if (not_a_number_line.match(lines[j]).hasMatch())
                continue;
            const QString next_line = first_candidate(lines[j]);
            if (!next_line.isEmpty())
                return next_line;
        }
    }
    for (const QRegularExpression& pattern : fallbacks) {
        const QRegularExpressionMatch m = pattern.match(text);
        if (m.hasMatch())
            return clean(m.captured(1));
    }
    return QString();
}

QString _find_gstin(const QString& text)
{
    const QRegularExpressionMatch m = gstin_pattern().match(text);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

QString _find_supplier(const QString& text)
{
    static const QRegularExpression ms = _compile(u"\\bM/s\\.?\\s+");
    static const QRegularExpression ms_cut = _compile(u"\\s{2,}|\\bGSTIN\\b|\\bState\\b");
    // "To M/s. ...", or an M/s line under a "Bill to" heading, names the buyer.
    static const QRegularExpression buyer_before =
        _compile(u"\\b(?:to|buyer|consignee|receiver|customer|billed|party)\\b");
    static const QRegularExpression buyer_heading = _compile(
        u"^(?:to|bill(?:ed)?\\s+to|ship(?:ped)?\\s+to|buyer|consignee|receiver|customer)\\b|"
        u"\\b(?:buyer|consignee|receiver|customer|bill(?:ed)?\\s+to|ship(?:ped)?\\s+to)\\s*(?:details)?$");
    static const QRegularExpression stop_words = _compile(
        u"\\b(?:tax\\s+invoice|invoice|bill\\s+of\\s+supply|gstin|phone|mobile|email|address|date|state"
        u"|original|duplicate|buyer|bill\\s+to|ship\\s+to|consignee|delivery|reference|ack|irn)\\b");
    static const QRegularExpression business_words = _compile(
        u"\\b(?:agency|agencies|trader|traders|maligai|jeweler|jewelers|jeweller|jewellers|store|stores"
        u"|enterprise|enterprises|corporation|company|medical|pharma|rice|foodgrain|foodgrains|network"
        u"|system|systems|mart)\\b");
    static const QRegularExpression invoice_heading =
        _compile(u"\\b(?:tax\\s+invoice|invoice|bill\\s+of\\s+supply)\\b");

    const QStringList lines = stripped_lines(text);
    const auto cut = [](const QString& name) { return name.left(80); };

    QList<bool> buyer_line(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = ms.match(lines[i]);
        if (!m.hasMatch())
            continue;
        const bool under_heading = i > 0 && buyer_heading.match(lines[i - 1]).hasMatch();
        buyer_line[i] = under_heading || buyer_before.match(lines[i].left(m.capturedStart(0))).hasMatch();
    }

    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 50); ++i) {
        const QRegularExpressionMatch m = ms.match(lines[i]);
        if (!m.hasMatch() || buyer_line[i])
            continue;
        QString name = lines[i].mid(m.capturedEnd(0)).trimmed();
        const QRegularExpressionMatch end = ms_cut.match(name);
        if (end.hasMatch())
            name = name.left(end.capturedStart(0));
        name = core::_strip_chars(name.trimmed(), LINE_EDGE).trimmed();
        if (!name.isEmpty())
            return cut(name);
        break;
    }

    const auto usable = [&](qsizetype i) {
        const QString& line = lines[i];
        return !buyer_line[i] && line.size() >= 4 && has_letter(line) && !stop_words.match(line).hasMatch();
    };
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 45); ++i) {
        const QString line = core::_strip_chars(core::_collapse(lines[i]), LINE_EDGE).trimmed();
        if (line.size() < 4 || buyer_line[i] || stop_words.match(line).hasMatch())
            continue;
        if (business_words.match(line).hasMatch() && has_letter(line))
            return cut(line);
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 35); ++i) {
        if (!invoice_heading.match(lines[i]).hasMatch())
            continue;
        for (qsizetype j = std::max<qsizetype>(0, i - 5); j <= std::min<qsizetype>(lines.size() - 1, i + 7);
             ++j) {
            if (usable(j))
                return cut(lines[j]);
        }
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 15); ++i) {
        if (usable(i))
            return cut(lines[i]);
    }
    return QStringLiteral("Supplier");
}

QString _find_first_hsn(const QString& text)
{
    static const QRegularExpression run = _compile(u"\\b[0-9]{4,8}\\b");
    static const QRegularExpression hsn_label = _compile(u"\\b(?:hsn|sac)\\b");
    // Runs that are PIN codes, phone numbers or account details, not HSN codes.
    static const QRegularExpression pin_before =
        _compile(u"(?:\\bpin\\s*(?:code)?|[A-Za-z]\\s*-)\\s*[:.-]?\\s*$");
    static const QRegularExpression contact_line = _compile(
        u"\\b(?:pin|pincode|phone|ph|mobile|mob|tel|cell|gstin|a/c|account|ifsc|fssai|udyam|pan|email)\\b");
    const auto year_like = [](QStringView digits) {
        return (digits.size() == 4 || digits.size() == 8) &&
               (digits.startsWith(u"19") || digits.startsWith(u"20"));
    };
    const auto first_run = [&](qsizetype from) -> QString {
        auto it = run.globalMatch(text, from);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (year_like(m.capturedView(0)))
                continue;
            const qsizetype line_start = text.lastIndexOf(QLatin1Char('\n'), m.capturedStart(0)) + 1;
            qsizetype line_end = text.indexOf(QLatin1Char('\n'), m.capturedStart(0));
            if (line_end < 0)
                line_end = text.size();
            const QString before = text.mid(line_start, m.capturedStart(0) - line_start);
            if (pin_before.match(before).hasMatch() ||
                contact_line.match(text.mid(line_start, line_end - line_start)).hasMatch())
                continue;
            return m.captured(0);
        }
        return QString();
    };
    // Where the invoice names its HSN (or SAC) column, the code follows it.
    const QRegularExpressionMatch labelled = hsn_label.match(text);
    if (labelled.hasMatch()) {
        const QString code = first_run(labelled.capturedEnd(0));
        if (!code.isEmpty())
            return code;
    }
    return first_run(0);
}

double _find_labelled_total(const QString& text)
{
    static const QList<QRegularExpression> labels = {
        _label_amount_pattern(u"grand\\s+total"),  _label_amount_pattern(u"invoice\\s+total"),
        _label_amount_pattern(u"net\\s+amount"),   _label_amount_pattern(u"amount\\s+payable"),
        _label_amount_pattern(u"total\\s+amount"), _label_amount_pattern(u"round\\s*off[^\\n]*?total"),
    };
    return _last_amount_near(text, labels);
}

double _find_total(const QString& text)
{
    // The total in words settles which printed figure is the total: a date,
    // a signature's time stamp or an OCR-fused cell can pass for an amount
    // near a total label, the words cannot.
    if (const std::optional<qint64> words = _find_amount_in_words(text)) {
        for (const double value : _money_values(text)) {
            if (std::llround(value * 100.0) == *words)
                return value;
        }
    }
    const double labelled = _find_labelled_total(text);
    if (labelled != 0.0)
        return labelled;
    // Without a total label the largest money amount is the total; a phone
    // number, PIN code or account number is a bare digit run and no amount.
    double largest = 0.0;
    for (const double value : _money_values(text))
        largest = std::max(largest, value);
    if (largest > 0.0)
        return largest;
    auto it = AMOUNT_RE.globalMatch(text);
    while (it.hasNext()) {
        const QString token = it.next().captured(1);
        if (!token.contains(QLatin1Char(',')) && !token.contains(QLatin1Char('.')) && token.size() > 7)
            continue;
        largest = std::max(largest, _amount(token));
    }
    return largest;
}

InvoiceTaxes _find_taxes(const QString& text)
{
    static const QList<QRegularExpression> cgst = {_label_amount_pattern(u"\\bcgst\\b"),
                                                   _label_amount_pattern(u"central\\s+tax")};
    static const QList<QRegularExpression> sgst = {_label_amount_pattern(u"\\bsgst\\b"),
                                                   _label_amount_pattern(u"\\butgst\\b"),
                                                   _label_amount_pattern(u"state\\s+tax")};
    static const QList<QRegularExpression> igst = {_label_amount_pattern(u"\\bigst\\b"),
                                                   _label_amount_pattern(u"integrated\\s+tax")};
    return {_last_amount_near(text, cgst), _last_amount_near(text, sgst), _last_amount_near(text, igst)};
}

PurchaseInvoice parse_purchase_invoice_text(const QString& raw_text, const QString& source)
{
    static const QList<QRegularExpression> taxable_labels = {
        _label_amount_pattern(u"taxable\\s+(?:value|amount)"),
        _label_amount_pattern(u"sub\\s*total"),
        _label_amount_pattern(u"basic\\s+(?:value|amount)"),
        _label_amount_pattern(u"assessable\\s+(?:value|amount)"),
    };
    const QString text = _clean_text(raw_text);
    PurchaseInvoice invoice;
    invoice.supplier = _find_supplier(text);
    const PurchaseInvoices item_rows =
        _parse_items(text).isEmpty() ? PurchaseInvoices() : parse_purchase_invoice_items_text(text, source);
    if (!item_rows.isEmpty()) {
        // The item rows carry the invoice's taxes already spread over them.
        for (const PurchaseInvoice& row : item_rows) {
            invoice.taxable += row.taxable;
            invoice.gst_amount += row.gst_amount;
            invoice.cgst += row.cgst;
            invoice.sgst += row.sgst;
            invoice.igst += row.igst;
            invoice.total += row.total;
        }
    } else {
        const InvoiceTaxes taxes = _find_taxes(text);
        invoice.cgst = taxes.cgst;
        invoice.sgst = taxes.sgst;
        invoice.igst = taxes.igst;
        invoice.total = _find_total(text);
        invoice.taxable = _last_amount_near(text, taxable_labels);
        const double tax_sum = taxes.sum();
        if (invoice.taxable == 0.0 && invoice.total != 0.0 && tax_sum != 0.0)
            invoice.taxable = _round2(invoice.total - tax_sum);
        if (invoice.taxable == 0.0)
            invoice.taxable = invoice.total;
    }
    invoice.taxable = _round2(invoice.taxable);
    invoice.gst_amount = _round2(invoice.gst_amount);
    invoice.cgst = _round2(invoice.cgst);
    invoice.sgst = _round2(invoice.sgst);
    invoice.igst = _round2(invoice.igst);
    invoice.total = _round2(invoice.total);
    invoice.date = _find_date(text);
    invoice.invoice_no = _find_invoice_no(text);
    invoice.gstin = _find_gstin(text);
    invoice.source = source;
    QString narration = QStringLiteral("Purchase Invoice %1").arg(invoice.invoice_no);
    while (narration.endsWith(QLatin1Char(' ')))
        narration.chop(1);
    if (!invoice.supplier.isEmpty())
        narration = core::_strip_chars(narration + QStringLiteral(" - ") + invoice.supplier, u" -");
    invoice.narration = narration;
    return invoice;
}

} // namespace purchase_invoice
