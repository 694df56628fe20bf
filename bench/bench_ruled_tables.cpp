// The ruled-table finder on a 50-page ruled statement drawn with QPdfWriter:
// pages per second for capture and table finding together (target >= 100).
#include "document_text/ruled_tables.h"
#include "ruled_pdf.h"

#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QList<pdf_fixtures::RuledPage> pages;
    for (int p = 0; p < 50; ++p) {
        pdf_fixtures::RuledPage page;
        page.lines_above = {QStringLiteral("ICICI Bank Limited  Statement page %1").arg(p + 1)};
        page.column_widths = {30, 55, 60, 50, 150, 70, 70, 70};
        page.rows.append({QStringLiteral("S No."), QStringLiteral("Value\nDate"),
                          QStringLiteral("Transaction\nDate"), QStringLiteral("Cheque\nNumber"),
                          QStringLiteral("Transaction\nRemarks"), QStringLiteral("Withdrawal\nAmount (INR)"),
                          QStringLiteral("Deposit\nAmount (INR)"), QStringLiteral("Balance\n(INR)")});
        for (int r = 0; r < 40; ++r) {
            const QString date = QDate(2025, 1, 1).addDays(p * 40 + r).toString(QStringLiteral("dd/MM/yyyy"));
            page.rows.append({QString::number(p * 40 + r + 1), date, date, QString(),
                              QStringLiteral("UPI/RAJ STORES/%1").arg(r), QStringLiteral("1,234.50"),
                              QString(), QStringLiteral("98,765.43")});
        }
        pages.append(page);
    }
    const QString path = dir.filePath(QStringLiteral("ruled-50.pdf"));
    if (!pdf_fixtures::write_ruled_pdf(path, pages)) {
        std::fprintf(stderr, "could not write the statement\n");
        return 1;
    }
    document_text::_read_pdf_tables(path); // warm-up: fonts and caches
    const int runs = 5;
    QElapsedTimer timer;
    timer.start();
    qsizetype cells = 0;
    for (int i = 0; i < runs; ++i) {
        for (const document_text::PageTables& page : document_text::_read_pdf_tables(path))
            for (const document_text::TableRows& table : page.tables)
                for (const QStringList& row : table)
                    cells += row.size();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf(
        "ruled tables: %.1f pages/second over %d runs of 50 pages (%lld cells per run; target >= 100)\n",
        runs * 50 / seconds, runs, static_cast<long long>(cells / runs));
    // 50 pages of a heading and 40 rows of 8 cells each.
    if (cells / runs != 50LL * 41 * 8) {
        std::fprintf(stderr, "FAILED: %lld cells per run, expected %lld\n",
                     static_cast<long long>(cells / runs), 50LL * 41 * 8);
        return 1;
    }
    return 0;
}
