// The autosave of the purchase invoice window: its item rows as one JSON
// object, amounts as JSON numbers (which keep every bit of a double).
#include "app/purchase_invoice_form.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace app {

namespace {

constexpr int kPurchaseReviewFormat = 1;

// The record's fields by their autosave names: texts, then amounts.
struct TextField
{
    const char* name;
    QString purchase_invoice::PurchaseInvoice::*member;
};
struct AmountField
{
    const char* name;
    double purchase_invoice::PurchaseInvoice::*member;
};

using purchase_invoice::PurchaseInvoice;
const TextField kTexts[] = {
    {"date", &PurchaseInvoice::date},           {"invoice_no", &PurchaseInvoice::invoice_no},
    {"supplier", &PurchaseInvoice::supplier},   {"gstin", &PurchaseInvoice::gstin},
    {"item_name", &PurchaseInvoice::item_name}, {"hsn", &PurchaseInvoice::hsn},
    {"unit", &PurchaseInvoice::unit},           {"narration", &PurchaseInvoice::narration},
    {"source", &PurchaseInvoice::source},
};
const AmountField kAmounts[] = {
    {"qty", &PurchaseInvoice::qty},
    {"rate", &PurchaseInvoice::rate},
    {"gst_percent", &PurchaseInvoice::gst_percent},
    {"gst_amount", &PurchaseInvoice::gst_amount},
    {"taxable", &PurchaseInvoice::taxable},
    {"cgst", &PurchaseInvoice::cgst},
    {"sgst", &PurchaseInvoice::sgst},
    {"igst", &PurchaseInvoice::igst},
    {"total", &PurchaseInvoice::total},
};

} // namespace

QByteArray _purchase_review_json(const SavedPurchaseReview& review)
{
    QJsonArray rows;
    for (const PurchaseInvoice& row : review.rows) {
        QJsonObject object;
        for (const TextField& field : kTexts)
            object.insert(QLatin1String(field.name), row.*field.member);
        for (const AmountField& field : kAmounts)
            object.insert(QLatin1String(field.name), row.*field.member);
        rows.append(object);
    }
    const QJsonObject top{{QStringLiteral("format"), kPurchaseReviewFormat},
                          {QStringLiteral("saved_at"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                          {QStringLiteral("unsaved"), review.unsaved},
                          {QStringLiteral("rows"), rows}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

std::optional<SavedPurchaseReview> _read_purchase_review(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    if (top.value(QStringLiteral("format")).toInt() != kPurchaseReviewFormat ||
        !top.value(QStringLiteral("rows")).isArray())
        return std::nullopt;
    SavedPurchaseReview review;
    review.saved_at = top.value(QStringLiteral("saved_at")).toString();
    review.unsaved = top.value(QStringLiteral("unsaved")).toBool(true);
    for (const QJsonValue& value : top.value(QStringLiteral("rows")).toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        PurchaseInvoice row;
        for (const TextField& field : kTexts)
            row.*field.member = object.value(QLatin1String(field.name)).toString();
        for (const AmountField& field : kAmounts)
            row.*field.member = object.value(QLatin1String(field.name)).toDouble();
        review.rows.append(row);
    }
    return review;
}

} // namespace app
