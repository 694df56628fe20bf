// Reads the active worksheet of an Office Open XML workbook: a zip archive of
// XML parts, opened with minizip. The small parts (relationships, workbook,
// styles) are read with QXmlStreamReader, the worksheet and its shared
// strings with a faster byte-level scanner. Only what a statement needs is
// read: cell values as last computed, shared and inline strings, and the
// number formats that mark a number as a date.
#include "sheets/xlsx_reader.h"

#include "core/transaction.h"

#include "core/input_file.h"
#include <QDir>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <unzip.h>

#include "xml_scanner.h"

namespace sheets {

namespace {

using xlsx::DAMAGED;
using xlsx::fail;
using xlsx::XmlScanner;

// The zip container. Every inflated byte counts against one budget, whatever
// the archive claims about its sizes, so a small file cannot expand without end.
class Archive
{
  public:
    // Leaves the object either holding an open zip handle or not constructed at all. QFile is used
    // first because it gives a readable error text and lets the leading bytes be inspected;
    // minizip then opens the path by itself. The limit in megabytes is worked out here, since
    // m_budget shrinks as parts are read and could no longer give the figure for the error
    // message.
    Archive(const QString& path, qint64 budget) : m_budget(budget), m_limit_mb(budget / (1024 * 1024))
    {
        // A pipe would block the open, a device feed the unzipper without end.
        core::check_input_file(path, core::SHEET_INPUT_LIMIT);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
        // Password-protected workbooks and the old .xls format are OLE
        // compound files, not zip archives; say so rather than "damaged".
        if (file.peek(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            fail(QStringLiteral("The workbook is password-protected or in the old .xls format; "
                                "save it as an .xlsx workbook without a password and import it again."));
        file.close();
        m_zip = unzOpen64(QFile::encodeName(path).constData());
        if (!m_zip)
            fail(DAMAGED);
    }
    ~Archive()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    // The object owns the minizip handle, and a copy would close the same handle a second time.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Besides answering the question, a successful lookup makes the part the archive's current
    // entry. read() depends on that side effect.
    bool contains(const QString& part)
    {
        // Part names are case-insensitive in the package format.
        return unzLocateFile(m_zip, part.toUtf8().constData(), 2) == UNZ_OK;
    }

    // Inflates one whole part into memory. The bytes are taken from the budget shared by all parts
    // of the archive, so reading the same part twice is charged twice.
    QByteArray read(const QString& part)
    {
        // This call also selects the entry that the unz...CurrentFile calls below work on, so it
        // must stay ahead of them.
        if (!contains(part))
            fail(DAMAGED);
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            fail(DAMAGED);
        // Bit 0 of a zip entry's general-purpose flag marks it as encrypted. An ordinary zip can
        // carry such entries, which the OLE signature test in the constructor does not catch.
        if (info.flag & 1u)
            fail(
                QStringLiteral("The workbook is encrypted; save it without a password and import it again."));
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            fail(DAMAGED);
        QByteArray data;
        // The size in the zip header is only a hint for the allocation. It is capped by the
        // remaining budget, so a false claim of many gigabytes cannot reserve more than the reader
        // may inflate anyway.
        data.reserve(
            static_cast<qsizetype>(std::min<quint64>(info.uncompressed_size, quint64(m_budget)) + 1));
        char chunk[1 << 16];
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, chunk, sizeof chunk);
            if (n < 0) {
                // fail does not return, so the entry has to be closed before it is called.
                unzCloseCurrentFile(m_zip);
                fail(DAMAGED);
            }
            if (n == 0)
                break;
            // Compared before subtracting, so m_budget never goes negative. With 100 bytes left, a
            // chunk of 100 is accepted and leaves 0; after that, one more byte from any part
            // fails.
            if (n > m_budget) {
                unzCloseCurrentFile(m_zip);
                fail(QStringLiteral("The workbook is too large to read: it expands to more than %1 MB.")
                         .arg(m_limit_mb));
            }
            m_budget -= n;
            data.append(chunk, n);
        }
        // A CRC mismatch shows up only when the entry is closed.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK)
            fail(DAMAGED);
        return data;
    }

