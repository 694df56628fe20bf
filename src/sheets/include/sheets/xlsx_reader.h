// Reader for the active worksheet of an .xlsx or .xlsm workbook.
#pragma once

#include "sheets/sheet_cell.h"

namespace sheets {

// All rows of the workbook's active worksheet, with cell values as last
// computed. Throws UserError for a file that is missing, damaged, not a
// workbook, without a worksheet, or larger than `limits` allow.
SheetRows read_xlsx_active_sheet(const QString& path, const SheetLimits& limits = {});

// True when a number format shows a date or a time (custom format code).
bool is_date_number_format(QStringView format_code);

} // namespace sheets
