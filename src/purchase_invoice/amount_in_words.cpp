// The grand total an invoice prints in words ("Rupees Seven Hundred Sixty
// Four Only", "INR One Lakh Twenty Thousand and Fifty Paise Only"): the one
// figure on an invoice that no OCR slip or misread label can change into
// another number, so it settles which printed figure is the total.
#include "internal.h"

#include <QHash>
#include <QRegularExpression>

namespace purchase_invoice {

namespace {

const QHash<QString, int>& small_numbers()
{
    static const QHash<QString, int> numbers{
        {QStringLiteral("ZERO"), 0},      {QStringLiteral("ONE"), 1},       {QStringLiteral("TWO"), 2},
        {QStringLiteral("THREE"), 3},     {QStringLiteral("FOUR"), 4},      {QStringLiteral("FIVE"), 5},
        {QStringLiteral("SIX"), 6},       {QStringLiteral("SEVEN"), 7},     {QStringLiteral("EIGHT"), 8},
        {QStringLiteral("NINE"), 9},      {QStringLiteral("TEN"), 10},      {QStringLiteral("ELEVEN"), 11},
        {QStringLiteral("TWELVE"), 12},   {QStringLiteral("THIRTEEN"), 13}, {QStringLiteral("FOURTEEN"), 14},
        {QStringLiteral("FIFTEEN"), 15},  {QStringLiteral("SIXTEEN"), 16},  {QStringLiteral("SEVENTEEN"), 17},
        {QStringLiteral("EIGHTEEN"), 18}, {QStringLiteral("NINETEEN"), 19}, {QStringLiteral("TWENTY"), 20},
        {QStringLiteral("THIRTY"), 30},   {QStringLiteral("FORTY"), 40},    {QStringLiteral("FOURTY"), 40},
        {QStringLiteral("FIFTY"), 50},    {QStringLiteral("SIXTY"), 60},    {QStringLiteral("SEVENTY"), 70},
        {QStringLiteral("EIGHTY"), 80},   {QStringLiteral("NINETY"), 90},
    };
    return numbers;
}

// The multiplier a scale word stands for (0 for none).
qint64 scale_of(const QString& word)
{
    if (word == u"HUNDRED")
        return 100;
    if (word == u"THOUSAND")
        return 1000;
    if (word == u"LAKH" || word == u"LAKHS" || word == u"LAC" || word == u"LACS")
        return 100000;
    if (word == u"MILLION")
        return 1000000;
    if (word == u"CRORE" || word == u"CRORES")
        return 10000000;
    return 0;
}

bool is_number_word(const QString& word)
{
    return small_numbers().contains(word) || scale_of(word) != 0;
}

// The value of number words ("SEVEN HUNDRED SIXTY FOUR"); nothing when a
// word is not one or the words make no number.
std::optional<qint64> value_of(const QStringList& words)
{
    qint64 total = 0; // the part already closed by thousand, lakh or crore
    qint64 group = 0; // the part below a thousand being read
    bool any = false;
    for (const QString& word : words) {
        if (word == u"AND")
            continue;
        if (const auto small = small_numbers().find(word); small != small_numbers().end()) {
            group += small.value();
            any = true;
            continue;
        }
        const qint64 scale = scale_of(word);
        if (scale == 0)
            return std::nullopt;
        any = true;
        if (scale == 100) {
            group = (group == 0 ? 1 : group) * 100;
        } else if (scale == 10000000) {
            // "Two Crore Fifty Lakh": the crore takes what was read before it.
            total = (total + (group == 0 ? 1 : group)) * scale;
            group = 0;
        } else {
            total += (group == 0 ? 1 : group) * scale;
            group = 0;
        }
        if (total > 1000000000000LL)
            return std::nullopt;
    }
    if (!any)
        return std::nullopt;
    return total + group;
}

} // namespace

std::optional<qint64> _amount_in_words_paise(const QString& text)
{
    QString upper = text.toUpper();
    upper.replace(QLatin1Char('-'), QLatin1Char(' '));
    static const QRegularExpression not_letters(QStringLiteral("[^A-Z]+"));
    QStringList words = upper.split(not_letters, Qt::SkipEmptyParts);
    // The words of the amount: from the first number word to "ONLY" (or the end).
    qsizetype first = 0;
    while (first < words.size() && !is_number_word(words[first]))
        ++first;
    if (first == words.size())
        return std::nullopt;
    words = words.mid(first);
    if (const qsizetype only = words.indexOf(QStringLiteral("ONLY")); only >= 0)
        words = words.first(only);
    // Currency words between the rupees and the paise ("... Rupees and Fifty Paise").
    words.removeAll(QStringLiteral("RUPEES"));
    words.removeAll(QStringLiteral("RUPEE"));
    words.removeAll(QStringLiteral("INR"));
    words.removeAll(QStringLiteral("RS"));

    qint64 paise = 0;
    qsizetype paise_word = words.indexOf(QStringLiteral("PAISE"));
    if (paise_word < 0)
        paise_word = words.indexOf(QStringLiteral("PAISA"));
    if (paise_word >= 0) {
        if (paise_word != words.size() - 1)
            return std::nullopt; // words after the paise: not an amount we understand
        // Paise are under a hundred: a tens word and a unit, or one word.
        qsizetype from = paise_word;
        while (from > 0 && paise_word - from < 2 && small_numbers().contains(words[from - 1]))
            --from;
        const auto value = value_of(words.mid(from, paise_word - from));
        if (!value || *value >= 100)
            return std::nullopt;
        paise = *value;
        words = words.first(from);
    }
    while (!words.isEmpty() && words.last() == u"AND")
        words.removeLast();
    if (words.isEmpty())
        return paise > 0 ? std::optional<qint64>(paise) : std::nullopt;
    const auto rupees = value_of(words);
    if (!rupees)
        return std::nullopt;
    return *rupees * 100 + paise;
}

std::optional<qint64> _find_amount_in_words(const QString& text)
{
    // A line that names rupees and ends in "Only", or the line a label
    // "Amount in words" heads.
    static const QRegularExpression in_rupees(
        QStringLiteral("\\b(?:RUPEES?|INR|RS\\.?)\\b[^\\n]*?\\bONLY\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression label(
        QStringLiteral("AMOUNT\\s+(?:CHARGEABLE\\s+)?\\(?IN\\s+WORDS\\)?\\s*:?"),
        QRegularExpression::CaseInsensitiveOption);
    // Tally's bills print the tax in words too ("Tax Amount (in words)").
    static const QRegularExpression tax_words(QStringLiteral("\\b(?:TAX|GST)\\s+AMOUNT\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (tax_words.match(line).hasMatch())
            continue;
        if (const QRegularExpressionMatch m = in_rupees.match(line); m.hasMatch()) {
            if (const auto paise = _amount_in_words_paise(m.captured(0)))
                return paise;
        }
        if (const QRegularExpressionMatch m = label.match(line); m.hasMatch()) {
            const QString rest = line.mid(m.capturedEnd()).trimmed();
            if (const auto paise =
                    _amount_in_words_paise(rest.isEmpty() && i + 1 < lines.size() ? lines[i + 1] : rest))
                return paise;
        }
    }
    return std::nullopt;
}

} // namespace purchase_invoice
