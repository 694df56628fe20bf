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
void review(const QString& path, const std::optional<QString>& password, const PdfImportCallbacks& callbacks,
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
            // The pages are rendered from the file as it was opened: a
            // locked statement needs the password the read used.
            auto [rows, method] = ai_bank_statement::repair_pdf_with_openai(
                settings, path, result.statement.rows, 8, 300000, password);
            result.statement.rows = std::move(rows);
            result.statement.method = method;
            result.statement.layout = QString(); // no text parser's rows were taken
            return;
        } catch (const std::exception& error) {
            report(callbacks.status, QStringLiteral("AI review failed. %1").arg(error_text(error).left(220)));
        }
    }
    result.statement.method += QStringLiteral(" review");
    result.review_items = int(issues.size());
    report(callbacks.status, QStringLiteral("imported with %1 item(s) to review.").arg(issues.size()));
}

} // namespace

bool stopped_by_ocr_page_limit(const QString& method)
{
    return method.contains(QLatin1String("Scanned Dark PDF Not Accepting")) ||
           method.startsWith(QLatin1String("OCR skipped"));
}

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
    bool asked = false;
    for (;;) {
        try {
            result.statement = callbacks.read ? callbacks.read(path, password, callbacks.status)
                                              : bank_parser::parse_pdf(*settings, path, options.use_ocr,
                                                                       password, callbacks.status);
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
        if (options.use_ocr && stopped_by_ocr_page_limit(result.statement.method)) {
            try {
                result.pages_over_ocr_limit = document_text::pdf_page_count(path, password);
            } catch (const std::exception&) {
                // The count only sizes a question; the read's own outcome stands.
            }
        }
        return result;
    }
    if (options.ai_review)
        review(path, password, callbacks, result);
    return result;
}

} // namespace statement_import
