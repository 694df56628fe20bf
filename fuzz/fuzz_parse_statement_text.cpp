// Statement text with its source label (the first line of the input): the
// parse must never crash, hang or produce negative amounts, and no row may
// carry an amount that is not a number, nor one past the amount limit that
// the audit lets through. The same holds for the text as OCR text: with its
// split digit groups joined (which only ever removes blanks, once for all)
// and an amount worked out from the balances around it.
//
// And no word loses a row: the input's letters become the narrations of a
// well-formed statement whose rows chain with their balances, and every one
// of its rows must come back, on the side its balance proves.
#include "bank_parser/internal.h"
#include "core/audit.h"
#include "document_text/internal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace {
void check_rows(const core::Transactions& rows);
void check_no_row_lost(const QString& words);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QString source = newline >= 0 ? QString::fromUtf8(bytes.left(newline)) : QString();
    const QString text = QString::fromUtf8(newline >= 0 ? bytes.mid(newline + 1) : bytes);
    const QString repaired = document_text::_repair_digit_groups(text);
    if (document_text::_repair_digit_groups(repaired) != repaired)
        std::abort();
    QString without_blanks = text;
    QString repaired_without_blanks = repaired;
    if (without_blanks.remove(QLatin1Char(' ')) != repaired_without_blanks.remove(QLatin1Char(' ')))
        std::abort();
    check_rows(bank_parser::parse_statement_text(text, source));
    core::Transactions ocr_rows =
        bank_parser::_prepare_transactions(bank_parser::parse_statement_text(repaired, source));
    bank_parser::_infer_amounts_from_balance(ocr_rows);
    check_rows(ocr_rows);
    check_no_row_lost(text);
    return 0;
}

namespace {

void check_rows(const core::Transactions& rows)
{
    std::set<int> refused;
    for (const core::ExtractionIssue& issue : core::audit_transactions(rows)) {
        if (issue.field == QLatin1String("amount") || issue.field == QLatin1String("balance"))
            refused.insert(issue.row_index);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const core::Transaction& row = rows[i];
        if (row.debit < 0 || row.credit < 0 || row.amount_hint < 0)
            std::abort();
        if (!std::isfinite(row.amount_hint))
            std::abort();
        for (const double amount : {row.debit, row.credit, row.balance}) {
            if (!std::isfinite(amount))
                std::abort();
            if (std::fabs(amount) >= core::AMOUNT_LIMIT && !refused.count(static_cast<int>(i)))
                std::abort();
        }
    }
    core::balance_mismatches(rows);
    core::transactions_csv(rows);
}

// Narrations made of the input's letters, slashes, hyphens and blanks (no
// digits, so no narration can hold a date or an amount of its own).
QStringList narrations_from(const QString& words)
{
    QStringList out;
    for (const QString& line : words.split(QLatin1Char('\n'))) {
        QString narration;
        for (QChar c : line) {
            if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('/') ||
                c == QLatin1Char('-') || c == QLatin1Char(' '))
                narration += c;
        }
        narration = narration.simplified().left(40);
        if (narration.count(QRegularExpression(QStringLiteral("[A-Za-z]"))) >= 2)
            out.append(narration);
        if (out.size() == 6)
            break;
    }
    return out;
}

void check_no_row_lost(const QString& words)
{
    const QStringList narrations = narrations_from(words);
    if (narrations.isEmpty())
        return;
    QStringList lines{
        QStringLiteral("THE SAHYADRI SAHAKARI BANK LTD"), QStringLiteral("Opening Balance : 50,000.00"),
        QStringLiteral("Date        Particulars                                  Amount        Balance")};
    qint64 balance = 5000000; // paise
    std::vector<qint64> balances;
    for (qsizetype i = 0; i < narrations.size(); ++i) {
        const qint64 amount = 12345 + 1001 * i;
        balance += i % 2 ? amount : -amount;
        balances.push_back(balance);
        auto money = [](qint64 paise) {
            return QStringLiteral("%1.%2").arg(paise / 100).arg(paise % 100, 2, 10, QLatin1Char('0'));
        };
        lines.append(QStringLiteral("%1/04/2025  %2  %3  %4")
                         .arg(i + 1, 2, 10, QLatin1Char('0'))
                         .arg(narrations[i].leftJustified(42), money(amount).rightJustified(12),
                              money(balance).rightJustified(14)));
    }
    const core::Transactions rows = bank_parser::_prepare_transactions(
        bank_parser::parse_statement_text(lines.join(QLatin1Char('\n')), {}));
    if (rows.size() != balances.size())
        std::abort();
    for (size_t i = 0; i < rows.size(); ++i) {
        const double amount = (12345 + 1001 * double(i)) / 100.0;
        if (std::fabs(rows[i].balance * 100 - double(balances[i])) > 0.5)
            std::abort();
        if (std::fabs((i % 2 ? rows[i].credit : rows[i].debit) - amount) > 0.005)
            std::abort();
    }
}

} // namespace
