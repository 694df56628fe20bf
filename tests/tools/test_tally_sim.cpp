// The simulator's import and export handling, driven in-process: it must be
// as strict as TallyPrime where the postings rely on it.
#include "tally_export/tally_export.h"
#include "tally_sim.h"

#include <QTest>

namespace {

tally_sim::Books books()
{
    tally_sim::Books b;
    b.ledgers = tally_sim::Books::default_ledgers();
    return b;
}

QString envelope(const QString& report, const QString& messages, const QString& company = "My Company")
{
    return QStringLiteral("<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>"
                          "<REQUESTDESC><REPORTNAME>%1</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>%2"
                          "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA>%3</REQUESTDATA>"
                          "</IMPORTDATA></BODY></ENVELOPE>")
        .arg(report, company, messages);
}

QString entry(const QString& ledger, const QString& amount, const QString& deemed)
{
    return QStringLiteral("<ALLLEDGERENTRIES.LIST><LEDGERNAME>%1</LEDGERNAME><ISDEEMEDPOSITIVE>%3</ISDEEMEDPOSITIVE>"
                          "<AMOUNT>%2</AMOUNT></ALLLEDGERENTRIES.LIST>")
        .arg(ledger, amount, deemed);
}

QString voucher(const QString& body, const QString& type = "Payment", const QString& date = "20250405",
                const QString& guid = "g-1")
{
    return QStringLiteral("<TALLYMESSAGE><VOUCHER VCHTYPE=\"%1\" ACTION=\"Create\"><GUID>%4</GUID><DATE>%2</DATE>"
                          "<VOUCHERTYPENAME>%1</VOUCHERTYPENAME>%3</VOUCHER></TALLYMESSAGE>")
        .arg(type, date, body, guid);
}

QString balanced()
{
    return entry("Suspense", "-10.00", "Yes") + entry("Bank Account", "10.00", "No");
}

QStringList line_errors(const QString& answer)
{
    QStringList errors;
    static const QRegularExpression pattern(QStringLiteral("<LINEERROR>(.*?)</LINEERROR>"));
    for (auto it = pattern.globalMatch(answer); it.hasNext();)
        errors.append(it.next().captured(1));
    return errors;
}

} // namespace

class TestTallySim : public QObject
{
    Q_OBJECT

private slots:
    void voucherChecks_data();
    void voucherChecks();
    void answerHasEveryCount();
    void duplicateGuidIsRefused();
    void mastersCreateAlterAndStrict();
    void inventoryVoucherNeedsItsMasters();
    void inventoryQuantityNeedsTheItemsUnit();
    void unknownRequestsGetAnErrorAnswer_data();
    void unknownRequestsGetAnErrorAnswer();
    void charactersXmlForbidsAreUnreadable_data();
    void charactersXmlForbidsAreUnreadable();
    void faultSpecs();
};

void TestTallySim::voucherChecks_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("error"); // empty: created
    QTest::newRow("valid") << envelope("Vouchers", voucher(balanced())) << "";
    QTest::newRow("no company named uses the open one") << envelope("Vouchers", voucher(balanced()), "") << "";
    QTest::newRow("other company")
        << envelope("Vouchers", voucher(balanced()), "Other")
        << "Company &apos;Other&apos; is not open in TallyPrime; the open company is &apos;My Company&apos;.";
    QTest::newRow("unknown type") << envelope("Vouchers", voucher(balanced(), "Gift"))
                                  << "Voucher Type &apos;Gift&apos; does not exist!";
    QTest::newRow("date with hyphens") << envelope("Vouchers", voucher(balanced(), "Payment", "2025-04-05"))
                                       << "Voucher date &apos;2025-04-05&apos; is not a valid date.";
    QTest::newRow("no such day") << envelope("Vouchers", voucher(balanced(), "Payment", "20250231"))
                                 << "Voucher date &apos;20250231&apos; is not a valid date.";
    QTest::newRow("unknown ledger")
        << envelope("Vouchers", voucher(entry("Nope", "-10.00", "Yes") + entry("Bank Account", "10.00", "No")))
        << "Ledger &apos;Nope&apos; does not exist!";
    QTest::newRow("deemed positive disagrees")
        << envelope("Vouchers", voucher(entry("Suspense", "-10.00", "No") + entry("Bank Account", "10.00", "No")))
        << "Ledger &apos;Suspense&apos; has ISDEEMEDPOSITIVE &apos;No&apos; but its amount -10.00 is a debit.";
    QTest::newRow("unbalanced")
        << envelope("Vouchers", voucher(entry("Suspense", "-10.00", "Yes") + entry("Bank Account", "9.99", "No")))
        << "Voucher totals do not match! Dr: 10.00 Dr Cr: 9.99 Cr";
    QTest::newRow("no entries") << envelope("Vouchers", voucher(QString())) << "Voucher has no entries.";
}

