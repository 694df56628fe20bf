// Invoices drawn at random with their truth: every header field, every item
// and the taxes must come back as drawn, and the voucher must credit the
// supplier with the grand total the invoice prints. The quick run reads a
// fixed series; INVOICE_GENERATOR_RUNS and INVOICE_GENERATOR_SEED (a number,
// or "random") make the long run, and every failure names its seed.
#include "document_text/pdf_text.h"
#include "invoice_generator.h"
#include "purchase_invoice/internal.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace purchase_invoice;

namespace {

// Compares two amounts in whole hundredths, so the tiny drift left by adding doubles does not
// count as a difference: 653.25 and 653.2500001 both round to 65325 and agree, while 10.00 and
// 10.01 give 1000 and 1001 and do not.
bool same_money(double a, double b)
{
    return std::llround(a * 100.0) == std::llround(b * 100.0);
}

// Two decimals and no thousands separator, as in 27436.00. difference() searches the voucher XML
// for this very text, so the format must stay the one the XML uses.
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// The first difference between what was read and what was drawn; empty when
// they agree.
QString difference(const InvoiceReading& reading, const invoice_generator::Invoice& drawn)
{
    const PurchaseInvoices& rows = reading.rows;
    // Checked first, because a reading by OCR would tell nothing about the text layer under test.
    if (reading.method != QLatin1String("PDF text"))
        return QStringLiteral("read by %1, not its text layer").arg(reading.method);
    // Equal counts let the loop below index both lists by the same i; an uneven reading must leave
    // here.
    if (rows.size() != drawn.items.size())
        return QStringLiteral("%1 rows read, %2 items drawn").arg(rows.size()).arg(drawn.items.size());
    // The header fields are compared on the first row alone; the loop below compares the item
    // fields.
    const PurchaseInvoice& first = rows.first();
    if (first.supplier != drawn.supplier)
        return QStringLiteral("supplier read as '%1'").arg(first.supplier);
    if (first.invoice_no != drawn.invoice_no)
        return QStringLiteral("invoice number read as '%1'").arg(first.invoice_no);
    if (first.date != drawn.date)
        return QStringLiteral("date read as '%1'").arg(first.date);
    if (first.gstin != drawn.gstin)
        return QStringLiteral("GSTIN read as '%1'").arg(first.gstin);
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double billed = 0.0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PurchaseInvoice& r = rows[i];
        const invoice_generator::Item& t = drawn.items[i];
        // Built ahead of the checks so that each message in this loop names the item as it was
        // drawn.
        const QString where = QStringLiteral("item %1 (%2 %3 %4 x %5 = %6)")
                                  .arg(i + 1)
                                  .arg(t.name, t.hsn)
                                  .arg(t.qty)
                                  .arg(money(t.rate), money(t.taxable));
        if (r.item_name != t.name)
            return where + QStringLiteral(": name read as '%1'").arg(r.item_name);
        if (r.hsn != t.hsn)
            return where + QStringLiteral(": HSN read as '%1'").arg(r.hsn);
        // Quantity is compared exactly, not rounded to hundredths as the money is.
        if (r.qty != t.qty || r.unit != t.unit)
            return where + QStringLiteral(": quantity read as %1 %2").arg(r.qty).arg(r.unit);
        if (!same_money(r.rate, t.rate))
            return where + QStringLiteral(": rate read as %1").arg(money(r.rate));
        if (!same_money(r.taxable, t.taxable))
            return where + QStringLiteral(": taxable value read as %1").arg(money(r.taxable));
        // Each row must come from an item line of its own; a row made up from the totals would
        // hide that the line was not read.
        if (r.from_totals)
            return where + QStringLiteral(": marked as a row for the taxable value");
        // Taxes are added up over the rows and compared as sums, so a paisa shared out differently
        // between two items does not fail the reading.
        cgst += r.cgst;
        sgst += r.sgst;
        igst += r.igst;
        billed += r.total;
    }
    double drawn_cgst = 0.0;
    double drawn_sgst = 0.0;
    double drawn_igst = 0.0;
    for (const invoice_generator::Item& t : drawn.items) {
        drawn_cgst += t.cgst;
        drawn_sgst += t.sgst;
        drawn_igst += t.igst;
    }
    if (!same_money(cgst, drawn_cgst) || !same_money(sgst, drawn_sgst) || !same_money(igst, drawn_igst))
        return QStringLiteral("taxes read as CGST %1 SGST %2 IGST %3, drawn %4 %5 %6")
            .arg(money(cgst), money(sgst), money(igst), money(drawn_cgst), money(drawn_sgst),
                 money(drawn_igst));
    if (!same_money(first.printed_total, drawn.total))
        return QStringLiteral("grand total read as %1, printed %2")
            .arg(money(first.printed_total), money(drawn.total));
    // The check above covers one figure read from the page; this one covers the arithmetic. A
    // reading with the right grand total but one row a rupee short passes the first and fails
    // here.
    if (!same_money(billed, drawn.total))
        return QStringLiteral("rows bill %1, the invoice says %2").arg(money(billed), money(drawn.total));
    if (!invoice_warnings(rows).isEmpty())
        return invoice_warnings(rows).first();
    if (!invoice_problems(rows).isEmpty())
        return invoice_problems(rows).first().describe();
    // The voucher credits the supplier with the printed total.
    const QString xml =
        purchase_invoice_xml(rows, "Co", "", "Purchase Accounts", "Input CGST", "Input SGST", "Input IGST");
    const QString party = QStringLiteral("<ISPARTYLEDGER>Yes</ISPARTYLEDGER>");
    const qsizetype at = xml.indexOf(party);
    // The amount must stand within 200 characters after the first party flag. The figure follows
    // the tag directly, so an amount with a minus sign does not match and the side of the entry is
    // checked too.
    if (at < 0 || !xml.mid(at, 200).contains(QStringLiteral("<AMOUNT>%1</AMOUNT>").arg(money(drawn.total))))
        return QStringLiteral("the voucher's party entry is not %1").arg(money(drawn.total));
    return QString();
}

