// HTML tables as sheets. Bank pages are written by report generators and
// are seldom well-formed (cells and rows left open, stray '<' in text), so
// this is a forgiving forward scan of tags rather than an XML reader; every
// step moves forward, so a page is read in one pass whatever it holds.
#include "sheets/html_table_reader.h"

#include "core/input_file.h"
#include "core/transaction.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace sheets {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw core::UserError(message);
}

QString decode_entities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression entity(
        QStringLiteral("&(?:#([0-9]{1,7})|#[xX]([0-9A-Fa-f]{1,6})|([A-Za-z]{2,8}));"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        char32_t code = 0;
        if (m.hasCaptured(1))
            code = m.capturedView(1).toUInt();
        else if (m.hasCaptured(2))
            code = m.capturedView(2).toUInt(nullptr, 16);
        else {
            const QStringView name = m.capturedView(3);
            if (name == u"amp")
                code = u'&';
            else if (name == u"lt")
                code = u'<';
            else if (name == u"gt")
                code = u'>';
            else if (name == u"quot")
                code = u'"';
            else if (name == u"apos")
                code = u'\'';
            else if (name == u"nbsp")
                code = u' ';
        }
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += m.capturedView(); // not an entity we know: shown as written
            continue;
        }
        out += QString::fromUcs4(&code, 1);
    }
    out += QStringView(text).mid(last);
    return out;
}

// A cell's text as shown: each line's white space runs one space, lines
// joined by line breaks, blank lines left out.
QString shown_text(const QString& raw)
{
    QStringList lines;
    for (const QString& line : decode_entities(raw).split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines.join(QLatin1Char('\n'));
}

bool is_name_char(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

int colspan_of(QStringView attributes)
{
    static const QRegularExpression colspan(QStringLiteral("\\bcolspan\\s*=\\s*[\"']?\\s*([0-9]{1,6})"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = colspan.match(attributes.toString());
    return m.hasMatch() ? std::clamp(m.capturedView(1).toInt(), 1, SHEET_MAX_COLUMNS) : 1;
}

class TableScanner
{
  public:
    explicit TableScanner(const SheetLimits& limits) : m_limits(limits) {}

    SheetRows scan(const QString& html)
    {
        const qsizetype size = html.size();
        qsizetype i = 0;
        while (i < size) {
            const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
            if (m_in_cell)
                m_text += QStringView(html).mid(i, (lt < 0 ? size : lt) - i);
            if (lt < 0)
                break;
            i = read_markup(html, lt);
        }
        close_row();
        return std::move(m_rows);
    }

  private:
    // Reads the markup at `lt` (a '<') and returns where the text after it starts.
    qsizetype read_markup(const QString& html, qsizetype lt)
    {
        const qsizetype size = html.size();
        const QStringView rest = QStringView(html).mid(lt);
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), lt + 4);
            return end < 0 ? size : end + 3;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), lt);
            return end < 0 ? size : end + 1;
        }
        qsizetype j = lt + 1;
        const bool closing = j < size && html.at(j) == u'/';
        if (closing)
            ++j;
        const qsizetype name_start = j;
        while (j < size && is_name_char(html.at(j)))
            ++j;
        if (j == name_start) {
            // A '<' that opens no tag is text.
            if (m_in_cell)
                m_text += QLatin1Char('<');
            return lt + 1;
        }
        const QString name = html.mid(name_start, j - name_start).toLower();
        // The tag ends at the first '>' outside quoted attribute values.
        qsizetype k = j;
        QChar quote;
        for (; k < size; ++k) {
            const QChar c = html.at(k);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
        }
        // A tag the page ends inside was never written out.
        if (k >= size)
            return size;
        const QStringView attributes = QStringView(html).mid(j, k - j);
        const qsizetype after = k + 1;

        if (!closing && (name == u"script" || name == u"style")) {
            // Their text is no cell text, and may hold '<' of its own.
            const qsizetype end = html.indexOf(QStringLiteral("</") + name, after, Qt::CaseInsensitive);
            if (end < 0)
                return size;
            const qsizetype close = html.indexOf(QLatin1Char('>'), end);
            return close < 0 ? size : close + 1;
        }
        if (name == u"tr") {
            close_row();
            if (!closing)
                open_row();
        } else if (name == u"td" || name == u"th") {
            close_cell();
            if (!closing) {
                if (!m_in_row)
                    open_row();
                m_in_cell = true;
                m_colspan = colspan_of(attributes);
            }
        } else if (name == u"table") {
            close_row();
        } else if (m_in_cell && (name == u"br" || (closing && (name == u"p" || name == u"div")))) {
            m_text += QLatin1Char('\n');
        }
        return after;
    }

    void open_row()
    {
        if (m_rows.size() >= size_t(SHEET_MAX_ROWS))
            fail(QStringLiteral("The page has more table rows than a workbook can hold (%1).")
                     .arg(SHEET_MAX_ROWS));
        m_in_row = true;
    }

    void close_cell()
    {
        if (!m_in_cell)
            return;
        m_in_cell = false;
        const qint64 cells = m_colspan;
        if (qint64(m_row.size()) + cells > SHEET_MAX_COLUMNS)
            fail(QStringLiteral("The page has a table row with more than %1 cells.").arg(SHEET_MAX_COLUMNS));
        m_cells += cells;
        if (m_cells > m_limits.max_cells)
            fail(QStringLiteral("The page is too large to read: more than %1 table cells.")
                     .arg(m_limits.max_cells));
        m_row.push_back(SheetCell::make_text(shown_text(m_text)));
        // The cells a spanning cell covers are empty, as in a workbook's merged cells.
        m_row.resize(m_row.size() + size_t(cells - 1));
        m_text.clear();
    }

    void close_row()
    {
        close_cell();
        if (!m_in_row)
            return;
        m_in_row = false;
        m_rows.push_back(std::move(m_row));
        m_row = SheetRow();
    }

    const SheetLimits& m_limits;
    SheetRows m_rows;
    SheetRow m_row;
    QString m_text;
    bool m_in_row = false;
    bool m_in_cell = false;
    int m_colspan = 1;
    qint64 m_cells = 0;
};

} // namespace

SheetRows parse_html_table_data(QByteArrayView data, const SheetLimits& limits)
{
    if (data.size() > limits.max_bytes)
        fail(QStringLiteral("The page is too large to read: more than %1 MB.")
                 .arg(limits.max_bytes / (1024 * 1024)));
    QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString html = decoder.decode(data);
    return TableScanner(limits).scan(html);
}

SheetRows read_html_table_rows(const QString& path, const SheetLimits& limits)
{
    // A pipe would block the open, a device feed it without end.
    core::check_input_file(path, limits.max_bytes);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
    return parse_html_table_data(file.read(limits.max_bytes + 1), limits);
}

} // namespace sheets