void TestTallySim::voucherChecks()
{
    QFETCH(QString, request);
    QFETCH(QString, error);
    tally_sim::Books b = books();
    const tally_sim::Outcome outcome = tally_sim::handle_request(b, request);
    if (error.isEmpty()) {
        QCOMPARE(line_errors(outcome.answer), QStringList{});
        QCOMPARE(b.vouchers.size(), std::size_t(1));
        QVERIFY(outcome.changed);
    } else {
        QCOMPARE(line_errors(outcome.answer), QStringList{error});
        QVERIFY(outcome.answer.contains("<ERRORS>1</ERRORS>"));
        QVERIFY(b.vouchers.empty());
        QVERIFY(tally_export::tally_response_has_error(outcome.answer));
    }
}

void TestTallySim::answerHasEveryCount()
{
    tally_sim::Books b = books();
    const QString answer = tally_sim::handle_request(b, envelope("Vouchers", voucher(balanced()))).answer;
    QCOMPARE(answer, QStringLiteral("<RESPONSE>\r\n <CREATED>1</CREATED>\r\n <ALTERED>0</ALTERED>\r\n"
                                    " <DELETED>0</DELETED>\r\n <LASTVCHID>1</LASTVCHID>\r\n <LASTMID>0</LASTMID>\r\n"
                                    " <COMBINED>0</COMBINED>\r\n <IGNORED>0</IGNORED>\r\n <ERRORS>0</ERRORS>\r\n"
                                    " <CANCELLED>0</CANCELLED>\r\n <EXCEPTIONS>0</EXCEPTIONS>\r\n</RESPONSE>\r\n"));
}

void TestTallySim::duplicateGuidIsRefused()
{
    tally_sim::Books b = books();
    tally_sim::handle_request(b, envelope("Vouchers", voucher(balanced())));
    const auto second = tally_sim::handle_request(
        b, envelope("Vouchers", voucher(balanced()) + voucher(balanced(), "Receipt", "20250406", "g-2")));
    QCOMPARE(line_errors(second.answer), QStringList{"A voucher with GUID &apos;g-1&apos; already exists."});
    QVERIFY(second.answer.contains("<CREATED>1</CREATED>"));
    QCOMPARE(b.vouchers.size(), std::size_t(2));
}

