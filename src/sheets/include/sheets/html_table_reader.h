// Reader for the HTML tables banks' NetBanking sites hand out as ".xls"
// downloads (spreadsheet programs open them as a sheet).
#pragma once

#include "sheets/sheet_cell.h"

#include <QByteArrayView>

namespace sheets {

// The rows of every <table> of an HTML page, in page order, as text cells: a
// <tr> is a row (one without cells a row without cells), each <td> or <th> a
// cell, a colspan adds empty cells after its own. Cell text is as a browser
// shows it: entities read, runs of white space one space, a <br> a line
// break. Scripts, styles, comments and text outside cells are left out. The
// page is read in the character set its byte-order mark or <meta> names,
// else UTF-8. Tolerant of tags left open, as browsers are; throws UserError
// for a missing file or a page past `limits`.
SheetRows read_html_table_rows(const QString& path, const SheetLimits& limits = {});
SheetRows parse_html_table_data(QByteArrayView data, const SheetLimits& limits = {});

} // namespace sheets
