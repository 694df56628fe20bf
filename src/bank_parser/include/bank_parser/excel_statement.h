// Spreadsheet statements: downloads read by their header names, without any
// bank-specific layout. The programs read files through
// statement_import::read_statement_rows, which tells a file's kind by its
// content and hands the sheet to parse_sheet_statement.
#pragma once

#include "bank_parser/bank_parser.h"
#include "sheets/sheet_cell.h"

#include <utility>

namespace bank_parser {

// Reads the statement at `path` into rows and returns them with the method
// label "Excel statement". Throws UserError for a file type other than .xlsx,
// .xlsm or .csv, for a sheet without a recognisable header row, and for a
// file that cannot be read. Rows that look like transactions but hold a date
// or an amount that cannot be read are left out and, when `skipped` is given,
// listed there; header, footer and blank rows are not. The file's kind is
// taken from its name here; the tests and fuzz targets call it.
std::pair<Transactions, QString> parse_excel_statement(const QString& path, SkippedRows* skipped = nullptr);

// The same reading of a sheet already read (from any file kind: .xlsx, .xls,
// an HTML table, CSV or tab-separated text); `source` is the file's name the
// rows carry.
std::pair<Transactions, QString> parse_sheet_statement(const sheets::SheetRows& rows, const QString& source,
                                                       SkippedRows* skipped = nullptr);

} // namespace bank_parser
