// corvane-screenshot: draws the main window with a small imported statement
// into a PNG, without a display (QT_QPA_PLATFORM=offscreen) or under Xvfb.
//   corvane-screenshot OUTPUT.png [EDITOR.png] [--posted POSTED.png] [--purchase PURCHASE.png]
//                      [--about ABOUT.png] [--size WxH]
// The second picture, when asked for, is the row editor opened on the
// selected row. --posted draws the window after the statement was sent to a
// corvane-tally-sim started in this process, with the report box over it;
// --purchase draws the purchase invoice window with a GST invoice read in.
#include "app/app_constants.h"
#include "app/bank_to_tally_app.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "app/user_prompts.h"
#include "tally_sim.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

// --size WxH: both windows drawn at that size (a small screen) instead of
// their normal sizes.
QSize g_size;

QSize size_or(const QSize& normal)
{
    return g_size.isValid() ? g_size : normal;
}

// A month of a savings account; `with_mismatch` makes one balance not
// follow so the warning colour shows (and posting would be refused).
QByteArray statement_csv(bool with_mismatch)
{
    QByteArray csv = "Date,Narration,Reference,Debit,Credit,Balance\r\n";
    const char* narrations[] = {"NEFT CR-HDFC0000123-SHARMA TRADERS-INV 2041",
                                "ATM WDL SBI ANNA NAGAR",
                                "UPI/412233445566/GPAY/RAVI KUMAR",
                                "CHQ DEP 004512 CLG",
                                "IMPS P2A 9876543210 RENT APRIL",
                                "BY CASH DEPOSIT BRANCH",
                                "ACH DR LIC PREMIUM 5566",
                                "NEFT DR-ICIC0000456-KUMAR SUPPLIERS",
                                "SMS CHARGES QTR",
                                "INT CR SAVINGS"};
    double balance = 125000.00;
    for (int i = 0; i < 30; ++i) {
        const bool credit = i % 3 != 1;
        const double amount = 1500.00 + (i * 737) % 9000 + (i % 4) * 0.25;
        balance += credit ? amount : -amount;
        const double printed = with_mismatch && i == 6 ? balance + 100.0 : balance;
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

// The window maximises itself a moment after it is created; a picture
// taken before would be resized by it.
void wait_for_maximise(QWidget& window)
{
    QElapsedTimer timer;
    timer.start();
    while (!(window.windowState() & Qt::WindowMaximized) && timer.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The real dialogs, except that the posting is confirmed without asking and
// the first message box is drawn over the window into `output` and closed.
class PostingPrompts : public app::QtUserPrompts
{
  public:
    PostingPrompts(QWidget** window, QString output) : m_window(window), m_output(std::move(output)) {}
    bool ask_yes_no(QWidget*, const QString&, const QString&, Preselected) override { return true; }
    void message(QWidget* parent, Kind kind, const QString& title, const QString& text) override
    {
        QTimer::singleShot(400, [this]() { capture(); });
        app::QtUserPrompts::message(parent, kind, title, text);
    }
    bool captured() const { return m_captured; }
    QString title_seen;

  private:
    void capture()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !*m_window)
            return;
        title_seen = box->windowTitle();
        QPixmap picture = (*m_window)->grab();
        const QPixmap dialog = box->grab();
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 70));
        const QPoint corner((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 2);
        painter.fillRect(QRect(corner + QPoint(4, 4), dialog.size()), QColor(0, 0, 0, 60));
        painter.drawPixmap(corner, dialog);
        painter.setPen(QColor(0x70, 0x70, 0x70));
        painter.drawRect(QRect(corner - QPoint(1, 1), dialog.size() + QSize(1, 1)));
        painter.end();
        m_captured = picture.save(m_output);
        box->close();
    }

    QWidget** m_window;
    QString m_output;
    bool m_captured = false;
};

// The window after posting a clean statement to a simulator on 127.0.0.1.
int posted_picture(const QString& csv_path, const QString& output)
{
    QThread sim_thread;
    tally_sim::Options options;
    options.books.ledgers = tally_sim::Books::default_ledgers();
    options.port = 0;
    options.quiet = true;
    auto* sim = new tally_sim::Server(std::move(options));
    sim->moveToThread(&sim_thread);
    sim_thread.start();
    bool started = false;
    QMetaObject::invokeMethod(
        sim, [&]() { started = sim->start(); }, Qt::BlockingQueuedConnection);
    const int port = sim->port();
    auto stop_sim = [&]() {
        QMetaObject::invokeMethod(
            sim, [sim]() { delete sim; }, Qt::BlockingQueuedConnection);
        sim_thread.quit();
        sim_thread.wait();
    };
    if (!started) {
        std::fprintf(stderr, "corvane-screenshot: the simulator did not start\n");
        stop_sim();
        return 1;
    }

    QWidget* shown = nullptr;
    auto* prompts = new PostingPrompts(&shown, output);
    app::BankToTallyApp window{std::unique_ptr<app::UserPrompts>(prompts)};
    shown = &window;
    window.show();
    QSignalSpy finished(&window, &app::BankToTallyApp::worker_finished);
    window.import_excel_files({csv_path});
    if (!finished.wait(30000)) {
        std::fprintf(stderr, "corvane-screenshot: the import did not finish\n");
        stop_sim();
        return 1;
    }
    wait_for_maximise(window);
    window.setWindowState(Qt::WindowNoState);
    window.resize(size_or(QSize(1320, 760)));
    window.findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(port));
    window.send_to_tally();
    QElapsedTimer timer;
    timer.start();
    while (!prompts->captured() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 100);
    int vouchers = 0;
    QMetaObject::invokeMethod(
        sim, [&]() { vouchers = int(sim->books().vouchers.size()); }, Qt::BlockingQueuedConnection);
    stop_sim();
    if (!prompts->captured()) {
        std::fprintf(stderr, "corvane-screenshot: no report box after posting\n");
        return 1;
    }
    std::printf("%s: after posting, box \"%s\", %d vouchers in the simulator, status: %s\n",
                qPrintable(output), qPrintable(prompts->title_seen), vouchers, qPrintable(window.status()));
    return 0;
}

