// The main window as a user first meets it: its layout and tips, the
// TallyPrime endpoint and the list refresh against corvane-tally-sim, and
// what the window remembers between runs. Imports are in
// test_app_window_pdf_imports.cpp and test_app_window_sheet_imports.cpp.
#include "app/internal.h"
#include "support/sim_fixture.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

using app::BankToTallyApp;

namespace {

// Keeps the order it is given, so callers sort by position first.
QStringList texts_of(const QList<QPushButton*>& buttons)
{
    QStringList texts;
    for (const QPushButton* button : buttons)
        texts.append(button->text());
    return texts;
}

// The buttons inside `parent`, left to right.
QStringList buttons_left_to_right(QWidget* parent)
{
    // Direct children share one parent, so their x() values can be compared. findChildren returns
    // them in the order of the object tree, which need not be the order on screen.
    QList<QPushButton*> buttons = parent->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    return texts_of(buttons);
}

// Returns the text in the edit field, which may be typed or a default and need not be among the
// box's items. That is why the tests check text and items separately.
QString combo_text(const TestWindow& window, const char* name)
{
    return window->findChild<QComboBox*>(QString::fromLatin1(name))->currentText();
}

QStringList combo_items(const TestWindow& window, const char* name)
{
    QComboBox* box = window->findChild<QComboBox*>(QString::fromLatin1(name));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

// The tests find widgets by object name, set the fields as a user would, call the window's methods
// directly and read back status, field texts and recorded prompts. Work that talks to TallyPrime
// runs in a worker, so those tests create a spy on worker_finished first and wait for it before
// checking results.
class TestAppWindow : public QObject
{
    Q_OBJECT

  private slots:
    void init() { m_env.reset(); }

    void layout();
    void everyButtonHasATip();
    void endpoint_data();
    void endpoint();
    void preferLedgerValue_data();
    void preferLedgerValue();
    void refreshAgainstSimulator_data();
    void refreshAgainstSimulator();
    void refreshFailure();
    void settingsAreRemembered();

  private:
    AppTestEnv m_env;
};

void TestAppWindow::layout()
{
    TestWindow window;
    QCOMPARE(window->windowTitle(), QStringLiteral("Corvane PDF to Tally - v20"));
    // Checked before the window is shown, because it is maximised soon afterwards and would no
    // longer have this size.
    QCOMPARE(window->size(), QSize(1320, 760));
    QCOMPARE(window->minimumSize(), QSize(980, 600));
    window->show();
    // Positions are settled once the window is on screen, and the checks below sort widgets by
    // them.
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));

    auto* header = window->findChild<QFrame*>(QStringLiteral("headerBand"));
    QVERIFY(header);
    QCOMPARE(header->findChild<QLabel*>(QStringLiteral("appTitle"))->text(),
             QStringLiteral("Corvane PDF to Tally"));
    QCOMPARE(header->findChild<QLabel*>(QStringLiteral("appSubtitle"))->text(),
             QStringLiteral("Version 20 | Bank PDF to TallyPrime"));
    QCOMPARE(buttons_left_to_right(header),
             (QStringList{"Purchase Invoices", "About Us", "Download Latest Release", "OCR Key", "AI Key",
                          "Clear", "Import Excel", "Import PDF"}));

    auto* settings = window->findChild<QGroupBox*>();
    QCOMPARE(settings->title(), QStringLiteral("TallyPrime Settings"));
    QStringList captions;
    QList<QLabel*> labels = settings->findChildren<QLabel*>();
    // Reading order: by row first, then left to right within a row. The long note on scans sits
    // below the fields and so comes out last.
    std::sort(labels.begin(), labels.end(), [](const QLabel* a, const QLabel* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (const QLabel* label : labels)
        captions.append(label->text());
    QCOMPARE(captions, (QStringList{"Company", "Bank ledger", "Counter ledger", "Cash ledger", "Tally host",
                                    "Tally ODBC/XML port",
                                    "Dark or faint scans may not read well: use a clear scan, or the PDF the "
                                    "bank's website gives."}));
    QCOMPARE(combo_text(window, "company"), QStringLiteral("My Company"));
    QCOMPARE(combo_text(window, "bank_ledger"), QStringLiteral("Bank Account"));
    QCOMPARE(combo_text(window, "counter_ledger"), QStringLiteral("Suspense"));
    QCOMPARE(combo_text(window, "cash_ledger"), QStringLiteral("Cash"));
    // The defaults above are just texts in the edit fields; the lists stay empty until a refresh
    // fills them.
    QVERIFY(combo_items(window, "company").isEmpty());
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("tally_host"))->text(),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->text(), QStringLiteral("9000"));

