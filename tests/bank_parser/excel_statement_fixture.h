// What the spreadsheet statement tests share: sheets written as CSV files or
// workbooks into a folder of the test's own, and the rows expected of them.
#pragma once

#include "bank_parser/excel_statement.h"
#include "sheets/xlsx_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// One expected row: date, debit, credit, balance (narration checked apart).
struct Expected
{
    QString date;
    double debit;
    double credit;
    double balance;
};

Q_DECLARE_METATYPE(std::vector<Expected>)

// The test classes derive from this one for its writers and checks.
class ExcelStatementTest : public QObject
{
  protected:
    QTemporaryDir m_dir;
    int m_files = 0;

    QString write_csv(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("statement%1.csv").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QString write_workbook(const QStringList& headers,
                           const std::vector<std::vector<sheets::WorkbookValue>>& rows)
    {
        const QString path = m_dir.filePath(QStringLiteral("statement%1.xlsx").arg(++m_files));
        sheets::write_xlsx_workbook(path, {QStringLiteral("Sheet1"), headers, rows, {}});
        return path;
    }

    static void compare_rows(const bank_parser::Transactions& rows, const std::vector<Expected>& expected)
    {
        QCOMPARE(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].date, expected[i].date);
            QCOMPARE(rows[i].debit, expected[i].debit);
            QCOMPARE(rows[i].credit, expected[i].credit);
            QCOMPARE(rows[i].balance, expected[i].balance);
        }
    }
};
