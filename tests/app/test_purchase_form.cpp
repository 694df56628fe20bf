// The purchase invoice window offscreen: the HSN switch, import on a worker
// (a cancelled password discards everything), the editor, the exports, and
// posting the masters and vouchers to corvane-tally-sim or to a canned
// TallyPrime answer.
#include "app/app_constants.h"
#include "app/purchase_invoice_form.h"
#include "app_test_env.h"
#include "support/sim_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUndoStack>

using app::PurchaseInvoiceEditor;
using app::PurchaseInvoiceForm;
using app::UserPrompts;
using purchase_invoice::PurchaseInvoice;
using purchase_invoice::PurchaseInvoices;

namespace {

PurchaseInvoice item(const QString& name, const QString& unit, double qty, double rate,
                     const QString& supplier = QStringLiteral("Sri Balaji Traders"))
{
    PurchaseInvoice row;
    row.date = QStringLiteral("20250412");
    row.invoice_no = QStringLiteral("SBT/118");
    row.supplier = supplier;
    row.gstin = QStringLiteral("33AABCS1234F1Z5");
    row.item_name = name;
    row.unit = unit;
    row.qty = qty;
    row.rate = rate;
    row.taxable = qty * rate;
    row.total = qty * rate;
    row.source = QStringLiteral("invoice.pdf");
    return row;
}

bool wait_for(QSignalSpy& finished, int count, int timeout_ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (finished.size() < count && timer.elapsed() < timeout_ms)
        finished.wait(100);
    return finished.size() >= count;
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString cell(PurchaseInvoiceForm* form, int row, const QString& column)
{
    return form->model()->index(row, int(app::PURCHASE_COLUMNS.indexOf(column))).data().toString();
}

PurchaseInvoiceEditor* open_editor(PurchaseInvoiceForm* form)
{
    PurchaseInvoiceEditor* found = nullptr;
    for (PurchaseInvoiceEditor* editor : form->findChildren<PurchaseInvoiceEditor*>())
        if (editor->isVisible())
            found = editor;
    return found;
}

// A TallyPrime answer with the given line errors (none: a clean import).
QByteArray tally_answer(const QStringList& line_errors, int created = 0)
{
    QByteArray body = "<RESPONSE><CREATED>" + QByteArray::number(created) +
                      "</CREATED><ALTERED>0</ALTERED>"
                      "<ERRORS>" +
                      QByteArray::number(line_errors.size()) + "</ERRORS>";
    for (const QString& error : line_errors)
        body += "<LINEERROR>" + error.toUtf8() + "</LINEERROR>";
    body += "</RESPONSE>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void set_port(TestWindow& window, int port)
{
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(port));
}

QStringList master_files(const QString& folder)
{
    QStringList names = QDir(folder).entryList(
        {QStringLiteral("tally_last_purchase_invoice_masters_*_request.xml")}, QDir::Files, QDir::Name);
    for (QString& name : names)
        name = name.mid(int(qstrlen("tally_last_purchase_invoice_masters_")))
                   .chopped(int(qstrlen("_request.xml")));
    return names;
}

} // namespace

class TestPurchaseForm : public QObject
{
    Q_OBJECT

  private:
    AppTestEnv m_env;

  private slots:
    void init()
    {
        m_env.reset();
        QDir(app::DIAGNOSTIC_DIR()).removeRecursively();
    }

