// Item lines of a purchase invoice: the one-line item grammar, units, the
// invoice-level fallback row, and the choice between the text layer and a
// forced OCR reading of a PDF.
#include "internal.h"

#include "core/field_readers.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace purchase_invoice {

using core::_compile;
using core::_round2;

namespace {

bool has_letter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

int count_digits(const QString& text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }));
}

int count_letters(const QString& text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }));
}

// The test is narrower than QChar::isDigit, which also accepts digits of other scripts. The empty
// check is needed because all_of is true for an empty range, and an empty token must not pass as a
// code.
bool all_ascii_digits(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A word that makes the number before it a pack size ("100 Gm", "1 Ltr",
// "650 mg"), not an HSN code.
bool is_measure_word(const QString& word)
{
    static const QRegularExpression measure = _compile(
        u"^(?:g|gm|gms|gram|grams|kg|kgs|mg|ml|l|ltr|ltrs|litre|liter|mtr|mtrs|mt|pc|pcs|nos|no|tab|tabs"
        u"|cap|caps|strip|strips)\\.?$");
    return measure.match(word).hasMatch();
}

// Amounts are compared as whole hundredths, so binary noise does not count: 0.1 + 0.2 and 0.3 both
// round to 30.
bool same_paise(double a, double b)
{
    return std::llround(a * 100.0) == std::llround(b * 100.0);
}

// Blanks and dashes come off both ends, so a narration built with an empty last part, such as
// "Purchase Invoice 12 - ", ends at "12".
QString narration_of(const QString& text)
{
    return core::_strip_chars(text, u" -");
}

} // namespace

QList<double> _numbers(const QString& text)
{
    // The grouped form stands first so that "1,23,456.50" is read as one number; digit groups of
    // two or three cover both the lakh and the thousand style. Without it the commas would split
    // the figure into three.
    static const QRegularExpression number =
        _compile(u"-?(?:[0-9]{1,3}(?:,[0-9]{2,3})+|[0-9]+)(?:\\.[0-9]+)?");
    QList<double> values;
    auto it = number.globalMatch(text);
    while (it.hasNext())
        values.append(_amount(it.next().captured(0)));
    return values;
}

// Picks out only figures written like money, with grouping commas or exactly two decimals, so a
// bare quantity or tax rate such as "18" is left out. _parse_item_line depends on this to find the
// line value among the other numbers.
QList<double> _money_values(const QString& text)
{
    // The captured blank stands for a lost decimal point only when exactly two digits follow it.
    // In "1,234 500" the lookahead fails, and the match stays "1,234".
    static const QRegularExpression money =
        _compile(u"-?[0-9]{1,3}(?:,[0-9]{2,3})+(?:\\.[0-9]{2}|( )[0-9]{2}(?![0-9]))?|-?[0-9]+\\.[0-9]{2}");
    QList<double> values;
    auto it = money.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Capture positions count from the start of the text, so the token's own start is taken
        // off to index the copy. In "Total 1,234 50" the blank is at 11 and the token at 6, so
        // character 5 becomes the point.
        QString token = m.captured(0);
        // "1,234 50": OCR read the decimal point as a blank.
        if (m.capturedLength(1) > 0)
            token[m.capturedStart(1) - m.capturedStart(0)] = QLatin1Char('.');
        // Zeros are dropped, so a trailing "0.00" column cannot pose as the last money value of a
        // line.
        const double value = _amount(token);
        if (value != 0.0)
            values.append(value);
    }
    return values;
}

// Strips list marks and table headings that ran into the name: "# Basmati rice qty :" becomes
// "Basmati rice". The result can be empty when the text held nothing but headings, so callers
// check its length and letters.
QString _clean_item_name(const QString& text)
{
    static const QRegularExpression leading = _compile(u"^[#*\\s|.\\-]+");
    static const QRegularExpression headings =
        _compile(u"\\b(?:item|description|goods|hsn|sac|qty|quantity|rate|amount)\\b");
    QString name = text;
    name.remove(leading);
    name = core::_collapse(name);
    // Each heading gives way to a blank rather than to nothing, and the second collapse closes the
    // gaps this leaves before the ends are stripped.
    name.replace(headings, QStringLiteral(" "));
    name = core::_strip_chars(core::_collapse(name), u" :-|");
    return name.left(80);
}

