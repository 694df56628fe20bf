// CSV export of rows, in the layout spreadsheet users open directly.
#include "internal.h"

#include <charconv>
#include <cmath>

namespace core {

QString csv_number(double value)
{
    // The shortest text that reads back to the same double, with at least one
    // digit after the point: 100 is "100.0", 234.5 is "234.5".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString _csv_field(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray records_csv(const QStringList& headers, const std::vector<std::vector<CsvValue>>& records)
{
    QStringList fields;
    for (const QString& header : headers)
        fields.append(_csv_field(header));
    QString out = fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const std::vector<CsvValue>& record : records) {
        fields.clear();
        for (const CsvValue& value : record) {
            if (const double* number = std::get_if<double>(&value))
                fields.append(csv_number(*number));
            else
                fields.append(_csv_field(std::get<QString>(value)));
        }
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray transactions_csv(const Transactions& rows, bool with_ledger)
{
    std::vector<std::vector<CsvValue>> records;
    records.reserve(rows.size());
    for (const Transaction& row : rows) {
        records.push_back(
            {row.date, row.narration, row.reference, row.debit, row.credit, row.balance, row.source});
        if (with_ledger)
            records.back().push_back(row.ledger);
    }
    QStringList headers{QStringLiteral("Date"),  QStringLiteral("Narration"), QStringLiteral("Reference"),
                        QStringLiteral("Debit"), QStringLiteral("Credit"),    QStringLiteral("Balance"),
                        QStringLiteral("Source")};
    if (with_ledger)
        headers.append(QStringLiteral("Ledger"));
    return records_csv(headers, records);
}

QString ledger_from_text(LedgerFrom from)
{
    switch (from) {
    case LedgerFrom::Rule:
        return QStringLiteral("rule");
    case LedgerFrom::Books:
        return QStringLiteral("books");
    case LedgerFrom::User:
        return QStringLiteral("user");
    case LedgerFrom::Default:
        break;
    }
    return QStringLiteral("default");
}

LedgerFrom read_ledger_from(const QString& text)
{
    if (text == QLatin1String("rule"))
        return LedgerFrom::Rule;
    if (text == QLatin1String("books"))
        return LedgerFrom::Books;
    if (text == QLatin1String("user"))
        return LedgerFrom::User;
    return LedgerFrom::Default;
}

} // namespace core