void TestTallySim::mastersCreateAlterAndStrict()
{
    const QString masters =
        "<TALLYMESSAGE><UNIT NAME=\"Nos\" ACTION=\"Create/Alter\"><NAME>Nos</NAME><ISSIMPLEUNIT>Yes</ISSIMPLEUNIT>"
        "</UNIT></TALLYMESSAGE>"
        "<TALLYMESSAGE><STOCKGROUP NAME=\"Hardware\" ACTION=\"Create/Alter\"><PARENT/></STOCKGROUP></TALLYMESSAGE>"
        "<TALLYMESSAGE><STOCKITEM NAME=\"Bolt\" ACTION=\"Create/Alter\"><PARENT>Hardware</PARENT>"
        "<BASEUNITS>Nos</BASEUNITS></STOCKITEM></TALLYMESSAGE>"
        "<TALLYMESSAGE><LEDGER NAME=\"Acme Supplies\" ACTION=\"Create/Alter\"><NAME.LIST><NAME>Acme Supplies</NAME>"
        "</NAME.LIST><PARENT>Sundry Creditors</PARENT></LEDGER></TALLYMESSAGE>"
        "<TALLYMESSAGE><LEDGER NAME=\"Bad Parent\" ACTION=\"Create/Alter\"><PARENT>Nowhere</PARENT></LEDGER>"
        "</TALLYMESSAGE>";
    tally_sim::Books b = books();
    const auto first = tally_sim::handle_request(b, envelope("All Masters", masters));
    QCOMPARE(line_errors(first.answer),
             QStringList{"Ledger &apos;Bad Parent&apos;: Group &apos;Nowhere&apos; does not exist!"});
    QVERIFY(first.answer.contains("<CREATED>4</CREATED>"));
    QCOMPARE(b.find_ledger("acme supplies")->parent, QStringLiteral("Sundry Creditors"));

    const auto again = tally_sim::handle_request(b, envelope("All Masters", masters));
    QVERIFY(again.answer.contains("<CREATED>0</CREATED>") && again.answer.contains("<ALTERED>4</ALTERED>"));

    const auto strict = tally_sim::handle_request(b, envelope("All Masters", masters), true);
    QCOMPARE(line_errors(strict.answer).first(), QStringLiteral("Unit &apos;Nos&apos; already exists."));
    QVERIFY(strict.answer.contains("<ERRORS>5</ERRORS>"));
}

void TestTallySim::inventoryVoucherNeedsItsMasters()
{
    const QString inventory =
        "<LEDGERENTRIES.LIST><LEDGERNAME>Suspense</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>"
        "<AMOUNT>118.00</AMOUNT></LEDGERENTRIES.LIST>"
        "<LEDGERENTRIES.LIST><LEDGERNAME>Input IGST</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
        "<AMOUNT>-18.00</AMOUNT></LEDGERENTRIES.LIST>"
        "<ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Bolt</STOCKITEMNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
        "<AMOUNT>-100.00</AMOUNT><ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Purchase Accounts</LEDGERNAME>"
        "<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-100.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST>"
        "</ALLINVENTORYENTRIES.LIST>";
    tally_sim::Books b = books();
    const auto missing = tally_sim::handle_request(b, envelope("Vouchers", voucher(inventory, "Purchase")));
    QCOMPARE(line_errors(missing.answer), QStringList{"Stock Item &apos;Bolt&apos; does not exist!"});
    b.stock_items.push_back({"Bolt", QString(), QString()});
    const auto created = tally_sim::handle_request(b, envelope("Vouchers", voucher(inventory, "Purchase")));
    QCOMPARE(line_errors(created.answer), QStringList{});
    QCOMPARE(b.vouchers.back().inventory_entries.front().ledger, QStringLiteral("Purchase Accounts"));
}

void TestTallySim::inventoryQuantityNeedsTheItemsUnit()
{
    const auto inventory = [](const QString& quantity) {
        return QStringLiteral(
                   "<LEDGERENTRIES.LIST><LEDGERNAME>Suspense</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>"
                   "<AMOUNT>100.00</AMOUNT></LEDGERENTRIES.LIST>"
                   "<ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Bolt</STOCKITEMNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
                   "<AMOUNT>-100.00</AMOUNT><ACTUALQTY>%1</ACTUALQTY><BILLEDQTY>%1</BILLEDQTY>"
                   "<ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Purchase Accounts</LEDGERNAME>"
                   "<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-100.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST>"
                   "</ALLINVENTORYENTRIES.LIST>")
            .arg(quantity);
    };
    tally_sim::Books b = books();
    b.units.push_back({"Nos", QString(), QString()});
    b.units.push_back({"Kgs", QString(), QString()});
    b.stock_items.push_back({"Bolt", QString(), "Nos"});
    const auto unknown = tally_sim::handle_request(b, envelope("Vouchers", voucher(inventory("5 Box"), "Purchase")));
    QCOMPARE(line_errors(unknown.answer), QStringList{"Unit &apos;Box&apos; does not exist!"});
    const auto other = tally_sim::handle_request(b, envelope("Vouchers", voucher(inventory("5 Kgs"), "Purchase")));
    QCOMPARE(line_errors(other.answer), QStringList{"Stock Item &apos;Bolt&apos; is kept in &apos;Nos&apos;, not in &apos;Kgs&apos;."});
    QVERIFY(b.vouchers.empty());
    const auto own = tally_sim::handle_request(b, envelope("Vouchers", voucher(inventory("5 Nos"), "Purchase")));
    QCOMPARE(line_errors(own.answer), QStringList{});
    QCOMPARE(b.vouchers.size(), std::size_t(1));
}