// Reads one line as serial number, name, HSN code, then figures, and returns nothing as soon as a
// part is missing. For "1 Turmeric powder 100 gm 0910 5 kg 120.00 600.00" the code is 0910, the
// quantity 5 Kgs, the rate 120.00 and the value 600.00. The value is taken as the amount before
// tax; the taxes are added by the caller.
std::optional<InvoiceItem> _parse_item_line(const QString& raw_line)
{
    static const QRegularExpression bars = _compile(u"[|_]+");
    static const QRegularExpression thousands =
        _compile(u"\\b[iIl1],[iIl1]\\s*([0-9]{2}\\.[0-9]{2})\\b", false);
    static const QRegularExpression serial = _compile(u"^[0-9]+[.)]?\\s+(.*)$");
    static const QRegularExpression quantity_unit =
        _compile(u"(?<![0-9.,])([0-9]+(?:,[0-9]{2,3})*(?:\\.[0-9]+)?)\\s*(gms|gm|kgs|kg|nos|no|pcs|pc|mtrs|"
                 u"mtr|mt|ltr)\\b");

    QString line = raw_line;
    // Table bars go first so that cells become separate words. The collapse comes last, because
    // the repairs before it can leave double blanks and the serial pattern expects text at the
    // start of the line.
    line.replace(bars, QStringLiteral(" "));
    // Mends a thousands figure whose ones were read as letters: "l,l 50.00" becomes "1,150.00".
    line.replace(thousands, QStringLiteral("1,1\\1"));
    line = _ocr_quantity_repaired(line);
    line = core::_collapse(line);
    if (line.isEmpty() || ITEM_STOP_RE.match(line).hasMatch())
        return std::nullopt;
    // A line without a leading serial number is refused here, which keeps addresses and free text
    // from being read as items.
    const QRegularExpressionMatch head = serial.match(line);
    if (!head.hasMatch())
        return std::nullopt;
    const QStringList tokens = head.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);

    // The HSN code is the first code-sized run of digits after the item text
    // has begun. A run followed by a measure is a pack size in the name
    // ("Turmeric Powder 100 Gm"), and a code of four to eight digits wins
    // over a three-digit number printed in the name ("Dolo 650 3004").
    qsizetype hsn_at = -1;
    for (const int shortest : {4, 3}) {
        // The search starts at the second token because the first belongs to the name, and stops
        // before the last one, so tokens[i + 1] exists and figures can still follow the code.
        for (qsizetype i = 1; i + 1 < tokens.size() && hsn_at < 0; ++i) {
            const QString& token = tokens[i];
            if (!all_ascii_digits(token) || token.size() < shortest || token.size() > 8)
                continue;
            if (is_measure_word(tokens[i + 1]))
                continue;
            hsn_at = i;
        }
        if (hsn_at >= 0)
            break;
    }
    if (hsn_at < 0)
        return std::nullopt;

    InvoiceItem item;
    item.item_name = _clean_item_name(tokens.mid(0, hsn_at).join(QLatin1Char(' ')));
    if (item.item_name.size() < 2 || !has_letter(item.item_name))
        return std::nullopt;
    // A name that starts with a digit and holds more digits than letters is a row of figures:
    // "2024 05 Rs" has six against two and is refused, while "7 Up bottles" stays.
    if (item.item_name.front().isDigit() && count_digits(item.item_name) > count_letters(item.item_name))
        return std::nullopt;
    item.hsn = tokens[hsn_at];
    // Figures are read only from the text after the code, so pack sizes and numbers in the name do
    // not count as quantity or rate.
    const QString tail = tokens.mid(hsn_at + 1).join(QLatin1Char(' '));
    const QList<double> numbers = _numbers(tail);
    // Quantity, rate and value are the least an item line must show after its code.
    if (numbers.size() < 3)
        return std::nullopt;

    // A number standing directly before a unit word is the quantity wherever it is in the tail,
    // and the first number after that unit is the rate. The lookbehind keeps the match from
    // starting inside a figure, so "1,250.50 kg" cannot give 50.
    const QRegularExpressionMatch with_unit = quantity_unit.match(tail);
    if (with_unit.hasMatch()) {
        item.qty = _amount(with_unit.captured(1));
        item.unit = _normalize_unit(with_unit.captured(2));
        const QList<double> after = _numbers(tail.mid(with_unit.capturedEnd(0)));
        item.rate = after.isEmpty() ? 0.0 : after.first();
    } else {
        // A leading zero is passed over when enough numbers remain: "0 10 25.50 255.00" gives
        // quantity 10 and rate 25.50. With only three numbers the zero is kept as the quantity and
        // replaced by 1 further down.
        if (numbers[0] == 0.0 && numbers.size() >= 4) {
            item.qty = numbers[1];
            item.rate = numbers[2];
        } else {
            item.qty = numbers[0];
            item.rate = numbers[1];
        }
        item.unit = _unit_from_item_name(item.item_name);
    }
    const QList<double> money = _money_values(tail);
    // The last money figure is preferred to the last number, so in "10 25.50 255.00 18" the value
    // is 255.00 and not 18. Lines with whole rupees only fall back to the last number.
    const double net = money.isEmpty() ? numbers.last() : money.last();
    if (net <= 0.0)
        return std::nullopt;
    // This must come before the rate is worked out, since the missing rate is the value divided by
    // the quantity.
    if (item.qty <= 0.0)
        item.qty = 1.0;
    if (item.rate == 0.0)
        item.rate = _round2(net / item.qty);
    item.taxable = net;
    item.total = net;
    return item;
}

