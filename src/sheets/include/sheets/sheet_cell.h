// Cells of a spreadsheet as the statement importer sees them, and the bounds
// every spreadsheet reader keeps so that a hostile file cannot exhaust memory.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace sheets {

// One cell value as last computed: a formula cell holds its cached result.
struct SheetCell
{
    enum class Kind : unsigned char { Empty, Number, Boolean, DateTime, Text };

    Kind kind = Kind::Empty;
    // Number: the number was written without a fraction or exponent, so its
    // text form has no decimal point (500, not 500.0).
    bool integer = false;
    bool boolean = false;
    double number = 0.0;
    // DateTime: the day and the milliseconds into it.
    QDate date;
    int time_ms = 0;
    QString text;

    static SheetCell make_text(QString value)
    {
        SheetCell cell;
        cell.kind = Kind::Text;
        cell.text = std::move(value);
        return cell;
    }
    static SheetCell make_number(double value, bool is_integer = false)
    {
        SheetCell cell;
        cell.kind = Kind::Number;
        cell.number = value;
        cell.integer = is_integer;
        return cell;
    }
};

// A row holds its cells from column A up to its last non-empty cell; cells in
// between that the file leaves out are Empty.
using SheetRow = std::vector<SheetCell>;
// Rows from row 1 up to the last row that holds a value.
using SheetRows = std::vector<SheetRow>;

// Excel's own sheet size, and the bounds a reader refuses to go past.
inline constexpr int SHEET_MAX_COLUMNS = 16384;
inline constexpr int SHEET_MAX_ROWS = 1048576;

struct SheetLimits
{
    // Uncompressed bytes a reader inflates or reads, all parts together.
    qint64 max_bytes = 200LL * 1024 * 1024;
    // Cell positions held in memory, empty cells between values included.
    qint64 max_cells = 5'000'000;
};

} // namespace sheets
