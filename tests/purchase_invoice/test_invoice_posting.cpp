// Posting purchase invoices to the simulator over real HTTP: masters one by
// one, existing masters skipped, then the vouchers.
#include "purchase_invoice/internal.h"
#include "purchase_invoice/invoice_texts.h"
#include "support/sim_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace purchase_invoice;

namespace {

// Settings for one simulator, with the diagnostic files going to dir. Fields not set here keep
// their defaults, and the tests lean on two of them: invoices already in TallyPrime are looked up
// and skipped, and a round-off ledger is named.
PurchasePostingSettings settings_for(int port, const QString& dir)
{
    PurchasePostingSettings settings;
    settings.port = port;
    settings.company = QStringLiteral("My Company");
    settings.diagnostic_dir = dir;
    settings.timeout = std::chrono::seconds(10);
    return settings;
}

// The smallest invoice that adds up: 1 x 10 is taxable 10, with no tax and a total of 10. Nothing
// is left to round off, so no round-off ledger joins the master steps; the tests that count
// requests depend on that.
PurchaseInvoice row(const QString& item, const QString& unit, const QString& supplier)
{
    PurchaseInvoice r;
    r.date = QStringLiteral("20260112");
    r.invoice_no = QStringLiteral("B-1");
    r.item_name = item;
    r.unit = unit;
    r.supplier = supplier;
    r.qty = 1;
    r.rate = 10;
    r.taxable = 10;
    r.total = 10;
    return r;
}

} // namespace

// Tests that need TallyPrime start a simulator of their own, so its books and its count of posts
// begin afresh. The step order, duplicate answer and label tests call the helpers directly and
// send nothing.
class TestInvoicePosting : public QObject
{
    Q_OBJECT

  private slots:
    void fiveItemInvoiceCreatesMastersAndOneBalancedVoucher();
    void masterStepsInOrder();
    void duplicateOnlyAnswers_data();
    void duplicateOnlyAnswers();
    void safeLabels();
    void masterErrorStopsThePosting();
    void missingDateFailsBeforeSending();
    void noConnection();
    void answersThatConfirmNothing_data();
    void answersThatConfirmNothing();
    void unreadableMasterAnswersAreCheckedInTheBooks_data();
    void unreadableMasterAnswersAreCheckedInTheBooks();
    void postingTwiceKeepsOneVoucher();
    void unsavedDiagnosticsAreSaidSo();
};