    QList<QPushButton*> toolbar;
    QList<QPushButton*> ledger_bar;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // Tested first, so that these two stay out of the toolbar list whatever role they carry.
        // The header is excluded further down because a primary button there would otherwise be
        // counted as the toolbar's.
        if (button->objectName() == QLatin1String("ledger_rules") ||
            button->objectName() == QLatin1String("learn_ledgers"))
            ledger_bar.append(button);
        else if (button->property("role") == QStringLiteral("toolbar") ||
                 (button->property("role") == QStringLiteral("primary") && button->parent() != header))
            toolbar.append(button);
    }
    std::sort(toolbar.begin(), toolbar.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    QCOMPARE(texts_of(toolbar),
             (QStringList{"Add Row", "Edit Selected", "Delete Selected", "Narration Add/Delete",
                          "Refresh Tally Lists", "Send to TallyPrime", "Export Tally XML", "Export Excel",
                          "Export CSV"}));

    // The ledger bar, under the toolbar and over the grid.
    std::sort(ledger_bar.begin(), ledger_bar.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    QCOMPARE(texts_of(ledger_bar), (QStringList{"Ledger Rules", "Learn Ledgers"}));
    // y() is relative to a button's own parent, and the two bars may have different ones, so both
    // positions are mapped to the window before they are compared.
    QVERIFY(ledger_bar.first()->mapTo(window.window.get(), QPoint()).y() >
            toolbar.first()->mapTo(window.window.get(), QPoint()).y());

    QTableView* grid = window->grid();
    QStringList headings;
    QList<int> widths;
    for (int i = 0; i < 8; ++i) {
        headings.append(window->model()->headerData(i, Qt::Horizontal).toString());
        widths.append(grid->columnWidth(i));
    }
    QCOMPARE(headings, (QStringList{"Date", "Narration", "Reference", "Debit", "Credit", "Balance", "Source",
                                    "Ledger"}));
    // Narrower than the first design so that the Ledger column shows on a
    // 1024-pixel screen; the narration takes the room left.
    widths.removeAt(1);
    // The narration's width is left out since it depends on the window. The other seven add up to
    // 802 pixels, which leaves about 222 for it on a 1024-pixel screen, less borders and scroll
    // bar.
    QCOMPARE(widths, (QList<int>{92, 110, 100, 100, 110, 100, 190}));
    // Stretch is what gives column 1 the remaining room, so a fixed width set there would have no
    // effect.
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 28);

    QCOMPARE(window->status(), QStringLiteral("Ready. Import a bank statement PDF."));
    auto* progress = window->findChild<QProgressBar*>(QStringLiteral("progress"));
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->width(), 220);
    QCOMPARE(window->progress_text(), QString());

    // The window starts maximised a moment after it is created.
    QTRY_VERIFY(window->windowState() & Qt::WindowMaximized);
}

void TestAppWindow::everyButtonHasATip()
{
    TestWindow window;
    // Searches the whole widget tree, so a button added anywhere in the window without a tip makes
    // this fail, with its caption in the message.
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->text()));
        // Shortcuts are bound without "&" so the texts stay as they are.
        QVERIFY2(!button->text().contains(QLatin1Char('&')), qPrintable(button->text()));
    }
    // Ctrl+O is the File menu's Import PDF; the button's tip names it.
    QCOMPARE(window->file_menu()->actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QVERIFY(window->findChild<QPushButton*>(QStringLiteral("Import PDF"))
                ->toolTip()
                .endsWith(QStringLiteral("(Ctrl+O)")));
}

void TestAppWindow::endpoint_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("port"); // 0: refused
    QTest::newRow("plain") << "9000" << 9000;
    // Blanks around the number are trimmed, while a stray character inside it, as in the next row,
    // refuses the whole text.
    QTest::newRow("blanks around") << "  9000 " << 9000;
    QTest::newRow("letter inside") << "90a0" << 0;
    QTest::newRow("empty") << "" << 0;
    // A number, but not a whole one; it must not be cut down to 9000.
    QTest::newRow("decimal") << "9000.0" << 0;
    // 70000 fits an int, so parsing alone would let it through. The highest port is 65535, and
    // squeezed into 16 bits the value would turn into 4464.
    QTest::newRow("beyond 16 bits") << "70000" << 0;
    // Parses and fits 16 bits, yet is refused. This is also what frees 0 to mean "refused" in the
    // port column.
    QTest::newRow("zero") << "0" << 0;
}

