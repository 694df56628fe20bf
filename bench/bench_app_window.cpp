// The main window with a long statement: appending 20,000 imported rows
// (date normalisation, balance check over the list, grid update and redraw),
// then one row edit with its balance re-check and redraw, with 20,000 rows
// in the grid. Targets: append < 300 ms, edit < 100 ms.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bin/bench_app_window
#include "app/bank_to_tally_app.h"
#include "app/row_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Rows as a PDF statement gives them: dates as printed (dd/mm/yyyy, so the
// normalisation has work to do) and balances that follow one another.
core::Transactions statement_rows(int count)
{
    core::Transactions rows;
    rows.reserve(size_t(count));
    double balance = 5000000.0;
    const QDate start(2024, 4, 1);
    for (int i = 0; i < count; ++i) {
        core::Transaction row;
        row.date = start.addDays(i / 60).toString(QStringLiteral("dd/MM/yyyy"));
        row.narration = QStringLiteral("UPI/%1/PAYMENT TO MERCHANT %2").arg(400000000 + i).arg(i % 97);
        row.reference = QStringLiteral("REF%1").arg(i);
        const double amount = 100.0 + (i * 37) % 5000 + (i % 4) * 0.25;
        if (i % 3 == 0)
            row.credit = amount;
        else
            row.debit = amount;
        balance += row.credit - row.debit;
        row.balance = balance;
        row.source = QStringLiteral("statement.pdf");
        rows.push_back(row);
    }
    return rows;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir scratch;
    qputenv("CORVANE_APP_DIR", QFile::encodeName(scratch.filePath(QStringLiteral("app"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    QApplication application(argc, argv);
    constexpr int kRows = 20000;
    constexpr int kRuns = 5;

    std::vector<double> append_ms;
    std::vector<double> edit_ms;
    for (int run = 0; run < kRuns; ++run) {
        app::BankToTallyApp window;
        window.setWindowState(Qt::WindowNoState);
        window.resize(1320, 760);
        window.show();
        QApplication::processEvents();
        core::Transactions rows = statement_rows(kRows);

        QElapsedTimer timer;
        timer.start();
        window._append_transactions(std::move(rows), {QStringLiteral("PDF text")});
        window.grid()->viewport()->repaint();
        append_ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (int(window.transactions().size()) != kRows || !window.balance_warning_indexes().isEmpty()) {
            std::fprintf(stderr, "bench_app_window: unexpected rows or warnings after the append\n");
            return 1;
        }

        // Edit a row in view so the redraw paints changed cells.
        window.grid()->selectionModel()->select(window.grid()->model()->index(3, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        for (int edit = 0; edit < 3; ++edit) {
            window.edit_selected();
            app::RowEditor* editor = nullptr;
            for (app::RowEditor* candidate : window.findChildren<app::RowEditor*>())
                if (candidate->isVisible())
                    editor = candidate;
            if (!editor)
                return 1;
            editor->input(QStringLiteral("balance"))->setText(QString::number(1000.0 + edit, 'f', 2));
            timer.restart();
            editor->save_button()->click();
            window.grid()->viewport()->repaint();
            edit_ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            QApplication::processEvents();
        }
        if (window.balance_warning_indexes().size() != 2) {
            std::fprintf(stderr, "bench_app_window: the edited row and the next should be flagged\n");
            return 1;
        }
    }
    std::printf("append %d rows (normalise, balance check, grid update, redraw): median %.1f ms over %d runs "
                "(min %.1f, max %.1f); target < 300 ms\n",
                kRows, median(append_ms), kRuns, *std::min_element(append_ms.begin(), append_ms.end()),
                *std::max_element(append_ms.begin(), append_ms.end()));
    std::printf("edit one row of %d (re-check, redraw): median %.1f ms over %d edits (min %.1f, max %.1f); "
                "target < 100 ms\n",
                kRows, median(edit_ms), int(edit_ms.size()),
                *std::min_element(edit_ms.begin(), edit_ms.end()),
                *std::max_element(edit_ms.begin(), edit_ms.end()));
    return 0;
}
