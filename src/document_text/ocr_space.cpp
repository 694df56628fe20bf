// The OCR.space client: uploads a whole PDF and returns the recognised text.
// It never raises for the exchange with the service; empty text tells the
// caller to fall back.
#include "document_text/key_store.h"
#include "internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <memory>

#ifndef CORVANE_OCR_SPACE_DEFAULT_KEY
#define CORVANE_OCR_SPACE_DEFAULT_KEY ""
#endif

namespace document_text {

namespace {

// The first set and non-empty variable of `names`, or `fallback`.
QString setting(std::initializer_list<const char*> names, const QString& fallback, bool trim = false)
{
    for (const char* name : names) {
        QString value = qEnvironmentVariable(name);
        if (trim)
            value = value.trimmed();
        if (!value.isEmpty())
            return value;
    }
    return fallback;
}

// Python-like truth of a JSON value: true, a non-zero number, a non-empty text, array or object.
bool truthy(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
        return !value.toArray().isEmpty();
    case QJsonValue::Object:
        return !value.toObject().isEmpty();
    default:
        return false;
    }
}

QString as_text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QString text_from_response(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject root = document.object();
    if (truthy(root.value(QLatin1String("IsErroredOnProcessing"))))
        return {};
    const QJsonValue results = root.value(QLatin1String("ParsedResults"));
    if (!results.isArray())
        return {};
    QStringList pages;
    for (const QJsonValue& result : results.toArray()) {
        if (!result.isObject())
            continue;
        const QString text = as_text(result.toObject().value(QLatin1String("ParsedText"))).trimmed();
        if (!text.isEmpty())
            pages.append(text);
    }
    return pages.join(QLatin1Char('\n'));
}

} // namespace

QString _ocr_space_default_key()
{
    return QStringLiteral(CORVANE_OCR_SPACE_DEFAULT_KEY).trimmed();
}

