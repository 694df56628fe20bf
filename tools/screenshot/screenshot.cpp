// corvane-screenshot: draws the main window with a small imported statement
// into a PNG, without a display (QT_QPA_PLATFORM=offscreen) or under Xvfb.
//   corvane-screenshot OUTPUT.png [EDITOR.png]
// The second picture, when asked for, is the row editor opened on the
// selected row.
#include "app/bank_to_tally_app.h"
#include "app/row_editor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// A month of a savings account, with one balance that does not follow so the
// warning colour shows.
QByteArray statement_csv()
{
    QByteArray csv = "Date,Narration,Reference,Debit,Credit,Balance\r\n";
    const char* narrations[] = {"NEFT CR-HDFC0000123-SHARMA TRADERS-INV 2041", "ATM WDL SBI ANNA NAGAR",
                                "UPI/412233445566/GPAY/RAVI KUMAR", "CHQ DEP 004512 CLG",
                                "IMPS P2A 9876543210 RENT APRIL", "BY CASH DEPOSIT BRANCH",
                                "ACH DR LIC PREMIUM 5566", "NEFT DR-ICIC0000456-KUMAR SUPPLIERS",
                                "SMS CHARGES QTR", "INT CR SAVINGS"};
    double balance = 125000.00;
    for (int i = 0; i < 30; ++i) {
        const bool credit = i % 3 != 1;
        const double amount = 1500.00 + (i * 737) % 9000 + (i % 4) * 0.25;
        balance += credit ? amount : -amount;
        const double printed = i == 6 ? balance + 100.0 : balance;
        csv += QStringLiteral("%1/04/2025,%2,%3,%4,%5,%6\r\n")
                   .arg(1 + i, 2, 10, QLatin1Char('0'))
                   .arg(QString::fromLatin1(narrations[i % 10]))
                   .arg(i % 2 ? QStringLiteral("REF%1").arg(400100 + i) : QString())
                   .arg(credit ? QString() : QString::number(amount, 'f', 2))
                   .arg(credit ? QString::number(amount, 'f', 2) : QString())
                   .arg(QString::number(printed, 'f', 2))
                   .toUtf8();
        if (i == 6)
            balance = printed;
    }
    return csv;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir scratch;
    // A private application folder and settings, so the picture shows the
    // window as a first start does.
    qputenv("CORVANE_APP_DIR", QFile::encodeName(scratch.filePath(QStringLiteral("app"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: corvane-screenshot OUTPUT.png [EDITOR.png]\n");
        return 2;
    }
    const QString csv_path = scratch.filePath(QStringLiteral("HDFC_statement_April_2025.csv"));
    QFile csv(csv_path);
    if (!csv.open(QIODevice::WriteOnly) || csv.write(statement_csv()) < 0)
        return 1;
    csv.close();

    app::BankToTallyApp window;
    window.show();
    QSignalSpy finished(&window, &app::BankToTallyApp::worker_finished);
    window.import_excel_files({csv_path});
    if (!finished.wait(30000)) {
        std::fprintf(stderr, "corvane-screenshot: the import did not finish\n");
        return 1;
    }
    // The start-up maximise has happened by now; show the window at its
    // normal size so the picture is the same on every screen.
    window.setWindowState(Qt::WindowNoState);
    window.resize(1320, 760);
    QItemSelectionModel* selection = window.grid()->selectionModel();
    selection->select(window.grid()->model()->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();
    const QPixmap picture = window.grab();
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "corvane-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d, status: %s\n", argv[1], picture.width(), picture.height(),
                qPrintable(window.status()));
    if (argc == 3) {
        app::RowEditor* editor = window._edit_dialog(window.transactions()[4], 4);
        QApplication::processEvents();
        if (!editor->grab().save(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "corvane-screenshot: cannot write %s\n", argv[2]);
            return 1;
        }
        std::printf("%s: the row editor\n", argv[2]);
    }
    return 0;
}