QString _ocr_quantity_repaired(const QString& text)
{
    // A quantity before its unit that OCR read with letters for digits
    // ("SO PCS" for 50 PCS, "l2 Nos" for 12 Nos): before a unit word only
    // digits stand.
    static const QRegularExpression quantity =
        _compile(u"(?<![A-Za-z0-9.,])([0-9OoSsIl]{1,5})(?=\\s*(?:pcs|pc|nos|kgs|kg|gms|gm|ltr|mtrs|mtr)\\b)");
    // Matches are found in the unchanged text and written into a copy. Each replacement has the
    // length of what it replaces, so the positions stay valid for the later matches.
    QString out = text;
    auto it = quantity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString digits = m.captured(1);
        // A run that is already all digits needs no repair.
        if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        for (QChar& c : digits) {
            if (c == u'O' || c == u'o')
                c = u'0';
            else if (c == u'S' || c == u's')
                c = u'5';
            else if (c == u'I' || c == u'l')
                c = u'1';
        }
        out.replace(m.capturedStart(1), m.capturedLength(1), digits);
    }
    return out;
}

// Maps a unit word to one of a fixed set of spellings by its beginning; a word that fits none
// becomes "Nos".
QString _normalize_unit(const QString& word)
{
    const QString unit = core::_strip_chars(word.toUpper(), u". ");
    if (unit.startsWith(u"GM"))
        return QStringLiteral("Gms");
    if (unit.startsWith(u"KG"))
        return QStringLiteral("Kgs");
    // MTR has to be tested before MT, because "MTRS" also begins with "MT" and would turn metres
    // into the other unit.
    if (unit.startsWith(u"MTR"))
        return QStringLiteral("Mtrs");
    if (unit.startsWith(u"MT"))
        return QStringLiteral("MT");
    if (unit.startsWith(u"LTR") || unit == u"L")
        return QStringLiteral("Ltr");
    if (unit.startsWith(u"PC"))
        return QStringLiteral("Pcs");
    return QStringLiteral("Nos");
}

// Used when no unit stands beside the quantity. The rules are tried in table order, not in the
// order of the name, so "Oil 12 PCS 1 LTR" gives "Ltr".
QString _unit_from_item_name(const QString& name)
{
    static const QList<std::pair<QRegularExpression, QString>> rules = {
        {_compile(u"\\b(?:GM|GMS|GRAM|GRAMS)\\b", false), QStringLiteral("Gms")},
        {_compile(u"\\b(?:KG|KGS)\\b", false), QStringLiteral("Kgs")},
        {_compile(u"\\b(?:MTR|MTRS|METER|METRE)\\b", false), QStringLiteral("Mtrs")},
        {_compile(u"\\b(?:LTR|LITRE|LITER|L)\\b", false), QStringLiteral("Ltr")},
        {_compile(u"\\b(?:PC|PCS|PIECE|PIECES)\\b", false), QStringLiteral("Pcs")},
    };
    const QString upper = name.toUpper();
    for (const auto& [pattern, unit] : rules) {
        if (pattern.match(upper).hasMatch())
            return unit;
    }
    return QStringLiteral("Nos");
}

