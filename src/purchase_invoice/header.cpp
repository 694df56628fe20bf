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

// Group 1 is the number without its "rs" prefix. The comma form takes groups of two or three
// digits, so "1,23,456.50" and "123,456" both match whole. The lookbehind keeps a match from
// starting inside a word or a longer digit run.
const QRegularExpression AMOUNT_RE =
    _compile(u"(?<![A-Za-z0-9_])(?:rs\\.?\\s*)?(-?(?:[0-9]{1,3}(?:,[0-9]{2,3})+|[0-9]+)(?:\\.[0-9]{1,2})?)");

// Group 1 spans the whole token, which the whole-value date check in _find_invoice_no relies on. A
// match has only the shape of a date: _find_date still drops a token that tally_date refuses.
const QRegularExpression DATE_RE = _compile(
    u"\\b([0-9]{1,2}[-/.][0-9]{1,2}[-/.][0-9]{2,4}"
    u"|[0-9]{1,2}[- ](?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\\.?(?:[- ]|, ?)[0-9]{2,4}"
    u"|(?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\\.? [0-9]{1,2},? [0-9]{4}"
    u"|[0-9]{8})\\b");

// The closing lookahead demands the end of a word, so an item named "cashew" does not count as
// "cash".
const QRegularExpression ITEM_STOP_RE = _compile(
    u"\\b(?:total|subtotal|sub\\s*total|grand\\s*total|cgst|sgst|igst|round\\s*off|rounding\\s*off"
    u"|amount\\s+chargeable|tax\\s+amount|bank\\s+details|terms|declaration|purchase\\s+total|cash|gpay"
    u"|delayed\\s+payment|branch|ifsc|account|a/c)(?![A-Za-z0-9_])");

namespace {

// Characters stripped from the ends of header lines.
constexpr QStringView LINE_EDGE = u" :-|";

// Blank lines are dropped, so index i + 1 in the result is the next line with text, and the
// searches below that look "one line down" step over gaps. The indices therefore do not match the
// line numbers of the raw text.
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

// Letters of any script count here, while has_digit takes only the ASCII digits that the [0-9]
// patterns can match.
bool has_letter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

bool has_digit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Fifteen characters, checked by shape alone: two digits, five letters, four digits, a letter, a
// letter or digit, Z, and a last letter or digit. The word boundaries keep it from matching inside
// a longer run.
const QRegularExpression& gstin_pattern()
{
    static const QRegularExpression pattern =
        _compile(u"\\b([0-9]{2}[A-Za-z]{5}[0-9]{4}[A-Za-z][A-Za-z0-9][Zz][A-Za-z0-9])\\b");
    return pattern;
}

} // namespace

// Only tokens with a month name are rewritten. Numeric dates and eight-digit runs fit neither
// pattern and come back unchanged.
QString _date_token_text(const QString& token)
{
    // "May 03, 2024" and "03 May, 2024" as the date reader takes them: 03-May-2024.
    static const QRegularExpression month_first = _compile(u"^([a-z]+)\\.? ([0-9]{1,2}),? ([0-9]{4})$");
    static const QRegularExpression day_first =
        _compile(u"^([0-9]{1,2})[- ]([a-z]+)\\.?(?:[- ]|, ?)([0-9]{2,4})$");
    // The groups are reordered to day, month, year, and the month is cut to three letters:
    // "September 5, 2024" becomes "5-Sep-2024".
    if (const QRegularExpressionMatch m = month_first.match(token); m.hasMatch())
        return QStringLiteral("%1-%2-%3").arg(m.captured(2), m.captured(1).left(3), m.captured(3));
    if (const QRegularExpressionMatch m = day_first.match(token); m.hasMatch())
        return QStringLiteral("%1-%2-%3").arg(m.captured(1), m.captured(2).left(3), m.captured(3));
    return token;
}

// Runs of blanks survive here, unlike in _clean_text, because the supplier search reads two or
// more blanks as the gap between columns. A tab becomes two spaces so that it counts as such a gap
// too.
QString _column_text(const QString& text)
{
    // Ligatures a PDF's font draws ("Round Oﬀ") read as their letters.
    QString out = text.normalized(QString::NormalizationForm_KC);
    out.replace(QChar(0x00A0), QLatin1Char(' '));
    out.replace(QLatin1Char('\t'), QStringLiteral("  "));
    return out;
}

// Blanks shrink to one space but line breaks stay, since the label patterns stop at the end of a
// line. DATE_RE allows just one space between the parts of a date, so "3  May 2024" matches only
// after this step.
QString _clean_text(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    QString out = text.normalized(QString::NormalizationForm_KC);
    out.replace(QChar(0x00A0), QLatin1Char(' '));
    out.replace(blanks, QStringLiteral(" "));
    return out;
}

// "Rs. 1,234.50" loses "rs" and the comma, which leaves ". 1234.50"; the strip then takes the
// leading dot and blank, giving 1234.5. Text that is no finite number gives 0.0, so callers treat
// zero as "no amount".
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

