// What a statement file is, told by its content, and the rows of the kinds
// that are not PDFs. The one place below the window and the command line
// that decides how a file is read: its first bytes pick the reader, its name
// only chooses between kinds of text (text named .pdf, .xlsx or .xlsm goes to
// that reader, which says why it is none) and the reader of an empty file.
#pragma once

#include "core/reading.h"
#include "core/transaction.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

namespace statement_import {

enum class StatementKind : unsigned char {
    Pdf,           // %PDF in the first 1024 bytes
    Xlsx,          // a zip archive: an Office Open XML workbook
    Xls,           // a compound file: an Excel 97-2003 workbook
    HtmlTable,     // an HTML page, as many banks' ".xls" downloads are
    Csv,           // text named .csv
    TabSeparated,  // text with tabs named .xls, .tsv or .csv
    StatementText, // any other text: a statement's lines
    Unknown,       // none of the kinds we read
};

struct StatementFileKind
{
    StatementKind kind = StatementKind::Unknown;
    // Why the file is none of the kinds we read (Unknown only).
    QString reason;
};

// Bytes of the file's start that decide its kind.
inline constexpr qsizetype STATEMENT_SNIFF_BYTES = 4096;

// The kind of a file that starts with `head`, named `file_name`.
StatementFileKind statement_kind_of(QByteArrayView head, QStringView file_name);

// The kind of the file at `path`. Throws UserError for a file that cannot be
// opened, that is no regular file, or that is larger than its kind is read.
StatementFileKind statement_file_kind(const QString& path);

// The error of a file of no kind we read: "not a statement we can read: ...".
QString unreadable_statement_error(const QString& reason);

// The names the file dialogs offer and drops take ("*.pdf", "*.xls", ...);
// what is in a file still decides how it is read.
QStringList statement_file_patterns();
QStringList sheet_file_patterns();
// The open dialog's filters of the statement PDFs, or of the other kinds
// ("Excel workbooks (*.xlsx *.xlsm *.xls)", "CSV files (*.csv)").
QStringList file_dialog_filters(bool pdf);
bool has_statement_file_name(const QString& path);

// Rows of a statement that is not a PDF, the rows that could not be read
// (spreadsheets only), how they were read (a sheet or statement text) and,
// for text, the layout that read it.
struct StatementRows
{
    core::Transactions rows;
    core::SkippedRows skipped;
    core::Reading reading;
    QString layout;
    QString method() const { return reading.label(); }
};

// One reader per kind of statement file, as the file dialogs and the import
// know it: the kind it reads, the filter it offers in the open dialog (none
// for kinds that come under another's name, as HTML pages and tab-separated
// text come as ".xls"), the names it offers, and its rows (none for a PDF,
// which import_pdf reads). Which kind a file is stays decided by
// statement_kind_of, where the order of the tests matters.
struct StatementReader
{
    StatementKind kind;
    QString filter_name;
    QStringList patterns;
    StatementRows (*read)(const QString& path);
};
const std::vector<StatementReader>& statement_readers();

// Reads the file at `path` as `kind` says. Throws UserError for a file that
// cannot be read, of an Unknown kind ("not a statement we can read"), or a
// PDF (read through import_pdf).
StatementRows read_statement_rows(const QString& path, const StatementFileKind& kind);
// The same, with the kind told by the file itself.
StatementRows read_statement_rows(const QString& path);

} // namespace statement_import