void TestTallySim::unknownRequestsGetAnErrorAnswer_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("not xml") << "hello <<";
    QTest::newRow("empty") << "";
    QTest::newRow("other root") << "<FOO/>";
    QTest::newRow("unknown tally request") << "<ENVELOPE><HEADER><TALLYREQUEST>Print</TALLYREQUEST></HEADER></ENVELOPE>";
    QTest::newRow("unknown report") << envelope("Day Book", QString());
    QTest::newRow("unknown collection")
        << "<ENVELOPE><HEADER><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection</TYPE><ID>X</ID></HEADER>"
           "<BODY><DESC></DESC></BODY></ENVELOPE>";
    QTest::newRow("export without body")
        << "<ENVELOPE><HEADER><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection</TYPE></HEADER></ENVELOPE>";
    QTest::newRow("import without body")
        << "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER></ENVELOPE>";
}

void TestTallySim::unknownRequestsGetAnErrorAnswer()
{
    QFETCH(QString, request);
    tally_sim::Books b = books();
    const auto outcome = tally_sim::handle_request(b, request);
    QCOMPARE(line_errors(outcome.answer).size(), 1);
    QVERIFY(!outcome.changed);
    QVERIFY(tally_export::parse_company_names(outcome.answer).isEmpty());
}

void TestTallySim::charactersXmlForbidsAreUnreadable_data()
{
    QTest::addColumn<QString>("narration");
    QTest::newRow("U+0001") << QStringLiteral("a\u0001b");
    QTest::newRow("form feed") << QStringLiteral("a\fb");
    QTest::newRow("character reference to U+0001") << QStringLiteral("a&#1;b");
    QTest::newRow("U+FFFF") << QStringLiteral("a\uffffb");
    QTest::newRow("lone surrogate") << QString(QChar(0xd800));
}

void TestTallySim::charactersXmlForbidsAreUnreadable()
{
    // TallyPrime's parser refuses the whole document, not the one voucher:
    // answered like any text that is not XML.
    QFETCH(QString, narration);
    tally_sim::Books b = books();
    const QString request = envelope("Vouchers", voucher("<NARRATION>" + narration + "</NARRATION>" + balanced()) +
                                                     voucher(balanced(), "Payment", "20250405", "g-2"));
    const auto outcome = tally_sim::handle_request(b, request);
    QCOMPARE(line_errors(outcome.answer), QStringList{"Unknown Request, cannot be processed"});
    QVERIFY(!outcome.changed);
    QVERIFY(b.vouchers.empty());
    // The same document with a tab, a line feed and a carriage return imports.
    const auto fine = tally_sim::handle_request(
        b, envelope("Vouchers", voucher("<NARRATION>a\tb\nc\rd</NARRATION>" + balanced())));
    QCOMPARE(line_errors(fine.answer), QStringList{});
    QCOMPARE(b.vouchers.size(), std::size_t(1));
}

void TestTallySim::faultSpecs()
{
    QCOMPARE(int(tally_sim::parse_fault("2:reset")->kind), int(tally_sim::Fault::Kind::Reset));
    const auto delay = tally_sim::parse_fault("3:delay:250");
    QCOMPARE(delay->request, 3);
    QCOMPARE(delay->delay_ms, 250);
    for (const char* bad : {"reset", "0:hang", "2:explode", "2:delay", "2:hang:5"})
        QVERIFY2(!tally_sim::parse_fault(QLatin1String(bad)), bad);
}

QTEST_GUILESS_MAIN(TestTallySim)
#include "test_tally_sim.moc"