// The label is pattern source, not plain text, and may hold alternatives because it is wrapped in
// its own group. It must not contain a capturing group: callers read the amount from group 1.
QRegularExpression _label_amount_pattern(QStringView label)
{
    // The amount is the first one after the label that is not a percentage:
    // "CGST @ 9% 90.00" prints the rate between the label and the amount.
    QString pattern = QStringLiteral("(?:");
    pattern += label;
    // The search stays on the label's line and within 90 characters of it. The last lookahead also
    // skips remaining digits, so "18%" cannot be taken as 1 with "8%" left over.
    pattern += u")[^\\n]{0,90}?(?<![A-Za-z0-9_])(?:rs\\.?\\s*)?"
               u"(-?(?:[0-9]{1,3}(?:,[0-9]{2,3})+|[0-9]+)(?:\\.[0-9]{1,2})?)(?![0-9.,]*\\s*%)";
    return _compile(pattern);
}

// Values come grouped by label, in the order of the label list, and in text order within one
// label. Zero amounts are left out, so an empty list means no usable figure.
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

// The last value belongs to the latest label in the list that found anything, which need not be
// the lowest figure on the page. Reordering a label list can therefore change the result.
double _last_amount_near(const QString& text, const QList<QRegularExpression>& labels)
{
    const QList<double> values = _amounts_near(text, labels);
    return values.isEmpty() ? 0.0 : values.last();
}

// The year decides which dates look plausible, so the other overload takes it as a parameter and
// gives the same answer for the same text on any day.
QString _find_date(const QString& text)
{
    return _find_date(text, QDate::currentDate().year());
}

// Every readable date gets a score from the words around it, the label just before it and its
// year; the highest score wins. A single date is returned even with a negative score, and text
// without a readable date gives a null string.
QString _find_date(const QString& text, int current_year)
{
    static const QRegularExpression date_words =
        _compile(u"\\b(?:invoice\\s+date|bill\\s+date|dated|date|bill\\s+no|invoice\\s+no)\\b");
    // "Manufactured", "Manufacturing": the word is cut, so its endings count.
    static const QRegularExpression other_dates =
        _compile(u"\\b(?:udyam|mfg|manufactur[a-z]*|expiry|exp|valid|ack|irn|gstin|pan|fssai)\\b");
    static const QRegularExpression invoice_date_label =
        _compile(u"\\b(?:invoice\\s+date|inv\\.?\\s+date|bill\\s+date|date\\s+of\\s+(?:issue|invoice)|dated)"
                 u"\\b[^0-9A-Za-z]*$");
    static const QRegularExpression other_date_label =
        _compile(u"\\b(?:order|due|delivery|dispatch|po|challan|payment|supply)\\s+date\\b[^0-9A-Za-z]*$");

    struct Candidate
    {
        int score;
        QString date;
    };
    std::vector<Candidate> candidates;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The lines above and below count as context, so a label printed over or under its date still
    // helps. The same context score applies to all dates on the line.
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
            const QRegularExpressionMatch m = it.next();
            QString date;
            // The reader throws on a token that only looks like a date, such as an eight-digit
            // number with no valid month. That token alone is skipped, and the rest of the line is
            // still searched.
            try {
                date = tally_export::tally_date(_date_token_text(m.captured(1)));
            } catch (const core::UserError&) {
                continue;
            }
            // The scoring below needs the year in the first four characters of what tally_date
            // returns.
            const int year = QStringView(date).left(4).toInt();
            int score = context_score;
            // The label just before a date names it: an order, due or
            // delivery date beside the invoice date is not the invoice's.
            const QString before = lines[i].mid(0, m.capturedStart(1)).right(28);
            if (invoice_date_label.match(before).hasMatch())
                score += 30;
            else if (other_date_label.match(before).hasMatch())
                score -= 30;
            // With 2024 as the current year, 2023 to 2025 gain 35, 2022 and 2026 stay as they are,
            // 2021 and older lose 80, and 2027 and later lose 70. "Dated 03-05-2024" thus scores
            // 40 + 30 + 35 = 105, while "Due date 03-06-2024" scores 40 - 30 + 35 = 45.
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
    // The sort must be stable: among equal scores the date printed first stays in front and is the
    // one returned.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return candidates.front().date;
}

