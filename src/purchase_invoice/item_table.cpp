// The item table of an invoice read by its columns. The text layer keeps the
// page's layout (a wide gap between two cells), so a figure belongs to the
// heading it stands under: Description, HSN/SAC, Qty, Rate, Discount, Taxable
// Value, a tax on each line, Total. Wrapped descriptions stay with their
// item, and a figure that wrapped onto the next line is joined again.
#include "internal.h"

#include "core/field_readers.h"

#include <algorithm>
#include <cmath>

namespace purchase_invoice {

using core::_compile;
using core::_round2;

namespace {

struct Cell
{
    QString text;
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
};

QList<Cell> cells_of(const QString& line, const QRegularExpression& pattern)
{
    QList<Cell> cells;
    auto it = pattern.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        cells.append({m.captured(0), m.capturedStart(0), m.capturedEnd(0)});
    }
    return cells;
}

// Cells parted by two blanks or more.
QList<Cell> wide_cells(const QString& line)
{
    static const QRegularExpression cell(QStringLiteral("\\S+(?: \\S+)*"));
    return cells_of(line, cell);
}

QList<Cell> words(const Cell& cell)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QList<Cell> list = cells_of(cell.text, word);
    for (Cell& w : list) {
        w.start += cell.start;
        w.end += cell.start;
    }
    return list;
}

enum class Kind {
    Serial,
    Name,
    Hsn,
    Qty,
    Unit,
    Rate,
    Discount,
    Taxable,
    TaxRate,
    TaxType,
    Cgst,
    Sgst,
    Igst,
    TaxAmount,
    Amount, // "Amount": the taxable value, or the line's total when a taxable column stands before it
    Total,
    Other,
};

Kind kind_of(const QString& heading)
{
    static const QList<std::pair<QRegularExpression, Kind>> kinds = {
        {_compile(u"^(?:sl|s\\.?\\s*no|sr\\.?\\s*no|sr|no|#)\\.?$"), Kind::Serial},
        {_compile(u"\\b(?:tax|gst|igst|cgst|sgst)\\s*(?:rate|%)|^rate\\s*%|%$"), Kind::TaxRate},
        {_compile(u"\\btax\\s+type\\b"), Kind::TaxType},
        {_compile(u"\\bcgst\\b"), Kind::Cgst},
        {_compile(u"\\b(?:sgst|utgst)\\b"), Kind::Sgst},
        {_compile(u"\\bigst\\b"), Kind::Igst},
        {_compile(u"\\b(?:tax|gst)\\s+(?:amount|amt)\\b"), Kind::TaxAmount},
        {_compile(u"\\b(?:description|particulars|item|items|product|goods|services)\\b"), Kind::Name},
        {_compile(u"\\b(?:hsn|sac)\\b"), Kind::Hsn},
        {_compile(u"\\b(?:qty|quantity)\\b"), Kind::Qty},
        {_compile(u"^(?:unit|uom|per)$"), Kind::Unit},
        {_compile(u"\\bdisc(?:ount)?\\b"), Kind::Discount},
        {_compile(u"\\b(?:taxable|net\\s+amount|net\\s+value|assessable)\\b"), Kind::Taxable},
        {_compile(u"\\b(?:rate|price|mrp)\\b"), Kind::Rate},
        {_compile(u"\\btotal\\b"), Kind::Total},
        {_compile(u"\\b(?:amount|amt|value)\\b"), Kind::Amount},
    };
    for (const auto& [pattern, kind] : kinds) {
        if (pattern.match(heading).hasMatch())
            return kind;
    }
    return Kind::Other;
}

bool is_figure_kind(Kind kind)
{
    switch (kind) {
    case Kind::Qty:
    case Kind::Rate:
    case Kind::Discount:
    case Kind::Taxable:
    case Kind::Cgst:
    case Kind::Sgst:
    case Kind::Igst:
    case Kind::TaxAmount:
    case Kind::Amount:
    case Kind::Total:
        return true;
    default:
        return false;
    }
}

struct Column
{
    Kind kind = Kind::Other;
    qsizetype start = 0;
    qsizetype end = 0;
};