  private:
    unzFile m_zip = nullptr;
    qint64 m_budget;
    qint64 m_limit_mb;
};

// To be called after a read loop: atEnd() is also true once the parser has hit an error, so
// without this check a truncated or malformed part would pass for a complete one.
void check_xml(const QXmlStreamReader& xml)
{
    if (xml.hasError())
        fail(DAMAGED);
}

// The value of an attribute by its local name, whatever its namespace prefix.
QStringView attribute(const QXmlStreamAttributes& attributes, QStringView local_name)
{
    // The first match wins. The view borrows its characters from the attribute list, so the list
    // must outlive it. A missing attribute gives a null view, which toInt() turns into 0.
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == local_name)
            return a.value();
    }
    return {};
}

// Keeps the trailing slash so that a name can be appended directly: "xl/workbook.xml" gives "xl/",
// and a part at the root gives an empty string.
QString folder_of(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target, relative to the part that owns the relationship.
QString resolve_target(const QString& owner, QStringView target)
{
    // Zip entries are looked up without a leading slash, so "/xl/styles.xml" loses its first
    // character, while "worksheets/sheet1.xml" owned by "xl/workbook.xml" becomes
    // "xl/worksheets/sheet1.xml". cleanPath folds any "../" steps, which an entry lookup by name
    // would not understand.
    QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    if (decoded.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(decoded.mid(1));
    return QDir::cleanPath(folder_of(owner) + decoded);
}

// One internal link from a part to another; target is already resolved to a full part name that
// Archive can look up.
struct Relationship
{
    QString type; // the last segment of the type URI: worksheet, sharedStrings, ...
    QString target;
};

// Maps relationship Ids to their targets for one owning part. The result is empty if the owner has
// no relationships part, which is not an error here; callers decide what they cannot do without.
// If an Id occurs twice, the later entry replaces the earlier.
QHash<QString, Relationship> read_relationships(Archive& archive, const QString& owner)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty owner stands for the package
    // itself and gives "_rels/.rels".
    const QString rels_part = folder_of(owner) + QStringLiteral("_rels/") +
                              owner.mid(owner.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(".rels");
    QHash<QString, Relationship> found;
    if (!archive.contains(rels_part))
        return found;
    QXmlStreamReader xml(archive.read(rels_part));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"Relationship") {
            const auto attributes = xml.attributes();
            // External targets are outside the archive, so resolving them to a part name would be
            // meaningless.
            if (attribute(attributes, u"TargetMode") == u"External")
                continue;
            // Only the last segment is kept because the transitional and strict variants of the
            // format use different URI prefixes for the same relationship type.
            const QStringView type = attribute(attributes, u"Type");
            found.insert(attribute(attributes, u"Id").toString(),
                         {type.mid(type.lastIndexOf(u'/') + 1).toString(),
                          resolve_target(owner, attribute(attributes, u"Target"))});
        }
    }
    check_xml(xml);
    return found;
}

// Finds a part by its role rather than by its Id. QHash has no fixed order, so this suits types
// that occur once per owner. An empty result means there is no such relationship.
QString target_of_type(const QHash<QString, Relationship>& relationships, QStringView type)
{
    for (const Relationship& r : relationships) {
        if (r.type == type)
            return r.target;
    }
    return QString();
}

