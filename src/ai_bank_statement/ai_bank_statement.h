// AI review: the audit that decides whether extracted rows are safe to post,
// and the repair that re-reads an unreliable statement from its page images
// through the OpenAI Responses API.
#pragma once

#include "bank_parser/bank_parser.h"

#include <QString>
#include <utility>
#include <vector>

namespace ai_bank_statement {

// One audit finding. `field` is "date", "narration", "amount" or "balance".
struct ExtractionIssue
{
    int row_index = 0;
    QString field;
    QString message;
};

inline const QString AI_METHOD_LABEL = QStringLiteral("AI vision structured extraction");

std::vector<ExtractionIssue> audit_transactions(const bank_parser::Transactions& rows, double tolerance = 0.05);

// Not empty, and no issue on a date, an amount or a balance.
bool is_reliable_extraction(const bank_parser::Transactions& rows);

// The configured OpenAI key, or empty text. Read anew on every call.
QString openai_api_key();

// The model the repair asks for (OPENAI_MODEL when set, even to empty text).
QString openai_model();

// Re-reads the statement from its first `max_pages` page images. Returns the
// rows and the label AI_METHOD_LABEL, or throws bank_parser::UserError with a
// message for the user. `timeout_ms` bounds each wait for the service.
std::pair<bank_parser::Transactions, QString>
repair_pdf_with_openai(const QString& pdf_path, const bank_parser::Transactions& existing_rows = {},
                       int max_pages = 8, int timeout_ms = 300000);

} // namespace ai_bank_statement
