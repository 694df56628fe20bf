// The smallest BIFF8 workbook Excel and FreeXL accept, in a version 3
// compound file of 512-byte sectors. The Workbook stream is padded to 4096
// bytes so that it never goes to the mini stream, as spreadsheet writers do.
#include "xls_workbook.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace test_support {

namespace {

constexpr quint32 END_OF_CHAIN = 0xFFFFFFFE;
constexpr quint32 FREE_SECTOR = 0xFFFFFFFF;
constexpr quint32 FAT_SECTOR = 0xFFFFFFFD;
constexpr quint32 NO_STREAM = 0xFFFFFFFF;
constexpr int SECTOR = 512;
// The most a BIFF8 record carries; longer data goes on in CONTINUE records.
constexpr int MAX_RECORD_DATA = 8224;

class Bytes
{
  public:
    void u8(int value) { m_data.append(char(value & 0xFF)); }
    void u16(int value)
    {
        u8(value);
        u8(value >> 8);
    }
    void u32(quint32 value)
    {
        u16(int(value & 0xFFFF));
        u16(int(value >> 16));
    }
    void f64(double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        u32(quint32(bits & 0xFFFFFFFFu));
        u32(quint32(bits >> 32));
    }
    void utf16(const QString& text)
    {
        for (const QChar c : text)
            u16(c.unicode());
    }
    // XLUnicodeString: a 16-bit count, then always UTF-16 characters.
    void unicode_string(const QString& text)
    {
        u16(int(text.size()));
        u8(1);
        utf16(text);
    }
    void append(const QByteArray& bytes) { m_data.append(bytes); }
    qsizetype size() const { return m_data.size(); }
    QByteArray& data() { return m_data; }

  private:
    QByteArray m_data;
};

void record(Bytes& out, int type, const QByteArray& data)
{
    out.u16(type);
    out.u16(int(data.size()));
    out.append(data);
}

void bof(Bytes& out, int substream)
{
    Bytes data;
    data.u16(0x0600); // BIFF8
    data.u16(substream);
    data.u16(0x0DBB); // build
    data.u16(0x07CC); // year
    data.u32(0);
    data.u32(6);
    record(out, 0x0809, data.data());
}

void eof(Bytes& out)
{
    record(out, 0x000A, {});
}

struct Formats
{
    // Cell style index by format key; index 0 is General.
    QHash<QString, int> xf_of;
    std::vector<int> format_ids{0};
    QHash<QString, int> custom_ids;
    std::vector<std::pair<int, QString>> custom;

