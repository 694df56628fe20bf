// Module-private helpers of ai_bank_statement, declared here for the tests.
#pragma once

#include "ai_bank_statement/ai_bank_statement.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace ai_bank_statement {

// The structured result inside a Responses API body.
QJsonObject _extract_response_json(const QJsonObject& body);

// PNG images of the first pages, in page order. A protected file is rendered
// from its unlocked copy (with `password`, or the passwords tried silently);
// none when it cannot be unlocked.
QList<QByteArray> _render_pdf_pages(const QString& pdf_path, int max_pages,
                                    const std::optional<QString>& password = std::nullopt);

// The request body, members in the documented order.
QByteArray _build_request_body(const QString& model, const QString& instruction,
                               const QList<QByteArray>& pngs);

// The instruction sent with the page images.
QString _instruction_text(qsizetype existing_row_count);

// Key files in lookup order.
QStringList _openai_key_files();

// The folder that holds the program's key files and other data.
QString _program_data_root();

// Base address of the Responses endpoint (OPENAI_BASE_URL, else the public service).
QString _openai_base_url();

} // namespace ai_bank_statement