// Tries every line on its own and keeps those that parse, in their printed order; lines that are
// not items drop out without stopping the reading.
QList<InvoiceItem> _parse_items(const QString& text)
{
    static const QRegularExpression total_line = _compile(u"^TOTAL\\s*:");
    QList<InvoiceItem> items;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || total_line.match(line).hasMatch())
            continue;
        if (auto item = _parse_item_line(line))
            items.append(*item);
    }
    return items;
}

// Finds a name for the single row of a bill without readable items. It tries an item line first,
// then the lines under a goods heading, then the supplier's name, so the result is never empty.
QString _find_fallback_item_name(const QString& text, const QString& supplier)
{
    static const QRegularExpression heading =
        _compile(u"\\b(?:description\\s+of\\s+goods|particulars|item)\\b");
    static const QRegularExpression serial = _compile(u"^[0-9]+[.)]?\\s+");
    QStringList lines;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = core::_strip_chars(core::_collapse(raw), u" :-|");
        if (!line.isEmpty())
            lines.append(line);
    }
    for (const QString& line : lines) {
        if (auto item = _parse_item_line(line); item && !item->item_name.isEmpty())
            return item->item_name;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!heading.match(lines[i]).hasMatch())
            continue;
        // Looks at up to seven lines below the heading. Lines that match the stop pattern are
        // passed over but still use up that allowance; if none of the seven serves, the next
        // heading is tried.
        for (qsizetype j = i + 1; j < lines.size() && j <= i + 7; ++j) {
            if (ITEM_STOP_RE.match(lines[j]).hasMatch())
                continue;
            QString candidate = lines[j];
            candidate.remove(serial);
            candidate = _clean_item_name(candidate);
            if (candidate.size() >= 3 && has_letter(candidate))
                return candidate;
        }
    }
    // The literal "Supplier" is treated like an empty name, so it does not end up in the item
    // name.
    if (!supplier.isEmpty() && supplier != u"Supplier")
        return QStringLiteral("Purchase Item - %1").arg(supplier.left(45));
    return QStringLiteral("Purchase Item");
}

namespace {

// Spreads `tax` over the rows in proportion to their values; the last row
// takes what rounding leaves, so the shares add up to the printed tax.
QList<double> spread(double tax, const QList<double>& values, double sum)
{
    QList<double> shares;
    double given = 0.0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A tax of 10.00 over three rows of 100.00 gives 3.33, 3.33 and 3.34. The sum must not be
        // zero when there is more than one row; a single row takes the whole tax without dividing.
        const double share = i + 1 == values.size() ? _round2(tax - given) : _round2(tax * values[i] / sum);
        given += share;
        shares.append(share);
    }
    return shares;
}

// The highest tax a bill plausibly carries on its goods (28% GST and cess
// stay below it); printed "tax" figures above it were misread.
constexpr double MAX_TAX_SHARE = 0.40;

} // namespace