// Headings that a narrow gap may have run together ("Tax Rate Tax Type").
QList<Cell> heading_cells(const QString& line)
{
    static const QRegularExpression phrase = _compile(
        u"description\\s+of\\s+(?:goods|services)|item\\s*&\\s*description|unit\\s+price|net\\s+amount|"
        u"tax\\s+rate"
        u"|tax\\s+type|tax\\s+amount|total\\s+amount|taxable\\s+value|hsn\\s*/\\s*sac|gst\\s*%|rate\\s*%"
        u"|s\\.?\\s*no\\.?|sl\\.?\\s*no\\.?|[^\\s]+");
    QList<Cell> cells;
    for (const Cell& cell : wide_cells(line)) {
        const QList<Cell> parts = cells_of(cell.text, phrase);
        // A cell of one heading keeps its words together; a cell holding the
        // words of several headings is parted at their phrases.
        int kinds = 0;
        for (const Cell& part : parts)
            kinds += kind_of(part.text) != Kind::Other ? 1 : 0;
        if (kinds <= 1) {
            cells.append(cell);
            continue;
        }
        for (Cell part : parts) {
            part.start += cell.start;
            part.end += cell.start;
            cells.append(part);
        }
    }
    return cells;
}

std::optional<QList<Column>> heading_columns(const QString& line)
{
    QList<Column> columns;
    int figures = 0;
    bool name = false;
    for (const Cell& cell : heading_cells(line)) {
        const Kind kind = kind_of(cell.text);
        columns.append({kind, cell.start, cell.end});
        figures += is_figure_kind(kind) ? 1 : 0;
        name = name || kind == Kind::Name;
    }
    if (!name || figures < 2)
        return std::nullopt;
    return columns;
}

bool figure_like(const QString& text);

// The column a cell stands under. Figures are printed right-aligned, text
// and codes left-aligned, under headings that may be centred: a figure
// belongs to the heading whose right edge is nearest its own, text to the
// one whose left edge is nearest; an HSN code may stand either way.
qsizetype column_of(const QList<Column>& columns, const Cell& cell)
{
    static const QRegularExpression code = _compile(u"^[0-9]{4,8}$");
    const bool figure = figure_like(cell.text);
    const bool is_code = code.match(cell.text).hasMatch();
    qsizetype best = 0;
    qsizetype best_distance = -1;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        const qsizetype left = std::abs(cell.start - column.start);
        const qsizetype right = std::abs(cell.end - column.end);
        const qsizetype distance = is_code ? std::min(left, right) : figure ? right : left;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

bool figure_like(const QString& text)
{
    static const QRegularExpression figure = _compile(u"^(?:rs\\.?|₹|inr)?\\s*\\(?-?[0-9][0-9,]*(?:\\.[0-9]+)"
                                                      u"?\\)?\\s*%?$|^[0-9][0-9,.]*\\s+[a-z]{1,5}\\.?$");
    return figure.match(text).hasMatch();
}

double figure_value(const QString& text)
{
    static const QRegularExpression number =
        _compile(u"-?(?:[0-9]{1,3}(?:,[0-9]{2,3})+|[0-9]+)(?:\\.[0-9]+)?");
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? _amount(m.captured(0)) : 0.0;
}

// A line that ends the item table: its totals, taxes or words.
bool ends_table(const QString& line)
{
    static const QRegularExpression end =
        _compile(u"^\\s*(?:total|sub\\s*total|grand\\s*total|taxable\\s+value|cgst|sgst|igst|round|less|"
                 u"amount\\s+(?:in|chargeable)"
                 u"|tax\\s+amount|net\\s+amount|declaration|bank\\s+details|terms)\\b|^\\s*total\\s*:");
    return end.match(line).hasMatch();
}

// Page furniture between two parts of the table.
bool furniture(const QString& line)
{
    static const QRegularExpression page =
        _compile(u"\\bpage\\s+[0-9]+(?:\\s+of\\s+[0-9]+)?\\b|\\bcontinued\\b");
    return page.match(line).hasMatch();
}

struct Row
{
    QMap<Kind, QString> cells;
    QStringList name;
};

} // namespace

