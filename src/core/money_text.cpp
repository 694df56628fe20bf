// Amounts as Indian readers write them.
#include "core/field_readers.h"

#include <cmath>

namespace core {

QString _indian_amount(double value)
{
    QString text = QString::number(std::fabs(value), 'f', 2);
    if (!std::isfinite(value))
        return QString::number(value);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    qsizetype cut = point - 3;
    while (cut > 0) {
        text.insert(cut, QLatin1Char(','));
        cut -= 2;
    }
    // -0.004 shows as 0.00, not -0.00.
    const bool negative = value < 0 && text != QLatin1String("0.00");
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace core