// Returns one row per item with the header fields repeated on each, or a single row made from the
// invoice totals. Both paths return at least one row, which lets parse_purchase_invoice_items_pdf
// call first() on the result.
PurchaseInvoices parse_purchase_invoice_items_text(const QString& raw_text, const QString& source)
{
    const QString text = _clean_text(raw_text);
    const QString supplier = _find_supplier(_column_text(raw_text));
    const QString date = _find_date(text);
    const QString invoice_no = _find_invoice_no(text);
    const QString gstin = _find_gstin(text);
    // The item table read by its columns, or the items read line by line:
    // the reading whose items and taxes reach a printed total wins.
    const QList<InvoiceItem> by_columns = _parse_item_table(_column_text(raw_text));
    const QList<InvoiceItem> by_lines = _parse_items(text);
    const TaxLines tax_lines = _find_tax_lines(text);
    // The taxes printed under the items: the last line of each kind (a
    // total after its lines), or all of them added (one line per rate),
    // whichever reaches a printed total.
    const auto printed_taxes_for = [&](double net) {
        // On goods of 1,000.00 the taxes may come to 400.00 at most. A net of zero admits only
        // zero taxes.
        const auto plausible = [net](const InvoiceTaxes& taxes) {
            return taxes.cgst >= 0 && taxes.sgst >= 0 && taxes.igst >= 0 &&
                   taxes.sum() <= MAX_TAX_SHARE * net;
        };
        const auto reaches = [&](const InvoiceTaxes& taxes) {
            const double gross = _round2(net + taxes.sum());
            return std::abs(_find_total(text, gross) - gross) <= 1.0;
        };
        if (!same_paise(tax_lines.sum.sum(), tax_lines.last.sum()) && plausible(tax_lines.sum) &&
            reaches(tax_lines.sum) && !reaches(tax_lines.last))
            return tax_lines.sum;
        return plausible(tax_lines.last) ? tax_lines.last : InvoiceTaxes{};
    };
    // The flag returned with the taxes tells whether the items carry their own. If they do, the
    // printed tax lines are left aside, so the same tax is not counted twice.
    const auto taxes_for = [&printed_taxes_for](const QList<InvoiceItem>& list) {
        InvoiceTaxes taxes;
        double net = 0.0;
        for (const InvoiceItem& item : list) {
            taxes.cgst += item.cgst;
            taxes.sgst += item.sgst;
            taxes.igst += item.igst;
            net += item.taxable;
        }
        if (taxes.sum() != 0.0)
            return std::make_pair(taxes, true);
        // Item lines print their value before tax; the invoice prints its
        // taxes once, in its totals.
        return std::make_pair(printed_taxes_for(net), false);
    };
    // An empty list reaches no total, so it cannot beat a reading that has items.
    const auto reaches_total = [&](const QList<InvoiceItem>& list) {
        if (list.isEmpty())
            return false;
        double gross = taxes_for(list).first.sum();
        for (const InvoiceItem& item : list)
            gross += item.taxable;
        gross = _round2(gross);
        return std::abs(_find_total(text, gross) - gross) <= 1.0;
    };
    // The column reading is the default. The line reading replaces it only when the columns gave
    // nothing, or when the lines reach a printed total and the columns do not.
    const QList<InvoiceItem> items =
        !by_columns.isEmpty() && (reaches_total(by_columns) || !reaches_total(by_lines)) ? by_columns
                                                                                         : by_lines;

    if (!items.isEmpty()) {
        QList<double> values;
        double net_sum = 0.0;
        for (const InvoiceItem& item : items) {
            values.append(item.taxable);
            net_sum += item.taxable;
        }
        // The rows carry their share of taxes printed once, so that the
        // purchase voucher credits the supplier with the bill.
        const auto [taxes, per_line] = taxes_for(items);
        QList<double> cgst;
        QList<double> sgst;
        QList<double> igst;
        if (per_line) {
            for (const InvoiceItem& item : items) {
                cgst.append(item.cgst);
                sgst.append(item.sgst);
                igst.append(item.igst);
            }
        } else {
            // Each kind of tax is spread separately by taxable value, so every column of the rows
            // adds up to its own printed figure.
            cgst = spread(taxes.cgst, values, net_sum);
            sgst = spread(taxes.sgst, values, net_sum);
            igst = spread(taxes.igst, values, net_sum);
        }

        PurchaseInvoices rows;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const InvoiceItem& item = items[i];
            PurchaseInvoice row;
            row.date = date;
            row.invoice_no = invoice_no;
            row.supplier = supplier;
            row.gstin = gstin;
            row.item_name = item.item_name;
            row.hsn = item.hsn;
            row.unit = item.unit;
            row.qty = item.qty;
            row.rate = item.rate;
            row.taxable = item.taxable;
            row.cgst = cgst[i];
            row.sgst = sgst[i];
            row.igst = igst[i];
            row.gst_amount = _round2(row.cgst + row.sgst + row.igst);
            // The rate is worked back from the amounts: 90.00 on 500.00 gives 18. The test on the
            // taxable value also prevents a division by zero.
            row.gst_percent = row.taxable > 0.0 && row.gst_amount != 0.0
                                  ? _round2(row.gst_amount * 100.0 / row.taxable)
                                  : 0.0;
            row.total = _round2(item.taxable + row.gst_amount);
            row.source = source;
            row.narration = narration_of(QStringLiteral("Purchase Invoice %1 Item %2 - %3")
                                             .arg(invoice_no)
                                             .arg(i + 1)
                                             .arg(item.item_name));
            rows.append(row);
        }
        // The grand total is the printed figure the items and taxes reach
        // (the total in words first); a rounding difference to it (up to a
        // rupee) goes to the last row, so the voucher matches the bill. When
        // nothing printed is reached, the rows keep what they add to and the
        // invoice is refused until they are mended.
        double gross = 0.0;
        for (const PurchaseInvoice& row : rows)
            gross += row.total;
        gross = _round2(gross);
        const double printed = _round2(_find_total(text, gross));
        const double difference = _round2(printed - gross);
        // With rows adding to 1,179.60 and a printed 1,180.00, the last row's total rises by 0.40.
        // Its taxable value and taxes stay as they were, so that row's total can differ from their
        // sum.
        if (printed > 0.0 && difference != 0.0 && std::abs(difference) <= 1.0)
            rows.last().total = _round2(rows.last().total + difference);
        for (PurchaseInvoice& row : rows)
            row.printed_total = printed;
        return rows;
    }

    // Reached when neither reading gave an item: the whole bill becomes one row of quantity 1.
    PurchaseInvoice invoice = parse_purchase_invoice_text(text, source);
    const double amount = invoice.total != 0.0 ? invoice.total : invoice.taxable;
    // Without any amount there is nothing to bill, so the invoice goes back before the fallback
    // name, code and quantity are filled in.
    if (amount == 0.0)
        return {invoice};
    invoice.item_name = _find_fallback_item_name(text, invoice.supplier);
    invoice.hsn = _find_first_hsn(text);
    invoice.unit = QStringLiteral("Nos");
    invoice.qty = 1.0;
    invoice.gst_amount = _round2(invoice.cgst + invoice.sgst + invoice.igst);
    // Tax that is negative or as large as the whole amount is dropped, since it would leave goods
    // worth nothing or less.
    if (invoice.gst_amount < 0.0 || invoice.gst_amount >= amount)
        invoice.gst_amount = 0.0;
    // The row bills the invoice's total and values the goods before tax.
    if (invoice.total != 0.0) {
        // The amount is the total here, so tax is taken off: 1,180.00 with 180.00 tax leaves goods
        // of 1,000.00. In the other branch the amount is the taxable value, and tax is added to
        // it.
        invoice.total = _round2(amount);
        invoice.taxable = _round2(amount - invoice.gst_amount);
    } else {
        invoice.taxable = _round2(amount);
        invoice.total = _round2(amount + invoice.gst_amount);
    }
    // A printed taxable value and the taxes must reach the total: when they
    // do not, the row bills what they add to, and the invoice is refused
    // ("items and taxes add to ...; the invoice says ...") until mended.
    const double printed_taxable = _find_taxable(text);
    if (printed_taxable > 0.0 && invoice.printed_total > 0.0) {
        const double adds_to = _round2(printed_taxable + invoice.gst_amount + _find_round_off(text));
        // With 1,000.00 taxable, 180.00 tax, no round-off and a printed total of 1,280.00, the
        // parts add to 1,180.00. The row then bills 1,180.00 and no longer agrees with the printed
        // total.
        if (std::abs(adds_to - invoice.printed_total) > 1.0) {
            invoice.taxable = _round2(printed_taxable);
            invoice.total = adds_to;
        }
    }
    invoice.from_totals = same_paise(invoice.total, invoice.printed_total);
    invoice.rate = invoice.taxable;
    invoice.narration =
        narration_of(QStringLiteral("Purchase Invoice %1 - %2").arg(invoice.invoice_no, invoice.item_name));
    return {invoice};
}