// Three passes, from the surest evidence to the weakest: a number label with its value beside or
// below it, a bare "Number:" at the start of a line, then looser patterns over the whole text. A
// null string means that none of them found a number.
QString _find_invoice_no(const QString& text)
{
    // Only a number label ("Invoice No", "Bill #", "Invoice Serial #")
    // announces a number: "TAX INVOICE" and "Bill to" head addresses, whose
    // door numbers, PIN codes and GSTINs are no invoice numbers.
    static const QRegularExpression label =
        _compile(u"\\b(?:invoice|bill)\\b\\s*(?:serial\\s*(?:no\\b\\.?|number\\b|#)?|no\\b\\.?|number\\b|#)");
    // "Number :" or "Serial No :" alone at the start of a line, under an invoice heading.
    static const QRegularExpression bare_label = _compile(u"^(?:number|serial\\s*(?:no\\b\\.?|#))\\s*[:#]");
    static const QRegularExpression filler =
        _compile(u"\\b(?:sale|sales|cash|credit|bill|invoice|no|number|date|dated)\\b");
    // A single character counts: "Bill No: 9".
    static const QRegularExpression candidate = _compile(u"[A-Za-z0-9][A-Za-z0-9./_-]{0,30}");
    static const QRegularExpression not_a_number_line =
        _compile(u"\\b(?:date|dated|delivery|mode|terms|reference)\\b");
    // Another label later on the line ends this label's value: "Invoice No:
    // 42 Order Number: 403-..." gives 42, never the order number.
    static const QRegularExpression next_label = _compile(
        u"\\b(?:order|po|p\\.o\\.|challan|reference|ref|date|dated|due|gstin|pan|place|state|terms|mode"
        u"|e-?way|irn|ack)\\b[^:#\\n]{0,20}[:#]");
    static const QStringList label_words = {"no",    "bill",  "cash",   "date",   "sale",
                                            "dated", "sales", "credit", "number", "invoice"};
    static const QList<QRegularExpression> fallbacks = {
        _compile(
            u"(?:invoice|bill|document)\\s*(?:no|number|#)\\s*[:#-]?\\s*([A-Za-z0-9][A-Za-z0-9./_-]{2,30})"),
        _compile(u"(?:invoice|bill|document)\\s*[:#-]\\s*([A-Za-z0-9][A-Za-z0-9./_-]{2,30})"),
        _compile(u"(?:inv|bill)\\s*[:#-]\\s*([A-Za-z0-9][A-Za-z0-9./_-]{2,30})"),
    };
    const auto clean = [](const QString& number) { return core::_strip_chars(number, u" .:-"); };
    // A value is a date only if the date fills it completely. "03-05-2024" is refused, but
    // "INV-03-05-2024" holds a date inside a longer number and stays a candidate.
    const auto is_date = [](const QString& value) {
        const QRegularExpressionMatch m = DATE_RE.match(value);
        return m.hasMatch() && m.capturedLength(1) == value.size();
    };
    // Returns the first token that contains a digit and is neither a GSTIN nor a date. A failed
    // GSTIN match has length 0, which a token of at least one character cannot equal, so ordinary
    // numbers pass that test.
    const auto first_candidate = [&](const QString& tail) -> QString {
        auto it = candidate.globalMatch(tail);
        while (it.hasNext()) {
            const QString value = it.next().captured(0);
            if (!has_digit(value) || label_words.contains(value, Qt::CaseInsensitive))
                continue;
            // A GSTIN printed near the label is the supplier's, not the invoice's.
            if (gstin_pattern().match(value).capturedLength(0) == value.size())
                continue;
            if (is_date(clean(value)))
                continue;
            return clean(value);
        }
        return QString();
    };
    // The tail is cut at the next label before the filler words are blanked. The other way round,
    // "date" and "dated" would already be gone, and the figures after them would pass as the
    // invoice number.
    const auto value_after = [&](const QString& line, qsizetype from) {
        QString tail = line.mid(from);
        const QRegularExpressionMatch next = next_label.match(tail);
        if (next.hasMatch())
            tail = tail.left(next.capturedStart(0));
        tail.replace(label, QStringLiteral(" "));
        tail.replace(filler, QStringLiteral(" "));
        return first_candidate(tail);
    };
    // Looks at up to three lines below the label. A line about dates, delivery, terms and the like
    // is passed over whole, because its digits belong to that other field, but it still uses up
    // one of the three.
    const auto value_below = [&](const QStringList& lines, qsizetype i) -> QString {
        for (qsizetype j = i + 1; j < lines.size() && j <= i + 3; ++j) {
            if (not_a_number_line.match(lines[j]).hasMatch())
                continue;
            const QString next_line = first_candidate(lines[j]);
            if (!next_line.isEmpty())
                return next_line;
        }
        return QString();
    };

    const QStringList lines = stripped_lines(text);
    const qsizetype limit = std::min<qsizetype>(lines.size(), 120);
    for (qsizetype i = 0; i < limit; ++i) {
        const QString& line = lines[i];
        auto labels = label.globalMatch(line);
        bool labelled = false;
        while (labels.hasNext()) {
            labelled = true;
            // A line can carry two labels; the text after each is tried in turn before the lines
            // below are considered.
            const QString same_line = value_after(line, labels.next().capturedEnd(0));
            if (!same_line.isEmpty())
                return same_line;
        }
        if (!labelled)
            continue;
        const QString below = value_below(lines, i);
        if (!below.isEmpty())
            return below;
    }
    // This pass starts only when no number label gave a value anywhere within the limit, so a
    // proper "Invoice No" far down the page beats a bare "Number:" above it.
    for (qsizetype i = 0; i < limit; ++i) {
        const QRegularExpressionMatch m = bare_label.match(lines[i]);
        if (!m.hasMatch())
            continue;
        const QString same_line = value_after(lines[i], m.capturedEnd(0));
        if (!same_line.isEmpty())
            return same_line;
    }
    // These run on the unsplit text, where the blanks between label and value may include a line
    // break. They ask for at least three characters, and they alone accept "Document No".
    for (const QRegularExpression& pattern : fallbacks) {
        const QRegularExpressionMatch m = pattern.match(text);
        if (m.hasMatch())
            return clean(m.captured(1));
    }
    return QString();
}