// Unset or empty gives 1, the fixed series; "random" gives a seed below 1,000,000,000; text that
// is not a number gives 0.
quint64 first_seed()
{
    const QByteArray seed = qgetenv("INVOICE_GENERATOR_SEED");
    if (seed == "random")
        return QRandomGenerator::global()->generate64() % 1000000000;
    return seed.isEmpty() ? 1 : seed.toULongLong();
}

} // namespace

class TestGeneratedInvoices : public QObject
{
    Q_OBJECT

  private slots:
    void everyDrawnInvoiceReadsAsDrawn();
    void damagedTextNeverBillsAWrongTotal();
};

// Writes each drawn invoice to a PDF, reads it back and compares the two. Seeds run upwards from
// the first: seed 500 with 3 runs draws 500, 501 and 502, so one failure can be drawn again alone
// by its own seed. Failures are gathered, not raised at once, so a run shows them together.
void TestGeneratedInvoices::everyDrawnInvoiceReadsAsDrawn()
{
    const int runs = qEnvironmentVariableIsSet("INVOICE_GENERATOR_RUNS")
                         ? qEnvironmentVariableIntValue("INVOICE_GENERATOR_RUNS")
                         : 40;
    const quint64 seed = first_seed();
    QTemporaryDir dir;
    QStringList failures;
    for (int i = 0; i < runs; ++i) {
        const invoice_generator::Invoice drawn = invoice_generator::generate(seed + quint64(i));
        const QString path = dir.filePath(QStringLiteral("invoice-%1.pdf").arg(drawn.seed));
        QVERIFY(pdf_fixtures::write_table_pdf(path, drawn.pages, drawn.columns));
        QString problem;
        // An exception from the reader becomes this invoice's problem, and the remaining invoices
        // are still read.
        try {
            problem = difference(parse_purchase_invoice_items_pdf(path), drawn);
        } catch (const std::exception& error) {
            problem = QString::fromUtf8(error.what());
        }
        if (!problem.isEmpty()) {
            failures.append(QStringLiteral("%1: %2").arg(drawn.description(), problem));
            // INVOICE_GENERATOR_KEEP=DIR keeps the PDFs that read wrong, to look at.
            const QString keep = qEnvironmentVariable("INVOICE_GENERATOR_KEEP");
            if (!keep.isEmpty()) {
                // The folder must exist already, since neither the copy nor the open below creates
                // it. QFile::copy does not replace a file, so a PDF kept earlier under the same
                // name stays, while its text is written anew.
                QFile::copy(path, QDir(keep).filePath(QFileInfo(path).fileName()));
                QFile text(QDir(keep).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".txt")));
                if (text.open(QIODevice::WriteOnly))
                    text.write(document_text::extract_pdf_text(path, false).text.toUtf8());
            }
        }
        // Removed after any copy is taken, so a long run does not pile up PDFs in the temporary
        // folder.
        QFile::remove(path);
    }
    qInfo("%d invoices drawn from seed %llu, %lld read as drawn", runs, seed,
          qlonglong(runs - failures.size()));
    // Comes after the count is printed, so a failing run shows it too; the message holds at most
    // the first 12 failures.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 12).join(QLatin1Char('\n'))));
}