// Posts the same five rows three times: to fresh books, to a second simulator that starts with the
// resulting books, and to that one again with the lookup of known invoices switched off. The three
// passes cover creating, finding and being refused.
void TestInvoicePosting::fiveItemInvoiceCreatesMastersAndOneBalancedVoucher()
{
    test_support::SimThread sim;
    QVERIFY(sim.started());
    QTemporaryDir dir;
    const PurchaseInvoices rows =
        parse_purchase_invoice_items_text(invoice_texts::five_item_invoice(), "inv.pdf");
    const PurchasePostingResult result = post_purchase_invoices(rows, settings_for(sim.port(), dir.path()));
    QVERIFY2(!result.failed, qPrintable(result.error));
    // Units, the stock group, items, the supplier and the round-off ledger
    // (the bill rounds its total); "Purchase Accounts" is listed by
    // TallyPrime already and is not sent again.
    QCOMPARE(result.master_steps, 4 + 1 + 5 + 1 + 1);
    // The whole list has 13 steps. The purchase ledger is the one skipped, because the ledger list
    // read at the start holds it, and it is not counted among the 12 steps above.
    QCOMPARE(result.masters_skipped, 1);
    QCOMPARE(result.created, 1);
    QCOMPARE(result.errors, 0);
    QVERIFY(!result.tally_errors);
    QCOMPARE(result.warnings, QStringList{});

    const tally_sim::Books books = sim.books();
    QStringList units;
    for (const auto& unit : books.units)
        units << unit.name;
    // Units come in the order the item lines first use them; the fifth item is in Kgs again and
    // adds none.
    QCOMPARE(units, (QStringList{"Kgs", "Nos", "Ltr", "Pcs"}));
    QCOMPARE(books.stock_groups.size(), std::size_t(1));
    QCOMPARE(books.stock_items.size(), std::size_t(5));
    for (const auto& item : books.stock_items)
        QCOMPARE(item.parent, QStringLiteral("Purchase Items"));
    const tally_sim::Ledger* party = books.find_ledger("SRI LAKSHMI TRADERS");
    QVERIFY(party);
    QCOMPARE(party->parent, QStringLiteral("Sundry Creditors"));
    // The bill needs this ledger: 26,130.00 + 653.25 + 653.25 is 27,436.50, and it prints
    // 27,436.00.
    const tally_sim::Ledger* round_off = books.find_ledger("Round Off");
    QVERIFY(round_off);
    QCOMPARE(round_off->parent, QStringLiteral("Indirect Expenses"));
    QCOMPARE(books.vouchers.size(), std::size_t(1));
    const tally_sim::Voucher& voucher = books.vouchers.front();
    QCOMPARE(voucher.type, QStringLiteral("Purchase"));
    QCOMPARE(voucher.inventory_entries.size(), std::size_t(5));
    // Added in whole paise, so the balance is exact. The supplier's 2743600 stands against items
    // of 2613000 and two taxes of 65325, which leaves -50; the round-off entry of 50 brings the
    // sum to 0.
    qint64 sum = 0;
    for (const auto& entry : voucher.entries)
        sum += entry.paise;
    for (const auto& entry : voucher.inventory_entries)
        sum += entry.paise;
    QCOMPARE(sum, 0);
    QCOMPARE(voucher.entries.front().paise, 2743600); // the supplier is credited with the bill

    // The number in a file name is the step's place in the whole list, skipped steps included:
    // units 1 to 4, stock group 5, items 6 to 10, purchase ledger 11, supplier 12. The supplier
    // therefore has 012 although 011 was not sent.
    QVERIFY(QFile::exists(dir.filePath("tally_last_purchase_invoice_masters_001_unit_Kgs_request.xml")));
    QVERIFY(QFile::exists(dir.filePath(
        "tally_last_purchase_invoice_masters_012_party_ledger_SRI_LAKSHMI_TRADERS_response.xml")));
    QVERIFY(QFile::exists(result.request_path));
    QVERIFY(QFile::exists(result.response_path));
    const PurchasePostingReport report = purchase_posting_report(result);
    QCOMPARE(report.title, QStringLiteral("Purchase transfer complete"));
    // Compared up to the saved path, which lies in a temporary folder and differs from run to run.
    QVERIFY(report.text.startsWith(
        "Purchase invoice(s) sent to TallyPrime.\n\nCreated: 1, Errors: 0\n\nSaved request:\n"));

    // A second posting: the supplier's vouchers are read back first, the
    // invoice is found there, and nothing at all is sent again.
    tally_sim::Options strict;
    // The new simulator begins with the books the first posting left, voucher included.
    strict.books = books;
    // Makes the simulator refuse a master it already holds, which the forced posting below needs.
    strict.strict_masters = true;
    test_support::SimThread strict_sim(strict);
    const PurchasePostingResult again =
        post_purchase_invoices(rows, settings_for(strict_sim.port(), dir.path()));
    QVERIFY2(!again.failed, qPrintable(again.error));
    // Five rows, but one invoice, so its number is listed once.
    QCOMPARE(again.already_in_tally, QStringList{rows.first().invoice_no});
    QCOMPARE(again.master_steps, 0);
    QCOMPARE(strict_sim.posts(), 2); // the ledger list and the supplier's vouchers
    QCOMPARE(strict_sim.books().vouchers.size(), std::size_t(1));

    // Sent anyway: every master step that TallyPrime cannot list is refused
    // as existing and skipped with its warning; the voucher is refused as
    // known, which is "already posted", not an error.
    PurchasePostingSettings anyway = settings_for(strict_sim.port(), dir.path());
    // Without the lookup the masters and the voucher go out again, which brings out TallyPrime's
    // own refusals.
    anyway.skip_invoices_in_tally = false;
    const PurchasePostingResult forced = post_purchase_invoices(rows, anyway);
    QVERIFY2(!forced.failed, qPrintable(forced.error));
    // Four units, the stock group, five items and the round-off ledger. With the two ledgers
    // skipped below they make up the 13 steps.
    QCOMPARE(forced.warnings.size(), 11); // the round-off ledger among them
    QCOMPARE(forced.warnings.first(),
             QStringLiteral("Purchase master already existed in TallyPrime and was skipped: unit_Kgs"));
    QCOMPARE(forced.masters_skipped, 2); // the purchase and supplier ledgers, listed
    QCOMPARE(forced.created, 0);
    QCOMPARE(forced.already_posted, 1);
    QVERIFY(!forced.tally_errors);
    QCOMPARE(strict_sim.books().vouchers.size(), std::size_t(1));
    const PurchasePostingReport refused = purchase_posting_report(forced);
    QCOMPARE(refused.title, QStringLiteral("Purchase transfer complete"));
    // A voucher refused as known has a count of its own and leaves the error count at 0, so the
    // title above still says complete.
    QVERIFY(refused.text.contains("Created: 0, Errors: 0, Already posted: 1"));
    QVERIFY(refused.text.contains("\n\nDiagnostic save warning:\nPurchase master already existed"));
}

