// Reader for Excel 97-2003 workbooks (.xls, BIFF8 in a compound file), the
// format many banks still send their NetBanking downloads in.
#pragma once

#include "sheets/sheet_cell.h"

namespace sheets {

// All rows of the workbook's first worksheet, cell for cell as
// read_xlsx_active_sheet gives the same sheet saved as .xlsx: texts, numbers
// (whole ones marked integer), date-formatted numbers as dates, a time of day
// without a date as its text. Throws UserError for a file that is missing,
// damaged, not an Excel 97-2003 workbook, protected with a password, without
// a worksheet, or larger than `limits` allow.
SheetRows read_xls_first_sheet(const QString& path, const SheetLimits& limits = {});

} // namespace sheets
