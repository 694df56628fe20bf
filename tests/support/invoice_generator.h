// Random GST purchase invoices with their truth. Each invoice is drawn the way
// Indian billing programs print them (a boxed bill with its round-off and the
// total in words, a marketplace invoice with the order and invoice numbers on
// one line and a tax on every line, a service invoice with SAC codes and an
// exempt line, a bill with discounts, a bill running onto a second page), and
// every field it holds is known: a reader is judged against what was drawn.
#pragma once

#include "pdf_fixtures.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace invoice_generator {

enum class Layout {
    BoxedBill,   // letterhead, items with HSN, CGST+SGST under the items, round-off, words
    Marketplace, // sold by / billing address side by side, a tax on each line (IGST or CGST+SGST)
    Service,     // SAC codes, an exempt line, month-first date, "Invoice Serial #"
    Discounts,   // a discount column: taxable = quantity x rate - discount
    TwoPages,    // a long bill: the item table continues on page 2 under its heading again
};

struct Item
{
    QString name;
    QString hsn;
    double qty = 0.0;
    QString unit; // one of the reader's units
    double rate = 0.0;
    double discount = 0.0;
    double taxable = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
};

struct Invoice
{
    quint64 seed = 0;
    Layout layout = Layout::BoxedBill;
    QString supplier;
    QString gstin; // the supplier's
    QString invoice_no;
    QString date; // YYYYMMDD
    QList<Item> items;
    double round_off = 0.0;
    double total = 0.0; // the grand total printed (and in words)
    // The pages as drawn: a line's cells are separated by tabs and drawn at `columns`.
    QList<QStringList> pages;
    QList<pdf_fixtures::TableColumn> columns;
    double taxable() const;
    double taxes() const;
    QString description() const; // seed and layout, for a failure message
};

// The invoice drawn from `seed`: the same seed draws the same invoice.
Invoice generate(quint64 seed);

// Rupees in words as Indian invoices print them ("One Lakh Twenty Thousand
// Rupees and Fifty Paise Only").
QString rupees_in_words(qint64 paise);

} // namespace invoice_generator