    int xf_for(const XlsFormatted& value)
    {
        const QString key =
            value.builtin_format >= 0 ? QStringLiteral("#%1").arg(value.builtin_format) : value.format;
        if (const auto it = xf_of.constFind(key); it != xf_of.cend())
            return *it;
        int id = value.builtin_format;
        if (id < 0) {
            id = int(164 + custom.size());
            custom.emplace_back(id, value.format);
        }
        format_ids.push_back(id);
        const int xf = int(format_ids.size() - 1);
        xf_of.insert(key, xf);
        return xf;
    }
};

// SST strings may go on in a CONTINUE record only at a string's start here:
// no test string is longer than a record.
void shared_strings(Bytes& out, const std::vector<QString>& strings, quint32 references)
{
    Bytes current;
    current.u32(references);
    current.u32(quint32(strings.size()));
    int type = 0x00FC;
    for (const QString& text : strings) {
        Bytes item;
        item.unicode_string(text);
        if (current.size() + item.size() > MAX_RECORD_DATA) {
            record(out, type, current.data());
            current = Bytes();
            type = 0x003C;
        }
        current.append(item.data());
    }
    record(out, type, current.data());
}

QByteArray compound_file(QByteArray stream)
{
    const quint32 stream_size = quint32(std::max<qsizetype>(stream.size(), 4096));
    stream.append(QByteArray(qsizetype(stream_size) - stream.size(), '\0'));
    stream.append(QByteArray((SECTOR - stream.size() % SECTOR) % SECTOR, '\0'));
    const quint32 stream_sectors = quint32(stream.size() / SECTOR);
    const quint32 directory_sector = stream_sectors;
    quint32 fat_sectors = 1;
    while ((stream_sectors + 1 + fat_sectors + 127) / 128 > fat_sectors)
        ++fat_sectors;
    if (fat_sectors > 109)
        qFatal("xls_workbook: the test workbook is too large");

    Bytes header;
    header.append(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    header.append(QByteArray(16, '\0'));
    header.u16(0x003E);
    header.u16(0x0003);
    header.u16(0xFFFE);
    header.u16(9); // 512-byte sectors
    header.u16(6); // 64-byte mini sectors
    header.append(QByteArray(6, '\0'));
    header.u32(0); // directory sectors (always 0 in version 3)
    header.u32(fat_sectors);
    header.u32(directory_sector);
    header.u32(0);
    header.u32(4096); // mini stream cut-off
    header.u32(END_OF_CHAIN);
    header.u32(0);
    header.u32(END_OF_CHAIN);
    header.u32(0);
    for (quint32 i = 0; i < 109; ++i)
        header.u32(i < fat_sectors ? directory_sector + 1 + i : FREE_SECTOR);

    Bytes directory;
    const auto entry = [&directory](const QString& name, int type, quint32 child, quint32 start,
                                    quint32 size) {
        Bytes name_bytes;
        name_bytes.utf16(name);
        QByteArray field = name_bytes.data();
        field.append(QByteArray(64 - field.size(), '\0'));
        directory.append(field);
        directory.u16(name.isEmpty() ? 0 : int(name.size() + 1) * 2);
        directory.u8(type);
        directory.u8(1); // black
        directory.u32(NO_STREAM);
        directory.u32(NO_STREAM);
        directory.u32(child);
        directory.append(QByteArray(16 + 4 + 8 + 8, '\0'));
        directory.u32(start);
        directory.u32(size);
        directory.u32(0);
    };
    entry(QStringLiteral("Root Entry"), 5, 1, END_OF_CHAIN, 0);
    entry(QStringLiteral("Workbook"), 2, NO_STREAM, 0, stream_size);
    entry(QString(), 0, NO_STREAM, 0, 0);
    entry(QString(), 0, NO_STREAM, 0, 0);

    Bytes fat;
    for (quint32 i = 0; i < fat_sectors * 128; ++i) {
        if (i + 1 < stream_sectors)
            fat.u32(i + 1);
        else if (i + 1 == stream_sectors || i == directory_sector)
            fat.u32(END_OF_CHAIN);
        else if (i > directory_sector && i <= directory_sector + fat_sectors)
            fat.u32(FAT_SECTOR);
        else
            fat.u32(FREE_SECTOR);
    }

    QByteArray file = header.data();
    file.append(QByteArray(SECTOR - file.size(), '\0'));
    file.append(stream);
    file.append(directory.data());
    file.append(fat.data());
    return file;
}

} // namespace

QByteArray xls_workbook(const XlsRows& rows, const XlsOptions& options)
{
    Formats formats;
    std::vector<QString> strings;
    QHash<QString, int> string_index;
    quint32 references = 0;
    int columns = 0;
    for (const auto& row : rows) {
        columns = std::max(columns, int(row.size()));
        for (const XlsValue& value : row) {
            if (const QString* text = std::get_if<QString>(&value)) {
                ++references;
                if (!string_index.contains(*text)) {
                    string_index.insert(*text, int(strings.size()));
                    strings.push_back(*text);
                }
            } else if (const XlsFormatted* formatted = std::get_if<XlsFormatted>(&value)) {
                formats.xf_for(*formatted);
            }
        }
    }

    Bytes sheet;
    bof(sheet, 0x0010);
    {
        Bytes dimension;
        dimension.u32(0);
        dimension.u32(quint32(options.claimed_rows.value_or(int(rows.size()))));
        dimension.u16(0);
        dimension.u16(options.claimed_columns.value_or(columns));
        dimension.u16(0);
        record(sheet, 0x0200, dimension.data());
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const XlsValue& value = rows[r][c];
            if (std::holds_alternative<std::monostate>(value))
                continue;
            Bytes cell;
            cell.u16(int(r));
            cell.u16(int(c));
            if (const QString* text = std::get_if<QString>(&value)) {
                cell.u16(0);
                cell.u32(quint32(string_index.value(*text)));
                record(sheet, 0x00FD, cell.data());
                continue;
            }
            const XlsFormatted* formatted = std::get_if<XlsFormatted>(&value);
            const double number = formatted ? formatted->value : std::get<double>(value);
            cell.u16(formatted ? formats.xf_for(*formatted) : 0);
            // Whole numbers that fit 30 bits are stored as RK values by Excel.
            if (std::trunc(number) == number && std::abs(number) < (1 << 29)) {
                cell.u32(quint32(qint32(number)) << 2 | 2u);
                record(sheet, 0x027E, cell.data());
            } else {
                cell.f64(number);
                record(sheet, 0x0203, cell.data());
            }
        }
    }
    if (options.sheet_unterminated)
        record(sheet, 0x00FF, {});
    else
        eof(sheet);