// Text written as _xHHHH_ stands for a character XML cannot carry.
QString unescape_ooxml(QString text)
{
    // Most strings hold no escape, and this cheap test spares them the regular expression.
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    // The text is scanned once and replaced characters are not examined again. That is what lets
    // an escaped underscore protect a literal: "_x005F_x000D_" becomes "_x000D_" and not a
    // carriage return.
    auto it = escaped.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(static_cast<char16_t>(m.capturedView(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Looks for the escape marker in the raw bytes, which works because "_x" is plain ASCII and cannot
// occur inside a multi-byte UTF-8 sequence.
QString utf8_text(const std::string& text)
{
    QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return text.find("_x") == std::string::npos ? decoded : unescape_ooxml(std::move(decoded));
}

// The text of a string item (<si> or <is>): its <t> elements, plain or in
// rich-text runs, without the phonetic guides (<rPh>).
QString read_string_item(XmlScanner& xml)
{
    // Expects the scanner to be just past the opening tag and consumes the item up to its closing
    // tag. The pieces are gathered as bytes and decoded once at the end.
    std::string text;
    for (;;) {
        const auto token = xml.next();
        if (token == XmlScanner::Token::End && (xml.name() == "si" || xml.name() == "is"))
            break;
        if (token == XmlScanner::Token::Eof)
            fail(DAMAGED);
        if (token != XmlScanner::Token::Start)
            continue;
        if (xml.name() == "t")
            xml.read_text(text);
        else if (xml.name() == "rPh")
            xml.skip_element();
    }
    return utf8_text(text);
}

// Cells refer to these strings by position, so each <si> must add exactly one entry, even when its
// text is empty. Dropping one would shift the text of all cells that point past it.
std::vector<QString> read_shared_strings(const QByteArray& data, qint64 max_count)
{
    std::vector<QString> strings;
    XmlScanner xml(data);
    for (auto token = xml.next(); token != XmlScanner::Token::Eof; token = xml.next()) {
        if (token != XmlScanner::Token::Start)
            continue;
        if (xml.name() == "sst") {
            // The declared count serves only to reserve memory. It stays 0 if the attribute is
            // absent or unreadable, and a value above max_count is ignored; the real limit is
            // enforced on the strings actually read.
            qint64 declared = 0;
            const std::string_view count = xml.attribute("uniqueCount");
            std::from_chars(count.data(), count.data() + count.size(), declared);
            if (declared > 0 && declared <= max_count)
                strings.reserve(static_cast<size_t>(declared));
        } else if (xml.name() == "si") {
            if (static_cast<qint64>(strings.size()) >= max_count)
                fail(QStringLiteral("The workbook is too large to read: more than %1 strings.")
                         .arg(max_count));
            strings.push_back(read_string_item(xml));
        }
    }
    return strings;
}

// For each cell style, whether it shows its number as a date or time.
std::vector<bool> read_date_styles(const QByteArray& data)
{
    // Filled before the cell styles are reached, because the format places numFmts ahead of
    // cellXfs in the styles part.
    QHash<int, bool> custom; // numFmtId -> is a date format
    std::vector<bool> date_styles;
    QXmlStreamReader xml(data);
    // The <xf> element also appears under cellStyleXfs, which describes named styles. Counting
    // those would shift the indexes, as a cell's "s" attribute counts only the entries of cellXfs.
    bool in_cell_xfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
            in_cell_xfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"numFmt") {
            const auto attributes = xml.attributes();
            custom.insert(attribute(attributes, u"numFmtId").toInt(),
                          is_date_number_format(attribute(attributes, u"formatCode")));
        } else if (xml.name() == u"cellXfs") {
            in_cell_xfs = true;
        } else if (in_cell_xfs && xml.name() == u"xf") {
            const int id = attribute(xml.attributes(), u"numFmtId").toInt();
            bool is_date = false;
            // A format declared in the workbook takes precedence over the built-in meaning of its
            // id. An id that is neither declared nor in the ranges below counts as a plain number.
            if (custom.contains(id))
                is_date = custom.value(id);
            else
                // Built-in date and time formats, including the East Asian ones.
                is_date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
                          (id >= 50 && id <= 58);
            date_styles.push_back(is_date);
            xml.skipCurrentElement();
        }
    }
    check_xml(xml);
    return date_styles;
}

// What read_workbook passes on: the part name of the sheet to read and which of the two date
// epochs its serials use.
struct WorkbookInfo
{
    QString sheet_part;
    bool date1904 = false;
};

// Picks the active sheet in two steps: the tab index selects a <sheet> element in document order,
// and that element's relationship id leads to the part. The relationships can be resolved only
// after the loop, when both the index and the list of ids are known.
WorkbookInfo read_workbook(Archive& archive, const QString& workbook_part)
{
    WorkbookInfo info;
    int active_tab = 0;
    // A workbook may have several windows, each with its own active tab; the first one decides.
    bool seen_view = false;
    QStringList sheet_ids;
    QXmlStreamReader xml(archive.read(workbook_part));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"workbookPr") {
            const QStringView flag = attribute(attributes, u"date1904");
            info.date1904 = flag == u"1" || flag == u"true";
        } else if (xml.name() == u"workbookView" && !seen_view) {
            seen_view = true;
            active_tab = attribute(attributes, u"activeTab").toInt();
        } else if (xml.name() == u"sheet") {
            sheet_ids.append(attribute(attributes, u"id").toString());
        }
    }
    check_xml(xml);
    const QString no_sheet = QStringLiteral("The workbook has no worksheet to read.");
    if (sheet_ids.isEmpty())
        fail(no_sheet);
    // An index that points at no sheet falls back to the first. The list is not empty at this
    // point, so at() below is within range.
    if (active_tab < 0 || active_tab >= sheet_ids.size())
        active_tab = 0;
    const auto relationships = read_relationships(archive, workbook_part);
    const auto it = relationships.constFind(sheet_ids.at(active_tab));
    if (it == relationships.cend())
        fail(no_sheet);
    // Chart sheets are listed among the <sheet> elements too and take up tab positions, so the
    // kind is known only from the relationship type.
    if (it->type != u"worksheet")
        fail(QStringLiteral("The active sheet of the workbook is not a worksheet (it may be a chart)."));
    if (!archive.contains(it->target))
        fail(no_sheet);
    info.sheet_part = it->target;
    return info;
}

