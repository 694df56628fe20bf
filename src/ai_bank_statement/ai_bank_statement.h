// AI review: the audit that decides whether extracted rows are safe to post,
// and the repair that re-reads an unreliable statement from its page images
// through the OpenAI Responses API.
#pragma once

#include "core/audit.h"
#include "core/transaction.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace ai_bank_statement {

inline const QString AI_METHOD_LABEL = QStringLiteral("AI vision structured extraction");

// The configured OpenAI key, or empty text. Read anew on every call.
QString openai_api_key();

// The model the repair asks for (OPENAI_MODEL when set, even to empty text).
QString openai_model();

// Re-reads the statement from its first `max_pages` page images. Returns the
// rows and the label AI_METHOD_LABEL, or throws bank_parser::UserError with a
// message for the user. `timeout_ms` bounds each wait for the service.
// `password` is the opening password the import used: a protected statement
// is rendered from its unlocked copy.
std::pair<bank_parser::Transactions, QString>
repair_pdf_with_openai(const QString& pdf_path, const bank_parser::Transactions& existing_rows = {},
                       int max_pages = 8, int timeout_ms = 300000,
                       const std::optional<QString>& password = std::nullopt);

} // namespace ai_bank_statement