// Rates how doubtful a reading looks; lower is better. Penalties for missing names, odd sums and
// names that look like header text add up, and each of the first eight named rows earns three
// points back.
int _item_parse_score(const QString& text, const PurchaseInvoices& rows)
{
    static const QRegularExpression odd_name =
        _compile(u"\\b(?:account|bank|ifsc|invoice|date|mobile|address|gstin|terms|amount)\\b");
    if (rows.isEmpty())
        return 1000;
    double sum = 0.0;
    double largest = 0.0;
    bool any_name = false;
    for (const PurchaseInvoice& row : rows) {
        const double value = row.total != 0.0 ? row.total : row.taxable;
        sum += value;
        largest = std::max(largest, value);
        any_name = any_name || !row.item_name.isEmpty();
    }
    sum = _round2(sum);
    int score = 0;
    if (!any_name)
        score += 300;
    if (sum <= 0.0)
        score += 200;
    if (sum > 50000000.0 || largest > 50000000.0)
        score += 300;
    const double document_total = _find_total(text);
    // The ratio is judged only against a document total of believable size. Rows adding to 400.00
    // on a bill of 1,000.00 give 0.4, below the lower bound, and cost 120.
    if (document_total >= 1000.0 && document_total <= 50000000.0 && sum != 0.0) {
        const double ratio = sum / document_total;
        if (ratio < 0.45 || ratio > 1.8)
            score += 120;
    }
    if (rows.size() == 1 && document_total > 1000.0 && sum < 500.0)
        score += 150;
    int named = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& name = rows[i].item_name;
        if (i < 10) {
            if (name.isEmpty()) {
                score += 20;
            } else {
                if (odd_name.match(name).hasMatch())
                    score += 40;
                if (name.size() > 18 && count_digits(name) > count_letters(name))
                    score += 35;
                if (!has_letter(name))
                    score += 30;
            }
        }
        if (!name.isEmpty() && named < 8) {
            ++named;
            score -= 3;
        }
    }
    return score;
}