// "AB12" -> column 28 (1-based), row 12; 0 for a part that is missing.
// Returns false for a column past the sheet's last.
bool read_reference(std::string_view ref, int& column, int& row)
{
    // Letters are base-26 digits running from 1 to 26: for "AB12", A gives 1 and B gives 1 * 26 +
    // 2 = 28. Leaving as soon as the limit is passed also keeps a long run of letters from
    // overflowing the int.
    column = 0;
    row = 0;
    size_t i = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        if (c >= 'A' && c <= 'Z')
            column = column * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            column = column * 26 + (c - 'a' + 1);
        else
            break;
        if (column > SHEET_MAX_COLUMNS)
            return false;
    }
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        if (c < '0' || c > '9')
            break;
        // A row that is too large sticks at one past the limit instead of overflowing on a long
        // run of digits. The function still returns true, and read_cell reports the excess row.
        row = row * 10 + (c - '0');
        if (row > SHEET_MAX_ROWS)
            row = SHEET_MAX_ROWS + 1;
    }
    return true;
}

// A date-formatted number as the date (and time) it shows.
SheetCell date_cell(double serial, bool date1904)
{
    // Beyond 9999-12-31 or before the epoch a workbook shows no date either.
    if (serial < 0 || serial >= 2958466)
        return SheetCell::make_number(serial);
    // The whole part of the serial counts days and the fraction is the time: 44562.5 gives day
    // 44562 and 43200000 ms, which is noon on 1 January 2022.
    double day = std::floor(serial);
    qint64 ms = std::llround((serial - day) * 86400000.0);
    // Rounding can turn a fraction just under 1 into a full 24 hours. Carrying it into the day
    // keeps ms between 0 and 86399999.
    if (ms >= 86400000) {
        day += 1;
        ms -= 86400000;
    }
    if (serial < 1) {
        // A time of day without a date.
        const int seconds = static_cast<int>(ms / 1000);
        // Milliseconds were cut off by the division above, not rounded. For 0.75, 64800 seconds
        // gives "18:00:00".
        return SheetCell::make_text(QStringLiteral("%1:%2:%3")
                                        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    }
    // Excel counts a 29 February 1900 that never was: serials before it are
    // one day later than a count from 30 December 1899 gives.
    if (!date1904 && serial < 60)
        day += 1;
    SheetCell cell;
    cell.kind = SheetCell::Kind::DateTime;
    cell.number = serial;
    // With the 1900 epoch, serial 1 was raised to 2 above and lands on 1 January 1900, while
    // serial 61 is used unchanged and gives 1 March 1900. The 1904 epoch counts 1 January 1904 as
    // day 0 and needs no correction.
    cell.date = (date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30)).addDays(static_cast<qint64>(day));
    cell.time_ms = static_cast<int>(ms);
    return cell;
}

