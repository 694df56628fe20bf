// AI review: the audit that decides whether extracted rows are safe to post,
// and the repair that re-reads an unreliable statement from its page images
// through the OpenAI Responses API.
#pragma once

#include "core/audit.h"
#include "core/reading.h"
#include "core/transaction.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace document_text {
class PdfDocument;
}

namespace ai_bank_statement {

// The audit the repair answers to was born in this namespace and is the
// core's now; the rows are the core's too.
using namespace core;

// The reading of rows the AI review read, and its label.
inline core::Reading ai_reading()
{
    core::Reading reading;
    reading.text = core::TextRoute::AiVision;
    return reading;
}
inline const QString AI_METHOD_LABEL = ai_reading().label();

// The configured OpenAI key, or empty text. Read anew on every call.
QString openai_api_key();

// The model the repair asks for (OPENAI_MODEL when set, even to empty text).
QString openai_model();

// What one repair needs of the service, read once when it starts and passed
// to every step, so that the key store is asked once and a setting changed
// half-way cannot mix two services in one repair.
struct OpenAiSettings
{
    QString api_key; // empty: not configured
    QString model;
    QString base_url; // the service's root, without a trailing slash
};
// The settings as configured now.
OpenAiSettings openai_settings();

// Re-reads the statement from its first `max_pages` page images. Returns the
// rows and the label AI_METHOD_LABEL, or throws core::UserError with a
// message for the user. `timeout_ms` bounds each wait for the service.
// `password` is the opening password the import used: a protected statement
// is rendered from its unlocked copy.
std::pair<core::Transactions, QString>
repair_pdf_with_openai(const QString& pdf_path, const core::Transactions& existing_rows = {},
                       int max_pages = 8, int timeout_ms = 300000,
                       const std::optional<QString>& password = std::nullopt);
// The same with settings already read.
std::pair<core::Transactions, QString>
repair_pdf_with_openai(const OpenAiSettings& settings, const QString& pdf_path,
                       const core::Transactions& existing_rows = {}, int max_pages = 8,
                       int timeout_ms = 300000, const std::optional<QString>& password = std::nullopt);
// The same for a statement already opened (and unlocked) by the import.
std::pair<core::Transactions, QString> repair_pdf_with_openai(const OpenAiSettings& settings,
                                                              const document_text::PdfDocument& document,
                                                              const core::Transactions& existing_rows,
                                                              int max_pages, int timeout_ms);

} // namespace ai_bank_statement
