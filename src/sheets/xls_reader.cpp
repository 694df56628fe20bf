// Excel 97-2003 workbooks through FreeXL. FreeXL sizes every worksheet by
// the dimensions its file claims and holds all of them at once, so those
// claims are read first (without the cells) and held to the cell limit
// before any cell is.
#include "sheets/xls_reader.h"

#include "core/input_file.h"
#include "core/transaction.h"

#include <QFile>
#include <QStringView>
#include <QTemporaryDir>
#include <cmath>
#include <freexl.h>

namespace sheets {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw core::UserError(message);
}

const QString NOT_A_WORKBOOK =
    QStringLiteral("The workbook is damaged, protected with a password, or not an Excel 97-2003 workbook; "
                   "save it as an .xlsx workbook without a password and import it again.");

[[noreturn]] void fail_for(int status)
{
    if (status == FREEXL_INSUFFICIENT_MEMORY)
        fail(QStringLiteral("The workbook is too large to read: there is not enough memory for it."));
    fail(NOT_A_WORKBOOK);
}

class Handle
{
  public:
    Handle(const QByteArray& path, bool cells)
    {
        const int status =
            cells ? freexl_open(path.constData(), &m_handle) : freexl_open_info(path.constData(), &m_handle);
        if (status != FREEXL_OK) {
            close();
            fail_for(status);
        }
    }
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    const void* get() const { return m_handle; }

    unsigned int info(unsigned short what) const
    {
        unsigned int value = 0;
        if (freexl_get_info(m_handle, what, &value) != FREEXL_OK)
            fail(NOT_A_WORKBOOK);
        return value;
    }

    // The size the sheet claims: its row count and column count.
    std::pair<unsigned int, unsigned short> dimensions(unsigned short sheet) const
    {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(m_handle, sheet) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
            fail(NOT_A_WORKBOOK);
        return {rows, columns};
    }

  private:
    void close()
    {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
    }

    const void* m_handle = nullptr;
};

// The serial number a workbook stores for a day and time, as the .xlsx
// reader keeps it beside the date.
double serial_of(const QDate& date, int time_ms, bool date1904)
{
    qint64 day = date1904 ? QDate(1904, 1, 1).daysTo(date) : QDate(1899, 12, 30).daysTo(date);
    // Excel's 29 February 1900 that never was: the days before it count one less.
    if (!date1904 && day <= 60)
        day -= 1;
    return double(day) + time_ms / 86400000.0;
}

// FreeXL writes dates as 'YYYY-MM-DD', moments as 'YYYY-MM-DD HH:MM:SS'.
SheetCell date_cell(const char* text, bool date1904)
{
    const QString value = QString::fromUtf8(text).trimmed();
    const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
    if (!date.isValid())
        return SheetCell::make_text(value);
    SheetCell cell;
    cell.kind = SheetCell::Kind::DateTime;
    cell.date = date;
    if (value.size() > 10) {
        const QTime time = QTime::fromString(value.mid(11), QStringLiteral("HH:mm:ss"));
        cell.time_ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    }
    cell.number = serial_of(cell.date, cell.time_ms, date1904);
    return cell;
}

SheetCell cell_of(const FreeXL_CellValue& value, bool date1904)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        return SheetCell::make_number(value.value.int_value, true);
    case FREEXL_CELL_DOUBLE: {
        // The .xlsx reader marks a number integer when its text has no point
        // or exponent; a whole number below 1e16 is written so.
        const double number = value.value.double_value;
        return SheetCell::make_number(number, std::isfinite(number) && std::trunc(number) == number &&
                                                  std::abs(number) < 1e16);
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return SheetCell::make_text(QString::fromUtf8(value.value.text_value ? value.value.text_value : ""));
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        return date_cell(value.value.text_value ? value.value.text_value : "", date1904);
    case FREEXL_CELL_TIME:
        // A time of day without a date reads as its text, as in .xlsx.
        return SheetCell::make_text(QString::fromUtf8(value.value.text_value ? value.value.text_value : ""));
    default:
        return {};
    }
}

} // namespace

SheetRows read_xls_first_sheet(const QString& path, const SheetLimits& limits)
{
    // A pipe would block the open, a device feed the reader without end.
    core::check_input_file(path, std::min(core::SHEET_INPUT_LIMIT, limits.max_bytes));
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
        if (file.size() > limits.max_bytes)
            fail(QStringLiteral("The workbook is too large to read: more than %1 MB.")
                     .arg(limits.max_bytes / (1024 * 1024)));
    }
    // FreeXL opens a file by a name in the system's 8-bit encoding; a name
    // that encoding cannot spell (Windows, a folder in Devanagari) is read
    // from a copy whose name it can.
    QTemporaryDir copy_dir;
    QString readable = path;
    if (QFile::decodeName(QFile::encodeName(path)) != path) {
        readable = copy_dir.filePath(QStringLiteral("statement.xls"));
        if (!copy_dir.isValid() || !QFile::copy(path, readable))
            fail(QStringLiteral("Cannot open the file: its name cannot be passed to the .xls reader."));
    }
    const QByteArray name = QFile::encodeName(readable);

    qint64 claimed_cells = 0;
    {
        const Handle info(name, false);
        if (info.info(FREEXL_BIFF_PASSWORD) == FREEXL_BIFF_OBFUSCATED)
            fail(QStringLiteral("The workbook is protected with a password; save it without a password and "
                                "import it again."));
        const unsigned int sheets = info.info(FREEXL_BIFF_SHEET_COUNT);
        if (sheets == 0)
            fail(QStringLiteral("The workbook has no worksheet to read."));
        if (info.info(FREEXL_BIFF_STRING_COUNT) > quint64(limits.max_cells))
            fail(QStringLiteral("The workbook is too large to read: more than %1 strings.")
                     .arg(limits.max_cells));
        for (unsigned int sheet = 0; sheet < sheets && sheet <= 0xFFFF; ++sheet) {
            const auto [rows, columns] = info.dimensions(static_cast<unsigned short>(sheet));
            claimed_cells += qint64(rows) * columns;
            if (claimed_cells > limits.max_cells)
                fail(QStringLiteral("The worksheet is too large to read: more than %1 cells.")
                         .arg(limits.max_cells));
        }
    }

    const Handle workbook(name, true);
    const bool date1904 = workbook.info(FREEXL_BIFF_DATEMODE) == FREEXL_BIFF_DATEMODE_1904;
    const auto [row_count, column_count] = workbook.dimensions(0);
    SheetRows rows;
    for (unsigned int r = 0; r < row_count; ++r) {
        SheetRow row;
        for (unsigned short c = 0; c < column_count; ++c) {
            FreeXL_CellValue value{};
            if (freexl_get_cell_value(workbook.get(), r, c, &value) != FREEXL_OK)
                fail(NOT_A_WORKBOOK);
            if (value.type == FREEXL_CELL_NULL)
                continue;
            row.resize(size_t(c) + 1);
            row[c] = cell_of(value, date1904);
        }
        // Rows run up to the last that holds a value, as in .xlsx.
        if (!row.empty()) {
            rows.resize(size_t(r));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

} // namespace sheets
