#include "invoice_generator.h"

#include <QDate>
#include <QRandomGenerator>
#include <cmath>

namespace invoice_generator {

namespace {

struct Goods
{
    const char* name;
    const char* hsn;
    const char* unit;
    double gst; // percent
};

// Goods as suppliers name them: sizes and brands in the name, never a
// figure that could pass for the quantity or the code.
const Goods kGoods[] = {
    {"Basmati Rice 25 Kg Bag", "1006", "Kgs", 5},  {"Sunflower Oil 1 L Pouch", "1512", "Ltr", 5},
    {"Toor Dal Premium", "0713", "Kgs", 5},        {"Jute Bags Heavy", "6305", "Nos", 5},
    {"Wireless Mouse M185", "8471", "Pcs", 18},    {"USB Keyboard Slim", "8473", "Pcs", 18},
    {"A4 Copier Paper 75 GSM", "4802", "Nos", 12}, {"Ball Pen Blue Box", "9608", "Pcs", 18},
    {"LED Bulb 9W Cool Day", "8539", "Pcs", 12},   {"Steel Tumbler Set", "7323", "Nos", 12},
    {"Turmeric Powder 200 Gm", "0910", "Pcs", 5},  {"Copper Wire Coil", "7408", "Mtrs", 18},
};

struct Service
{
    const char* name;
    const char* sac;
};
const Service kServices[] = {
    {"Annual Maintenance Charges", "998713"},
    {"Consulting Services", "998311"},
    {"Software Subscription", "997331"},
    {"Installation Charges", "998732"},
};

const char* const kSuppliers[] = {"Sri Lakshmi Traders", "Kaveri Agencies", "Annapoorna Enterprises",
                                  "Velan Stores", "Murugan Foodgrains Company"};
const char* const kServiceSuppliers[] = {"Zenith Tech Services Private Limited",
                                         "Orbit Facility Solutions LLP"};
const char* const kSellers[] = {"Appario Retail Private Ltd", "Cloudtail India Private Limited"};

double round2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

qint64 paise(double value)
{
    return std::llround(value * 100.0);
}

QString amount(double value)
{
    const qint64 cents = std::llabs(paise(value));
    QString whole = QString::number(cents / 100);
    // Indian grouping: the last three digits, then pairs.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 2)
        whole.insert(i, QLatin1Char(','));
    return QStringLiteral("%1%2.%3")
        .arg(value < 0 ? QStringLiteral("-") : QString(), whole)
        .arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString number(double value)
{
    return std::abs(value - std::round(value)) < 1e-9 ? QString::number(qint64(std::llround(value)))
                                                      : QString::number(value, 'f', 2);
}

QString gstin(QRandomGenerator& random, int state)
{
    static const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
    QString pan;
    for (int i = 0; i < 5; ++i)
        pan += QLatin1Char(letters[random.bounded(24)]);
    const QString body = QStringLiteral("%1%2%3%4%5Z")
                             .arg(state, 2, 10, QLatin1Char('0'))
                             .arg(pan)
                             .arg(random.bounded(1000, 9999))
                             .arg(QLatin1Char(letters[random.bounded(24)]))
                             .arg(random.bounded(1, 9));
    // The check character, as GSTINs carry it.
    static const QString digits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    int sum = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const int product = int(digits.indexOf(body[i])) * (i % 2 == 0 ? 1 : 2);
        sum += product / 36 + product % 36;
    }
    return body + digits[(36 - sum % 36) % 36];
}

QString cells(std::initializer_list<QString> list)
{
    return QStringList(list).join(QLatin1Char('\t'));
}

// Text at the table's first column and, after `gap` empty cells, beside it.
QString side_by_side(const QString& left, const QString& right, int gap)
{
    QStringList list{left};
    for (int i = 0; i < gap; ++i)
        list.append(QString());
    list.append(right);
    return list.join(QLatin1Char('\t'));
}

const char* const kOnes[] = {"",         "One",     "Two",     "Three",     "Four",     "Five",    "Six",
                             "Seven",    "Eight",   "Nine",    "Ten",       "Eleven",   "Twelve",  "Thirteen",
                             "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
const char* const kTens[] = {"",      "",      "Twenty",  "Thirty", "Forty",
                             "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

QString below_hundred(int n)
{
    if (n < 20)
        return QString::fromLatin1(kOnes[n]);
    return (QString::fromLatin1(kTens[n / 10]) + QLatin1Char(' ') + QString::fromLatin1(kOnes[n % 10]))
        .trimmed();
}

QString below_thousand(int n)
{
    QString text;
    if (n >= 100)
        text = below_hundred(n / 100) + QStringLiteral(" Hundred");
    if (n % 100)
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + below_hundred(n % 100);
    return text;
}

QString whole_in_words(qint64 n)
{
    if (n == 0)
        return QStringLiteral("Zero");
    QStringList parts;
    if (n >= 10000000) {
        parts.append(whole_in_words(n / 10000000) + QStringLiteral(" Crore"));
        n %= 10000000;
    }
    if (n >= 100000) {
        parts.append(below_hundred(int(n / 100000)) + QStringLiteral(" Lakh"));
        n %= 100000;
    }
    if (n >= 1000) {
        parts.append(below_hundred(int(n / 1000)) + QStringLiteral(" Thousand"));
        n %= 1000;
    }
    if (n > 0)
        parts.append(below_thousand(int(n)));
    return parts.join(QLatin1Char(' '));
}

struct Draw
{
    QRandomGenerator random;
    Invoice invoice;

    int pick(int count) { return int(random.bounded(count)); }
    bool chance(int percent) { return int(random.bounded(100)) < percent; }

    QDate date()
    {
        const QDate day = QDate(2024, 4, 1).addDays(pick(700));
        invoice.date = day.toString(QStringLiteral("yyyyMMdd"));
        return day;
    }

    QList<int> distinct(int count, int pool)
    {
        QList<int> chosen;
        while (chosen.size() < count) {
            const int i = pick(pool);
            if (!chosen.contains(i))
                chosen.append(i);
        }
        return chosen;
    }

    Item goods_item(const Goods& goods, bool discount)
    {
        Item item;
        item.name = QString::fromLatin1(goods.name);
        item.hsn = QString::fromLatin1(goods.hsn);
        item.unit = QString::fromLatin1(goods.unit);
        item.qty = double(1 + pick(60));
        item.rate = double(5 + pick(2000)) + double(pick(4)) * 0.25;
        const double gross = round2(item.qty * item.rate);
        item.discount = discount && chance(60) ? round2(gross * double(1 + pick(10)) / 100.0) : 0.0;
        item.taxable = round2(gross - item.discount);
        return item;
    }

    // Taxes printed once under the items: each rate's tax on the items of that rate.
    void taxes_under_the_items(bool inter_state)
    {
        for (Item& item : invoice.items) {
            const double rate = item_rate(item);
            if (inter_state) {
                item.igst = round2(item.taxable * rate / 100.0);
            } else {
                item.cgst = round2(item.taxable * rate / 200.0);
                item.sgst = item.cgst;
            }
        }
    }

    double item_rate(const Item& item) const
    {
        for (const Goods& goods : kGoods) {
            if (item.name == QLatin1String(goods.name))
                return goods.gst;
        }
        return item.name.contains(QLatin1String("exempt")) ? 0.0 : 18.0;
    }

    void round_the_total()
    {
        const double exact = round2(invoice.taxable() + invoice.taxes());
        invoice.total = std::round(exact);
        invoice.round_off = round2(invoice.total - exact);
    }

    // The tax lines a bill prints under its items, one per kind and rate.
    QStringList tax_lines(int amount_cell, bool glued)
    {
        QMap<double, std::array<double, 3>> by_rate;
        for (const Item& item : invoice.items) {
            auto& sums = by_rate[item_rate(item)];
            sums[0] += item.cgst;
            sums[1] += item.sgst;
            sums[2] += item.igst;
        }
        QStringList lines;
        for (auto it = by_rate.begin(); it != by_rate.end(); ++it) {
            const double rate = it.key();
            const char* const names[] = {"CGST", "SGST", "IGST"};
            const double rates[] = {rate / 2, rate / 2, rate};
            for (int kind = 0; kind < 3; ++kind) {
                const double tax = round2(it.value()[size_t(kind)]);
                if (tax == 0.0)
                    continue;
                const QString name = QString::fromLatin1(names[kind]);
                QString label = glued ? QStringLiteral("%1%2 (%2%)").arg(name, number(rates[kind]))
                                      : QStringLiteral("%1 @ %2%").arg(name, number(rates[kind]));
                QStringList row{QString(), label};
                while (row.size() < amount_cell)
                    row.append(QString());
                row.append(amount(tax));
                lines.append(row.join(QLatin1Char('\t')));
            }
        }
        return lines;
    }

    QString words() const
    {
        const qint64 total = paise(invoice.total);
        QString text = whole_in_words(total / 100);
        if (total % 100)
            text += QStringLiteral(" and %1 Paise").arg(below_hundred(int(total % 100)));
        return text;
    }
};

void boxed_bill(Draw& d, bool two_pages, bool discounts)
{
    Invoice& invoice = d.invoice;
    invoice.supplier = QString::fromLatin1(kSuppliers[d.pick(5)]).toUpper();
    invoice.gstin = gstin(d.random, 33);
    invoice.invoice_no =
        QStringLiteral("%1/%2-%3/%4").arg(invoice.supplier.left(3)).arg(24).arg(25).arg(d.pick(900) + 100);
    const QDate day = d.date();
    const int count = two_pages ? 14 + d.pick(6) : 1 + d.pick(6);
    for (int i = 0; i < count; ++i)
        invoice.items.append(d.goods_item(kGoods[d.pick(12)], discounts));
    // One rate for a small bill keeps its tax lines short, as such bills are.
    d.taxes_under_the_items(d.chance(30));
    d.round_the_total();

    const int amount_cell = discounts ? 7 : 6;
    invoice.columns =
        discounts ? QList<pdf_fixtures::TableColumn>{{24, false}, {44, false}, {230, false}, {330, true},
                                                     {395, true}, {460, true}, {470, false}, {565, true}}
                  : QList<pdf_fixtures::TableColumn>{{24, false}, {44, false},  {260, false}, {360, true},
                                                     {430, true}, {445, false}, {565, true}};
    const QStringList letterhead{
        invoice.supplier,
        QStringLiteral("No. %1, Gandhi Road, Chennai - 600001").arg(d.pick(90) + 10),
        QStringLiteral("GSTIN/UIN: %1").arg(invoice.gstin),
        QStringLiteral("TAX INVOICE"),
        side_by_side(QStringLiteral("Invoice No. : %1").arg(invoice.invoice_no),
                     QStringLiteral("Dated : %1").arg(day.toString(QStringLiteral("dd-MMM-yy"))), 3),
        QStringLiteral("Buyer (Bill to)"),
        QStringLiteral("Ganesh Stores, 12 Market Street, Madurai"),
        QStringLiteral("GSTIN/UIN: %1").arg(gstin(d.random, 33)),
    };
    const QString heading =
        discounts ? cells({"Sl", "Description of Goods", "HSN/SAC", "Quantity", "Rate", "Disc", "",
                           "Taxable Value"})
                  : cells({"Sl", "Description of Goods", "HSN/SAC", "Quantity", "Rate", "per", "Amount"});
    QStringList page = letterhead;
    page.append(heading);
    for (int i = 0; i < invoice.items.size(); ++i) {
        const Item& item = invoice.items[i];
        if (two_pages && i == invoice.items.size() / 2) {
            page.append(QStringLiteral("continued to page 2"));
            page.append(QStringLiteral("Page 1 of 2"));
            invoice.pages.append(page);
            page = QStringList{invoice.supplier, QStringLiteral("Invoice No. : %1").arg(invoice.invoice_no),
                               heading};
        }
        const QString quantity = QStringLiteral("%1 %2").arg(number(item.qty), item.unit);
        page.append(discounts
                        ? cells({QString::number(i + 1), item.name, item.hsn, quantity, amount(item.rate),
                                 item.discount > 0 ? amount(item.discount) : QString(), QString(),
                                 amount(item.taxable)})
                        : cells({QString::number(i + 1), item.name, item.hsn, quantity, amount(item.rate),
                                 item.unit, amount(item.taxable)}));
    }
    QStringList sub{QString(), QStringLiteral("Sub Total")};
    while (sub.size() < amount_cell)
        sub.append(QString());
    sub.append(amount(invoice.taxable()));
    page.append(sub.join(QLatin1Char('\t')));
    page += d.tax_lines(amount_cell, false);
    if (invoice.round_off != 0.0) {
        QStringList line{QString(), QStringLiteral("Round Off")};
        while (line.size() < amount_cell)
            line.append(QString());
        line.append(invoice.round_off < 0 ? QStringLiteral("(-)%1").arg(amount(-invoice.round_off))
                                          : amount(invoice.round_off));
        page.append(line.join(QLatin1Char('\t')));
    }
    QStringList total{QString(), QStringLiteral("Total")};
    while (total.size() < amount_cell)
        total.append(QString());
    total.append(amount(invoice.total));
    page.append(total.join(QLatin1Char('\t')));
    page.append(QStringLiteral("Amount Chargeable (in words)"));
    page.append(QStringLiteral("INR %1 Only").arg(d.words()));
    page.append(
        QStringLiteral("Declaration: We declare that this invoice shows the actual price of the goods"));
    page.append(QStringLiteral("for %1").arg(invoice.supplier));
    page.append(QStringLiteral("Authorised Signatory"));
    if (two_pages)
        page.append(QStringLiteral("Page 2 of 2"));
    invoice.pages.append(page);
}

void marketplace(Draw& d)
{
    Invoice& invoice = d.invoice;
    invoice.supplier = QString::fromLatin1(kSellers[d.pick(2)]);
    invoice.gstin = gstin(d.random, 36);
    invoice.invoice_no = QStringLiteral("HYD%1-%2").arg(d.pick(9) + 1).arg(d.pick(9000000) + 1000000);
    const QDate day = d.date();
    const int count = 1 + d.pick(3);
    for (int i = 0; i < count; ++i) {
        const Goods& goods = kGoods[4 + d.pick(6)];
        Item item = d.goods_item(goods, false);
        item.qty = double(1 + d.pick(3));
        item.taxable = round2(item.qty * item.rate);
        item.igst = round2(item.taxable * goods.gst / 100.0);
        // The bill prints no unit: the reader takes it from the name.
        item.unit = QStringLiteral("Nos");
        invoice.items.append(item);
    }
    invoice.total = round2(invoice.taxable() + invoice.taxes());

    invoice.columns = {{24, false}, {40, false},  {240, true}, {270, true}, {335, true},
                       {390, true}, {400, false}, {505, true}, {575, true}};
    QStringList page{
        QStringLiteral("Tax Invoice/Bill of Supply/Cash Memo"),
        QStringLiteral("(Original for Recipient)"),
        side_by_side(QStringLiteral("Sold By :"), QStringLiteral("Billing Address :"), 5),
        side_by_side(invoice.supplier, QStringLiteral("Om Patra"), 5),
        side_by_side(QStringLiteral("Plot No. 5, Gachibowli, Hyderabad"),
                     QStringLiteral("Bhubaneswar, Odisha"), 5),
        QStringLiteral("PAN No: AALCA0171E"),
        QStringLiteral("GST Registration No: %1").arg(invoice.gstin),
        side_by_side(QStringLiteral("Order Number: 403-%1-%2")
                         .arg(d.pick(9000000) + 1000000)
                         .arg(d.pick(9000000) + 1000000),
                     QStringLiteral("Invoice Number : %1").arg(invoice.invoice_no), 5),
        side_by_side(
            QStringLiteral("Order Date: %1").arg(day.addDays(-2).toString(QStringLiteral("dd.MM.yyyy"))),
            QStringLiteral("Invoice Date : %1").arg(day.toString(QStringLiteral("dd.MM.yyyy"))), 5),
        cells({"Sl.", "Description", "Unit Price", "Qty", "Net Amount", "Tax Rate", "Tax Type", "Tax Amount",
               "Total Amount"}),
    };
    for (int i = 0; i < invoice.items.size(); ++i) {
        const Item& item = invoice.items[i];
        page.append(cells({QString::number(i + 1), item.name, amount(item.rate), number(item.qty),
                           amount(item.taxable), QStringLiteral("%1%").arg(number(d.item_rate(item))),
                           QStringLiteral("IGST"), amount(item.igst), amount(item.taxable + item.igst)}));
        page.append(cells({QString(), QStringLiteral("HSN:%1").arg(item.hsn)}));
    }
    page.append(cells({QStringLiteral("TOTAL:"), QString(), QString(), QString(), QString(), QString(),
                       QString(), amount(invoice.taxes()), amount(invoice.total)}));
    page.append(QStringLiteral("Amount in Words:"));
    page.append(QStringLiteral("%1 only").arg(d.words()));
    page.append(QStringLiteral("For %1:").arg(invoice.supplier));
    page.append(QStringLiteral("Digitally Signed by DS %1").arg(invoice.supplier.toUpper()));
    page.append(QStringLiteral("Date: %1 21:46:58 UTC").arg(day.toString(QStringLiteral("yyyy.MM.dd"))));
    page.append(QStringLiteral("Authorized Signatory"));
    invoice.pages.append(page);
}

void service(Draw& d)
{
    Invoice& invoice = d.invoice;
    invoice.supplier = QString::fromLatin1(kServiceSuppliers[d.pick(2)]);
    invoice.gstin = gstin(d.random, 29);
    invoice.invoice_no = QStringLiteral("ZB-2425-%1").arg(d.pick(90000) + 10000);
    const QDate day = d.date();
    const QList<int> chosen = d.distinct(1 + d.pick(3), 4);
    for (const int i : chosen) {
        Item item;
        item.name = QString::fromLatin1(kServices[i].name);
        item.hsn = QString::fromLatin1(kServices[i].sac);
        item.qty = double(1 + d.pick(3));
        item.unit = QStringLiteral("Nos");
        item.rate = double(500 + d.pick(30) * 500);
        item.taxable = round2(item.qty * item.rate);
        invoice.items.append(item);
    }
    // An exempt line: no tax on it, and none spread onto it in the books' totals.
    Item exempt;
    exempt.name = QStringLiteral("Training Fee exempt");
    exempt.hsn = QStringLiteral("999293");
    exempt.qty = 1;
    exempt.unit = QStringLiteral("Nos");
    exempt.rate = double(1000 + d.pick(5) * 250);
    exempt.taxable = exempt.rate;
    invoice.items.append(exempt);
    d.taxes_under_the_items(false);
    invoice.total = round2(invoice.taxable() + invoice.taxes());

    invoice.columns = {{24, false}, {44, false}, {270, false}, {360, true}, {450, true}, {565, true}};
    QStringList page{
        invoice.supplier,
        QStringLiteral("3rd Floor, Cyber Towers, Hyderabad 500081"),
        QStringLiteral("GSTIN: %1").arg(invoice.gstin),
        QStringLiteral("TAX INVOICE"),
        QStringLiteral("Invoice Serial #: %1").arg(invoice.invoice_no),
        QStringLiteral("Invoice Date: %1")
            .arg(QLocale(QLocale::English).toString(day, QStringLiteral("MMM dd, yyyy"))),
        QStringLiteral("Terms: Due on Receipt"),
        QStringLiteral("Bill To"),
        QStringLiteral("Ganesh Stores"),
        cells({"#", "Item & Description", "SAC", "Qty", "Rate", "Amount"}),
    };
    for (int i = 0; i < invoice.items.size(); ++i) {
        const Item& item = invoice.items[i];
        page.append(cells({QString::number(i + 1), item.name, item.hsn, number(item.qty), amount(item.rate),
                           amount(item.taxable)}));
    }
    page.append(cells({QString(), QStringLiteral("Sub Total"), QString(), QString(), QString(),
                       amount(invoice.taxable())}));
    page += d.tax_lines(5, true);
    page.append(cells({QString(), QStringLiteral("Total Amount"), QString(), QString(), QString(),
                       QStringLiteral("Rs.%1").arg(amount(invoice.total))}));
    page.append(QStringLiteral("Total In Words: Indian Rupee %1 Only").arg(d.words()));
    page.append(QStringLiteral("Thank you for the business."));
    invoice.pages.append(page);
}

} // namespace

double Invoice::taxable() const
{
    double sum = 0.0;
    for (const Item& item : items)
        sum += item.taxable;
    return round2(sum);
}

double Invoice::taxes() const
{
    double sum = 0.0;
    for (const Item& item : items)
        sum += item.cgst + item.sgst + item.igst;
    return round2(sum);
}

QString Invoice::description() const
{
    static const char* const names[] = {"boxed bill", "marketplace", "service", "discounts", "two pages"};
    return QStringLiteral("invoice %1 (%2)").arg(seed).arg(QString::fromLatin1(names[int(layout)]));
}

QString rupees_in_words(qint64 amount_paise)
{
    QString text = whole_in_words(amount_paise / 100) + QStringLiteral(" Rupees");
    if (amount_paise % 100)
        text += QStringLiteral(" and %1 Paise").arg(below_hundred(int(amount_paise % 100)));
    return text + QStringLiteral(" Only");
}

Invoice generate(quint64 seed)
{
    Draw d{QRandomGenerator(quint32(seed ^ (seed >> 32))), {}};
    d.invoice.seed = seed;
    d.invoice.layout = Layout(seed % 5);
    switch (d.invoice.layout) {
    case Layout::BoxedBill:
        boxed_bill(d, false, false);
        break;
    case Layout::Marketplace:
        marketplace(d);
        break;
    case Layout::Service:
        service(d);
        break;
    case Layout::Discounts:
        boxed_bill(d, false, true);
        break;
    case Layout::TwoPages:
        boxed_bill(d, true, false);
        break;
    }
    return d.invoice;
}

} // namespace invoice_generator
