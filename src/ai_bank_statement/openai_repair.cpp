// Re-reading an unreliable statement from its page images: the request to the
// OpenAI Responses API, the structured answer, and its own audit.
#include "core/json_text.h"
#include "document_text/page_images.h"
#include "internal.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <memory>

namespace ai_bank_statement {

using core::json_string;
using core::UserError;

namespace {

// The answer's shape: {"rows":[{date, narration, reference, debit, credit, balance}]}.
QString response_schema()
{
    QStringList properties;
    for (const char* name : {"date", "narration", "reference"})
        properties.append(QStringLiteral("\"%1\":{\"type\":\"string\"}").arg(QLatin1String(name)));
    for (const char* name : {"debit", "credit", "balance"})
        properties.append(QStringLiteral("\"%1\":{\"type\":\"number\"}").arg(QLatin1String(name)));
    const QString row =
        QStringLiteral("{\"type\":\"object\",\"additionalProperties\":false,\"properties\":{%1},"
                       "\"required\":[\"date\",\"narration\",\"reference\",\"debit\",\"credit\","
                       "\"balance\"]}")
            .arg(properties.join(QLatin1Char(',')));
    return QStringLiteral("{\"type\":\"object\",\"additionalProperties\":false,\"properties\":{\"rows\":"
                          "{\"type\":\"array\",\"items\":%1}},\"required\":[\"rows\"]}")
        .arg(row);
}

double number_member(const QJsonObject& element, const char* name, int row)
{
    const QJsonValue value = element.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        return 0.0;
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    throw UserError(
        QStringLiteral("AI response row %1 has a non-numeric %2.").arg(row + 1).arg(QLatin1String(name)));
}

QString text_member(const QJsonObject& element, const char* name)
{
    const QJsonValue value = element.value(QLatin1String(name));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return QString();
}

QByteArray post_request(const QByteArray& body, const OpenAiSettings& settings, int timeout_ms)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(settings.base_url + QStringLiteral("/v1/responses")));
    request.setRawHeader("Authorization", "Bearer " + settings.api_key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    bool timed_out = false;
    QNetworkReply* reply = manager.post(request, body);
    // The time-out applies to each wait: any progress restarts it.
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &idle, [&] { idle.start(timeout_ms); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, [&] { idle.start(timeout_ms); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start(timeout_ms);
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    std::unique_ptr<QNetworkReply> owned(reply);

    if (timed_out)
        throw UserError(
            QStringLiteral("The OpenAI request timed out after %1 seconds.").arg(timeout_ms / 1000.0));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        throw UserError(QStringLiteral("HTTP Error %1: %2").arg(status).arg(reason));
    }
    if (reply->error() != QNetworkReply::NoError)
        throw UserError(QStringLiteral("Could not reach the OpenAI service: %1").arg(reply->errorString()));
    return reply->readAll();
}

} // namespace

QString _instruction_text(qsizetype existing_row_count)
{
    QString text = QStringLiteral(
        "Extract the bank statement transaction table exactly. Return only real transaction rows, not "
        "headers, "
        "addresses, account summaries, opening balance rows, closing balance rows, page footers, totals, or "
        "legends. Each row must contain date in YYYY-MM-DD, particulars/narration, reference if visible, "
        "debit "
        "amount, credit amount, and running balance. If the statement has one Amount column with balance, "
        "infer "
        "debit/credit from running balance. Preserve multi-line particulars by joining them with spaces. Do "
        "not "
        "guess unreadable rows; omit rows that cannot be read with confidence.");
    if (existing_row_count > 0) {
        text += QStringLiteral(
                    "\nExisting local parser found %1 rows but failed audit. Use the PDF image as source "
                    "of truth.")
                    .arg(existing_row_count);
    }
    return text;
}

QByteArray _build_request_body(const QString& model, const QString& instruction,
                               const QList<QByteArray>& pngs)
{
    QStringList content{
        QStringLiteral("{\"type\":\"input_text\",\"text\":%1}").arg(json_string(instruction))};
    for (const QByteArray& png : pngs) {
        content.append(QStringLiteral("{\"type\":\"input_image\",\"image_url\":\"data:image/png;base64,%1\"}")
                           .arg(QString::fromLatin1(png.toBase64())));
    }
    const QString body =
        QStringLiteral("{\"model\":%1,\"input\":[{\"role\":\"user\",\"content\":[%2]}],\"text\":{\"format\":"
                       "{\"type\":\"json_schema\",\"name\":\"bank_statement_extraction\",\"strict\":true,"
                       "\"schema\":%3}}}")
            .arg(json_string(model), content.join(QLatin1Char(',')), response_schema());
    return body.toUtf8();
}

QJsonObject _extract_response_json(const QJsonObject& body)
{
    auto parse = [](const QString& text) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw UserError(
                QStringLiteral("AI response JSON could not be read: %1").arg(error.errorString()));
        return doc.object();
    };
    const QJsonValue output_text = body.value(QLatin1String("output_text"));
    if (output_text.isString() && !output_text.toString().trimmed().isEmpty())
        return parse(output_text.toString());
    const QJsonValue output = body.value(QLatin1String("output"));
    if (output.isArray()) {
        for (const QJsonValue& element : output.toArray()) {
            const QJsonValue content = element.toObject().value(QLatin1String("content"));
            if (!element.isObject() || !content.isArray())
                continue;
            for (const QJsonValue& part : content.toArray()) {
                const QJsonValue text = part.toObject().value(QLatin1String("text"));
                if (part.isObject() && text.isString() && !text.toString().trimmed().isEmpty())
                    return parse(text.toString());
            }
        }
    }
    throw UserError(QStringLiteral("AI response did not contain JSON output."));
}

