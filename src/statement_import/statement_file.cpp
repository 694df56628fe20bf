// Files are named by whoever saved them: banks send HTML pages and text as
// ".xls", PDFs lose their suffix in mail. So the first bytes decide the
// reader, and a name only settles what text is (a CSV, a tab-separated
// sheet, a statement's lines).
#include "statement_import/statement_file.h"

#include "bank_parser/bank_parser.h"
#include "bank_parser/excel_statement.h"
#include "core/input_file.h"
#include "sheets/csv_reader.h"
#include "sheets/html_table_reader.h"
#include "sheets/xls_reader.h"
#include "sheets/xlsx_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace statement_import {

namespace {

using core::UserError;

constexpr QByteArrayView ZIP_MAGIC("PK\x03\x04", 4);
constexpr QByteArrayView CFB_MAGIC("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// Where a PDF's header may stand: readers accept junk before it.
constexpr qsizetype PDF_HEADER_WINDOW = 1024;

// The head as text, when it is text: UTF-8 without NULs (a sequence cut at
// the head's end is no fault), UTF-16 with its byte-order mark, or 8-bit
// text without the control characters of binary data.
std::optional<QString> text_of(QByteArrayView head)
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    if (head.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        head = head.sliced(2);
    } else if (head.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        head = head.sliced(2);
    }
    QStringDecoder decoder(encoding);
    QString text = decoder(head);
    if (!decoder.hasError()) {
        if (text.contains(QChar(u'\0')))
            return std::nullopt;
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    }
    if (encoding != QStringDecoder::Utf8 || head.contains('\0'))
        return std::nullopt;
    // Older systems write text in an 8-bit code page; its reader says what
    // it makes of that (the CSV reader asks for UTF-8). Control characters
    // other than a printed report's (form feeds, escapes, overstrikes, DOS's
    // end mark) mark binary data.
    text = QString::fromLatin1(head);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v' && u != 0x08 &&
            u != 0x1A && u != 0x1B)
            return std::nullopt;
    }
    return text;
}

bool is_html(const QString& text)
{
    // Leading white space, comments and an XML declaration are passed over.
    static const QRegularExpression html(
        QStringLiteral(
            "^(?:\\s|<!--.*?-->|<\\?xml[^>]*>)*<(?:!doctype\\s+html|html|table|head|body|meta)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return html.match(text).hasMatch();
}

bool is_spreadsheet_xml(const QString& text)
{
    return text.contains(QLatin1String("urn:schemas-microsoft-com:office:spreadsheet")) &&
           text.contains(QLatin1String("<Workbook"));
}

// Tab-separated text has a tab in one of its first lines; a statement's text
// lines seldom do, and a CSV's header never.
bool has_tabbed_line(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size() && i < 20; ++i) {
        if (lines.at(i).contains(QLatin1Char('\t')))
            return true;
    }
    return false;
}

QString first_bytes(QByteArrayView head)
{
    return QString::fromLatin1(head.first(std::min<qsizetype>(head.size(), 8)).toByteArray().toHex(' '))
        .toUpper();
}

StatementFileKind unknown(const QString& reason)
{
    return {StatementKind::Unknown, reason};
}

QByteArray read_head(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
    return file.read(STATEMENT_SNIFF_BYTES);
}

QString statement_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
    // The bound holds even if the file grows while it is read.
    const QByteArray bytes = file.read(core::TEXT_INPUT_LIMIT + 1);
    if (bytes.size() > core::TEXT_INPUT_LIMIT)
        throw UserError(QStringLiteral("The file is too large to read as a statement: more than %1 MB.")
                            .arg(core::TEXT_INPUT_LIMIT / (1024 * 1024)));
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        text = text_of(bytes).value_or(QString());
    } else {
        // Invalid UTF-8 past the head turns into replacement characters; it
        // never stops the read.
        text = QString::fromUtf8(bytes);
    }
    // One line of many megabytes is no statement: refusing it here keeps the
    // parsers' copies of the text from growing to gigabytes.
    qsizetype line = 1;
    qsizetype line_start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), line_start);
        const qsizetype length = (end < 0 ? text.size() : end) - line_start;
        if (length > core::TEXT_LINE_LIMIT)
            throw UserError(
                QStringLiteral("Line %1 is longer than %2 MB: the file is not readable as a statement.")
                    .arg(line)
                    .arg(core::TEXT_LINE_LIMIT / (1024 * 1024)));
        if (end < 0)
            break;
        line_start = end + 1;
        ++line;
    }
    return text;
}

