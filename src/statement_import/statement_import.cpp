#include "statement_import/statement_import.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "core/error_text.h"

#include <QFileInfo>

namespace statement_import {

namespace {

using core::error_text;

void report(const document_text::StatusCallback& status, const QString& message)
{
    if (status)
        status(message);
}

// Repairs unreliable rows through the AI review, or marks them for review.
// The pages are drawn from the document the rows were read from (a locked
// statement stays unlocked with the password the read used); without one (a
// reader of the caller's own) the file is opened again with that password.
void review(const QString& path, const std::optional<QString>& password,
            const document_text::PdfDocument* document, const PdfImportCallbacks& callbacks,
            PdfImport& result)
{
    const auto issues = core::audit_transactions(result.statement.rows);
    if (issues.empty() || core::is_reliable_extraction(result.statement.rows))
        return;
    // Read once: the key store is asked once, and the repair uses what was checked.
    const ai_bank_statement::OpenAiSettings settings = ai_bank_statement::openai_settings();
    if (!settings.api_key.isEmpty()) {
        report(callbacks.status, QStringLiteral("running AI review for date/amount validation..."));
        try {
            auto repaired = document ? ai_bank_statement::repair_pdf_with_openai(
                                           settings, *document, result.statement.rows, 8, 300000)
                                     : ai_bank_statement::repair_pdf_with_openai(
                                           settings, path, result.statement.rows, 8, 300000, password);
            result.statement.rows = std::move(repaired.first);
            result.statement.reading = ai_bank_statement::ai_reading();
            result.statement.layout = QString(); // no text parser's rows were taken
            return;
        } catch (const std::exception& error) {
            report(callbacks.status, QStringLiteral("AI review failed. %1").arg(error_text(error).left(220)));
        }
    }
    result.statement.reading.left_for_review = true;
    result.review_items = int(issues.size());
    report(callbacks.status, QStringLiteral("imported with %1 item(s) to review.").arg(issues.size()));
}

} // namespace

PdfImport import_pdf(const QString& path, const PdfImportOptions& options,
                     const PdfImportCallbacks& callbacks)
{
    PdfImport result;
    // The limit the user agreed to holds for the settings and, on this
    // thread, for a reader of the caller's own.
    std::optional<document_text::OcrPageLimit> limit;
    if (options.max_ocr_pages)
        limit.emplace(*options.max_ocr_pages);
    // Only the standard reader takes them; read once for every attempt, so
    // that a file read again with its password is read with the same ones.
    std::optional<document_text::OcrSettings> settings;
    if (!callbacks.read) {
        settings = options.ocr_settings ? *options.ocr_settings
                   : options.use_ocr    ? document_text::ocr_settings_from_environment()
                                        : document_text::OcrSettings();
        if (options.max_ocr_pages)
            settings->max_ocr_pages = *options.max_ocr_pages;
    }
    std::optional<QString> password = options.password;
    // Opened once: every route of the read, the page count and the AI review
    // read this one unlocked document.
    std::shared_ptr<const document_text::PdfDocument> document;
    bool asked = false;
    for (;;) {
        try {
            if (callbacks.read) {
                result.statement = callbacks.read(path, password, callbacks.status);
            } else {
                document = document_text::PdfDocument::open(path, password);
                result.statement =
                    bank_parser::parse_pdf(*settings, *document, options.use_ocr, callbacks.status);
            }
            break;
        } catch (const core::PdfPasswordRequired& error) {
            if (!asked && callbacks.ask_password) {
                asked = true;
                if ((password = callbacks.ask_password(QFileInfo(path).fileName())))
                    continue;
                result.no_password_given = true;
            }
            result.error = error.message();
            result.password_problem = true;
            return result;
        } catch (const core::UserError& error) {
            result.error = error.message();
            result.password_problem = password.has_value() && asked;
            return result;
        } catch (const std::exception& error) {
            result.error = error_text(error);
            result.unexpected_error = true;
            return result;
        }
    }
    if (result.statement.rows.empty()) {
        if (options.use_ocr && result.statement.reading.stopped_by_ocr_page_limit()) {
            try {
                result.pages_over_ocr_limit = document ? document_text::pdf_page_count(*document)
                                                       : document_text::pdf_page_count(path, password);
            } catch (const std::exception&) {
                // The count only sizes a question; the read's own outcome stands.
            }
        }
        return result;
    }
    if (options.ai_review)
        review(path, password, document.get(), callbacks, result);
    return result;
}

FileImport import_file(const QString& path, const PdfImportOptions& options,
                       const PdfImportCallbacks& callbacks)
{
    FileImport result;
    StatementFileKind kind;
    try {
        kind = statement_file_kind(path);
    } catch (const core::UserError& error) {
        result.error = error.message();
        return result;
    }
    if (kind.kind == StatementKind::Pdf) {
        result = import_pdf(path, options, callbacks);
        result.kind = kind.kind;
        return result;
    }
    result.kind = kind.kind;
    if (kind.kind == StatementKind::Unknown) {
        result.error = unreadable_statement_error(kind.reason);
        return result;
    }
    // One file's failure is that file's error; the other files of an import still run.
    try {
        StatementRows read =
            callbacks.read_rows ? callbacks.read_rows(path, kind) : read_statement_rows(path, kind);
        result.statement.rows = std::move(read.rows);
        result.statement.reading = read.reading;
        result.statement.layout = read.layout;
        result.skipped = std::move(read.skipped);
        if (result.statement.rows.empty() && !result.skipped.empty()) {
            // Every row was unreadable: that is a failure, not an empty statement.
            const core::SkippedRow& first = result.skipped.front();
            result.error = QStringLiteral("No transaction row could be read (%1 row(s) not read; %2: %3).")
                               .arg(result.skipped.size())
                               .arg(first.where, first.reason);
        }
    } catch (const core::UserError& error) {
        result.error = error.message();
    } catch (const std::bad_alloc&) {
        result.error = QStringLiteral("Not enough memory to read the file.");
    } catch (const std::exception& error) {
        result.error = error_text(error);
        result.unexpected_error = true;
    }
    return result;
}

} // namespace statement_import