// A GST tax invoice as its text layer reads.
const char* const kInvoiceText = R"(TAX INVOICE
Sri Balaji Traders
12, Market Road, Erode 638001
GSTIN: 33AABCS1234F1Z5
Invoice No: SBT/2025/118    Date: 12/04/2025
Bill to: Kaveri Stores, Salem
Sl Description HSN Qty Unit Rate Amount
1 Basmati Rice 1006 25 Kgs 80.00 2000.00
2 Sunflower Oil 1512 15 Ltr 140.00 2100.00
3 Toor Dal 0713 20 Kgs 110.00 2200.00
4 Sugar 1701 50 Kgs 42.00 2100.00
5 Tea Powder 0902 10 Pcs 95.00 950.00
Taxable Value 9350.00
CGST @ 2.5% 233.75
SGST @ 2.5% 233.75
Grand Total 9817.50
)";

int purchase_picture(const QString& output)
{
    app::BankToTallyApp window;
    window.show();
    app::PurchaseInvoiceForm* form = window.open_purchase_invoice_form();
    form->_append_invoices(purchase_invoice::parse_purchase_invoice_items_text(
                               QString::fromUtf8(kInvoiceText), QStringLiteral("SBT_2025_118.pdf")),
                           {QStringLiteral("PDF text")});
    form->resize(size_or(QSize(1180, 640)));
    QApplication::processEvents();
    const QPixmap picture = form->grab();
    if (!picture.save(output)) {
        std::fprintf(stderr, "corvane-screenshot: cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s: the purchase invoice window, %d row(s), status: %s\n", qPrintable(output),
                int(form->invoices().size()), qPrintable(form->status()));
    return 0;
}

// The About box beside the icon of each window as the window holds it (no
// window manager draws title bars under Xvfb or offscreen).
int about_picture(const QString& output)
{
    app::BankToTallyApp window;
    window.show();
    app::PurchaseInvoiceForm* form = window.open_purchase_invoice_form();
    QDialog* about = window.show_about_us();
    QApplication::processEvents();
    const QPixmap box = about->grab();
    const std::pair<QString, QIcon> icons[] = {{QStringLiteral("main window"), window.windowIcon()},
                                               {QStringLiteral("purchase window"), form->windowIcon()}};
    QPixmap picture(box.width() + 180, std::max(box.height(), 260));
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, box);
    int y = 16;
    for (const auto& [caption, icon] : icons) {
        painter.drawPixmap(box.width() + 58, y, icon.pixmap(64, 64));
        painter.drawText(QRect(box.width() + 10, y + 70, 160, 20), Qt::AlignCenter, caption);
        y += 110;
    }
    painter.end();
    about->close();
    if (!picture.save(output)) {
        std::fprintf(stderr, "corvane-screenshot: cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s: the About box; window icons: main %d size(s), purchase %d size(s)\n", qPrintable(output),
                int(window.windowIcon().availableSizes().size()),
                int(form->windowIcon().availableSizes().size()));
    return 0;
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
    QStringList pictures = QApplication::arguments().mid(1);
    bool missing_value = false;
    auto option = [&pictures, &missing_value](const QString& name) {
        const qsizetype at = pictures.indexOf(name);
        if (at < 0)
            return QString();
        const QString value = pictures.value(at + 1);
        missing_value = missing_value || value.isEmpty();
        pictures.remove(at, qMin<qsizetype>(2, pictures.size() - at));
        return value;
    };
    const QString posted = option(QStringLiteral("--posted"));
    const QString purchase = option(QStringLiteral("--purchase"));
    const QString size = option(QStringLiteral("--size"));
    const QString about = option(QStringLiteral("--about"));
    if (!size.isEmpty())
        g_size =
            QSize(size.section(QLatin1Char('x'), 0, 0).toInt(), size.section(QLatin1Char('x'), 1, 1).toInt());
    if (pictures.isEmpty() || pictures.size() > 2 || missing_value ||
        (!size.isEmpty() && !g_size.isValid())) {
        std::fprintf(stderr, "usage: corvane-screenshot OUTPUT.png [EDITOR.png] [--posted POSTED.png]"
                             " [--purchase PURCHASE.png] [--about ABOUT.png] [--size WxH]\n");
        return 2;
    }
    const QString csv_path = scratch.filePath(QStringLiteral("HDFC_statement_April_2025.csv"));
    const QString clean_path = scratch.filePath(QStringLiteral("HDFC_statement_May_2025.csv"));
    if (!write_file(csv_path, statement_csv(true)) || !write_file(clean_path, statement_csv(false)))
        return 1;

    // Ledger rules in the application folder, so the Ledger column shows each
    // way a row gets its ledger: by rule, learned from the books, by hand.
    QDir().mkpath(app::APP_DATA_DIR());
    if (!write_file(app::LEDGER_RULES_FILE(),
                    R"([{"contains": "SHARMA TRADERS", "ledger": "Sharma Traders"},
                        {"pattern": "^ATM\\b", "side": "debit", "ledger": "Cash"},
                        {"contains": "RENT", "side": "debit", "ledger": "Rent"},
                        {"contains": "SMS CHARGES", "ledger": "Bank Charges"}])"))
        return 1;
    app::BankToTallyApp window;
    window.show();
    QSignalSpy finished(&window, &app::BankToTallyApp::worker_finished);
    window.import_excel_files({csv_path});
    if (!finished.wait(30000)) {
        std::fprintf(stderr, "corvane-screenshot: the import did not finish\n");
        return 1;
    }
    auto books = std::make_shared<ledger_choice::LedgerLearner>();
    books->learn(QStringLiteral("UPI/412200001111/GPAY/RAVI KUMAR"), false, QStringLiteral("Ravi Kumar"));
    books->learn(QStringLiteral("UPI/412200002222/GPAY/RAVI KUMAR"), false, QStringLiteral("Ravi Kumar"));
    books->learn(QStringLiteral("ACH DR LIC PREMIUM 4410"), true, QStringLiteral("Insurance"));
    books->learn(QStringLiteral("ACH DR LIC PREMIUM 4411"), true, QStringLiteral("Insurance"));
    window._set_learning(books, {QStringLiteral("Cash")}, 4, QStringLiteral("HDFC Bank"));
    window._set_row_ledger(7, QStringLiteral("Kumar Suppliers"));
    // Once the start-up maximise has happened (an import may finish before
    // it), show the window at its normal size so the picture is the same on
    // every screen.
    wait_for_maximise(window);
    window.setWindowState(Qt::WindowNoState);
    window.resize(size_or(QSize(1320, 760)));
    QItemSelectionModel* selection = window.grid()->selectionModel();
    selection->select(window.grid()->model()->index(4, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();
    const QPixmap picture = window.grab();
    if (!picture.save(pictures[0])) {
        std::fprintf(stderr, "corvane-screenshot: cannot write %s\n", qPrintable(pictures[0]));
        return 1;
    }
    std::printf("%s: %dx%d, status: %s\n", qPrintable(pictures[0]), picture.width(), picture.height(),
                qPrintable(window.status()));
    if (pictures.size() == 2) {
        app::RowEditor* editor = window._edit_dialog(window.transactions()[4], 4);
        QApplication::processEvents();
        if (!editor->grab().save(pictures[1])) {
            std::fprintf(stderr, "corvane-screenshot: cannot write %s\n", qPrintable(pictures[1]));
            return 1;
        }
        std::printf("%s: the row editor\n", qPrintable(pictures[1]));
        editor->close();
    }
    // The imported rows were never exported: a plain close would ask, and
    // the next window would offer them back.
    window.close_on_request();
    QFile::remove(app::AUTOSAVE_FILE());
    if (!posted.isEmpty() && posted_picture(clean_path, posted) != 0)
        return 1;
    if (!purchase.isEmpty() && purchase_picture(purchase) != 0)
        return 1;
    if (!about.isEmpty())
        return about_picture(about);
    return 0;
}
