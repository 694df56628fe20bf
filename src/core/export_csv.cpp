// CSV export of rows, in the layout spreadsheet users open directly.
#include "core/internal.h"

#include <charconv>
#include <cmath>

namespace bank_parser {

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

QByteArray transactions_csv(const Transactions& rows)
{
    QString out = QStringLiteral("Date,Narration,Reference,Debit,Credit,Balance,Source\r\n");
    for (const Transaction& row : rows) {
        const QStringList fields = {_csv_field(row.date),           _csv_field(row.narration),
                                    _csv_field(row.reference),      csv_number(row.debit),
                                    csv_number(row.credit),        csv_number(row.balance),
                                    _csv_field(row.source)};
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace bank_parser