void TestGeneratedInvoices::damagedTextNeverBillsAWrongTotal()
{
    // The text layers of drawn invoices, damaged as OCR damages text (a
    // digit changed, a character lost, a line doubled or lost): whatever is
    // read, an invoice the checks let through bills the total it prints,
    // and every figure is a number.
    QTemporaryDir dir;
    // A fixed seed repeats the same damage on each run. An added or removed draw shifts all the
    // draws after it.
    QRandomGenerator random(20261218);
    int passed_checks = 0;
    int refused = 0;
    for (quint64 seed = 1; seed <= 20; ++seed) {
        const invoice_generator::Invoice drawn = invoice_generator::generate(seed);
        const QString path = dir.filePath(QStringLiteral("damaged-%1.pdf").arg(seed));
        QVERIFY(pdf_fixtures::write_table_pdf(path, drawn.pages, drawn.columns));
        const QString text = document_text::extract_pdf_text(path, false).text;
        for (int round = 0; round < 25; ++round) {
            // Split afresh from the undamaged text each round, so damage does not add up: 20
            // invoices with 25 rounds give 500 texts, each with one damage at most.
            QStringList lines = text.split(QLatin1Char('\n'));
            const int line = int(random.bounded(int(lines.size())));
            // Refers into the list, so it must not be used once a line has been inserted or
            // removed below.
            QString& chosen = lines[line];
            switch (random.bounded(4)) {
            case 0: // a digit misread
                // Each digit has one chance in three of being the one changed, and the first one
                // ends the search. A line with four digits stays whole in 16 of 81 cases, and the
                // new digit may equal the old one.
                for (qsizetype i = 0; i < chosen.size(); ++i) {
                    if (chosen[i].isDigit() && random.bounded(3) == 0) {
                        chosen[i] = QLatin1Char(char('0' + random.bounded(10)));
                        break;
                    }
                }
                break;
            case 1: // a character lost
                if (!chosen.isEmpty())
                    chosen.remove(int(random.bounded(int(chosen.size()))), 1);
                break;
            case 2: // a line read twice
                lines.insert(line, lines[line]);
                break;
            default: // a line lost
                lines.removeAt(line);
                break;
            }
            const PurchaseInvoices rows = parse_purchase_invoice_items_text(lines.join(QLatin1Char('\n')));
            // Damaged text must still give a row; rows.first() below relies on it.
            QVERIFY(!rows.isEmpty());
            double billed = 0.0;
            for (const PurchaseInvoice& row : rows) {
                for (const double value : {row.qty, row.rate, row.taxable, row.total, row.printed_total})
                    QVERIFY(std::isfinite(value));
                // A row without a total of its own counts with its taxable value.
                billed += row.total != 0.0 ? row.total : row.taxable;
            }
            if (!invoice_problems(rows).isEmpty()) {
                ++refused;
                continue;
            }
            ++passed_checks;
            // With no printed total read, as when its line was lost, there is nothing to hold the
            // bill against; the text still counts as let through.
            if (rows.first().printed_total > 0.0)
                QCOMPARE(std::llround(billed * 100.0), std::llround(rows.first().printed_total * 100.0));
        }
    }
    qInfo("damaged invoices: %d let through, %d refused", passed_checks, refused);
}

// Starts a GUI application, which Qt needs for drawing text with fonts. The .moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestGeneratedInvoices)
#include "test_generated_invoices.moc"