// Feeds one typed port to _tally_endpoint(), which yields a host and port pair or nothing. A
// refusal must come with exactly one error message, an accepted port with none.
void TestAppWindow::endpoint()
{
    QFETCH(QString, typed);
    QFETCH(int, port);
    TestWindow window;
    auto* host = window->findChild<QLineEdit*>(QStringLiteral("tally_host"));
    host->setText(QStringLiteral("192.168.1.20"));
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(typed);
    const auto endpoint = window->_tally_endpoint();
    QCOMPARE(host->text(), QStringLiteral("127.0.0.1"));
    if (port == 0) {
        QVERIFY(!endpoint);
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].kind, app::UserPrompts::Kind::Error);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Invalid Tally port"));
        QCOMPARE(window.prompts->messages[0].text, QStringLiteral("Tally port must be a number."));
        // A refused port starts nothing.
        window->refresh_companies();
        // Still the text from the start: a refresh that had begun would have replaced it with its
        // fetching message.
        QCOMPARE(window->status(), QStringLiteral("Ready. Import a bank statement PDF."));
    } else {
        QVERIFY(endpoint);
        QCOMPARE(endpoint->first, QStringLiteral("127.0.0.1"));
        QCOMPARE(endpoint->second, port);
        QVERIFY(window.prompts->messages.isEmpty());
    }
}

// The rows pin the order of the rules. A text that names a ledger stays; otherwise the ledger
// matching the keyword is taken; failing that, a text that is not blank stays; a blank one gives
// way to the first ledger.
void TestAppWindow::preferLedgerValue_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("ledgers");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expected");
    const QStringList usual{"Cash", "HDFC Bank", "Suspense A/c"};
    QTest::newRow("default bank text is no ledger") << "Bank Account" << usual << "bank"
                                                    << "HDFC Bank";
    QTest::newRow("suspense found by keyword") << "Suspense" << usual << "suspense"
                                               << "Suspense A/c";
    QTest::newRow("cash is a ledger and stays") << "Cash" << usual << "cash"
                                                << "Cash";
    // Matched without its blanks but returned with them. Its keyword would have found HDFC Bank,
    // so a ledger already chosen outranks the keyword.
    QTest::newRow("ledger typed with blanks stays") << " Cash " << usual << "bank"
                                                    << " Cash ";
    // The match ignores case and looks at the whole list: the second ledger wins although the
    // first would do as a fallback.
    QTest::newRow("case folded keyword") << "" << QStringList{"Capital", "STATE BANK"} << "bank"
                                         << "STATE BANK";
    const QStringList none{"Capital Account", "Sales"};
    QTest::newRow("no keyword, text stays") << "Bank Account" << none << "bank"
                                            << "Bank Account";
    // Two blanks count as empty, so the field does not keep them.
    QTest::newRow("no keyword, empty takes first") << "  " << none << "bank"
                                                   << "Capital Account";
    // With nothing to choose from the result is empty; there is no first ledger to fall back on.
    QTest::newRow("no ledgers") << "" << QStringList() << "bank"
                                << "";
}

void TestAppWindow::preferLedgerValue()
{
    QFETCH(QString, current);
    QFETCH(QStringList, ledgers);
    QFETCH(QString, keyword);
    QFETCH(QString, expected);
    QCOMPARE(app::_prefer_ledger_value(current, ledgers, {keyword}), expected);
}

void TestAppWindow::refreshAgainstSimulator_data()
{
    QTest::addColumn<QStringList>("ledgers");
    QTest::addColumn<QString>("bank_text");
    QTest::addColumn<QStringList>("expected"); // bank, counter, cash after the refresh
    QTest::newRow("keywords found") << QStringList{"Cash", "HDFC Bank", "Suspense A/c"} << "Bank Account"
                                    << QStringList{"HDFC Bank", "Suspense A/c", "Cash"};
    // Neither ledger contains a keyword. The blank bank field takes the first one, while Suspense
    // and Cash stay as texts although no such ledger was configured in this row.
    QTest::newRow("no keyword; emptied field takes the first")
        << QStringList{"Capital Account", "Sales"} << ""
        << QStringList{"Capital Account", "Suspense", "Cash"};
}

