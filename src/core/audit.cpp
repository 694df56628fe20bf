// The audit decides whether extracted rows are safe to post: a date that is
// not a date, a row with both or neither amount, or a broken running balance
// blocks posting; a missing narration only asks for review.
#include "core/audit.h"

#include <QDate>
#include <cmath>
#include <optional>
#include <utility>

namespace core {

namespace {

QString two_decimals(double value)
{
    return QString::number(value, 'f', 2);
}

// Two decimals while they stay readable; a figure of hundreds of digits is
// shown in exponent form (1e+308).
QString shown_amount(double value)
{
    return std::fabs(value) < 1e18 ? two_decimals(value) : QString::number(value, 'g', 6);
}

// A debit or credit is a magnitude (the field is the side) below the amount
// limit; a sign, a figure no statement carries or no number at all is a
// misread that must not reach TallyPrime with its sign or digits dropped.
std::optional<QString> amount_problem(const QString& name, double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("%1 is not a number").arg(name);
    if (std::fabs(value) >= core::AMOUNT_LIMIT)
        return QStringLiteral("%1 %2 is too large (10,000,000,000,000 or more)")
            .arg(name, shown_amount(value));
    if (value < 0)
        return QStringLiteral("%1 is negative: %2").arg(name, two_decimals(value));
    return std::nullopt;
}

} // namespace

std::vector<ExtractionIssue> audit_transactions(const core::Transactions& rows, double tolerance)
{
    const int current_year = QDate::currentDate().year();
    std::vector<ExtractionIssue> issues;
    for (size_t i = 0; i < rows.size(); ++i) {
        const core::Transaction& row = rows[i];
        const int index = static_cast<int>(i);
        const QString date = row.date.trimmed();
        const auto parsed = core::read_iso_date(date);
        if (!parsed) {
            issues.push_back(
                {index, QStringLiteral("date"),
                 QStringLiteral("Invalid date: %1").arg(date.isEmpty() ? QStringLiteral("<blank>") : date)});
        } else if (parsed->year() < 2000 || parsed->year() > current_year + 1) {
            issues.push_back(
                {index, QStringLiteral("date"), QStringLiteral("Suspicious year: %1").arg(date)});
        }
        if (row.narration.trimmed().isEmpty())
            issues.push_back(
                {index, QStringLiteral("narration"), QStringLiteral("Missing particulars/narration")});
        const auto debit_problem = amount_problem(QStringLiteral("Debit"), row.debit);
        const auto credit_problem = amount_problem(QStringLiteral("Credit"), row.credit);
        if (debit_problem)
            issues.push_back({index, QStringLiteral("amount"), *debit_problem});
        if (credit_problem)
            issues.push_back({index, QStringLiteral("amount"), *credit_problem});
        const bool has_debit = std::fabs(row.debit) > tolerance;
        const bool has_credit = std::fabs(row.credit) > tolerance;
        // Any figure on both sides blocks, however small the one: a voucher is
        // on one side, and posting would keep one amount and lose the other
        // (a debit of 0.04 beside a credit of 1,00,000.00 posts a payment of 0.04).
        if (row.debit != 0.0 && !std::isnan(row.debit) && row.credit != 0.0 && !std::isnan(row.credit))
            issues.push_back(
                {index, QStringLiteral("amount"), QStringLiteral("Debit and credit both have values")});
        else if (!has_debit && !has_credit && !debit_problem && !credit_problem)
            issues.push_back(
                {index, QStringLiteral("amount"), QStringLiteral("Debit and credit are both zero")});
        if (row.source.endsWith(core::AMOUNT_FROM_BALANCE_MARK))
            issues.push_back(
                {index, QStringLiteral("amount"),
                 QStringLiteral("Amount read from the running balance; check it against the statement")});
        if (row.source.endsWith(core::SIDE_UNPROVEN_MARK))
            issues.push_back(
                {index, QStringLiteral("side"),
                 QStringLiteral("Side not proven by the balance; check it against the statement")});
        if (!std::isfinite(row.balance))
            issues.push_back({index, QStringLiteral("balance"), QStringLiteral("Balance is not numeric")});
        else if (std::fabs(row.balance) >= core::AMOUNT_LIMIT)
            issues.push_back({index, QStringLiteral("balance"),
                              QStringLiteral("Balance %1 is too large (10,000,000,000,000 or more)")
                                  .arg(shown_amount(row.balance))});
    }
    for (const core::BalanceMismatch& mismatch : core::balance_mismatches(rows, tolerance)) {
        issues.push_back(
            {mismatch.row_index, QStringLiteral("balance"),
             QStringLiteral("Running balance mismatch: expected %1, got %2")
                 .arg(two_decimals(mismatch.expected_balance), two_decimals(mismatch.actual_balance))});
    }
    return issues;
}

std::vector<ExtractionIssue> skipped_row_issues(const core::SkippedRows& skipped)
{
    std::vector<ExtractionIssue> issues;
    issues.reserve(skipped.size());
    for (const core::SkippedRow& row : skipped) {
        issues.push_back(
            {row.row_index, row.field, QStringLiteral("Row not read (%1): %2").arg(row.where, row.reason)});
    }
    return issues;
}

bool is_reliable_extraction(const core::Transactions& rows)
{
    if (rows.empty())
        return false;
    for (const ExtractionIssue& issue : audit_transactions(rows)) {
        // A missing narration or a side only the words chose asks for a look,
        // not for another reading of the file.
        if (issue.field != QLatin1String("narration") && issue.field != QLatin1String("side"))
            return false;
    }
    return true;
}

std::vector<ExtractionIssue> posting_safety_issues(const core::Transactions& rows)
{
    std::vector<ExtractionIssue> issues;
    for (ExtractionIssue& issue : audit_transactions(rows)) {
        if (issue.field == QLatin1String("date") || issue.field == QLatin1String("amount") ||
            issue.field == QLatin1String("balance"))
            issues.push_back(std::move(issue));
    }
    return issues;
}

namespace {

QString issue_list_text(const QString& lead, const std::vector<ExtractionIssue>& issues,
                        const QString& closing)
{
    constexpr size_t kListed = 6;
    QString text = lead + QStringLiteral("\n\n");
    for (size_t i = 0; i < issues.size() && i < kListed; ++i)
        text += (issues[i].row_index < 0
                     ? issues[i].message
                     : QStringLiteral("Row %1: %2").arg(issues[i].row_index + 1).arg(issues[i].message)) +
                QLatin1Char('\n');
    if (issues.size() > kListed)
        text += QStringLiteral("...and %1 more issue(s).\n").arg(issues.size() - kListed);
    return text + QLatin1Char('\n') + closing;
}

QString folded_ledger_name(const QString& name)
{
    return name.simplified().toCaseFolded();
}

} // namespace

QString unsafe_extraction_text(const std::vector<ExtractionIssue>& issues, const QString& closing)
{
    return issue_list_text(
        QStringLiteral("Tally posting/export is stopped because one or more rows failed date, "
                       "amount, or running-balance validation."),
        issues, closing);
}

std::vector<ExtractionIssue> bank_ledger_issues(const core::Transactions& rows, const QString& bank_ledger)
{
    std::vector<ExtractionIssue> issues;
    const QString bank = folded_ledger_name(bank_ledger);
    if (bank.isEmpty())
        return issues;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (folded_ledger_name(rows[i].ledger) == bank)
            issues.push_back({static_cast<int>(i), QStringLiteral("ledger"),
                              QStringLiteral("its ledger \"%1\" is the bank ledger \"%2\"")
                                  .arg(rows[i].ledger, bank_ledger)});
    }
    return issues;
}

QString bank_ledger_refusal_text(const std::vector<ExtractionIssue>& issues, const QString& closing)
{
    return issue_list_text(
        QStringLiteral("Tally posting/export is stopped because a voucher would have the "
                       "bank ledger on both sides, leaving the bank's balance in the books "
                       "wrong by its amount."),
        issues, closing);
}

} // namespace core