// The first GSTIN printed is taken and put in capitals, so the result does not depend on how it
// was typed. A null string means there is none.
QString _find_gstin(const QString& text)
{
    const QRegularExpressionMatch m = gstin_pattern().match(text);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

// Tries the evidence in falling order of trust: an M/s line, a seller label, the letterhead above
// the GSTIN, a business word, a line near the invoice heading, then the first usable line. The
// text must keep its wide gaps, as _column_text leaves them, because names are cut where two
// blanks begin a neighbouring column.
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
    // Signatures, footnotes and e-mail or web lines never name the supplier.
    static const QRegularExpression stop_words = _compile(
        u"\\b(?:tax\\s+invoice|invoice|bill\\s+of\\s+supply|gstin|phone|mobile|email|address|date|state"
        u"|original|duplicate|buyer|bill\\s+to|ship\\s+to|consignee|delivery|reference|ack|irn"
        u"|signed|signature|signatory|authori[sz]ed|www|e-mail)\\b|@|^[0-9]{1,2}[.)]\\s|:-");
    // "Sold By : Appario Retail Private Ltd": the seller's block, up to the
    // buyer's column printed beside it.
    static const QRegularExpression seller_label =
        _compile(u"(?:^|\\b)(?:sold\\s+by|seller(?:\\s+details)?|supplier(?:\\s+(?:name|details))?|from)\\s*["
                 u":\\-]\\s*");
    static const QRegularExpression seller_cut =
        _compile(u"\\s{2,}|\\b(?:billing|shipping|bill(?:ed)?\\s+to|ship(?:ped)?\\s+to|buyer|customer|"
                 u"consignee|address"
                 u"|gstin|pan|state|invoice)\\b");
    static const QRegularExpression business_words = _compile(
        u"\\b(?:agency|agencies|trader|traders|maligai|jeweler|jewelers|jeweller|jewellers|store|stores"
        u"|enterprise|enterprises|corporation|company|medical|pharma|rice|foodgrain|foodgrains|network"
        u"|system|systems|mart)\\b");
    static const QRegularExpression invoice_heading =
        _compile(u"\\b(?:tax\\s+invoice|invoice|bill\\s+of\\s+supply)\\b");

    const QStringList lines = stripped_lines(text);
    const auto cut = [](const QString& name) { return core::_collapse(name).left(80); };

    // Runs parallel to lines: an entry is true where the line names the buyer. Both loops below
    // must finish before any search for the supplier reads it.
    QList<bool> buyer_line(lines.size(), false);
    // The lines under a "Bill To" or "Buyer" heading name the buyer.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A line that also carries a seller label is left out, since the name under it may be the
        // seller's.
        if (!buyer_heading.match(lines[i]).hasMatch() || seller_label.match(lines[i]).hasMatch())
            continue;
        for (qsizetype j = i + 1; j < lines.size() && j <= i + 1; ++j)
            buyer_line[j] = true;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = ms.match(lines[i]);
        if (!m.hasMatch())
            continue;
        const bool under_heading = i > 0 && buyer_heading.match(lines[i - 1]).hasMatch();
        // This replaces the mark from the loop above for M/s lines. Only words to the left of
        // "M/s" count: "To M/s. ABC Stores" is the buyer, while a "to" later in the line changes
        // nothing.
        buyer_line[i] = under_heading || buyer_before.match(lines[i].left(m.capturedStart(0))).hasMatch();
    }

    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 50); ++i) {
        const QRegularExpressionMatch m = ms.match(lines[i]);
        if (!m.hasMatch() || buyer_line[i])
            continue;
        // "M/s. ABC Stores  GSTIN: ..." gives "ABC Stores": the name starts after the M/s and ends
        // at a wide gap, "GSTIN" or "State".
        QString name = lines[i].mid(m.capturedEnd(0)).trimmed();
        const QRegularExpressionMatch end = ms_cut.match(name);
        if (end.hasMatch())
            name = name.left(end.capturedStart(0));
        name = core::_strip_chars(name.trimmed(), LINE_EDGE).trimmed();
        if (!name.isEmpty())
            return cut(name);
        // Only the first M/s line that is not the buyer's gets a try. If no name follows it, the
        // seller labels are next.
        break;
    }

    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 50); ++i) {
        const QRegularExpressionMatch m = seller_label.match(lines[i]);
        if (!m.hasMatch())
            continue;
        QString name = lines[i].mid(m.capturedEnd(0));
        const QRegularExpressionMatch end = seller_cut.match(name);
        if (end.hasMatch())
            name = name.left(end.capturedStart(0));
        name = core::_strip_chars(name.trimmed(), LINE_EDGE).trimmed();
        // The label alone on its line: the name is the line below it.
        if (name.isEmpty() && i + 1 < lines.size()) {
            // The line below needs the same cut as the label's own line, because the buyer's
            // column can stand beside it too.
            name = lines[i + 1];
            const QRegularExpressionMatch below_end = seller_cut.match(name);
            if (below_end.hasMatch())
                name = name.left(below_end.capturedStart(0));
            name = core::_strip_chars(name.trimmed(), LINE_EDGE).trimmed();
        }
        // A name that fails here does not end the search; the next line with a seller label gets
        // its turn.
        if (name.size() >= 3 && has_letter(name) && !stop_words.match(name).hasMatch())
            return cut(name);
    }

    // A logo or a lone word ("HOTEL .") is no name: two words, or one long one.
    const auto name_like = [](const QString& line) {
        static const QRegularExpression word = _compile(u"[A-Za-z]{2,}");
        int words = 0;
        int longest = 0;
        auto it = word.globalMatch(line);
        while (it.hasNext()) {
            const int length = int(it.next().capturedLength(0));
            ++words;
            longest = std::max(longest, length);
        }
        // "HOTEL" is one word of five letters and fails; "ABC Traders" passes with two words, and
        // "Enterprises" passes alone with eleven letters.
        return words >= 2 || longest >= 8;
    };
    // The full test for a line that no label announces, shared by the last two searches. It works
    // on line indices because the buyer marks are kept by index.
    const auto usable = [&](qsizetype i) {
        const QString& line = lines[i];
        return !buyer_line[i] && line.size() >= 4 && has_letter(line) && name_like(line) &&
               !stop_words.match(line).hasMatch();
    };
    // The letterhead: the name heads the block above the supplier's GSTIN
    // (the first one printed, unless it stands under the buyer's heading).
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 30); ++i) {
        if (!gstin_pattern().match(lines[i]).hasMatch())
            continue;
        // A first GSTIN under the buyer's heading ends the letterhead search; a later GSTIN is not
        // tried.
        if (buyer_line[i])
            break;
        QString name;
        // Walks up at most four lines and lets each fitting line replace the one before, so the
        // topmost wins. Above a GSTIN, "Chennai City" is taken first, "12 Main Road" is passed
        // over for its digits, and "ABC Traders" on top becomes the name. A buyer, seller or
        // stop-word line ends the block.
        for (qsizetype j = i - 1; j >= 0 && j >= i - 4; --j) {
            if (buyer_line[j] || stop_words.match(lines[j]).hasMatch() ||
                seller_label.match(lines[j]).hasMatch())
                break;
            if (!has_digit(lines[j]) && lines[j].size() >= 4 && name_like(lines[j]))
                name = lines[j];
        }
        if (!name.isEmpty())
            return cut(name);
        break;
    }
    // A trade word such as "traders" or "agency" makes a line good enough even without a
    // letterhead block, so this comes before the searches that go by position alone.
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
        // The window runs from five lines above the heading to seven below, clamped to the page.
        // The heading line itself cannot be chosen, because its words are among the stop words.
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
    // The fixed word stands in when every search fails, so callers get a name to show rather than
    // an empty one.
    return QStringLiteral("Supplier");
}

