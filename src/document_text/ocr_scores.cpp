// How good an OCR reading is (dates and amounts found, characters read) and
// the repair of the digit groups the engine splits.
#include "internal.h"

namespace document_text {

// Characters as the user counts them: a surrogate pair is one.
qsizetype _code_points(QStringView text)
{
    qsizetype count = text.size();
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            --count;
    }
    return count;
}

QString _repair_digit_groups(const QString& text)
{
    // A run of digit groups joined by commas, where one blank may follow a
    // comma, ending in two decimals. Nothing glued to either end: a figure
    // that is part of a longer one is not a figure of its own.
    static const QRegularExpression candidate =
        _compile(u"(?<![\\d.,])\\d{1,3}(?:, ?\\d{2,3})+\\.\\d{2}(?!\\d)(?![.,]\\d)");
    static const QRegularExpression indian = _compile(u"^\\d{1,2}(?:,\\d{2})*,\\d{3}\\.\\d{2}$");
    static const QRegularExpression international = _compile(u"^\\d{1,3}(?:,\\d{3})+\\.\\d{2}$");
    QString out;
    qsizetype copied = 0;
    for (auto it = candidate.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString figure = m.captured(0);
        if (!figure.contains(QLatin1String(", ")))
            continue;
        QString joined = figure;
        joined.remove(QLatin1Char(' '));
        // Only a figure that is well grouped once joined was one figure: two
        // amounts side by side never join into a valid grouping this way.
        if (!indian.match(joined).hasMatch() && !international.match(joined).hasMatch())
            continue;
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += joined;
        copied = m.capturedEnd();
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

int _ocr_token_count(const QString& text)
{
    static const QRegularExpression token = _compile(
        QStringLiteral("%1|(?:%2)").arg(SEPARATED_DATE_TOKEN.toString(), DECIMAL_AMOUNT_PATTERN.pattern()));
    int count = 0;
    for (auto it = token.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

int _plain_amount_count(const QString& text)
{
    static const QRegularExpression amount = _compile(u"\\d[\\d,]*\\.\\d{2}");
    int count = 0;
    for (auto it = amount.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

OcrScore _score_ocr_text(const QString& text)
{
    static const QRegularExpression date =
        _compile(QStringLiteral("%1|%2|%3")
                     .arg(SEPARATED_DATE_TOKEN.toString(), SBI_DATE_TOKEN.toString(),
                          TEXT_MONTH_DATE_TOKEN.toString()));
    int dates = 0;
    for (auto it = date.globalMatch(text); it.hasNext(); it.next())
        ++dates;
    const int amounts = _plain_amount_count(text);
    return {dates + amounts, amounts, int(_code_points(text))};
}

bool _ocr_text_is_usable(const QString& text)
{
    const QString stripped = text.trimmed();
    return !stripped.isEmpty() && (_ocr_token_count(stripped) >= 3 || _code_points(stripped) >= 120);
}

qsizetype _best_ocr_variant(const QStringList& texts)
{
    qsizetype best = 0;
    OcrScore best_score; // (-1, -1, -1): the first text is always taken
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const OcrScore score = _score_ocr_text(texts[i]);
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    return best;
}

} // namespace document_text
