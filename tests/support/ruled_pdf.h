// Ruled statement tables drawn with QPdfWriter: text above the table, then a
// grid of cells whose texts may hold line breaks, one table per page.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace pdf_fixtures {

struct RuledPage
{
    QStringList lines_above;           // letterhead, account, opening balance
    QList<QStringList> rows;           // the table's rows, header included where printed
    std::vector<double> column_widths; // points, left to right
    // How the rules are drawn: stroked lines, thin filled rectangles, or none
    // at all (the cells' texts stand where the grid would be).
    enum class Rules { Stroked, Filled, None } rules = Rules::Stroked;
    double rule_width = 0.6; // points
    // Amounts set against the right rule of their cell, `padding` points from it, as banks print them.
    bool amounts_right = false;
    double padding = 3.0;
};

// A4 pages in points. Returns false when the file cannot be written.
bool write_ruled_pdf(const QString& path, const QList<RuledPage>& pages);
// The same pages drawn into images at `dpi` (white paper, black ink).
QList<QImage> ruled_page_images(const QList<RuledPage>& pages, int dpi);

} // namespace pdf_fixtures
