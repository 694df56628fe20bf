// Shared by the bank layout tests: rows written as one compact line each, so
// a case table can state the expected rows beside the statement text, and the
// truncation sweep every layout fixture goes through.
#pragma once

#include "bank_parser/internal.h"

#include <QStringList>

namespace layout_cases {

// date|narration|reference|debit|credit|balance|amount_hint, one row a line.
inline QString describe(const core::Transactions& rows)
{
    QStringList lines;
    for (const core::Transaction& row : rows) {
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                     .arg(row.date, row.narration, row.reference, QString::number(row.debit, 'f', 2),
                          QString::number(row.credit, 'f', 2), QString::number(row.balance, 'f', 2),
                          QString::number(row.amount_hint, 'f', 2));
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString rows(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* line : lines)
        out << QString::fromUtf8(line);
    return out.join(QLatin1Char('\n'));
}

// Cuts the text at every 97th character and parses each copy: nothing may
// crash or hang, and no amount may turn negative.
inline bool survives_truncation(const QString& text, const QString& source)
{
    for (qsizetype cut = 97; cut < text.size(); cut += 97) {
        QString layout;
        for (const core::Transaction& row :
             bank_parser::parse_statement_text(text.left(cut), source, &layout))
            if (row.debit < 0 || row.credit < 0 || row.amount_hint < 0)
                return false;
    }
    return true;
}

} // namespace layout_cases