QList<QByteArray> _render_pdf_pages(const QString& pdf_path, int max_pages,
                                    const std::optional<QString>& password)
{
    return document_text::render_pdf_pages_png(pdf_path, max_pages, password);
}

std::pair<core::Transactions, QString> repair_pdf_with_openai(const QString& pdf_path,
                                                              const core::Transactions& existing_rows,
                                                              int max_pages, int timeout_ms,
                                                              const std::optional<QString>& password)
{
    return repair_pdf_with_openai(openai_settings(), pdf_path, existing_rows, max_pages, timeout_ms,
                                  password);
}

std::pair<core::Transactions, QString> repair_pdf_with_openai(const OpenAiSettings& settings,
                                                              const QString& pdf_path,
                                                              const core::Transactions& existing_rows,
                                                              int max_pages, int timeout_ms,
                                                              const std::optional<QString>& password)
{
    if (settings.api_key.isEmpty())
        throw UserError(QStringLiteral("OpenAI API key is not configured."));
    std::shared_ptr<const document_text::PdfDocument> document;
    try {
        document = document_text::PdfDocument::open(pdf_path, password);
    } catch (const std::exception&) {
        throw UserError(QStringLiteral("Could not render PDF pages for AI review."));
    }
    return repair_pdf_with_openai(settings, *document, existing_rows, max_pages, timeout_ms);
}

std::pair<core::Transactions, QString> repair_pdf_with_openai(const OpenAiSettings& settings,
                                                              const document_text::PdfDocument& document,
                                                              const core::Transactions& existing_rows,
                                                              int max_pages, int timeout_ms)
{
    if (settings.api_key.isEmpty())
        throw UserError(QStringLiteral("OpenAI API key is not configured."));
    const QString& pdf_path = document.path();
    const QList<QByteArray> pngs = document_text::render_pdf_pages_png(document, max_pages);
    if (pngs.isEmpty())
        throw UserError(QStringLiteral("Could not render PDF pages for AI review."));

    const QByteArray body =
        _build_request_body(settings.model, _instruction_text(qsizetype(existing_rows.size())), pngs);
    const QByteArray answer = post_request(body, settings, timeout_ms);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromUtf8(answer).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw UserError(QStringLiteral("AI response was not valid JSON: %1").arg(error.errorString()));
    const QJsonObject result = _extract_response_json(doc.object());

    core::Transactions rows;
    const QString source = QFileInfo(pdf_path).fileName();
    const QJsonArray elements = result.value(QLatin1String("rows")).toArray();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QJsonObject element = elements[i].toObject();
        core::Transaction row;
        row.date = text_member(element, "date").trimmed();
        row.narration = text_member(element, "narration").simplified();
        if (row.narration.isEmpty())
            row.narration = QStringLiteral("Bank transaction");
        row.reference = text_member(element, "reference").trimmed();
        row.debit = std::fabs(number_member(element, "debit", int(i)));
        row.credit = std::fabs(number_member(element, "credit", int(i)));
        row.balance = number_member(element, "balance", int(i));
        row.source = source;
        rows.push_back(row);
    }

    const std::vector<ExtractionIssue> issues = audit_transactions(rows);
    if (!issues.empty()) {
        QStringList sample;
        for (size_t i = 0; i < issues.size() && i < 5; ++i)
            sample.append(issues[i].field + QStringLiteral(": ") + issues[i].message);
        throw UserError(QStringLiteral("AI extraction still failed validation: %1")
                            .arg(sample.join(QStringLiteral("; "))));
    }
    return {rows, AI_METHOD_LABEL};
}

} // namespace ai_bank_statement
