// Importing one statement file, the same way for the window and the command
// line: what the file holds picks its reader; a PDF is opened once (asking
// for its password through a callback) and every route, the audit and the
// AI review read that one opened document.
#pragma once

#include "bank_parser/pdf.h"
#include "statement_import/statement_file.h"

#include <QString>
#include <functional>
#include <optional>

namespace statement_import {

struct PdfImportOptions
{
    bool use_ocr = true;
    // Tried first; the callback is asked only when the file needs one and
    // this is not it.
    std::optional<QString> password;
    // Run the AI review when the audit finds the rows unreliable and a key
    // is set.
    bool ai_review = true;
    // Offline OCR page limit for this import (the user agreed to wait);
    // nothing keeps the setting.
    std::optional<int> max_ocr_pages;
    // The OCR settings the program read for this import; nothing: they are
    // read from the environment when the file is.
    std::optional<document_text::OcrSettings> ocr_settings;
};

struct PdfImportCallbacks
{
    document_text::StatusCallback status;
    // The password for a locked file (its name given), or nothing when the
    // user gives none. Called at most once per file; may block.
    std::function<std::optional<QString>(const QString& file_name)> ask_password;
    // The reader (parse_pdf with the import's OCR settings when empty); the
    // window's tests put theirs here.
    std::function<bank_parser::PdfStatement(const QString& path, const std::optional<QString>& password,
                                            const document_text::StatusCallback& status)>
        read;
    // The reader of the kinds that are not PDFs (read_statement_rows when
    // empty); the window's tests put theirs here.
    std::function<StatementRows(const QString& path, const StatementFileKind& kind)> read_rows;
};

struct PdfImport
{
    bank_parser::PdfStatement statement; // rows, how they were read, the layout
    // What the file holds (Unknown when that could not be told).
    StatementKind kind = StatementKind::Unknown;
    // Rows of a spreadsheet that could not be read.
    core::SkippedRows skipped;
    // The user's message when the file could not be read (empty otherwise).
    QString error;
    // The file is locked and no password was given, or the one given failed.
    bool password_problem = false;
    // The file is locked and the password callback gave nothing.
    bool no_password_given = false;
    // Something other than the reader's own error stopped the read.
    bool unexpected_error = false;
    // Items the audit left for the user to review (0 when the rows are
    // reliable or the AI review repaired them).
    int review_items = 0;
    // The file's page count when the offline OCR page limit stopped the read.
    int pages_over_ocr_limit = 0;
};

PdfImport import_pdf(const QString& path, const PdfImportOptions& options,
                     const PdfImportCallbacks& callbacks);

// One import of a file of any kind we read; the PDF options and callbacks
// apply to a PDF. A file of no kind we read, or whose every row was
// unreadable, comes back with its error, never as an empty statement.
using FileImport = PdfImport;
FileImport import_file(const QString& path, const PdfImportOptions& options,
                       const PdfImportCallbacks& callbacks);

} // namespace statement_import