// Checks the planned steps without sending them. Units and the stock group must come before the
// items that refer to them.
void TestInvoicePosting::masterStepsInOrder()
{
    // Repeats give one step each: two rows of Rice in Kgs from A make one unit, one item and one
    // party ledger. The last row has no item and no unit, so it adds its supplier and nothing
    // else.
    const PurchaseInvoices rows = {row("Rice", "Kgs", "A"), row("Rice", "Kgs", "A"), row("Rice", "Kgs", "B"),
                                   row("Oil", "Ltr", "A"), row("", "", "C")};
    QStringList labels;
    for (const auto& step : _purchase_master_steps(rows, {}))
        labels << step.first;
    QCOMPARE(labels, (QStringList{"unit_Kgs", "unit_Ltr", "stock_group", "item_Rice", "item_Oil",
                                  "purchase_ledger", "party_ledger_A", "party_ledger_B", "party_ledger_C"}));
    // A bill that rounds its total needs the round-off ledger, made last;
    // without a round-off ledger named, none.
    PurchaseInvoices rounded = rows;
    // The Oil row: taxable 10, no tax, total 10.40, which leaves 0.40 to round off.
    rounded[3].total = 10.40;
    QCOMPARE(_purchase_master_steps(rounded, {}).last().first, QStringLiteral("round_off_ledger"));
    PurchasePostingSettings without;
    without.round_off_ledger.clear();
    // As many steps as for the unrounded rows, so clearing the name drops that one step and no
    // other.
    QCOMPARE(_purchase_master_steps(rounded, without).size(), labels.size());
}

// Answers to a master request, each with whether it may be skipped as "already there".
void TestInvoicePosting::duplicateOnlyAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("duplicate_only");
    QTest::newRow("exists") << "<RESPONSE><LINEERROR>Ledger 'A' already exists.</LINEERROR></RESPONSE>"
                            << true;
    // Letter case and line breaks around the message must not matter. The opening and closing tags
    // differ in case, which is not well-formed XML, so the check cannot depend on a strict parser.
    QTest::newRow("duplicate name, other case")
        << "<RESPONSE><lineerror>\nDUPLICATE ORIGINAL NAME 'A'\n</LineError></RESPONSE>" << true;
    // One real error among duplicates decides the answer; skipping it would leave a master missing
    // that the vouchers need.
    QTest::newRow("one other error")
        << "<LINEERROR>Unit 'Kgs' already exists.</LINEERROR><LINEERROR>Group 'X' does not exist!</LINEERROR>"
        << false;
    // An error count without a line that gives the reason does not show a duplicate.
    QTest::newRow("no line error") << "<RESPONSE><ERRORS>1</ERRORS></RESPONSE>" << false;
}

void TestInvoicePosting::duplicateOnlyAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, duplicate_only);
    QCOMPARE(_is_duplicate_master_only_response(answer), duplicate_only);
}

// Labels become part of the diagnostic file names, so spaces and slashes turn into underscores. A
// label with nothing usable left becomes "master", and a long one is cut to 50 characters.
void TestInvoicePosting::safeLabels()
{
    QCOMPARE(_safe_label("item_Rice 25 Kg/Bag"), QStringLiteral("item_Rice_25_Kg_Bag"));
    QCOMPARE(_safe_label("//"), QStringLiteral("master"));
    QCOMPARE(_safe_label(QString(80, QLatin1Char('x'))).size(), 50);
}