    void opens_once_and_takes_the_ledger_list()
    {
        TestWindow window;
        window->_set_tally_lists({QStringLiteral("My Company")},
                                 {QStringLiteral("Cash"), QStringLiteral("Purchase @ 18%"),
                                  QStringLiteral("CGST Payable"), QStringLiteral("Input CGST 9%"),
                                  QStringLiteral("SGST Input"), QStringLiteral("Input IGST")});
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        QCOMPARE(window->open_purchase_invoice_form(), form);
        QCOMPARE(window->purchase_invoice_form(), form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Purchase Invoice PDF to TallyPrime"));
        QCOMPARE(form->status(), QStringLiteral("Ready. Import purchase invoice PDF."));
        auto text = [form](const char* name) {
            return form->findChild<QComboBox*>(QString::fromLatin1(name))->currentText();
        };
        QCOMPARE(text("purchase_ledger"), QStringLiteral("Purchase @ 18%"));
        QCOMPARE(text("cgst_ledger"), QStringLiteral("Input CGST 9%"));
        QCOMPARE(text("sgst_ledger"), QStringLiteral("SGST Input"));
        QCOMPARE(text("igst_ledger"), QStringLiteral("Input IGST"));
        QCOMPARE(text("party_ledger"), QString());
        // The header band's button reaches the same window.
        QPushButton* button = window->findChild<QPushButton*>(QStringLiteral("Purchase Invoices"));
        QVERIFY(button);
        form->close();
        QTRY_VERIFY(!window->purchase_invoice_form());
        button->click();
        QVERIFY(window->purchase_invoice_form());
        QVERIFY(window->purchase_invoice_form()->invoices().isEmpty());
    }

    // Import, delete and Clear each undo as one step and redo again, as in
    // the bank grid.
    void changes_undo_and_redo()
    {
        TestWindow window;
        window.prompts->yes_no_answers = {true};
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        QVERIFY(form->undo_stack());
        QVERIFY(!form->undo_stack()->canUndo());
        form->_append_invoices({item(QStringLiteral("Basmati Rice"), QStringLiteral("Kgs"), 25, 80),
                                item(QStringLiteral("Toor Dal"), QStringLiteral("Kgs"), 20, 110),
                                item(QStringLiteral("Sugar"), QStringLiteral("Kgs"), 50, 42)},
                               {});
        form->grid()->selectRow(1);
        form->delete_selected();
        QCOMPARE(form->invoices().size(), 2);
        QCOMPARE(form->invoices()[1].item_name, QStringLiteral("Sugar"));
        form->clear();
        QVERIFY(form->invoices().isEmpty());

        form->undo_stack()->undo(); // Clear
        QCOMPARE(form->invoices().size(), 2);
        form->undo_stack()->undo(); // the delete
        QCOMPARE(form->invoices().size(), 3);
        QCOMPARE(form->invoices()[1].item_name, QStringLiteral("Toor Dal"));
        QCOMPARE(form->model()->rowCount(), 3);
        form->undo_stack()->undo(); // the import
        QVERIFY(form->invoices().isEmpty());
        form->undo_stack()->redo();
        form->undo_stack()->redo();
        QCOMPARE(form->invoices().size(), 2);
        // What undo brought back counts as unsaved work.
        QVERIFY(form->has_unsaved_rows());
    }

    // Rows left in the window when the program ends without the user closing
    // it (a crash, a power cut) are offered back when the window opens again;
    // a row closed by the user, or an offer declined, leaves nothing behind.
    void rows_survive_a_crash_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored") << true;
        QTest::newRow("declined") << false;
    }
    void rows_survive_a_crash()
    {
        QFETCH(bool, restore);
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        PurchaseInvoice rice = item(QStringLiteral("Basmati Rice 1121"), QStringLiteral("Kgs"), 25, 80.55);
        rice.hsn = QStringLiteral("10063020");
        rice.gst_percent = 5;
        rice.cgst = 50.34;
        rice.sgst = 50.34;
        rice.total = rice.taxable + 100.68;
        form->_append_invoices({rice, item(QStringLiteral("Toor Dal"), QStringLiteral("Kgs"), 20, 110)}, {});
        form->_autosave_now();
        QVERIFY(QFile::exists(app::PURCHASE_AUTOSAVE_FILE()));
        // The window goes without a close: nothing asks, nothing is removed.
        delete form;
        QVERIFY(QFile::exists(app::PURCHASE_AUTOSAVE_FILE()));

        window.prompts->messages.clear();
        window.prompts->yes_no_answers = {restore};
        form = window->open_purchase_invoice_form();
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Restore purchase invoices"));
        QVERIFY2(window.prompts->messages[0].text.contains(QStringLiteral("2 item row(s) from 1 invoice(s)")),
                 qPrintable(window.prompts->messages[0].text));
        if (!restore) {
            QVERIFY(form->invoices().isEmpty());
            QVERIFY(!QFile::exists(app::PURCHASE_AUTOSAVE_FILE()));
            return;
        }
        QCOMPARE(form->invoices().size(), 2);
        const PurchaseInvoice back = form->invoices()[0];
        QCOMPARE(back.item_name, rice.item_name);
        QCOMPARE(back.hsn, rice.hsn);
        QCOMPARE(back.rate, rice.rate);
        QCOMPARE(back.cgst, rice.cgst);
        QCOMPARE(back.total, rice.total);
        QCOMPARE(back.date, rice.date);
        QCOMPARE(form->model()->rowCount(), 2);
        QVERIFY(form->has_unsaved_rows());
        QVERIFY(!form->undo_stack()->canUndo());
        // Closed by the user, who lets the rows go: nothing to offer next time.
        window.prompts->yes_no_answers = {true};
        QVERIFY(form->close());
        QVERIFY(!QFile::exists(app::PURCHASE_AUTOSAVE_FILE()));
    }