    const int sheet_count = 1 + std::max(0, options.extra_sheets);
    const auto globals = [&](quint32 first_sheet) {
        Bytes out;
        bof(out, 0x0005);
        if (options.password) {
            Bytes pass;
            pass.u16(0); // XOR obfuscation
            pass.u16(0x1234);
            pass.u16(0x5678);
            record(out, 0x002F, pass.data());
        }
        Bytes codepage;
        codepage.u16(1200); // UTF-16
        record(out, 0x0042, codepage.data());
        Bytes datemode;
        datemode.u16(options.date1904 ? 1 : 0);
        record(out, 0x0022, datemode.data());
        Bytes font;
        font.u16(200); // height in twips
        font.u16(0);
        font.u16(0x7FFF);
        font.u16(400);
        font.u16(0);
        font.u8(0);
        font.u8(0);
        font.u8(0);
        font.u8(0);
        font.u8(5);
        font.u8(1);
        font.utf16(QStringLiteral("Arial"));
        record(out, 0x0031, font.data());
        for (const auto& [id, code] : formats.custom) {
            Bytes format;
            format.u16(id);
            format.unicode_string(code);
            record(out, 0x041E, format.data());
        }
        for (size_t i = 0; i < formats.format_ids.size(); ++i) {
            Bytes xf;
            xf.u16(0);
            xf.u16(formats.format_ids[i]);
            xf.u16(0x0001); // a cell style, locked
            xf.append(QByteArray(14, '\0'));
            record(out, 0x00E0, xf.data());
        }
        for (int s = 0; s < sheet_count; ++s) {
            Bytes bound;
            bound.u32(first_sheet + quint32(s * sheet.size()));
            bound.u8(0);
            bound.u8(0);
            const QString name = QStringLiteral("Sheet%1").arg(s + 1);
            bound.u8(int(name.size()));
            bound.u8(1);
            bound.utf16(name);
            record(out, 0x0085, bound.data());
        }
        shared_strings(out, strings, references);
        eof(out);
        return out;
    };
    // The sheets' offsets are known once the globals' size is.
    const quint32 globals_size = quint32(globals(0).size());
    Bytes stream = globals(globals_size);
    for (int s = 0; s < sheet_count; ++s)
        stream.append(sheet.data());
    return compound_file(stream.data());
}

void write_xls_workbook(const QString& path, const XlsRows& rows, const XlsOptions& options)
{
    const QByteArray bytes = xls_workbook(rows, options);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace test_support