bool contains_any(std::string_view text, std::string_view chars)
{
    return text.find_first_of(chars) != std::string_view::npos;
}

// Turns the worksheet XML into a grid of rows. Both the row and the cell references are optional
// in the format, so positions are tracked while reading and a stated reference overrides the
// running count. An instance is good for one read(), as the rows are moved out and the cell count
// is not reset.
class SheetReader
{
  public:
    // The strings, styles and limits are held by reference and must outlive the reader.
    SheetReader(const std::vector<QString>& strings, const std::vector<bool>& date_styles, bool date1904,
                const SheetLimits& limits)
        : m_strings(strings), m_date_styles(date_styles), m_date1904(date1904), m_limits(limits)
    {
    }

    SheetRows read(const QByteArray& data)
    {
        XmlScanner xml(data);
        int row_number = 0;
        int column = 0;
        for (auto token = xml.next(); token != XmlScanner::Token::Eof; token = xml.next()) {
            if (token != XmlScanner::Token::Start)
                continue;
            const std::string_view name = xml.name();
            if (name == "row") {
                const std::string_view r = xml.attribute("r");
                int number = 0;
                std::from_chars(r.data(), r.data() + r.size(), number);
                // A row without a number follows the one before it: after row 5 comes 6.
                // from_chars leaves number at 0 when the attribute is missing or unreadable.
                row_number = number > 0 ? number : row_number + 1;
                if (row_number > SHEET_MAX_ROWS)
                    too_many_rows();
                // Cells without a reference count from the left edge again in each row.
                column = 0;
            } else if (name == "c") {
                read_cell(xml, row_number, column);
            }
        }
        return std::move(m_rows);
    }

  private:
    [[noreturn]] static void too_many_rows()
    {
        fail(
            QStringLiteral("The worksheet has more rows than a workbook can hold (%1).").arg(SHEET_MAX_ROWS));
    }
    [[noreturn]] static void too_many_columns()
    {
        fail(QStringLiteral("The worksheet has more columns than a workbook can hold (%1).")
                 .arg(SHEET_MAX_COLUMNS));
    }