StatementRows read_sheet(const QString& path, const sheets::SheetRows& rows)
{
    StatementRows read;
    read.rows = bank_parser::parse_sheet_statement(rows, QFileInfo(path).fileName(), &read.skipped).first;
    read.reading.text = core::TextRoute::Sheet;
    return read;
}

StatementRows read_xlsx(const QString& path)
{
    return read_sheet(path, sheets::read_xlsx_active_sheet(path));
}

StatementRows read_xls(const QString& path)
{
    return read_sheet(path, sheets::read_xls_first_sheet(path));
}

StatementRows read_html_table(const QString& path)
{
    return read_sheet(path, sheets::read_html_table_rows(path));
}

StatementRows read_csv(const QString& path)
{
    return read_sheet(path, sheets::read_csv_rows(path));
}

StatementRows read_tab_separated(const QString& path)
{
    return read_sheet(path, sheets::read_csv_rows(path, {}, u'\t'));
}

StatementRows read_text(const QString& path)
{
    StatementRows read;
    read.rows =
        bank_parser::parse_statement_text(statement_text(path), QFileInfo(path).fileName(), &read.layout);
    read.reading.text = core::TextRoute::StatementText;
    return read;
}

} // namespace

StatementFileKind statement_kind_of(QByteArrayView head, QStringView file_name)
{
    const qsizetype dot = file_name.lastIndexOf(u'.');
    const QString suffix = dot < 0 ? QString() : file_name.mid(dot + 1).toString().toLower();
    if (head.isEmpty()) {
        // Nothing to tell the kind by: the reader the name asks for says
        // what it makes of an empty file.
        if (suffix == u"pdf")
            return {StatementKind::Pdf, {}};
        if (suffix == u"xlsx" || suffix == u"xlsm")
            return {StatementKind::Xlsx, {}};
        if (suffix == u"xls")
            return {StatementKind::Xls, {}};
        if (suffix == u"csv")
            return {StatementKind::Csv, {}};
        return {StatementKind::StatementText, {}};
    }
    if (head.startsWith(ZIP_MAGIC))
        return {StatementKind::Xlsx, {}};
    if (head.startsWith(CFB_MAGIC))
        return {StatementKind::Xls, {}};
    if (head.first(std::min(head.size(), PDF_HEADER_WINDOW)).indexOf(QByteArrayView("%PDF")) >= 0)
        return {StatementKind::Pdf, {}};
    const std::optional<QString> text = text_of(head);
    if (!text)
        return unknown(QStringLiteral("it is not a PDF, an Excel workbook, an HTML table or text "
                                      "(it begins with the bytes %1)")
                           .arg(first_bytes(head)));
    if (is_html(*text))
        return {StatementKind::HtmlTable, {}};
    // Some sites put a heading or a style block before the table; named as a
    // workbook or a page, a head that holds a table is that page.
    static const QRegularExpression table_tag(QStringLiteral("<table\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    const bool page_name = suffix == u"xls" || suffix == u"xlsx" || suffix == u"htm" || suffix == u"html";
    if (page_name && table_tag.match(*text).hasMatch())
        return {StatementKind::HtmlTable, {}};
    if (is_spreadsheet_xml(*text))
        return unknown(QStringLiteral("it is an Excel 2003 XML spreadsheet; save it as an .xlsx workbook "
                                      "and import it again"));
    const bool tabbed = has_tabbed_line(*text);
    if (suffix == u"csv") {
        // A header of tabs and no comma: Excel's "Text (Tab delimited)" named .csv.
        const QString first_line = text->section(QLatin1Char('\n'), 0, 0);
        return {first_line.contains(QLatin1Char('\t')) && !first_line.contains(QLatin1Char(','))
                    ? StatementKind::TabSeparated
                    : StatementKind::Csv,
                {}};
    }
    if (tabbed && (suffix == u"xls" || suffix == u"xlsx" || suffix == u"tsv" || suffix == u"tab"))
        return {StatementKind::TabSeparated, {}};
    // Text named as a PDF or an Office Open workbook was meant to be one: its
    // reader says why it is not, rather than the text reading to no rows.
    // Banks do send statement text named .xls, so that stays text.
    if (suffix == u"pdf")
        return {StatementKind::Pdf, {}};
    if (suffix == u"xlsx" || suffix == u"xlsm")
        return {StatementKind::Xlsx, {}};
    return {StatementKind::StatementText, {}};
}

StatementFileKind statement_file_kind(const QString& path)
{
    // A pipe would block the open, a device feed the reader without end.
    core::check_input_file(path, core::PDF_INPUT_LIMIT);
    const StatementFileKind kind = statement_kind_of(read_head(path), QFileInfo(path).fileName());
    if (kind.kind != StatementKind::Pdf)
        core::check_input_file(path, std::max(core::SHEET_INPUT_LIMIT, core::TEXT_INPUT_LIMIT));
    return kind;
}

QString unreadable_statement_error(const QString& reason)
{
    return QStringLiteral("not a statement we can read: %1").arg(reason);
}

QStringList sheet_file_patterns()
{
    QStringList patterns;
    for (const StatementReader& reader : statement_readers()) {
        if (reader.kind != StatementKind::Pdf)
            patterns += reader.patterns;
    }
    return patterns;
}

QStringList file_dialog_filters(bool pdf)
{
    // Readers that share a filter name share one filter, in the table's order.
    QStringList names;
    QList<QStringList> patterns;
    for (const StatementReader& reader : statement_readers()) {
        if ((reader.kind == StatementKind::Pdf) != pdf || reader.filter_name.isEmpty())
            continue;
        const qsizetype at = names.indexOf(reader.filter_name);
        if (at < 0) {
            names.append(reader.filter_name);
            patterns.append(reader.patterns);
        } else {
            patterns[at] += reader.patterns;
        }
    }
    QStringList filters;
    for (qsizetype i = 0; i < names.size(); ++i)
        filters.append(QStringLiteral("%1 (%2)").arg(names[i], patterns[i].join(QLatin1Char(' '))));
    return filters;
}

QStringList statement_file_patterns()
{
    QStringList patterns;
    for (const StatementReader& reader : statement_readers())
        patterns += reader.patterns;
    return patterns;
}

bool has_statement_file_name(const QString& path)
{
    const QString suffix = QStringLiteral("*.") + QFileInfo(path).suffix().toLower();
    return statement_file_patterns().contains(suffix);
}

const std::vector<StatementReader>& statement_readers()
{
    static const std::vector<StatementReader> readers{
        {StatementKind::Pdf, QStringLiteral("PDF files"), {QStringLiteral("*.pdf")}, nullptr},
        {StatementKind::Xlsx,
         QStringLiteral("Excel workbooks"),
         {QStringLiteral("*.xlsx"), QStringLiteral("*.xlsm")},
         read_xlsx},
        // Banks' ".xls" downloads are Excel 97-2003 workbooks, HTML pages or
        // tab-separated text: the name is offered once, the content decides.
        {StatementKind::Xls, QStringLiteral("Excel workbooks"), {QStringLiteral("*.xls")}, read_xls},
        {StatementKind::HtmlTable, {}, {}, read_html_table},
        {StatementKind::Csv, QStringLiteral("CSV files"), {QStringLiteral("*.csv")}, read_csv},
        {StatementKind::TabSeparated, {}, {}, read_tab_separated},
        {StatementKind::StatementText, {}, {}, read_text},
    };
    return readers;
}

StatementRows read_statement_rows(const QString& path, const StatementFileKind& kind)
{
    if (kind.kind == StatementKind::Unknown)
        throw UserError(unreadable_statement_error(kind.reason));
    for (const StatementReader& reader : statement_readers()) {
        if (reader.kind != kind.kind)
            continue;
        if (!reader.read)
            throw UserError(QStringLiteral("This is a PDF statement; import it as a PDF."));
        return reader.read(path);
    }
    throw UserError(unreadable_statement_error(QStringLiteral("no reader reads its kind")));
}

StatementRows read_statement_rows(const QString& path)
{
    return read_statement_rows(path, statement_file_kind(path));
}

} // namespace statement_import