// A refused master must end the posting at once, since the later masters and the vouchers may
// depend on it.
void TestInvoicePosting::masterErrorStopsThePosting()
{
    test_support::SimThread sim;
    QTemporaryDir dir;
    PurchasePostingSettings settings = settings_for(sim.port(), dir.path());
    settings.company = QStringLiteral("Other Company"); // the simulator refuses every master for it
    const PurchasePostingResult result = post_purchase_invoices({row("Rice", "Kgs", "A")}, settings);
    QVERIFY(result.failed);
    QVERIFY(
        result.error.startsWith("TallyPrime returned an error while creating purchase item/unit master.\n\n"
                                "Master step: unit_Kgs\n\nSaved masters request:\n"));
    // TallyPrime's own answer is quoted in the error, so its reason can be read without opening
    // the saved files.
    QVERIFY(result.error.contains("Response:\n<RESPONSE>"));
    // Two posts show that the stock group, the item and the voucher did not follow the refused
    // unit.
    QCOMPARE(sim.posts(), 2); // the ledger list, then the first master
    QCOMPARE(purchase_posting_report(result).status, QStringLiteral("Purchase transfer failed."));
}

// Dates are checked before the first request, so an invoice without one leaves no masters behind
// in the books. The row number in the message counts from 1.
void TestInvoicePosting::missingDateFailsBeforeSending()
{
    test_support::SimThread sim;
    QTemporaryDir dir;
    PurchaseInvoice undated = row("Rice", "Kgs", "A");
    undated.date.clear();
    const PurchasePostingResult result =
        post_purchase_invoices({undated}, settings_for(sim.port(), dir.path()));
    QVERIFY(result.failed);
    QCOMPARE(result.error, QStringLiteral("Voucher date missing at invoice row 1."));
    QCOMPARE(sim.posts(), 0);
}

// Nothing listens on the port: the failure must come back in the result, with some text, and not
// as an exception. The shorter timeout limits the wait should the connection hang.
void TestInvoicePosting::noConnection()
{
    QTemporaryDir dir;
    PurchasePostingSettings settings = settings_for(test_support::closed_port(), dir.path());
    settings.timeout = std::chrono::seconds(2);
    const PurchasePostingResult result = post_purchase_invoices({row("Rice", "Kgs", "A")}, settings);
    QVERIFY(result.failed);
    QVERIFY(!result.error.isEmpty());
}

// Each fault is the number of a request, counted from 1, and what happens to its answer.
void TestInvoicePosting::answersThatConfirmNothing_data()
{
    // One invoice of a new supplier: the ledger list (1), four masters (2-5:
    // unit, stock group, item, supplier), then the vouchers (6).
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error_start");
    // The numbers hold because the purchase ledger is listed already and this bill rounds nothing.
    // A further master step would shift the vouchers from 6 to 7.
    QTest::newRow("master answer not XML")
        << "2:notxml"
        << "TallyPrime's answer is not readable XML.\n\nMaster step: unit_Kgs";
    QTest::newRow("voucher answer not XML")
        << "6:notxml"
        << "The purchase vouchers were not confirmed by TallyPrime: TallyPrime's answer is not readable XML.";
    // The request went out and its answer was lost, so the message may claim neither success nor
    // failure. It asks for another run, whose lookup finds the voucher if it was made.
    QTest::newRow("voucher answer lost") << "6:reset"
                                         << "The purchase vouchers were sent, not confirmed: they may be in "
                                            "TallyPrime; run again to reconcile.";
}

void TestInvoicePosting::answersThatConfirmNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, error_start);
    tally_sim::Options options;
    // The fault text must be one that parse_fault understands, since its result is dereferenced
    // straight away.
    options.faults.push_back(*tally_sim::parse_fault(fault));
    test_support::SimThread sim(options);
    QVERIFY(sim.started());
    QTemporaryDir dir;
    const PurchasePostingResult result =
        post_purchase_invoices({row("Rice", "Kgs", "Kaveri Agencies")}, settings_for(sim.port(), dir.path()));
    QVERIFY(result.failed);
    // Compared by its beginning, because further details may follow.
    QVERIFY2(result.error.startsWith(error_start), qPrintable(result.error));
    QCOMPARE(purchase_posting_report(result).title, QStringLiteral("Purchase transfer failed"));
}