// Returns the first run of four to eight digits that is not a year, date, PIN code or contact
// detail, looking after the HSN or SAC label first. A null string means none was left.
QString _find_first_hsn(const QString& text)
{
    static const QRegularExpression run = _compile(u"\\b[0-9]{4,8}\\b");
    static const QRegularExpression hsn_label = _compile(u"\\b(?:hsn|sac)\\b");
    // Runs that are PIN codes, phone numbers or account details, not HSN codes.
    static const QRegularExpression pin_before =
        _compile(u"(?:\\bpin\\s*(?:code)?|[A-Za-z]\\s*-)\\s*[:.-]?\\s*$");
    static const QRegularExpression contact_line = _compile(
        u"\\b(?:pin|pincode|phone|ph|mobile|mob|tel|cell|gstin|a/c|account|ifsc|fssai|udyam|pan|email)\\b");
    // Takes "2024" and "20240503" for a year and a date. Only lengths four and eight are tested,
    // so a six-digit code such as 200990 is kept.
    const auto year_like = [](QStringView digits) {
        return (digits.size() == 4 || digits.size() == 8) &&
               (digits.startsWith(u"19") || digits.startsWith(u"20"));
    };
    const auto first_run = [&](qsizetype from) -> QString {
        // The offset moves the start of the search, but match positions still count from the
        // beginning of the text, which the line lookup below depends on.
        auto it = run.globalMatch(text, from);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (year_like(m.capturedView(0)))
                continue;
            // On the first line lastIndexOf gives -1, and the added 1 turns that into position 0.
            const qsizetype line_start = text.lastIndexOf(QLatin1Char('\n'), m.capturedStart(0)) + 1;
            qsizetype line_end = text.indexOf(QLatin1Char('\n'), m.capturedStart(0));
            if (line_end < 0)
                line_end = text.size();
            const QString before = text.mid(line_start, m.capturedStart(0) - line_start);
            // The PIN test reads only what stands left of the run, as in "Chennai - 600001". The
            // contact test reads the whole line, so one word such as "Phone" rules out every run
            // on it.
            if (pin_before.match(before).hasMatch() ||
                contact_line.match(text.mid(line_start, line_end - line_start)).hasMatch())
                continue;
            return m.captured(0);
        }
        return QString();
    };
    // Where the invoice names its HSN (or SAC) column, the code follows it.
    const QRegularExpressionMatch labelled = hsn_label.match(text);
    // Only the first label is used. If no code follows it, the search starts again from the top of
    // the text.
    if (labelled.hasMatch()) {
        const QString code = first_run(labelled.capturedEnd(0));
        if (!code.isEmpty())
            return code;
    }
    return first_run(0);
}