QString _ocr_space_api_key()
{
    const QString from_environment = setting({"OCR_SPACE_API_KEY", "HARROWELL_OCR_SPACE_API_KEY"}, {}, true);
    if (!from_environment.isEmpty())
        return from_environment;
    const QString stored = read_stored_key(QStringLiteral("ocr_space_api_key"));
    if (!stored.isEmpty())
        return stored;
    QStringList files;
    for (const char* root_variable : {"PROGRAMDATA", "LOCALAPPDATA"}) {
        const QString root = qEnvironmentVariable(root_variable).trimmed();
        if (root.isEmpty())
            continue;
        for (const char* folder : {"Harrowell Infotech PDF to Tally", "Corvane PDF to Tally"})
            files.append(
                QDir(root).filePath(QString::fromLatin1(folder) + QStringLiteral("/ocr_space_api_key.txt")));
    }
    if (QCoreApplication::instance())
        files.append(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ocr_space_api_key.txt")));
    for (const QString& file : files) {
        const QString key = read_key_file(file);
        if (!key.isEmpty())
            return key;
    }
    return _ocr_space_default_key();
}

int _ocr_space_timeout_seconds()
{
    bool ok = false;
    const int seconds =
        setting({"HARROWELL_OCR_SPACE_TIMEOUT", "OCR_SPACE_TIMEOUT"}, {}).trimmed().toInt(&ok);
    return ok ? qMax(30, seconds) : 240;
}

QString _ocr_space_endpoint()
{
    return setting({"HARROWELL_OCR_SPACE_URL", "OCR_SPACE_URL"}, OcrSpaceSettings().endpoint);
}

OcrSpaceSettings _ocr_space_settings_from_environment()
{
    const OcrSpaceSettings defaults;
    OcrSpaceSettings settings;
    settings.endpoint = _ocr_space_endpoint();
    settings.timeout_seconds = _ocr_space_timeout_seconds();
    settings.language = setting({"HARROWELL_OCR_SPACE_LANGUAGE", "OCR_SPACE_LANGUAGE"}, defaults.language);
    settings.table = setting({"HARROWELL_OCR_SPACE_TABLE", "OCR_SPACE_TABLE"}, defaults.table);
    settings.engine = setting({"HARROWELL_OCR_SPACE_ENGINE", "OCR_SPACE_ENGINE"}, defaults.engine);
    return settings;
}

namespace {

QByteArray new_boundary()
{
    return "----HarrowellOCRSpace" + QUuid::createUuid().toByteArray(QUuid::Id128);
}

// The part headers, shared by the byte form and the streamed upload so that
// both write the same bytes.
QByteArray field_disposition(const QString& name)
{
    return "form-data; name=\"" + name.toUtf8() + "\"";
}

QByteArray file_disposition(const QString& file_path)
{
    return "form-data; name=\"file\"; filename=\"" + _pdf_file_name(file_path).toUtf8() + "\"";
}

// The upload: the fields, then the file streamed from disk (a scanned
// statement can be tens of megabytes; it is not copied into memory twice).
// Nothing when the file cannot be opened.
std::unique_ptr<QHttpMultiPart> upload_form(const QList<std::pair<QString, QString>>& fields,
                                            const QString& file_path, const QByteArray& boundary)
{
    auto file = std::make_unique<QFile>(file_path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    form->setBoundary(boundary);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", field_disposition(name));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    QHttpPart part;
    part.setRawHeader("Content-Disposition", file_disposition(file_path));
    part.setRawHeader("Content-Type", "application/pdf");
    part.setBodyDevice(file.get());
    file.release()->setParent(form.get());
    form->append(part);
    return form;
}

} // namespace

MultipartBody _ocr_space_multipart_body(const QList<std::pair<QString, QString>>& fields,
                                        const QString& file_path, const QByteArray& boundary_wanted)
{
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the file to upload cannot be read");
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("the file to upload cannot be read");

    const QByteArray boundary = boundary_wanted.isEmpty() ? new_boundary() : boundary_wanted;
    const QByteArray crlf = "\r\n";
    QByteArray body;
    body.reserve(content.size() + 1024);
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + crlf;
        body += "Content-Disposition: " + field_disposition(name) + crlf;
        body += crlf;
        body += value.toUtf8() + crlf;
    }
    body += "--" + boundary + crlf;
    body += "Content-Disposition: " + file_disposition(file_path) + crlf;
    body += "Content-Type: application/pdf" + crlf;
    body += crlf;
    body += content + crlf;
    body += "--" + boundary + "--" + crlf;
    return {"multipart/form-data; boundary=" + boundary, body};
}

QString _extract_ocr_space_text_from_path(const OcrSpaceSettings& settings, const QString& path)
{
    const QString key = settings.api_key ? *settings.api_key : _ocr_space_api_key();
    if (key.isEmpty())
        return {};
    const QList<std::pair<QString, QString>> fields{
        {QStringLiteral("language"), settings.language},
        {QStringLiteral("isOverlayRequired"), QStringLiteral("false")},
        {QStringLiteral("detectOrientation"), QStringLiteral("true")},
        {QStringLiteral("scale"), QStringLiteral("true")},
        {QStringLiteral("isTable"), settings.table},
        {QStringLiteral("OCREngine"), settings.engine},
    };
    const QByteArray boundary = new_boundary();
    std::unique_ptr<QHttpMultiPart> form = upload_form(fields, path, boundary);
    if (!form)
        return {};

    QNetworkRequest request{QUrl(settings.endpoint)};
    request.setRawHeader("apikey", key.toUtf8());
    // Set here, unquoted: Qt would quote the boundary, which the service
    // and the documented form do not.
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.setRawHeader("User-Agent", "Harrowell PDF to Tally OCR");

    // The caller is a worker thread without an event loop of its own: run one
    // for this request, bounded by the whole-request timeout.
    QNetworkAccessManager manager;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QNetworkReply* reply = manager.post(request, form.get());
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(settings.timeout_seconds * 1000);
    if (!reply->isFinished())
        loop.exec();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QByteArray body = failed ? QByteArray() : reply->readAll();
    delete reply;
    if (failed)
        return {};
    return text_from_response(body);
}

PdfText _extract_ocr_space_pdf_text(const OcrSpaceSettings& settings, const QString& pdf_path,
                                    const std::optional<QString>& password,
                                    const StatusCallback& status_callback)
{
    return _extract_ocr_space_pdf_text(settings, *PdfDocument::open(pdf_path, password), status_callback);
}

PdfText _extract_ocr_space_pdf_text(const OcrSpaceSettings& settings, const PdfDocument& document,
                                    const StatusCallback& status_callback)
{
    if (status_callback) {
        try {
            status_callback(QStringLiteral("Offline OCR finished. OCR.space API using."));
        } catch (...) {
        }
    }
    PdfText read{_extract_ocr_space_text_from_path(settings, document.readable_path()), {}};
    read.reading.text = core::TextRoute::OcrSpace;
    read.reading.unlocked = document.unlocked();
    return read;
}

QString _extract_ocr_space_text_from_path(const QString& path)
{
    return _extract_ocr_space_text_from_path(_ocr_space_settings_from_environment(), path);
}

PdfText _extract_ocr_space_pdf_text(const QString& pdf_path, const std::optional<QString>& password,
                                    const StatusCallback& status_callback)
{
    return _extract_ocr_space_pdf_text(_ocr_space_settings_from_environment(), pdf_path, password,
                                       status_callback);
}

} // namespace document_text