InvoiceReading parse_purchase_invoice_items_pdf(const QString& pdf_path,
                                                const std::optional<QString>& password,
                                                const document_text::StatusCallback& status_callback)
{
    return parse_purchase_invoice_items_pdf(document_text::ocr_settings_from_environment(), pdf_path,
                                            password, status_callback);
}

// Reads the text layer first and forces OCR only when that result is doubtful, then returns the
// better of the two with a label of how it was read.
InvoiceReading parse_purchase_invoice_items_pdf(const document_text::OcrSettings& settings,
                                                const QString& pdf_path,
                                                const std::optional<QString>& password,
                                                const document_text::StatusCallback& status_callback)
{
    const QString source = QFileInfo(pdf_path).fileName();
    // Opened once for both readings: a locked invoice is unlocked once.
    const auto document = document_text::PdfDocument::open(pdf_path, password);
    const document_text::PdfText first =
        document_text::extract_pdf_text(settings, *document, true, false, status_callback);
    const PurchaseInvoices rows = parse_purchase_invoice_items_text(first.text, source);
    const int score = _item_parse_score(first.text, rows);
    const auto has_item_rows = [](const PurchaseInvoices& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const PurchaseInvoice& r) { return !r.item_name.isEmpty(); });
    };
    // Only a text layer is worth a second reading; a first result that came by another route is
    // returned as it is.
    if (first.reading.text != core::TextRoute::TextLayer)
        return {rows, first.method()};
    // A text layer whose rows bill the total it prints is kept: OCR of the
    // same page can only read it worse.
    const auto adds_up = [](const PurchaseInvoices& list) {
        return !list.isEmpty() && list.first().printed_total > 0.0 && invoice_problems(list).isEmpty();
    };
    // A missing date calls for OCR even when the amounts agree. Otherwise rows that add up are
    // kept, and the rest are doubtful without a total, without item names or from a score of 80: a
    // ratio miss on one named row scores 117, one odd name only 37.
    const bool doubtful =
        rows.first().date.isEmpty() ||
        (!adds_up(rows) && (rows.first().total == 0.0 || !has_item_rows(rows) || score >= 80));
    if (!doubtful)
        return {rows, first.method()};
    const document_text::PdfText ocr =
        document_text::extract_pdf_text(settings, *document, true, true, status_callback);
    const PurchaseInvoices ocr_rows = parse_purchase_invoice_items_text(ocr.text, source);
    const int ocr_score = _item_parse_score(ocr.text, ocr_rows);
    // If just one reading adds up, it wins whatever the scores. Otherwise the lower score decides,
    // a tie goes to OCR, and OCR also wins when it alone found item names.
    const bool ocr_better = adds_up(ocr_rows) != adds_up(rows)
                                ? adds_up(ocr_rows)
                                : ocr_score <= score || (!has_item_rows(rows) && has_item_rows(ocr_rows));
    if (!ocr_rows.isEmpty() && ocr_better) {
        // The step is changed on a copy, so the returned label shows that OCR came in as the
        // fallback.
        core::Reading fallback = ocr.reading;
        fallback.step = core::ReadingStep::Fallback;
        return {ocr_rows, fallback.label()};
    }
    return {rows, first.method()};
}

} // namespace purchase_invoice
