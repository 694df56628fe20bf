// The autosave of a review: the rows with their files, the rows that could
// not be read, and the TallyPrime settings, as one JSON object. Amounts are
// written as JSON numbers, which keep every bit of a double.
#include "statement_document/review_helpers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace statement_document {

namespace {

constexpr int kReviewFormat = 1;

} // namespace

QByteArray _review_json(const SavedReview& review)
{
    QJsonArray rows;
    for (size_t i = 0; i < review.rows.size(); ++i) {
        const core::Transaction& row = review.rows[i];
        rows.append(QJsonObject{{QStringLiteral("date"), row.date},
                                {QStringLiteral("narration"), row.narration},
                                {QStringLiteral("reference"), row.reference},
                                {QStringLiteral("debit"), row.debit},
                                {QStringLiteral("credit"), row.credit},
                                {QStringLiteral("balance"), row.balance},
                                {QStringLiteral("source"), row.source},
                                {QStringLiteral("file"), i < review.files.size() ? review.files[i] : 0},
                                {QStringLiteral("ledger"), row.ledger},
                                {QStringLiteral("ledger_from"), core::ledger_from_text(row.ledger_from)},
                                {QStringLiteral("ledger_confidence"), row.ledger_confidence}});
    }
    QJsonArray unread;
    for (const core::SkippedRow& row : review.unread) {
        unread.append(QJsonObject{{QStringLiteral("row_index"), row.row_index},
                                  {QStringLiteral("where"), row.where},
                                  {QStringLiteral("field"), row.field},
                                  {QStringLiteral("reason"), row.reason}});
    }
    QJsonObject settings;
    for (auto it = review.settings.cbegin(); it != review.settings.cend(); ++it)
        settings.insert(it.key(), it.value());
    QJsonArray hashes;
    for (const QByteArray& hash : review.file_hashes)
        hashes.append(QString::fromLatin1(hash));
    const QJsonObject top{{QStringLiteral("format"), kReviewFormat},
                          {QStringLiteral("saved_at"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                          {QStringLiteral("unsaved"), review.unsaved},
                          {QStringLiteral("files"), QJsonArray::fromStringList(review.file_names)},
                          {QStringLiteral("file_hashes"), hashes},
                          {QStringLiteral("rows"), rows},
                          {QStringLiteral("unread"), unread},
                          {QStringLiteral("settings"), settings}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

std::optional<SavedReview> _read_review(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    if (top.value(QStringLiteral("format")).toInt() != kReviewFormat ||
        !top.value(QStringLiteral("rows")).isArray())
        return std::nullopt;
    SavedReview review;
    review.saved_at = top.value(QStringLiteral("saved_at")).toString();
    review.unsaved = top.value(QStringLiteral("unsaved")).toBool(true);
    for (const QJsonValue& name : top.value(QStringLiteral("files")).toArray())
        review.file_names.append(name.toString());
    // Reviews saved before files were hashed know no hash.
    for (const QJsonValue& hash : top.value(QStringLiteral("file_hashes")).toArray())
        review.file_hashes.append(hash.toString().toLatin1());
    review.file_hashes.resize(review.file_names.size());
    for (const QJsonValue& value : top.value(QStringLiteral("rows")).toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        core::Transaction row;
        row.date = object.value(QStringLiteral("date")).toString();
        row.narration = object.value(QStringLiteral("narration")).toString();
        row.reference = object.value(QStringLiteral("reference")).toString();
        row.debit = object.value(QStringLiteral("debit")).toDouble();
        row.credit = object.value(QStringLiteral("credit")).toDouble();
        row.balance = object.value(QStringLiteral("balance")).toDouble();
        row.source = object.value(QStringLiteral("source")).toString();
        // Reviews saved before rows had ledgers of their own read as default.
        row.ledger = object.value(QStringLiteral("ledger")).toString();
        row.ledger_from =
            row.ledger.isEmpty()
                ? core::LedgerFrom::Default
                : core::read_ledger_from(object.value(QStringLiteral("ledger_from")).toString());
        row.ledger_confidence = object.value(QStringLiteral("ledger_confidence")).toDouble();
        const int file = object.value(QStringLiteral("file")).toInt(-1);
        // A file number that names no file would make the balance check
        // read past the names; such a file is a damaged autosave.
        if (file < 0 || file >= review.file_names.size())
            return std::nullopt;
        review.rows.push_back(std::move(row));
        review.files.push_back(file);
    }
    for (const QJsonValue& value : top.value(QStringLiteral("unread")).toArray()) {
        const QJsonObject object = value.toObject();
        review.unread.push_back({object.value(QStringLiteral("row_index")).toInt(),
                                 object.value(QStringLiteral("where")).toString(),
                                 object.value(QStringLiteral("field")).toString(),
                                 object.value(QStringLiteral("reason")).toString()});
    }
    const QJsonObject settings = top.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        review.settings.insert(it.key(), it.value().toString());
    return review;
}

} // namespace statement_document
