// How long a large spreadsheet statement takes to read: a generated
// 100,000-row workbook, read into rows and then parsed into transactions.
//
//   bench_excel_statement [WORKBOOK]
//
// The workbook is written to WORKBOOK (kept) or to a temporary folder.
// run_excel_benchmark.sh compares the figures with openpyxl on the same file.
#include "bank_parser/excel_statement.h"
#include "sheets/xlsx_reader.h"
#include "sheets/xlsx_writer.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int ROWS = 100000;
constexpr int RUNS = 5;

sheets::WorkbookSheet statement()
{
    sheets::WorkbookSheet sheet;
    sheet.name = QStringLiteral("Statement");
    sheet.headers = QStringList{"Txn Date",           "Value Date",           "Description",
                                "Ref No./Cheque No.", "Withdrawal Amt (INR)", "Deposit Amt (INR)",
                                "Balance (INR)"};
    sheet.rows.reserve(ROWS);
    double balance = 100000.0;
    const QDate start(2020, 4, 1);
    for (int i = 0; i < ROWS; ++i) {
        const QString date = start.addDays(i / 40).toString(QStringLiteral("dd/MM/yyyy"));
        const double amount = 10.0 + (i * 7919 % 500000) / 100.0;
        const bool credit = i % 3 == 0;
        balance += credit ? amount : -amount;
        sheet.rows.push_back(
            {date, date,
             QStringLiteral("UPI/%1/PAYMENT TO MERCHANT %2/OKAXIS").arg(400000000000LL + i).arg(i % 97),
             QStringLiteral("%1").arg(900000 + i), credit ? QString() : sheets::WorkbookValue(amount),
             credit ? sheets::WorkbookValue(amount) : QString(), balance});
    }
    return sheet;
}

// Other work on a shared machine only ever adds time: the best run is the
// fairest figure, the median shows the spread.
void report(const char* what, std::vector<double> values, const char* count)
{
    std::sort(values.begin(), values.end());
    std::printf("%s: best %.3f s, median %.3f s of %zu runs (%s)\n", what, values.front(),
                values[values.size() / 2], values.size(), count);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("statement.xlsx"));

    QElapsedTimer timer;
    timer.start();
    sheets::write_xlsx_workbook(path, statement());
    std::printf("write %d-row workbook: %.3f s (%s)\n", ROWS, timer.nsecsElapsed() / 1e9, qPrintable(path));

    std::vector<double> read_times;
    std::vector<double> parse_times;
    size_t cells = 0;
    // The fewest transactions any run read: a run that read fewer rows than
    // the workbook holds timed less work than it claims.
    size_t transactions = size_t(ROWS);
    for (int run = 0; run < RUNS; ++run) {
        timer.restart();
        const sheets::SheetRows rows = sheets::read_xlsx_active_sheet(path);
        read_times.push_back(timer.nsecsElapsed() / 1e9);
        cells = 0;
        for (const auto& row : rows)
            cells += row.size();

        timer.restart();
        const size_t read = bank_parser::parse_excel_statement(path).first.size();
        parse_times.push_back(timer.nsecsElapsed() / 1e9);
        transactions = std::min(transactions, read);
    }
    report("read into rows", read_times, qPrintable(QStringLiteral("%1 cells").arg(cells)));
    report("parse_excel_statement", parse_times,
           qPrintable(QStringLiteral("%1 transactions").arg(transactions)));
    if (transactions != size_t(ROWS)) {
        std::fprintf(stderr, "FAILED: read %zu transactions of the %d written\n", transactions, ROWS);
        return 1;
    }
    return 0;
}