    void damaged_autosave_is_no_offer()
    {
        QVERIFY(!app::_read_purchase_review("{\"format\":1,\"rows\":[1]}"));
        QVERIFY(!app::_read_purchase_review("{\"rows\":[]}"));
        QVERIFY(!app::_read_purchase_review("{\"format\":1,\"rows\":["));
    }

    void grid_reads_as_the_bank_grid()
    {
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        PurchaseInvoice big = item(QStringLiteral("Steel"), QStringLiteral("MT"), 2, 63228.5);
        PurchaseInvoice other = item(QStringLiteral("Oil"), QStringLiteral("Ltr"), 15, 140);
        other.invoice_no = QStringLiteral("SBT/119");
        form->_append_invoices({big, item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 25, 80), other}, {});
        QCOMPARE(form->status(),
                 QStringLiteral("Imported 3 item rows from 2 invoices using PDF text. Review before "
                                "posting."));
        QCOMPARE(cell(form, 0, QStringLiteral("date")), QStringLiteral("2025-04-12"));
        QCOMPARE(cell(form, 0, QStringLiteral("taxable")), QStringLiteral("1,26,457.00"));
        QCOMPARE(cell(form, 0, QStringLiteral("rate")), QStringLiteral("63,228.50"));
        // Every heading fits its column.
        QHeaderView* header = form->grid()->horizontalHeader();
        for (int i = 0; i < app::PURCHASE_COLUMNS.size(); ++i)
            QVERIFY2(form->grid()->columnWidth(i) >= header->sectionSizeHint(i),
                     qPrintable(app::PURCHASE_COLUMNS[i]));
        // The editor shows and takes the bank grid's forms; the row keeps the readers' date form.
        form->grid()->selectRow(1);
        form->edit_selected();
        auto* editor = form->findChild<app::PurchaseInvoiceEditor*>();
        QVERIFY(editor);
        QCOMPARE(editor->input(QStringLiteral("date"))->text(), QStringLiteral("2025-04-12"));
        editor->input(QStringLiteral("date"))->setText(QStringLiteral("13/04/2025"));
        editor->input(QStringLiteral("taxable"))->setText(QStringLiteral("18,000"));
        editor->save_button()->click();
        QCOMPARE(form->invoices()[1].date, QStringLiteral("20250413"));
        QCOMPARE(form->invoices()[1].taxable, 18000.0);
        QVERIFY(window.prompts->messages.isEmpty());
        // The bank window's shortcuts, on the same commands.
        QPushButton* send = form->findChild<QPushButton*>(QStringLiteral("Send Purchase to TallyPrime"));
        QVERIFY(send->toolTip().endsWith(QStringLiteral("(%1)").arg(
            QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText))));
        QPushButton* import = form->findChild<QPushButton*>(QStringLiteral("Import Purchase Invoice PDF"));
        QVERIFY(import->toolTip().endsWith(QStringLiteral("(%1)").arg(
            QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText))));
    }

    void hsn_switch_changes_what_is_shown_and_exported()
    {
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        PurchaseInvoice with_code = item(QStringLiteral("Basmati Rice 25 Kg"), QStringLiteral("Kgs"), 25, 80);
        with_code.hsn = QStringLiteral(" 1006 ");
        form->_append_invoices(
            {with_code, item(QStringLiteral("Sunflower Oil"), QStringLiteral("Ltr"), 15, 140)},
            {QStringLiteral("PDF text")});
        // Item rows are counted as rows, and the invoices they make apart.
        QCOMPARE(
            form->status(),
            QStringLiteral("Imported 2 item rows from 1 invoice using PDF text. Review before posting."));
        QCOMPARE(cell(form, 0, QStringLiteral("item_name")), QStringLiteral("Basmati Rice 25 Kg"));
        form->hsn_switch()->setChecked(true);
        QCOMPARE(cell(form, 0, QStringLiteral("item_name")), QStringLiteral("1006"));
        QCOMPARE(cell(form, 1, QStringLiteral("item_name")), QStringLiteral("Sunflower Oil"));
        QVERIFY(form->_xml().contains(QStringLiteral("1006")));
        QVERIFY(!form->_xml().contains(QStringLiteral("Basmati")));
        // The stored row keeps its name; switching off shows it again at once.
        QCOMPARE(form->invoices()[0].item_name, QStringLiteral("Basmati Rice 25 Kg"));
        form->hsn_switch()->setChecked(false);
        QCOMPARE(cell(form, 0, QStringLiteral("item_name")), QStringLiteral("Basmati Rice 25 Kg"));
        QCOMPARE(cell(form, 0, QStringLiteral("qty")), QStringLiteral("25.00"));
        // The tax headings as an accountant writes them, as the exports name them.
        QStringList headings;
        for (int i = 0; i < form->model()->columnCount(); ++i)
            headings.append(form->model()->headerData(i, Qt::Horizontal).toString());
        QCOMPARE(headings,
                 (QStringList{"Date", "Invoice No", "Supplier", "Item Name", "HSN", "Unit", "Qty", "Rate",
                              "GST %", "GST Amount", "Taxable", "CGST", "SGST", "IGST", "Total", "Source"}));
    }

    void cancelled_password_imports_nothing()
    {
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        app::InvoiceReaders readers;
        readers.parse_pdf = [](const QString& path, const std::optional<QString>& password,
                               const document_text::StatusCallback&) {
            if (path.endsWith(QStringLiteral("b.pdf")) && !password)
                throw core::PdfPasswordRequired(QStringLiteral("locked"));
            return purchase_invoice::InvoiceReading{
                {item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 1, 50)}, QStringLiteral("PDF text")};
        };
        form->set_invoice_readers(readers);
        QSignalSpy finished(form, &PurchaseInvoiceForm::worker_finished);
        form->import_pdf_files(
            {QStringLiteral("/in/a.pdf"), QStringLiteral("/in/b.pdf"), QStringLiteral("/in/c.pdf")});
        QVERIFY(wait_for(finished, 1));
        QVERIFY(form->invoices().isEmpty());
        QCOMPARE(window.prompts->asked.value(0).title, QStringLiteral("PDF Password"));
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Invoice import failed"));
        QCOMPARE(window.prompts->messages[0].text, QStringLiteral("Password is required to import b.pdf."));
        QCOMPARE(form->status(), QStringLiteral("Invoice import failed."));

        // With the password given, all three files come in.
        window.prompts->text_answers = {QStringLiteral("secret")};
        form->import_pdf_files(
            {QStringLiteral("/in/a.pdf"), QStringLiteral("/in/b.pdf"), QStringLiteral("/in/c.pdf")});
        QVERIFY(wait_for(finished, 2));
        QCOMPARE(int(form->invoices().size()), 3);
    }

    void editor_rounds_clears_gstin_and_recomputes_narration()
    {
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        PurchaseInvoice row = item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 0.126, 45.557);
        row.invoice_no.clear();
        row.narration = QStringLiteral("imported");
        form->_append_invoices({row}, {});
        form->_edit_dialog(form->invoices()[0], 0)->save_button()->click();
        const PurchaseInvoice& saved = form->invoices()[0];
        QCOMPARE(saved.gstin, QString());
        QCOMPARE(saved.qty, 0.13);
        QCOMPARE(saved.rate, 45.56);
        QCOMPARE(saved.narration, QStringLiteral("Purchase Invoice  - Rice"));
        QVERIFY(!open_editor(form));

        // A new row: "Supplier" and "Nos" when left empty; a bad amount keeps the editor open.
        form->add_invoice();
        PurchaseInvoiceEditor* editor = open_editor(form);
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit Purchase Invoice"));
        QCOMPARE(editor->input(QStringLiteral("supplier"))->text(), QStringLiteral("Supplier"));
        editor->input(QStringLiteral("supplier"))->setText(QStringLiteral("  "));
        editor->input(QStringLiteral("invoice_no"))->setText(QStringLiteral("INV-9"));
        editor->input(QStringLiteral("total"))->setText(QStringLiteral("12,00"));
        editor->save_button()->click();
        QCOMPARE(window.prompts->messages.value(0).title, QStringLiteral("Invalid amount"));
        QCOMPARE(window.prompts->messages.value(0).text,
                 QStringLiteral("Taxable, tax and total fields must be numbers."));
        QCOMPARE(open_editor(form), editor);
        editor->input(QStringLiteral("total"))->setText(QString());
        editor->save_button()->click();
        QCOMPARE(int(form->invoices().size()), 2);
        QCOMPARE(form->invoices()[1].supplier, QStringLiteral("Supplier"));
        QCOMPARE(form->invoices()[1].unit, QStringLiteral("Nos"));
        QCOMPARE(form->invoices()[1].narration, QStringLiteral("Purchase Invoice INV-9 - Supplier"));

        // Delete Selected removes every selected row; Clear empties the rest.
        form->grid()->selectAll();
        window.prompts->yes_no_answers = {true}; // more than one unsaved row: asked first
        form->delete_selected();
        QVERIFY(form->invoices().isEmpty());
        QCOMPARE(window.prompts->messages.last().text, QStringLiteral("Delete 2 selected rows?"));
    }

    void exports()
    {
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        form->export_csv();
        QCOMPARE(window.prompts->messages.value(0).title, QStringLiteral("Nothing to export"));
        QCOMPARE(window.prompts->messages.value(0).text,
                 QStringLiteral("Import or add at least one purchase invoice."));

        PurchaseInvoice row = item(QStringLiteral("Rice, Sona"), QStringLiteral("Kgs"), 2, 50);
        row.hsn = QStringLiteral("1006");
        form->_append_invoices({row}, {});
        const QString csv = m_env.file(QStringLiteral("purchases.csv"));
        window.prompts->save_answers = {csv};
        form->export_csv();
        QCOMPARE(
            read_file(csv),
            QByteArray(
                "\xEF\xBB\xBF"
                "Date,Invoice No,Supplier,Item Name,HSN,Unit,Qty,Rate,GST %,GST Amount,Taxable,CGST,SGST,"
                "IGST,Total,Source\r\n"
                "20250412,SBT/118,Sri Balaji Traders,\"Rice, Sona\",1006,Kgs,2.0,50.0,0.0,0.0,100.0,0.0,0.0,"
                "0.0,100.0,invoice.pdf\r\n"));
        QCOMPARE(form->status(), QStringLiteral("Saved purchase invoice CSV: %1").arg(csv));

        const QString xml = m_env.file(QStringLiteral("purchases.xml"));
        window.prompts->save_answers = {xml};
        form->export_tally();
        const QByteArray document = read_file(xml);
        QVERIFY(document.contains("VCHTYPE=\"Purchase\""));
        QVERIFY2(!document.contains("<STOCKITEM "), "the file holds the vouchers only");
        QCOMPARE(form->status(), QStringLiteral("Saved purchase invoice TallyPrime XML: %1").arg(xml));

        // A row without a date cannot become a voucher: the export says so and the program goes on.
        form->add_invoice();
        open_editor(form)->input(QStringLiteral("total"))->setText(QStringLiteral("100"));
        open_editor(form)->save_button()->click();
        const qsizetype shown = window.prompts->messages.size();
        window.prompts->save_answers = {m_env.file(QStringLiteral("undated.xml"))};
        form->export_tally();
        QCOMPARE(window.prompts->messages.size(), shown + 1);
        QCOMPARE(window.prompts->messages.last().title, QStringLiteral("Export failed"));
        QVERIFY(!QFile::exists(m_env.file(QStringLiteral("undated.xml"))));
    }

    void posting_creates_masters_then_vouchers()
    {
        test_support::SimThread sim;
        QVERIFY(sim.started());
        TestWindow window;
        set_port(window, sim.port());
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        PurchaseInvoice unnamed =
            item(QString(), QStringLiteral("Nos"), 1, 300, QStringLiteral("Kaveri Agencies"));
        unnamed.invoice_no = QStringLiteral("KA-7");
        form->_append_invoices({item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 25, 50),
                                item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 10, 52),
                                item(QStringLiteral("Oil"), QStringLiteral("Ltr"), 15, 140),
                                item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 5, 55), unnamed},
                               {});
        window.prompts->yes_no_answers = {true};
        QSignalSpy finished(form, &PurchaseInvoiceForm::worker_finished);
        form->send_to_tally();
        QCOMPARE(window.prompts->messages.value(0).title, QStringLiteral("Send Purchase to TallyPrime"));
        // Two invoices of five item rows: two vouchers.
        QCOMPARE(window.prompts->messages.value(0).text,
                 QStringLiteral("Send 2 purchase invoice(s) (5 item row(s)) to TallyPrime now?"));
        QVERIFY(wait_for(finished, 1));
        QCOMPARE(form->progress_text(), QStringLiteral("Posted: 2/2 vouchers"));
        const ShownMessage box = window.prompts->messages.value(1);
        QVERIFY2(box.title == QStringLiteral("Purchase transfer complete"), qPrintable(box.text));
        QVERIFY(box.text.startsWith(
            QStringLiteral("Purchase invoice(s) sent to TallyPrime.\n\nCreated: 2, Errors: 0")));
        QCOMPARE(form->status(), QStringLiteral("Purchase invoice(s) sent to TallyPrime."));
        QCOMPARE(master_files(app::DIAGNOSTIC_DIR()),
                 QStringList({QStringLiteral("001_unit_Kgs"), QStringLiteral("002_unit_Ltr"),
                              QStringLiteral("003_stock_group"), QStringLiteral("004_item_Rice"),
                              QStringLiteral("005_item_Oil"),
                              // "Purchase Accounts" is listed by TallyPrime: not sent again
                              QStringLiteral("007_party_ledger_Sri_Balaji_Traders"),
                              QStringLiteral("008_party_ledger_Kaveri_Agencies")}));
        QVERIFY(QFile::exists(
            QDir(app::DIAGNOSTIC_DIR()).filePath(QStringLiteral("tally_last_purchase_invoice_request.xml"))));
        const tally_sim::Books books = sim.books();
        QCOMPARE(int(books.vouchers.size()), 2);
        auto names = [](const std::vector<tally_sim::Master>& masters) {
            QStringList list;
            for (const tally_sim::Master& master : masters)
                list.append(master.name + QLatin1Char('/') + master.base_units);
            return list;
        };
        QCOMPARE(names(books.units), QStringList({QStringLiteral("Kgs/"), QStringLiteral("Ltr/")}));
        QCOMPARE(names(books.stock_items),
                 QStringList({QStringLiteral("Rice/Kgs"), QStringLiteral("Oil/Ltr")}));
        QVERIFY(books.find_ledger(QStringLiteral("Sri Balaji Traders")));
        QVERIFY(books.find_ledger(QStringLiteral("Kaveri Agencies")));
    }

    void posting_again_skips_existing_masters()
    {
        tally_sim::Options options;
        options.strict_masters = true;
        test_support::SimThread sim(options);
        QVERIFY(sim.started());
        TestWindow window;
        set_port(window, sim.port());
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        form->_append_invoices({item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 25, 50)}, {});
        window.prompts->yes_no_answers = {true, true};
        QSignalSpy finished(form, &PurchaseInvoiceForm::worker_finished);
        form->send_to_tally();
        QVERIFY(wait_for(finished, 1));
        QCOMPARE(window.prompts->messages.value(1).title, QStringLiteral("Purchase transfer complete"));
        QVERIFY2(!window.prompts->messages.value(1).text.contains(QStringLiteral("skipped: unit_Kgs")),
                 qPrintable(window.prompts->messages.value(1).text));
        form->send_to_tally();
        QVERIFY(wait_for(finished, 2));
        const ShownMessage box = window.prompts->messages.value(3);
        // The supplier's vouchers are read back first: the invoice is in the
        // books, so nothing is sent, no master again, and nothing posted twice.
        QCOMPARE(box.title, QStringLiteral("Purchase transfer complete"));
        QVERIFY2(
            box.text.startsWith(QStringLiteral("Every invoice is already in TallyPrime; nothing was sent.")),
            qPrintable(box.text));
        QVERIFY(!box.text.contains(QStringLiteral("skipped: unit_Kgs")));
        QCOMPARE(int(sim.books().vouchers.size()), 1);
    }

    void master_answers_data()
    {
        QTest::addColumn<QStringList>("line_errors");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text_part");
        QTest::newRow("already exists: skipped")
            << QStringList{QStringLiteral("Unit 'Kgs' already exists.")} << "Tally response"
            << "Purchase master already existed in TallyPrime and was skipped: "
               "item_Rice 25 Kg/Bag";
        QTest::newRow("another error: stops")
            << QStringList{QStringLiteral("Unit 'Kgs' already exists."), QStringLiteral("Company not open")}
            << "Purchase transfer failed"
            << "Master step: unit_Kgs";
    }
    void master_answers()
    {
        QFETCH(QStringList, line_errors);
        QFETCH(QString, title);
        QFETCH(QString, text_part);
        test_support::CannedServer tally(tally_answer(line_errors));
        TestWindow window;
        set_port(window, tally.port());
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        form->_append_invoices({item(QStringLiteral("Rice 25 Kg/Bag"), QStringLiteral("Kgs"), 4, 1250)}, {});
        window.prompts->yes_no_answers = {true};
        QSignalSpy finished(form, &PurchaseInvoiceForm::worker_finished);
        form->send_to_tally();
        QVERIFY(wait_for(finished, 1));
        const ShownMessage box = window.prompts->messages.value(1);
        QCOMPARE(box.title, title);
        QVERIFY2(box.text.contains(text_part), qPrintable(box.text));
        QVERIFY(master_files(app::DIAGNOSTIC_DIR()).contains(QStringLiteral("001_unit_Kgs")));
        if (title == QStringLiteral("Purchase transfer failed")) {
            QCOMPARE(form->progress_text(), QStringLiteral("Failed"));
            QCOMPARE(master_files(app::DIAGNOSTIC_DIR()).size(), 1);
        } else {
            QVERIFY(master_files(app::DIAGNOSTIC_DIR()).contains(QStringLiteral("003_item_Rice_25_Kg_Bag")));
            QCOMPARE(form->status(), QStringLiteral("TallyPrime returned a purchase invoice import error."));
        }
    }

    void opens_within_the_screen()
    {
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        const QRect room = form->screen()->availableGeometry();
        QVERIFY2(form->width() <= std::max(room.width(), form->minimumWidth()),
                 qPrintable(QStringLiteral("%1 on a screen %2 wide").arg(form->width()).arg(room.width())));
        QVERIFY(form->height() <= std::max(room.height(), form->minimumHeight()));
    }

    void quantity_or_rate_recomputes_the_row_data()
    {
        QTest::addColumn<bool>("interstate");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::newRow("quantity, CGST and SGST") << false << "qty"
                                                 << "40";
        QTest::newRow("rate, IGST") << true << "rate"
                                    << "133.333333";
    }

    void quantity_or_rate_recomputes_the_row()
    {
        QFETCH(bool, interstate);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        // 30 at 100 with 18% GST.
        PurchaseInvoice row = item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 30, 100);
        row.gst_percent = 18;
        row.gst_amount = 540;
        (interstate ? row.igst : row.cgst) = interstate ? 540 : 270;
        row.sgst = interstate ? 0 : 270;
        row.total = 3540;
        form->_append_invoices({row}, {});
        PurchaseInvoiceEditor* editor = form->_edit_dialog(form->invoices()[0], 0);
        QLineEdit* input = editor->input(column);
        input->selectAll();
        QTest::keyClicks(input, typed);
        QCOMPARE(editor->input(QStringLiteral("taxable"))->text(), QStringLiteral("4,000.00"));
        QCOMPARE(editor->input(QStringLiteral("gst_amount"))->text(), QStringLiteral("720.00"));
        QCOMPARE(editor->input(QStringLiteral("total"))->text(), QStringLiteral("4,720.00"));
        editor->save_button()->click();
        const PurchaseInvoice& saved = form->invoices()[0];
        QCOMPARE(saved.taxable, 4000.0);
        QCOMPARE(saved.cgst, interstate ? 0.0 : 360.0);
        QCOMPARE(saved.sgst, interstate ? 0.0 : 360.0);
        QCOMPARE(saved.igst, interstate ? 720.0 : 0.0);
        QCOMPARE(saved.total, 4720.0);
        QCOMPARE(cell(form, 0, QStringLiteral("total")), QStringLiteral("4,720.00"));
    }

    void round_off_posts_to_its_own_ledger()
    {
        test_support::SimThread sim;
        QVERIFY(sim.started());
        TestWindow window;
        set_port(window, sim.port());
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        QCOMPARE(form->findChild<QComboBox*>(QStringLiteral("round_off_ledger"))->currentText(),
                 QStringLiteral("Round Off"));
        // 2,499.50 and 62.49 CGST and SGST billed as 2,624.50.
        PurchaseInvoice row = item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 10, 249.95);
        row.cgst = 62.49;
        row.sgst = 62.49;
        row.gst_amount = 124.98;
        row.gst_percent = 5;
        row.total = 2624.50;
        form->_append_invoices({row}, {});
        QVERIFY(form->_xml().contains(QStringLiteral("<RATE>249.95/Kgs</RATE><AMOUNT>-2499.50</AMOUNT>")));
        QVERIFY(form->_xml().contains(QStringLiteral("<LEDGERNAME>Round Off</LEDGERNAME>")));
        window.prompts->yes_no_answers = {true};
        QSignalSpy finished(form, &PurchaseInvoiceForm::worker_finished);
        form->send_to_tally();
        QVERIFY(wait_for(finished, 1));
        QCOMPARE(window.prompts->messages.last().title, QStringLiteral("Purchase transfer complete"));
        QVERIFY2(master_files(app::DIAGNOSTIC_DIR())
                     .join(QLatin1Char(' '))
                     .contains(QStringLiteral("_round_off_ledger")),
                 qPrintable(master_files(app::DIAGNOSTIC_DIR()).join(QLatin1Char(' '))));
        const tally_sim::Books books = sim.books();
        QVERIFY(books.find_ledger(QStringLiteral("Round Off")));
        QCOMPARE(int(books.vouchers.size()), 1);
    }

    void an_invoice_that_does_not_add_up_is_red_and_gets_no_voucher()
    {
        TestWindow window;
        PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
        // The bill prints 764.00; its item was read as 2 x 800.00 with 302.56 IGST.
        PurchaseInvoice misread = item(QStringLiteral("Wireless Mouse"), QStringLiteral("Pcs"), 2, 800);
        misread.igst = 302.56;
        misread.gst_amount = 302.56;
        misread.total = 1902.56;
        misread.printed_total = 764.0;
        PurchaseInvoice other = item(QStringLiteral("Rice"), QStringLiteral("Kgs"), 25, 80);
        other.invoice_no = QStringLiteral("SBT/119");
        other.printed_total = 2000.0;
        form->_append_invoices({misread, other}, {});
        const QString problem = QStringLiteral(
            "Invoice SBT/118 (invoice.pdf): items and taxes add to 1,902.56; the invoice says 764.00");
        QVERIFY2(form->status().contains(problem), qPrintable(form->status()));
        QCOMPARE(form->invoice_problem_texts(), QStringList{problem});
        const QModelIndex red = form->model()->index(0, 0);
        QCOMPARE(form->model()->data(red, Qt::BackgroundRole).value<QColor>(),
                 QColor(app::BALANCE_WARNING_BG));
        QVERIFY(form->model()->data(red, Qt::ToolTipRole).toString().contains(problem));
        QVERIFY(form->model()->data(form->model()->index(1, 0), Qt::ToolTipRole).isNull());

        // The export names it and writes nothing.
        const QString xml = m_env.file(QStringLiteral("misread.xml"));
        window.prompts->save_answers = {xml};
        form->export_tally();
        QCOMPARE(window.prompts->messages.last().title, QStringLiteral("Export failed"));
        QVERIFY2(window.prompts->messages.last().text.contains(problem),
                 qPrintable(window.prompts->messages.last().text));
        QVERIFY(!QFile::exists(xml));

        // A row for the invoice's taxable value is shaded and says so.
        PurchaseInvoice totals =
            item(QStringLiteral("Purchase Item - Kumar Traders"), QStringLiteral("Nos"), 1, 1000);
        totals.invoice_no = QStringLiteral("KT-9");
        totals.printed_total = 1000.0;
        totals.from_totals = true;
        form->_append_invoices({totals}, {});
        const QModelIndex shaded = form->model()->index(2, 0);
        QCOMPARE(form->model()->data(shaded, Qt::BackgroundRole).value<QColor>(), QColor(app::TOTALS_ROW_BG));
        QCOMPARE(form->model()->data(shaded, Qt::ToolTipRole).toString(), app::FROM_TOTALS_NOTE.toString());
    }
};

QTEST_MAIN(TestPurchaseForm)
#include "test_purchase_form.moc"
