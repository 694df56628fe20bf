// Reader for comma-separated statement downloads.
#pragma once

#include "sheets/sheet_cell.h"

#include <QByteArrayView>

namespace sheets {

// Records of a UTF-8 CSV file as rows of text cells: comma delimiter,
// double-quote quoting (a doubled quote stands for one), quoted fields may
// hold line breaks, a leading byte-order mark is skipped. A blank line is a
// row without cells. Throws UserError for a missing file, text that is not
// UTF-8, a quoted field that is never closed, or a file past `limits`.
SheetRows read_csv_rows(const QString& path, const SheetLimits& limits = {});
SheetRows parse_csv_data(QByteArrayView data, const SheetLimits& limits = {});

} // namespace sheets