namespace {

// The order matters: when nothing else settles the total, the last value found is returned, and
// that comes from the latest label in this list with a match.
const QList<QRegularExpression>& total_labels()
{
    static const QList<QRegularExpression> labels = {
        _label_amount_pattern(u"grand\\s+total"),
        _label_amount_pattern(u"invoice\\s+total"),
        _label_amount_pattern(u"net\\s+amount"),
        _label_amount_pattern(u"amount\\s+payable"),
        _label_amount_pattern(u"total\\s+amount"),
        _label_amount_pattern(u"(?:total|net)\\s+(?:invoice\\s+)?value"),
        _label_amount_pattern(u"invoice\\s+value"),
        _label_amount_pattern(u"(?:net|total)\\s+payable"),
        _label_amount_pattern(u"round\\s*off[^\\n]*?total"),
    };
    return labels;
}

// Any "Total" figure: a candidate only when the items and taxes reach it.
const QList<QRegularExpression>& any_total_labels()
{
    static const QList<QRegularExpression> labels = {_label_amount_pattern(u"\\btotal\\b")};
    return labels;
}

// Comparing whole paise absorbs binary fractions: 0.1 + 0.2 and 0.3 both become 30, although the
// doubles differ.
bool same_paise(double a, double b)
{
    return std::llround(a * 100.0) == std::llround(b * 100.0);
}

} // namespace

// Uses the label alone, without the words or the sum of items and taxes. It returns 0.0 when no
// total label has an amount.
double _find_labelled_total(const QString& text)
{
    return _last_amount_near(text, total_labels());
}

double _find_total(const QString& text)
{
    return _find_total(text, 0.0);
}

// The third source of evidence, adds_to, is what the items or taxable value and the taxes come to.
// Zero or less means it is unknown and switches off the checks that use it.
double _find_total(const QString& text, double adds_to)
{
    // The total in words settles which printed figure is the total: a date,
    // a signature's time stamp or an OCR-fused cell can pass for an amount
    // near a total label, the words cannot.
    if (const std::optional<qint64> words = _find_amount_in_words(text)) {
        // The words are held in paise, so 1,234.50 is compared as 123450. A printed figure that
        // agrees is returned before the computed sum is considered.
        for (const double value : _money_values(text)) {
            if (std::llround(value * 100.0) == *words)
                return value;
        }
        // Printed in words only (or every figure misread): the words hold.
        if (adds_to > 0.0 && std::llround(adds_to * 100.0) == *words)
            return adds_to;
    }
    // Otherwise the labelled figure that the items and taxes reach, to the
    // paisa or within a rupee of round-off.
    const QList<double> labelled = _amounts_near(text, total_labels());
    if (adds_to > 0.0) {
        // An exact match anywhere in a list beats a near one. For 1179.60, a list with 1180.00 and
        // 1179.60 gives 1179.60, and a list with only 1180.00 gives that, being 0.40 away. Plain
        // "Total" figures are reached only when no labelled figure comes within a rupee.
        for (const QList<double>& candidates : {labelled, _amounts_near(text, any_total_labels())}) {
            for (const double value : candidates) {
                if (same_paise(value, adds_to))
                    return value;
            }
            for (const double value : candidates) {
                if (std::abs(value - adds_to) <= 1.0)
                    return value;
            }
        }
    }
    if (!labelled.isEmpty())
        return labelled.last();
    // Without a total label the largest money amount is the total; a phone
    // number, PIN code or account number is a bare digit run and no amount.
    double largest = 0.0;
    for (const double value : _money_values(text))
        largest = std::max(largest, value);
    if (largest > 0.0)
        return largest;
    // Reached only when no money amount was found at all. Whole numbers count here, but an
    // unpunctuated token of more than seven characters, such as a ten-digit phone number, is left
    // out. With no figure left the total is 0.0.
    auto it = AMOUNT_RE.globalMatch(text);
    while (it.hasNext()) {
        const QString token = it.next().captured(1);
        if (!token.contains(QLatin1Char(',')) && !token.contains(QLatin1Char('.')) && token.size() > 7)
            continue;
        largest = std::max(largest, _amount(token));
    }
    return largest;
}