// Covers the way out of an unreadable answer: the program asks for the list of that kind of master
// and goes on if the name is in it, or stops if it is not or the list cannot be read.
void TestInvoicePosting::unreadableMasterAnswersAreCheckedInTheBooks_data()
{
    // One invoice of a new supplier: the ledger list (1), four masters (2-5:
    // unit, stock group, item, supplier), each unreadable answer followed by
    // the list of its kind, then the vouchers.
    QTest::addColumn<QStringList>("faults");
    // The name as the report gives it, kind first; a filled value also means that the posting must
    // succeed.
    QTest::addColumn<QString>("confirmed"); // empty: the posting stops
    QTest::addColumn<QString>("error_part");
    // "cut": the master is made, its answer cut off halfway.
    QTest::newRow("unit made, answer cut") << QStringList{"2:cut"} << "unit 'Kgs'" << QString();
    QTest::newRow("stock group made, answer cut")
        << QStringList{"3:cut"} << "stock group 'Purchase Items'" << QString();
    QTest::newRow("stock item made, answer cut") << QStringList{"4:cut"} << "stock item 'Rice'" << QString();
    QTest::newRow("supplier made, answer cut")
        << QStringList{"5:cut"} << "ledger 'Kaveri Agencies'" << QString();
    // "notxml": nothing is made; the list says so.
    QTest::newRow("unit not made")
        << QStringList{"2:notxml"} << QString()
        << "Could not confirm the unit 'Kgs' in TallyPrime: it is not in TallyPrime's list of units. Nothing "
           "more was sent.";
    // Request 5 is the supplier, so the unit, the stock group and the item have been made by then;
    // the posting must still stop short of the voucher.
    QTest::newRow("supplier not made")
        << QStringList{"5:notxml"} << QString()
        << "Could not confirm the ledger 'Kaveri Agencies' in TallyPrime: it is not in TallyPrime's list of "
           "ledgers.";
    // After the cut answer to request 2, request 3 is the list of units and no longer the stock
    // group, so the second fault hits that list. The unit was made, but nothing can show it, and
    // the posting stops.
    QTest::newRow("the list unreadable too")
        << QStringList{"2:cut", "3:notxml"} << QString()
        << "Could not confirm the unit 'Kgs' in TallyPrime: its list of units could not be read: The answer "
           "is "
           "not TallyPrime's XML (it begins \"TallyPrime is busy <<< not xml\").";
}

// Runs both outcomes. An empty confirmed value asks for a stop with no voucher in the books; any
// other asks for a finished posting that names the one master confirmed by its list.
void TestInvoicePosting::unreadableMasterAnswersAreCheckedInTheBooks()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, confirmed);
    QFETCH(QString, error_part);
    tally_sim::Options options;
    for (const QString& fault : faults)
        options.faults.push_back(*tally_sim::parse_fault(fault));
    test_support::SimThread sim(options);
    QVERIFY(sim.started());
    QTemporaryDir dir;
    const PurchasePostingResult result =
        post_purchase_invoices({row("Rice", "Kgs", "Kaveri Agencies")}, settings_for(sim.port(), dir.path()));
    const PurchasePostingReport report = purchase_posting_report(result);
    if (confirmed.isEmpty()) {
        QVERIFY(result.failed);
        // The error still begins with the unreadable answer and the step; what the list showed
        // comes after it.
        QVERIFY2(result.error.startsWith("TallyPrime's answer is not readable XML.\n\nMaster step: "),
                 qPrintable(result.error));
        QVERIFY2(result.error.contains(error_part), qPrintable(result.error));
        QCOMPARE(report.title, QStringLiteral("Purchase transfer failed"));
        QVERIFY(sim.books().vouchers.empty());
        return;
    }
    QVERIFY2(!result.failed, qPrintable(result.error));
    // Exactly one entry: masters whose answers could be read are not listed here.
    QCOMPARE(result.masters_confirmed_by_list, QStringList{confirmed});
    QCOMPARE(result.created, 1);
    QCOMPARE(sim.books().vouchers.size(), std::size_t(1));
    QCOMPARE(report.title, QStringLiteral("Purchase transfer complete"));
    QVERIFY2(
        report.text.contains("TallyPrime's answer did not say whether these masters were made; its lists "
                             "hold them: " +
                             confirmed),
        qPrintable(report.text));
}