    // Entered with the scanner on a <c> start tag and left at its end tag. column carries the
    // position of the previous cell in and that of this cell out; it is updated even when the cell
    // turns out to be empty, so a following cell without a reference still lands in the right
    // place.
    void read_cell(XmlScanner& xml, int row_number, int& column)
    {
        static constexpr std::array<std::string_view, 3> names{"r", "t", "s"};
        std::array<std::string_view, 3> values;
        xml.attributes(names, values);
        int ref_column = 0;
        int ref_row = 0;
        if (!read_reference(values[0], ref_column, ref_row))
            too_many_columns();
        column = ref_column > 0 ? ref_column : column + 1;
        // read_reference has already checked stated columns; this catches the counted ones, where
        // a cell without a reference follows the last column.
        if (column > SHEET_MAX_COLUMNS)
            too_many_columns();
        // The cell's own reference wins over the number of its row. The lower bound of 1 covers a
        // cell met before any row, since store() subtracts 1 to get an index.
        const int row = ref_row > 0 ? ref_row : std::max(row_number, 1);
        if (row > SHEET_MAX_ROWS)
            too_many_rows();
        // The views die with the next token; keep what is needed.
        const std::string type(values[1]);
        // Stays -1 without a style attribute, so such a cell never looks up date_styles and is
        // read as a plain number.
        int style = -1;
        std::from_chars(values[2].data(), values[2].data() + values[2].size(), style);

        // The buffer is a member so that its allocation is reused from cell to cell; the previous
        // value must be cleared first.
        m_value.clear();
        bool has_value = false;
        QString inline_text;
        bool has_inline = false;
        for (auto token = xml.next(); token != XmlScanner::Token::End || xml.name() != "c";
             token = xml.next()) {
            if (token != XmlScanner::Token::Start)
                continue;
            if (xml.name() == "v") {
                xml.read_text(m_value);
                has_value = true;
            } else if (xml.name() == "is") {
                inline_text = read_string_item(xml);
                has_inline = true;
            } else {
                // Formulas: their cached value in <v> is what we want.
                xml.skip_element();
            }
        }

        const std::string_view value(m_value);
        SheetCell cell;
        if (type == "s") {
            // A cell without a value, for example one that carries only formatting, is not stored
            // and does not widen its row.
            if (!has_value)
                return;
            // The value is an index into the shared strings. If the workbook has no such part the
            // list is empty, and any index is reported as damage instead of being read out of
            // bounds.
            size_t index = 0;
            const auto parsed = std::from_chars(value.data(), value.data() + value.size(), index);
            if (parsed.ec != std::errc() || index >= m_strings.size())
                fail(DAMAGED);
            cell = SheetCell::make_text(m_strings[index]);
        } else if (type == "inlineStr") {
            if (!has_inline && !has_value)
                return;
            cell = SheetCell::make_text(has_inline ? inline_text : utf8_text(m_value));
        } else if (type == "str" || type == "e") {
            // A formula's text result, or an error value such as #DIV/0!.
            if (!has_value)
                return;
            cell = SheetCell::make_text(utf8_text(m_value));
        } else if (type == "b") {
            if (!has_value)
                return;
            cell.kind = SheetCell::Kind::Boolean;
            cell.boolean = value == "1" || value == "true";
        } else if (type == "d") {
            if (!has_value)
                return;
            // Type "d" holds an ISO 8601 date as text instead of a serial. Text that does not
            // parse is kept as it stands, so the value is not lost.
            const QString text = QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed();
            const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (moment.isValid()) {
                cell.kind = SheetCell::Kind::DateTime;
                cell.date = moment.date();
                cell.time_ms = moment.time().msecsSinceStartOfDay();
            } else {
                cell = SheetCell::make_text(text);
            }
        } else {
            if (!has_value || value.empty())
                return;
            double number = 0.0;
            const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
            // from_chars stops at the first character it cannot use, so "12abc" would yield 12.
            // Requiring that all of the text was consumed rejects that.
            bool ok = parsed.ec == std::errc() && parsed.ptr == value.data() + value.size();
            if (!ok) // a leading "+" or blanks around the number
                number = QByteArray(value.data(), qsizetype(value.size())).trimmed().toDouble(&ok);
            // from_chars also accepts "inf" and "nan"; those are kept as text, as is anything else
            // that is not a finite number.
            if (!ok || !std::isfinite(number)) {
                cell = SheetCell::make_text(utf8_text(m_value));
            } else if (style >= 0 && size_t(style) < m_date_styles.size() && m_date_styles[size_t(style)]) {
                cell = date_cell(number, m_date1904);
            } else {
                // The second argument is true if the text has neither a decimal point nor an
                // exponent: true for "42", false for "42.0" and "1E3".
                cell = SheetCell::make_number(number, !contains_any(value, ".eE"));
            }
        }
        store(row, column, std::move(cell));
    }

    // Places a cell in the grid, with row and column counted from 1. Skipped rows stay empty, and
    // skipped columns are filled with default cells. A second cell at the same position replaces
    // the first.
    void store(int row, int column, SheetCell&& cell)
    {
        if (m_rows.size() < static_cast<size_t>(row))
            m_rows.resize(static_cast<size_t>(row));
        SheetRow& cells = m_rows[static_cast<size_t>(row - 1)];
        if (cells.size() < static_cast<size_t>(column)) {
            // Filler cells count too, since they take memory like real ones: a cell in column 10
            // of a row that holds 3 adds 7. The limit is checked before the row grows, so a lone
            // cell far to the right cannot allocate past it.
            m_cells += column - static_cast<qint64>(cells.size());
            if (m_cells > m_limits.max_cells)
                fail(QStringLiteral("The worksheet is too large to read: more than %1 cells.")
                         .arg(m_limits.max_cells));
            cells.resize(static_cast<size_t>(column));
        }
        cells[static_cast<size_t>(column - 1)] = std::move(cell);
    }