double _tax_on_line(const QString& after_label)
{
    // The figures after a tax label on its line. A rate may stand among
    // them ("@12%", "9 %", or a bare GST rate before the amount), and a
    // line may print the tax's base as well: the amount is the figure that
    // is the rate of another figure, and a rate is never an amount.
    static const QRegularExpression number = _compile(u"(?<![A-Za-z0-9_.,])(?:rs\\.?\\s*)?(-?(?:[0-9]{1,3}(?:"
                                                      u",[0-9]{2,3})+|[0-9]+)(?:\\.[0-9]{1,2})?)(\\s*%)?");
    static const QList<double> gst_rates = {0.05, 0.1, 0.125, 0.25, 1.5, 2.5, 3, 5,
                                            6,    7.5, 9,     12,   14,  18,  28};
    // A figure followed by a percent sign is a rate; any other non-zero figure goes to amounts,
    // including a rate printed without its sign.
    QList<double> rates;
    QList<double> amounts;
    auto it = number.globalMatch(after_label);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const double value = _amount(m.captured(1));
        if (m.capturedLength(2) > 0)
            rates.append(value);
        else if (value != 0.0)
            amounts.append(value);
    }
    // A label with nothing but a rate beside it has no tax amount; the caller drops the 0.0.
    if (amounts.isEmpty())
        return 0.0;
    // A bare rate printed before the amount: "CGST 9 90.00".
    QList<double> bare_rates;
    // Bare rates stay in amounts as well, because a figure like 9 or 18 may just as well be the
    // tax itself.
    for (const double value : amounts) {
        if (gst_rates.contains(value))
            bare_rates.append(value);
    }
    // Rates printed with a percent sign are tried before bare ones, which are only a guess from
    // the value.
    for (const QList<double>& rate_list : {rates, bare_rates}) {
        for (const double rate : rate_list) {
            for (const double base : amounts) {
                for (const double tax : amounts) {
                    // In "9% 1000.00 90.00" the base 1000 at 9 gives 90, so 90 is the tax. The
                    // tolerance of 0.51 admits a tax rounded to the rupee. A figure may not prove
                    // itself: 0.50 at 9% is 0.045, which is within the tolerance of 0.50.
                    if (tax != base && base > 0.0 && std::abs(base * rate / 100.0 - tax) <= 0.51)
                        return tax;
                }
            }
        }
    }
    // "CGST 9 90.00" gets here, because 9% of 90 is 8.10 and not 9: no pair fits, the first figure
    // is a known rate, and the second is returned.
    if (amounts.size() >= 2 && gst_rates.contains(amounts.first()))
        return amounts[1];
    return amounts.first();
}

// Keeps the last figure printed for each tax, not the sum over its lines.
InvoiceTaxes _find_taxes(const QString& text)
{
    return _find_tax_lines(text).last;
}

// Gives two readings of the same lines and leaves the choice to the caller: CGST figures of 45, 45
// and 90 give a last of 90 and a sum of 180. A tax without any figure is 0.0 in both.
TaxLines _find_tax_lines(const QString& text)
{
    // "CGST9 (9%)": the rate may be glued to the tax's name.
    static const QRegularExpression cgst =
        _compile(u"\\b(?:cgst|central\\s+tax)(?:[0-9]+(?:\\.[0-9]+)?)?\\b");
    static const QRegularExpression sgst =
        _compile(u"\\b(?:sgst|utgst|state\\s+tax|ut\\s+tax)(?:[0-9]+(?:\\.[0-9]+)?)?\\b");
    static const QRegularExpression igst =
        _compile(u"\\b(?:igst|integrated\\s+tax)(?:[0-9]+(?:\\.[0-9]+)?)?\\b");
    // A heading that names every tax ("Taxable CGST SGST Total") is a
    // column heading, not a tax line.
    const auto tax_values = [&text](const QRegularExpression& label) {
        QList<double> values;
        auto it = label.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            qsizetype line_end = text.indexOf(QLatin1Char('\n'), m.capturedEnd(0));
            if (line_end < 0)
                line_end = text.size();
            // Looks no further than the end of the line or 90 characters, whichever comes first,
            // so figures from the next line are not read as this tax.
            QString rest = text.mid(m.capturedEnd(0), std::min<qsizetype>(line_end - m.capturedEnd(0), 90));
            // The next tax label on the line begins another tax's figures.
            static const QRegularExpression other_tax = _compile(u"\\b(?:cgst|sgst|utgst|igst|cess)\\b");
            // In "CGST 90.00 SGST 45.00" the CGST part ends before "SGST". In a column heading the
            // cut leaves no figure between the names, so nothing is added.
            if (const QRegularExpressionMatch next = other_tax.match(rest); next.hasMatch())
                rest = rest.left(next.capturedStart(0));
            const double found = _tax_on_line(rest);
            if (found != 0.0)
                values.append(found);
        }
        return values;
    };
    TaxLines lines;
    // The three arrays run in parallel: CGST, SGST, IGST. The loop pairs them by index, so their
    // order must stay the same.
    const QList<double> kinds[] = {tax_values(cgst), tax_values(sgst), tax_values(igst)};
    double* last[] = {&lines.last.cgst, &lines.last.sgst, &lines.last.igst};
    double* sum[] = {&lines.sum.cgst, &lines.sum.sgst, &lines.sum.igst};
    for (int kind = 0; kind < 3; ++kind) {
        for (const double value : kinds[kind])
            *sum[kind] += value;
        *sum[kind] = _round2(*sum[kind]);
        *last[kind] = kinds[kind].isEmpty() ? 0.0 : kinds[kind].last();
    }
    return lines;
}

