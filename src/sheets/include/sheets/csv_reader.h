// Reader for comma-separated statement downloads.
#pragma once

#include "sheets/sheet_cell.h"

#include <QByteArrayView>

namespace sheets {

// Records of a UTF-8 CSV file as rows of text cells: comma delimiter (or
// `separator`: a tab for tab-separated text), double-quote quoting (a doubled
// quote stands for one), quoted fields may hold line breaks, a leading
// byte-order mark is skipped (a UTF-16 one reads the text as UTF-16). A blank
// line is a row without cells. Throws UserError for a missing file, text that
// is not UTF-8, a quoted field that is never closed, or a file past `limits`.
SheetRows read_csv_rows(const QString& path, const SheetLimits& limits = {}, char16_t separator = u',');
SheetRows parse_csv_data(QByteArrayView data, const SheetLimits& limits = {}, char16_t separator = u',');

} // namespace sheets