    const std::vector<QString>& m_strings;
    const std::vector<bool>& m_date_styles;
    bool m_date1904;
    const SheetLimits& m_limits;
    std::string m_value;
    SheetRows m_rows;
    qint64 m_cells = 0;
};

} // namespace

// Strips the format code down to the characters that act as placeholders, then looks for a date or
// time letter among them. "yyyy\-mm" leaves "yyyymm" and is a date; 0 "days" leaves only the 0 and
// a blank and is not.
bool is_date_number_format(QStringView format_code)
{
    // Only the first section (positive numbers) decides; literal text in
    // quotes, escaped characters, colours and locale tags do not count, but
    // elapsed-time brackets such as [h] do.
    QString plain;
    bool in_quotes = false;
    for (qsizetype i = 0; i < format_code.size(); ++i) {
        const QChar c = format_code[i];
        if (in_quotes) {
            if (c == u'"')
                in_quotes = false;
            continue;
        }
        if (c == u'"') {
            in_quotes = true;
        } else if (c == u';') {
            // Quoted text and bracketed parts are consumed by the other branches, so a semicolon
            // seen here really ends the section.
            break;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it is, or is padding
        } else if (c == u'[') {
            const qsizetype close = format_code.indexOf(u']', i);
            if (close < 0)
                break;
            // Brackets must be examined as a unit because their letters mislead: the "d" in [Red]
            // would pass for a day. Only a run of a single time letter, such as [h] or [mm], is
            // kept; [Red] and [$-409] are dropped.
            const QStringView inside = format_code.mid(i + 1, close - i - 1);
            static const QRegularExpression elapsed(QStringLiteral("^(?:h+|m+|s+)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (elapsed.match(inside.toString()).hasMatch())
                plain += inside;
            // Continues at the bracket, and the loop's own increment then steps past it.
            i = close;
        } else {
            plain += c;
        }
    }
    if (plain.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return false;
    for (const QChar c : plain) {
        switch (c.toLower().unicode()) {
        case u'd':
        case u'm':
        case u'y':
        case u'h':
        case u's':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Follows the package from its root relationships to the workbook and on to the active sheet.
// Strings and styles have to be loaded before the sheet, because its cells hold only indexes into
// them.
SheetRows read_xlsx_active_sheet(const QString& path, const SheetLimits& limits)
{
    // One archive object serves the whole import, so max_bytes limits the sum of all parts read
    // and not each part alone.
    Archive archive(path, limits.max_bytes);

    // The root relationships name the main part, which need not be at the usual place; the
    // conventional path is only a fallback.
    QString workbook_part = target_of_type(read_relationships(archive, QString()), u"officeDocument");
    if (workbook_part.isEmpty())
        workbook_part = QStringLiteral("xl/workbook.xml");
    if (!archive.contains(workbook_part))
        fail(DAMAGED);
    const WorkbookInfo workbook = read_workbook(archive, workbook_part);

    // Shared strings and styles are linked from the workbook part, not from the worksheet.
    const auto relationships = read_relationships(archive, workbook_part);
    std::vector<QString> strings;
    const QString strings_part = target_of_type(relationships, u"sharedStrings");
    // Both parts are optional: a workbook with only numbers or inline strings may have no shared
    // strings, and without styles no number is taken for a date.
    if (!strings_part.isEmpty() && archive.contains(strings_part))
        strings = read_shared_strings(archive.read(strings_part), limits.max_cells);
    std::vector<bool> date_styles;
    const QString styles_part = target_of_type(relationships, u"styles");
    if (!styles_part.isEmpty() && archive.contains(styles_part))
        date_styles = read_date_styles(archive.read(styles_part));

    SheetReader reader(strings, date_styles, workbook.date1904, limits);
    SheetRows rows = reader.read(archive.read(workbook.sheet_part));
    return rows;
}

} // namespace sheets