// The result is signed, ready to be added to taxable value plus taxes: "Less: Round off 0.40"
// gives -0.40. The last fitting figure wins, and 0.0 means none was found.
double _find_round_off(const QString& text)
{
    // "Round Off -0.50", "Rounding Off (+) 0.30", "Less: Round off 0.40".
    static const QRegularExpression label = _compile(u"\\b(?:(less)\\s*:?\\s*)?round(?:ing|ed)?\\s*(?:off)?"
                                                     u"\\b[^\\n0-9-]{0,20}(\\(-\\)|\\(\\+\\)|-|\\+)?\\s*"
                                                     u"([0-9]+\\.[0-9]{1,2})(?![0-9.,]*\\s*%)");
    double value = 0.0;
    auto it = label.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const double amount = _amount(m.captured(3));
        // A round-off stays within a rupee, so a larger figure after the label is something else,
        // and an earlier value is kept.
        if (amount > 1.0)
            continue;
        const bool minus = m.capturedLength(1) > 0 || m.captured(2).contains(QLatin1Char('-'));
        value = minus ? -amount : amount;
    }
    return value;
}

// Returns 0.0 when no such label has an amount; the parser then works the taxable value back from
// the total.
double _find_taxable(const QString& text)
{
    static const QList<QRegularExpression> taxable_labels = {
        _label_amount_pattern(u"taxable\\s+(?:value|amount)"),
        _label_amount_pattern(u"sub\\s*total"),
        _label_amount_pattern(u"basic\\s+(?:value|amount)"),
        _label_amount_pattern(u"assessable\\s+(?:value|amount)"),
    };
    return _last_amount_near(text, taxable_labels);
}

// Builds the invoice-level record. Amounts come from the item rows when there are any and from the
// printed totals otherwise; date, number, supplier and GSTIN are read from the text in both cases.
PurchaseInvoice parse_purchase_invoice_text(const QString& raw_text, const QString& source)
{
    const QString text = _clean_text(raw_text);
    PurchaseInvoice invoice;
    invoice.supplier = _find_supplier(_column_text(raw_text));
    // Two item readers work on two forms of the text: one on the cleaned lines, the other on the
    // text with its column gaps kept. Either one finding items is enough.
    const bool has_items =
        !_parse_items(text).isEmpty() || !_parse_item_table(_column_text(raw_text)).isEmpty();
    const PurchaseInvoices item_rows =
        has_items ? parse_purchase_invoice_items_text(raw_text, source) : PurchaseInvoices();
    if (!item_rows.isEmpty()) {
        // The printed total is read from the first row and kept apart from the total, which is the
        // sum of the rows.
        invoice.printed_total = item_rows.first().printed_total;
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
        invoice.taxable = _find_taxable(text);
        const double tax_sum = taxes.sum();
        const double round_off = _find_round_off(text);
        // The printed taxable value and taxes decide which printed figure is
        // the total; they must reach it (within the printed round-off).
        const double adds_to = invoice.taxable > 0.0 ? _round2(invoice.taxable + tax_sum + round_off) : 0.0;
        // A taxable value of 1000 with CGST 90 and SGST 90 makes adds_to 1180, and the printed
        // figure that reaches it is chosen. With no taxable value adds_to is 0 and the labels
        // decide.
        invoice.total = _find_total(text, adds_to);
        // Works backwards when only the total and taxes are printed: 1180.00 less taxes of 179.94
        // and a round-off of 0.40 gives 999.66. Both figures must be present, or the result would
        // mean nothing.
        if (invoice.taxable == 0.0 && invoice.total != 0.0 && tax_sum != 0.0)
            invoice.taxable = _round2(invoice.total - tax_sum - round_off);
        // With no taxes to take off, the whole total counts as taxable.
        if (invoice.taxable == 0.0)
            invoice.taxable = invoice.total;
        invoice.printed_total = _round2(invoice.total);
    }
    // Rounded after adding up, so the small binary errors of many rows do not show in the record.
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
    // Without an invoice number the text ends in a blank, which the loop removes. With number 42
    // and supplier ABC Traders the narration reads "Purchase Invoice 42 - ABC Traders".
    QString narration = QStringLiteral("Purchase Invoice %1").arg(invoice.invoice_no);
    while (narration.endsWith(QLatin1Char(' ')))
        narration.chop(1);
    if (!invoice.supplier.isEmpty())
        narration = core::_strip_chars(narration + QStringLiteral(" - ") + invoice.supplier, u" -");
    invoice.narration = narration;
    return invoice;
}

} // namespace purchase_invoice
