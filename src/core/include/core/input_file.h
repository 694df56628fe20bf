// What may be read as an input file: a regular file of bounded size. A
// device, a pipe or a folder named as a statement would block the reader or
// feed it without end, so it is refused before anything opens it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace core {

inline constexpr qint64 TEXT_INPUT_LIMIT = 200LL * 1024 * 1024; // statement text and CSV
// The longest line of statement or invoice text read: rows glued on one line
// (some banks' text layers) stay far below it.
inline constexpr qint64 TEXT_LINE_LIMIT = 4LL * 1024 * 1024;
inline constexpr qint64 SHEET_INPUT_LIMIT = 200LL * 1024 * 1024; // a workbook as stored
inline constexpr qint64 PDF_INPUT_LIMIT = 500LL * 1024 * 1024;   // a statement PDF

// Throws UserError when `path` names something other than a regular file
// (after following links) or a file larger than `max_bytes`. A path that
// names nothing passes: the reader's own "cannot open" message says it best.
void check_input_file(const QString& path, qint64 max_bytes);

} // namespace core