// The simulator runs in its own thread and the window reaches it over a real port, so the request,
// the reply and the filling of the fields are tested together.
void TestAppWindow::refreshAgainstSimulator()
{
    QFETCH(QStringList, ledgers);
    QFETCH(QString, bank_text);
    QFETCH(QStringList, expected);
    tally_sim::Options options;
    options.books.company = QStringLiteral("Sharma Traders");
    // Every ledger gets the same group, so the group cannot steer the choice of bank, counter and
    // cash ledger; the names have to.
    for (const QString& name : ledgers)
        options.books.ledgers.push_back({name, QStringLiteral("Bank Accounts")});
    test_support::SimThread sim(options);
    QVERIFY(sim.started());

    TestWindow window;
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(sim.port()));
    window->findChild<QComboBox*>(QStringLiteral("bank_ledger"))->setEditText(bank_text);
    window->refresh_companies();
    // Set before refresh_companies() returns; the lists arrive later, once the worker is done.
    QCOMPARE(window->status(), QStringLiteral("Fetching companies and ledgers from TallyPrime..."));
    QVERIFY(wait_for_workers(window, finished, 1));

    // The count comes from the simulator's books and not from the test row, so ledgers it might
    // hold beyond those listed are included.
    QCOMPARE(
        window->status(),
        QStringLiteral("Loaded 1 companies and %1 ledgers from TallyPrime.").arg(sim.books().ledgers.size()));
    QCOMPARE(combo_text(window, "company"), QStringLiteral("Sharma Traders"));
    QCOMPARE(combo_items(window, "company"), QStringList{QStringLiteral("Sharma Traders")});
    QCOMPARE(combo_text(window, "bank_ledger"), expected[0]);
    QCOMPARE(combo_text(window, "counter_ledger"), expected[1]);
    QCOMPARE(combo_text(window, "cash_ledger"), expected[2]);
    QCOMPARE(window->tally_ledgers().size(), qsizetype(sim.books().ledgers.size()));
    // Checked by membership, not by order or exact content, for the same reason.
    for (const QString& name : ledgers)
        QVERIFY(combo_items(window, "cash_ledger").contains(name));
    QVERIFY(window.prompts->messages.isEmpty());
}

void TestAppWindow::refreshFailure()
{
    TestWindow window;
    // Lists from an earlier refresh are emptied; the texts stay.
    window->_set_tally_lists({QStringLiteral("Old Co")},
                             {QStringLiteral("Cash"), QStringLiteral("Old Bank")});
    // Typed after the lists were filled, so it is in none of them. It shows that a failed refresh
    // keeps what the user entered.
    window->findChild<QComboBox*>(QStringLiteral("company"))->setEditText(QStringLiteral("Typed Co"));
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    // No one listens on this port, so the connection fails without a simulator.
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))
        ->setText(QString::number(test_support::closed_port()));
    window->refresh_companies();
    QVERIFY(wait_for_workers(window, finished, 1));
    QCOMPARE(window->status(), QStringLiteral("Tally list fetch failed."));
    QCOMPARE(window.prompts->messages.size(), 1);
    QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Tally list fetch failed"));
    QVERIFY(window.prompts->messages[0].text.endsWith(QStringLiteral(
        "\n\nKeep TallyPrime open on Gateway/normal screen and try Refresh Tally Lists again.")));
    // The hint begins with two line breaks, so a message without any reason in front of it would
    // start with one. This proves that a reason is given.
    QVERIFY(!window.prompts->messages[0].text.startsWith(QStringLiteral("\n")));
    QCOMPARE(combo_text(window, "company"), QStringLiteral("Typed Co"));
    // Filling the lists had replaced the default Bank Account with Old Bank, the ledger containing
    // the keyword. The failed refresh empties the list but leaves that text.
    QCOMPARE(combo_text(window, "bank_ledger"), QStringLiteral("Old Bank"));
    QVERIFY(combo_items(window, "company").isEmpty());
    QVERIFY(combo_items(window, "bank_ledger").isEmpty());
}

void TestAppWindow::settingsAreRemembered()
{
    {
        TestWindow window;
        window->findChild<QComboBox*>(QStringLiteral("company"))
            ->setEditText(QStringLiteral("Sharma Traders"));
        window->findChild<QComboBox*>(QStringLiteral("bank_ledger"))
            ->setEditText(QStringLiteral("HDFC Bank"));
        window->findChild<QComboBox*>(QStringLiteral("cash_ledger"))
            ->setEditText(QStringLiteral("Cash in Hand"));
        window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QStringLiteral("9001"));
        // Closing is what stores the settings here. The window holds no rows, so there is no
        // question to answer first.
        window->close();
    }
    TestWindow again;
    QCOMPARE(combo_text(again, "company"), QStringLiteral("Sharma Traders"));
    QCOMPARE(combo_text(again, "bank_ledger"), QStringLiteral("HDFC Bank"));
    // Not touched in the first run, so it still shows its default and has not picked up a
    // neighbouring field's value.
    QCOMPARE(combo_text(again, "counter_ledger"), QStringLiteral("Suspense"));
    QCOMPARE(combo_text(again, "cash_ledger"), QStringLiteral("Cash in Hand"));
    QCOMPARE(again->findChild<QLineEdit*>(QStringLiteral("tally_port"))->text(), QStringLiteral("9001"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output must follow the
// class, as Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestAppWindow)
#include "test_app_window.moc"