// An invoice must be known again by its own data and not by its file, first by the lookup in the
// books and then, with the lookup off, by TallyPrime's refusal of the GUID.
void TestInvoicePosting::postingTwiceKeepsOneVoucher()
{
    test_support::SimThread sim;
    QVERIFY(sim.started());
    QTemporaryDir dir;
    PurchaseInvoice bill = row("Rice", "Kgs", "Kaveri Agencies");
    // The file name is the one thing changed before the second posting.
    bill.source = QStringLiteral("bill.txt");
    const PurchasePostingSettings settings = settings_for(sim.port(), dir.path());
    const PurchasePostingResult first = post_purchase_invoices({bill}, settings);
    QVERIFY2(!first.failed, qPrintable(first.error));
    QCOMPARE(first.created, 1);

    // The same invoice from a copy of its file: found in the books, not sent,
    // and no master sent again but those TallyPrime cannot list.
    bill.source = QStringLiteral("bill copy.txt");
    const PurchasePostingResult again = post_purchase_invoices({bill}, settings);
    QVERIFY2(!again.failed, qPrintable(again.error));
    QCOMPARE(again.already_in_tally, QStringList{"B-1"});
    QCOMPARE(again.master_steps, 0);
    const PurchasePostingReport report = purchase_posting_report(again);
    QCOMPARE(report.title, QStringLiteral("Purchase transfer complete"));
    // With nothing sent there are no counts to show, so the report opens with another sentence
    // than after a transfer.
    QVERIFY2(report.text.startsWith("Every invoice is already in TallyPrime; nothing was sent.\n\n"),
             qPrintable(report.text));
    QVERIFY(report.text.contains("Already in TallyPrime, not sent: B-1"));

    // Sent anyway: TallyPrime refuses the known GUID, which is "already posted".
    PurchasePostingSettings anyway = settings;
    anyway.skip_invoices_in_tally = false;
    // Still carries the name of the copied file. The refusal shows that the GUID does not depend
    // on the source, or a second voucher would appear.
    const PurchasePostingResult forced = post_purchase_invoices({bill}, anyway);
    QVERIFY2(!forced.failed, qPrintable(forced.error));
    QVERIFY(!forced.tally_errors);
    QCOMPARE(forced.created, 0);
    QCOMPARE(forced.already_posted, 1);
    QCOMPARE(forced.errors, 0);
    QVERIFY(purchase_posting_report(forced).text.contains("Created: 0, Errors: 0, Already posted: 1"));
    QCOMPARE(sim.books().vouchers.size(), std::size_t(1));
}

// Diagnostic files are an aid: when they cannot be written, the transfer must still succeed and
// the report must say they were not saved.
void TestInvoicePosting::unsavedDiagnosticsAreSaidSo()
{
    test_support::SimThread sim;
    QVERIFY(sim.started());
    QTemporaryDir dir;
    // A plain file stands where the path needs a folder, so "diag" cannot be created below it.
    // Unlike missing write permission, this also holds for a user with full rights.
    QFile blocker(dir.filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const PurchasePostingResult result = post_purchase_invoices(
        {row("Rice", "Kgs", "Kaveri Agencies")}, settings_for(sim.port(), dir.filePath("not-a-folder/diag")));
    QVERIFY2(!result.failed, qPrintable(result.error));
    const QString text = purchase_posting_report(result).text;
    QVERIFY2(text.contains("Could not save request:\n"), qPrintable(text));
    QVERIFY(text.contains("Could not save response:\n"));
    // The report must not point to a saved request that does not exist.
    QVERIFY(!text.contains("Saved request"));
}

// No GUI application is needed, since the invoices here come from text or are built in code and no
// PDF is drawn.
QTEST_GUILESS_MAIN(TestInvoicePosting)
#include "test_invoice_posting.moc"
