// Excel 97-2003 workbooks (BIFF8 in a compound file) drawn by the tests, so
// that the .xls reader is judged against cells the test itself wrote. Only
// what bank downloads hold is written: shared strings, numbers (whole ones as
// RK values, as Excel stores them), number formats that make a number a date.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace test_support {

// A number shown through a number format: a built-in one by its id (14 is
// Excel's short date), else the format code as a custom format.
struct XlsFormatted
{
    double value = 0.0;
    QString format;
    int builtin_format = -1;
};

using XlsValue = std::variant<std::monostate, QString, double, XlsFormatted>;
using XlsRows = std::vector<std::vector<XlsValue>>;

struct XlsOptions
{
    bool date1904 = false;
    // A FILEPASS record: the workbook claims to be encrypted.
    bool password = false;
    // The sheet's size as its DIMENSION record claims it, whatever it holds.
    std::optional<int> claimed_rows;
    std::optional<int> claimed_columns;
    // Sheets written after the first one, each with the same cells.
    int extra_sheets = 0;
    // The sheet's closing EOF record written as another record type, as in a
    // damaged download of which one byte crashed FreeXL 1.0.6 in tests.
    bool sheet_unterminated = false;
};

// The workbook's bytes, one worksheet named "Sheet1" holding `rows` from A1.
QByteArray xls_workbook(const XlsRows& rows, const XlsOptions& options = {});

// Writes the workbook to `path`; aborts the test run when it cannot.
void write_xls_workbook(const QString& path, const XlsRows& rows, const XlsOptions& options = {});

} // namespace test_support
