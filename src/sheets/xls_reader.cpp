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
#include <vector>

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

// ---- The workbook checked before FreeXL reads it ----------------------------
// FreeXL trusts what a file says: a record past the end of its stream, a
// cell outside the sheet's stated size or a string count the string table
// does not hold make it read or write past its buffers (a damaged download
// crashed it in tests). So the compound file and the workbook's records are
// walked here with every bound checked, and a file that breaks one is
// refused before FreeXL opens it.

constexpr quint32 END_OF_CHAIN = 0xFFFFFFFE;

quint32 u16_at(QByteArrayView data, qint64 pos)
{
    if (pos < 0 || pos + 2 > data.size())
        fail(NOT_A_WORKBOOK);
    return quint32(quint8(data[pos])) | quint32(quint8(data[pos + 1])) << 8;
}

quint32 u32_at(QByteArrayView data, qint64 pos)
{
    return u16_at(data, pos) | u16_at(data, pos + 2) << 16;
}

// The Workbook stream of a compound file, every sector chain followed with
// its indexes and its length bounded.
QByteArray workbook_stream(const QByteArray& file)
{
    if (!file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || file.size() < 512)
        fail(NOT_A_WORKBOOK);
    const quint32 shift = u16_at(file, 0x1E);
    if ((shift != 9 && shift != 12) || u16_at(file, 0x20) != 6)
        fail(NOT_A_WORKBOOK);
    const qint64 sector = qint64(1) << shift;
    if (file.size() < sector)
        fail(NOT_A_WORKBOOK);
    const qint64 sectors = (file.size() - sector) / sector;
    const auto sector_data = [&](quint32 index) {
        if (qint64(index) >= sectors)
            fail(NOT_A_WORKBOOK);
        return QByteArrayView(file).sliced((qint64(index) + 1) * sector, sector);
    };

    const quint32 fat_count = u32_at(file, 0x2C);
    if (qint64(fat_count) > sectors)
        fail(NOT_A_WORKBOOK);
    std::vector<quint32> fat_sectors;
    for (int i = 0; i < 109 && fat_sectors.size() < fat_count; ++i)
        fat_sectors.push_back(u32_at(file, 0x4C + 4 * i));
    quint32 difat = u32_at(file, 0x44);
    for (qint64 steps = 0; fat_sectors.size() < fat_count; ++steps) {
        if (steps >= sectors)
            fail(NOT_A_WORKBOOK);
        const QByteArrayView entries = sector_data(difat);
        const qint64 per_sector = sector / 4 - 1;
        for (qint64 i = 0; i < per_sector && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(u32_at(entries, 4 * i));
        difat = u32_at(entries, 4 * per_sector);
    }
    std::vector<quint32> fat;
    fat.reserve(fat_sectors.size() * size_t(sector / 4));
    for (const quint32 index : fat_sectors) {
        const QByteArrayView entries = sector_data(index);
        for (qint64 i = 0; i < sector / 4; ++i)
            fat.push_back(u32_at(entries, 4 * i));
    }
    const auto chain = [&](quint32 start, const std::vector<quint32>& table, auto&& block) {
        QByteArray data;
        size_t steps = 0;
        for (quint32 at = start; at != END_OF_CHAIN; at = table[at]) {
            if (at >= table.size() || ++steps > table.size())
                fail(NOT_A_WORKBOOK);
            data.append(block(at));
        }
        return data;
    };
    const auto big_block = [&](quint32 at) { return sector_data(at); };
    const QByteArray directory = chain(u32_at(file, 0x30), fat, big_block);

    const auto entry_name = [&](qint64 entry) {
        const qint64 bytes = std::min<qint64>(u16_at(directory, entry + 0x40), 64);
        QString name;
        for (qint64 i = 0; i + 2 < bytes; i += 2)
            name += QChar(char16_t(u16_at(directory, entry + i)));
        return name;
    };
    if (directory.size() < 128 || directory[0x42] != 5)
        fail(NOT_A_WORKBOOK);
    for (qint64 entry = 0; entry + 128 <= directory.size(); entry += 128) {
        const QString name = entry_name(entry);
        if (directory[entry + 0x42] != 2 || (name != u"Workbook" && name != u"Book"))
            continue;
        const quint32 start = u32_at(directory, entry + 0x74);
        const quint32 size = u32_at(directory, entry + 0x78);
        QByteArray stream;
        if (size < u32_at(file, 0x38)) {
            // A small stream lives in the mini stream, in 64-byte blocks.
            const QByteArray mini_fat_bytes = chain(u32_at(file, 0x3C), fat, big_block);
            std::vector<quint32> mini_fat;
            for (qint64 i = 0; i + 4 <= mini_fat_bytes.size(); i += 4)
                mini_fat.push_back(u32_at(mini_fat_bytes, i));
            const QByteArray mini_stream = chain(u32_at(directory, 0x74), fat, big_block);
            stream = chain(start, mini_fat, [&](quint32 at) {
                if ((qint64(at) + 1) * 64 > mini_stream.size())
                    fail(NOT_A_WORKBOOK);
                return QByteArrayView(mini_stream).sliced(qint64(at) * 64, 64);
            });
        } else {
            stream = chain(start, fat, big_block);
        }
        if (stream.size() < qint64(size))
            fail(NOT_A_WORKBOOK);
        stream.truncate(size);
        return stream;
    }
    fail(NOT_A_WORKBOOK);
}

// The shared strings of a BIFF8 SST record and its CONTINUE records: each
// string's characters may go on in the next record after a new flags byte.
class StringTable
{
  public:
    explicit StringTable(std::vector<QByteArrayView> parts) : m_parts(std::move(parts)) {}

    // Walks `count` strings; false when the records end before they do.
    bool holds(quint32 count)
    {
        for (quint32 i = 0; i < count; ++i) {
            const quint32 chars = u16();
            const quint32 flags = u8();
            const quint32 runs = flags & 0x08 ? u16() : 0;
            const quint32 extra = flags & 0x04 ? u32() : 0;
            bool wide = flags & 0x01;
            for (quint32 left = chars; left > 0;) {
                if (m_pos == m_parts[m_part].size()) {
                    next_part();
                    wide = u8() & 0x01;
                    continue;
                }
                const qint64 room = (m_parts[m_part].size() - m_pos) / (wide ? 2 : 1);
                if (room == 0)
                    return false;
                const quint32 take = quint32(std::min<qint64>(left, room));
                m_pos += qint64(take) * (wide ? 2 : 1);
                left -= take;
            }
            skip(qint64(runs) * 4 + extra);
        }
        return true;
    }

    quint32 u32()
    {
        const quint32 low = u16();
        return low | u16() << 16;
    }

  private:
    struct Ended
    {
    };
    void next_part()
    {
        if (++m_part >= m_parts.size())
            throw Ended();
        m_pos = 0;
    }
    quint32 u8()
    {
        while (m_pos == m_parts[m_part].size())
            next_part();
        return quint8(m_parts[m_part][m_pos++]);
    }
    quint32 u16()
    {
        const quint32 low = u8();
        return low | u8() << 8;
    }
    void skip(qint64 bytes)
    {
        while (bytes > 0) {
            if (m_pos == m_parts[m_part].size())
                next_part();
            const qint64 take = std::min(bytes, m_parts[m_part].size() - m_pos);
            m_pos += take;
            bytes -= take;
        }
    }

    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qint64 m_pos = 0;

  public:
    // The whole walk, with a table cut short counted as not holding them.
    bool holds_all(quint32 count)
    {
        try {
            return holds(count);
        } catch (const Ended&) {
            return false;
        }
    }
};

struct Record
{
    quint32 type = 0;
    QByteArrayView data;
    qint64 next = 0;
};

// The workbook's records: the globals and every sheet a BOUNDSHEET names,
// each a BOF ... EOF run within the stream, records within their bounds,
// cells within the sheet's DIMENSION and naming strings and styles there are.
void check_records(const QByteArray& stream, const SheetLimits& limits)
{
    const auto record_at = [&stream](qint64 pos, qint64 max_length) {
        Record record;
        record.type = u16_at(stream, pos);
        const qint64 length = u16_at(stream, pos + 2);
        if (length > max_length || pos + 4 + length > stream.size())
            fail(NOT_A_WORKBOOK);
        record.data = QByteArrayView(stream).sliced(pos + 4, length);
        record.next = pos + 4 + length;
        return record;
    };
    Record bof = record_at(0, 8224);
    if (bof.type != 0x0809 || u16_at(bof.data, 2) != 0x0005)
        fail(NOT_A_WORKBOOK);
    const bool biff8 = u16_at(bof.data, 0) == 0x0600;
    if (!biff8 && u16_at(bof.data, 0) != 0x0500)
        fail(NOT_A_WORKBOOK);
    const qint64 max_length = biff8 ? 8224 : 2080;

    std::vector<quint32> sheet_offsets;
    quint32 styles = 0;
    quint32 strings = 0;
    std::vector<QByteArrayView> table;
    bool in_table = false;
    for (qint64 pos = bof.next;;) {
        const Record record = record_at(pos, max_length);
        pos = record.next;
        if (record.type == 0x000A)
            break;
        if (in_table && record.type == 0x003C) {
            table.push_back(record.data);
            continue;
        }
        in_table = false;
        if (record.type == 0x0809)
            fail(NOT_A_WORKBOOK); // no substream begins inside the globals
        if (record.type == 0x0085)
            sheet_offsets.push_back(u32_at(record.data, 0));
        else if (record.type == 0x00E0)
            ++styles;
        else if (record.type == 0x00FC && biff8) {
            if (!table.empty())
                fail(NOT_A_WORKBOOK);
            strings = u32_at(record.data, 4);
            table.push_back(record.data.sliced(8));
            in_table = true;
        }
    }
    if (strings > quint64(limits.max_cells))
        fail(
            QStringLiteral("The workbook is too large to read: more than %1 strings.").arg(limits.max_cells));
    if (strings > 0 && !StringTable(table).holds_all(strings))
        fail(NOT_A_WORKBOOK);

    for (const quint32 offset : sheet_offsets) {
        const Record start = record_at(offset, max_length);
        if (start.type != 0x0809)
            fail(NOT_A_WORKBOOK);
        bool sized = false;
        quint32 rows = 0;
        quint32 columns = 0;
        const auto cell = [&](QByteArrayView data, qint64 min_length) {
            if (data.size() < min_length || !sized || u16_at(data, 0) >= rows || u16_at(data, 2) >= columns ||
                u16_at(data, 4) >= styles)
                fail(NOT_A_WORKBOOK);
        };
        int depth = 1;
        for (qint64 pos = start.next; depth > 0;) {
            const Record record = record_at(pos, max_length);
            pos = record.next;
            const QByteArrayView data = record.data;
            switch (record.type) {
            case 0x0809:
                ++depth; // a chart's substream inside the sheet
                break;
            case 0x000A:
                --depth;
                break;
            case 0x0200: // DIMENSION
                if (depth > 1)
                    break;
                sized = true;
                rows = biff8 ? u32_at(data, 4) : u16_at(data, 2);
                columns = biff8 ? u16_at(data, 10) : u16_at(data, 6);
                break;
            case 0x00FD: // LABELSST
                cell(data, 10);
                if (u32_at(data, 6) >= strings)
                    fail(NOT_A_WORKBOOK);
                break;
            case 0x0203: // NUMBER
                cell(data, 14);
                break;
            case 0x027E: // RK
                cell(data, 10);
                break;
            case 0x0205: // BOOLERR
                cell(data, 8);
                break;
            case 0x0006: // FORMULA
                cell(data, 20);
                break;
            case 0x0204:   // LABEL
            case 0x00D6: { // RSTRING
                cell(data, 8);
                const qint64 chars = u16_at(data, 6);
                const qint64 bytes = biff8 ? 9 + chars * ((u16_at(data, 7) & 0x01) ? 2 : 1) : 8 + chars;
                if (bytes > data.size())
                    fail(NOT_A_WORKBOOK);
                break;
            }
            case 0x00BD: { // MULRK: a run of cells in one row
                if (data.size() < 12 || (data.size() - 6) % 6 != 0)
                    fail(NOT_A_WORKBOOK);
                const quint32 first = u16_at(data, 2);
                const quint32 last = u16_at(data, data.size() - 2);
                const qint64 count = (data.size() - 6) / 6;
                if (last < first || qint64(last - first + 1) != count || !sized || u16_at(data, 0) >= rows ||
                    last >= columns)
                    fail(NOT_A_WORKBOOK);
                for (qint64 i = 0; i < count; ++i) {
                    if (u16_at(data, 4 + 6 * i) >= styles)
                        fail(NOT_A_WORKBOOK);
                }
                break;
            }
            default:
                break;
            }
        }
    }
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

    {
        QFile file(readable);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
        check_records(workbook_stream(file.read(limits.max_bytes + 1)), limits);
    }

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
