// Writer of one-sheet .xlsx workbooks for the exports: a bold header row that
// stays in view, an auto-filter over the data and set column widths.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

namespace sheets {

// A text cell, a number cell (general number format) or a date cell (a
// spreadsheet date shown day first, 05-04-2025, that sorts and filters as a
// date; an invalid date is left blank).
using WorkbookValue = std::variant<QString, double, QDate>;

struct WorkbookSheet
{
    QString name;                                 // at most 31 characters, none of []:*?/\.
    QStringList headers;                          // row 1, in bold
    std::vector<std::vector<WorkbookValue>> rows; // from row 2
    std::vector<double> column_widths;            // from column A, in characters
};

// Writes `sheet` as the only sheet of a new workbook at `path`, replacing any
// file there. The first row is frozen and an auto-filter covers the header
// and every row. Texts longer than a cell holds (32,767 characters) are cut,
// and numbers that are not finite are left blank. Throws UserError when the
// workbook cannot be written.
void write_xlsx_workbook(const QString& path, const WorkbookSheet& sheet);

} // namespace sheets