QList<InvoiceItem> _parse_item_table(const QString& column_text)
{
    const QStringList lines = column_text.split(QLatin1Char('\n'));
    QList<Column> columns;
    QList<Row> rows;
    bool in_table = false;
    bool ended = false;
    bool after_break = false;
    for (const QString& raw : lines) {
        const QString line = raw;
        if (line.trimmed().isEmpty())
            continue;
        if (const auto heading = heading_columns(line)) {
            // The heading again on a later page continues the same table.
            columns = *heading;
            in_table = true;
            ended = false;
            after_break = false;
            continue;
        }
        if (!in_table || ended)
            continue;
        if (ends_table(line)) {
            ended = true;
            continue;
        }
        // A page ends: what stands between it and the table's next row
        // (the letterhead again, the invoice number) is no description.
        if (furniture(line) || line.contains(QLatin1Char('\f'))) {
            after_break = true;
            if (furniture(line))
                continue;
        }

        const bool has_serial = std::any_of(columns.begin(), columns.end(),
                                            [](const Column& c) { return c.kind == Kind::Serial; });
        Row row;
        const auto place = [&](const Cell& part, const Column& column) {
            QString& text = row.cells[column.kind];
            text = text.isEmpty() ? part.text : text + QLatin1Char(' ') + part.text;
        };
        for (const Cell& cell : wide_cells(line)) {
            const Column& column = columns[column_of(columns, cell)];
            // "10 Toor Dal": a serial number run into the description.
            static const QRegularExpression serial_and_name = _compile(u"^([0-9]{1,3})[.)]?\\s+(\\D.*)$");
            if (column.kind == Kind::Serial) {
                if (const QRegularExpressionMatch m = serial_and_name.match(cell.text); m.hasMatch()) {
                    row.cells[Kind::Serial] = m.captured(1);
                    row.name.append(m.captured(2));
                    continue;
                }
            }
            if (column.kind == Kind::Name) {
                const QRegularExpressionMatch m = serial_and_name.match(cell.text);
                if (m.hasMatch() && row.name.isEmpty() && !row.cells.contains(Kind::Serial) && has_serial) {
                    row.cells[Kind::Serial] = m.captured(1);
                    row.name.append(m.captured(2));
                } else {
                    row.name.append(cell.text);
                }
                continue;
            }
            if (figure_like(cell.text)) {
                place(cell, column);
                continue;
            }
            // Cells a narrow gap ran together ("3 10,500.00", "18% IGST"):
            // each word stands under its own heading.
            for (const Cell& word : words(cell)) {
                const Column& under = columns[column_of(columns, word)];
                if (under.kind == Kind::Name)
                    row.name.append(word.text);
                else
                    place(word, under);
            }
        }
        bool has_figure = false;
        for (auto it = row.cells.cbegin(); it != row.cells.cend(); ++it)
            has_figure = has_figure || (is_figure_kind(it.key()) && figure_value(it.value()) != 0.0);
        if (!has_figure) {
            // A description (or an HSN code) on the line under its item.
            if (!rows.isEmpty() && !after_break) {
                rows.last().name += row.name;
                if (row.cells.contains(Kind::Hsn) && !rows.last().cells.contains(Kind::Hsn))
                    rows.last().cells[Kind::Hsn] = row.cells.value(Kind::Hsn);
            }
            continue;
        }
        if (row.name.isEmpty() && !rows.isEmpty() && !row.cells.contains(Kind::Serial)) {
            // Figures that wrapped under the item's own ("10,800.0" and "0").
            Row& last = rows.last();
            for (auto it = row.cells.cbegin(); it != row.cells.cend(); ++it) {
                QString& text = last.cells[it.key()];
                text += it.value();
            }
            continue;
        }
        rows.append(row);
        after_break = false;
    }

    static const QRegularExpression hsn_code = _compile(u"(?<![0-9])([0-9]{4,8})(?![0-9])");
    static const QRegularExpression unit_word =
        _compile(u"\\b(gms|gm|kgs|kg|nos|no|pcs|pc|mtrs|mtr|mt|ltr|l)\\b\\.?");
    QList<InvoiceItem> items;
    for (const Row& row : rows) {
        InvoiceItem item;
        QString name = row.name.join(QLatin1Char(' '));
        // "Wireless Mouse | HSN:8471": the code printed in the description.
        static const QRegularExpression code_in_name =
            _compile(u"\\|?\\s*\\b(?:hsn|sac)\\s*(?:code)?\\s*[:.-]?\\s*([0-9]{4,8})\\b");
        if (const QRegularExpressionMatch m = code_in_name.match(name); m.hasMatch()) {
            item.hsn = m.captured(1);
            name.remove(m.capturedStart(0), m.capturedLength(0));
        }
        item.item_name = _clean_item_name(name);
        if (item.item_name.size() < 2 ||
            !std::any_of(item.item_name.begin(), item.item_name.end(), [](QChar c) { return c.isLetter(); }))
            continue;
        if (const QRegularExpressionMatch m = hsn_code.match(row.cells.value(Kind::Hsn)); m.hasMatch())
            item.hsn = m.captured(1);
        const QString qty_text = _ocr_quantity_repaired(row.cells.value(Kind::Qty));
        item.qty = figure_value(qty_text);
        QString unit = row.cells.value(Kind::Unit);
        if (const QRegularExpressionMatch m = unit_word.match(qty_text); m.hasMatch())
            unit = m.captured(1);
        item.unit = unit.trimmed().isEmpty() ? _unit_from_item_name(item.item_name) : _normalize_unit(unit);
        item.rate = figure_value(row.cells.value(Kind::Rate));
        const double discount = figure_value(row.cells.value(Kind::Discount));
        const bool has_taxable_column = std::any_of(columns.begin(), columns.end(),
                                                    [](const Column& c) { return c.kind == Kind::Taxable; });
        double taxable = figure_value(row.cells.value(Kind::Taxable));
        const double amount = figure_value(row.cells.value(Kind::Amount));
        double total = figure_value(row.cells.value(Kind::Total));
        if (taxable == 0.0 && !has_taxable_column)
            taxable = amount;
        else if (total == 0.0)
            total = amount;
        // The line's taxes: a column for each, or one tax amount whose type
        // the line names.
        item.cgst = figure_value(row.cells.value(Kind::Cgst));
        item.sgst = figure_value(row.cells.value(Kind::Sgst));
        item.igst = figure_value(row.cells.value(Kind::Igst));
        const double tax_amount = figure_value(row.cells.value(Kind::TaxAmount));
        if (tax_amount != 0.0) {
            const QString type = row.cells.value(Kind::TaxType).toUpper();
            if (type.contains(QLatin1String("CGST")) && type.contains(QLatin1String("SGST"))) {
                item.cgst = _round2(tax_amount / 2.0);
                item.sgst = _round2(tax_amount - item.cgst);
            } else if (type.contains(QLatin1String("CGST"))) {
                item.cgst = tax_amount;
            } else if (type.contains(QLatin1String("SGST")) || type.contains(QLatin1String("UTGST"))) {
                item.sgst = tax_amount;
            } else {
                item.igst = tax_amount;
            }
        }
        const double taxes = item.cgst + item.sgst + item.igst;
        if (taxable == 0.0 && total != 0.0)
            taxable = _round2(total - taxes);
        if (taxable == 0.0 && item.qty > 0.0 && item.rate > 0.0)
            taxable = _round2(item.qty * item.rate - discount);
        if (taxable <= 0.0)
            continue;
        if (item.qty <= 0.0)
            item.qty = 1.0;
        // Quantity times rate, less the discount, is the taxable value. An
        // OCR slip in the rate (539.29 read as 639.29 beside 50 x 539.29 =
        // 26,964.50) gives way to the value it must make.
        if (item.rate <= 0.0 || std::abs(item.qty * item.rate - discount - taxable) > 0.5) {
            const double from_value = _round2((taxable + discount) / item.qty);
            if (item.rate <= 0.0 || _one_slip_apart(item.rate, from_value))
                item.rate = from_value;
        }
        item.taxable = _round2(taxable);
        item.gst_amount = _round2(taxes);
        item.total = _round2(item.taxable + item.gst_amount);
        items.append(item);
    }
    return items;
}

bool _one_slip_apart(double read, double expected)
{
    // The figures as printed with two decimals: one character changed,
    // dropped or added (a dropped digit, a confused one, a doubled one).
    const QString a = QString::number(read, 'f', 2);
    const QString b = QString::number(expected, 'f', 2);
    if (a == b)
        return true;
    if (a.size() == b.size()) {
        int differences = 0;
        for (qsizetype i = 0; i < a.size(); ++i)
            differences += a[i] != b[i] ? 1 : 0;
        return differences == 1;
    }
    const QString& longer = a.size() > b.size() ? a : b;
    const QString& shorter = a.size() > b.size() ? b : a;
    if (longer.size() != shorter.size() + 1)
        return false;
    for (qsizetype i = 0; i < longer.size(); ++i) {
        if (QString(longer).remove(i, 1) == shorter)
            return true;
    }
    return false;
}

} // namespace purchase_invoice
