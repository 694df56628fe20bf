// The simulator's import and export handling, driven in-process: it must be
// as strict as TallyPrime where the postings rely on it.
#include "support/full_disk.h"
#include "tally_export/tally_export.h"
#include "tally_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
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
    return QStringLiteral(
               "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>"
               "<REQUESTDESC><REPORTNAME>%1</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>%2"
               "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA>%3</REQUESTDATA>"
               "</IMPORTDATA></BODY></ENVELOPE>")
        .arg(report, company, messages);
}

QString entry(const QString& ledger, const QString& amount, const QString& deemed)
{
    return QStringLiteral(
               "<ALLLEDGERENTRIES.LIST><LEDGERNAME>%1</LEDGERNAME><ISDEEMEDPOSITIVE>%3</ISDEEMEDPOSITIVE>"
               "<AMOUNT>%2</AMOUNT></ALLLEDGERENTRIES.LIST>")
        .arg(ledger, amount, deemed);
}

QString voucher(const QString& body, const QString& type = "Payment", const QString& date = "20250405",
                const QString& guid = "g-1")
{
    return QStringLiteral(
               "<TALLYMESSAGE><VOUCHER VCHTYPE=\"%1\" ACTION=\"Create\"><GUID>%4</GUID><DATE>%2</DATE>"
               "<VOUCHERTYPENAME>%1</VOUCHERTYPENAME>%3</VOUCHER></TALLYMESSAGE>")
        .arg(type, date, body, guid);
}

QString balanced()
{
    return entry("Suspense", "-10.00", "Yes") + entry("Bank Account", "10.00", "No");
}

// Imports `count` vouchers numbered from `first` in one request.
void import_vouchers(tally_sim::Books& b, int first, int count)
{
    QString messages;
    for (int i = first; i < first + count; ++i)
        messages += voucher("<NARRATION>row " + QString::number(i) + "\nsecond line</NARRATION>" +
                                entry("Suspense", "-92233720368547758.07", "Yes") +
                                entry("Bank Account", "92233720368547758.07", "No"),
                            "Payment", "20250405", "g-" + QString::number(i));
    const tally_sim::Outcome outcome = tally_sim::handle_request(b, envelope("Vouchers", messages));
    QVERIFY2(outcome.answer.contains(QStringLiteral("<CREATED>%1</CREATED>").arg(count)),
             qPrintable(outcome.answer));
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write_file(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// The books saved as an import at a time does it: `batches` imports of three
// vouchers each, every one saved as it is answered.
QByteArray saved_in_batches(const QString& path, int batches, tally_sim::Books* books_out = nullptr)
{
    tally_sim::Books b = books();
    tally_sim::StateFile state(path);
    QString error;
    for (int batch = 0; batch < batches; ++batch) {
        const tally_sim::Books::Checkpoint before = b.checkpoint();
        import_vouchers(b, batch * 3 + 1, 3);
        if (!state.save(b, before, &error))
            return "save failed: " + error.toUtf8();
    }
    if (books_out)
        *books_out = b;
    return read_file(path);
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
    void amountsAreReadExactly_data();
    void amountsAreReadExactly();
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
    void stateRoundTrip();
    void stateOfTheEarlierLayoutLoads();
    void stateOfWrongShapeIsRefused_data();
    void stateOfWrongShapeIsRefused();
    void outsizedStateIsRefusedUnread();
    void fullDiskKeepsTheConfirmedBooks_data();
    void fullDiskKeepsTheConfirmedBooks();
    void damagedLastLineIsDropped_data();
    void damagedLastLineIsDropped();
    void unsavedImportIsUndone();
};

void TestTallySim::voucherChecks_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("error"); // empty: created
    QTest::newRow("valid") << envelope("Vouchers", voucher(balanced())) << "";
    QTest::newRow("no company named uses the open one")
        << envelope("Vouchers", voucher(balanced()), "") << "";
    QTest::newRow("other company")
        << envelope("Vouchers", voucher(balanced()), "Other")
        << "Company &apos;Other&apos; is not open in TallyPrime; the open company is &apos;My Company&apos;.";
    QTest::newRow("unknown type") << envelope("Vouchers", voucher(balanced(), "Gift"))
                                  << "Voucher Type &apos;Gift&apos; does not exist!";
    QTest::newRow("date with hyphens") << envelope("Vouchers", voucher(balanced(), "Payment", "2025-04-05"))
                                       << "Voucher date &apos;2025-04-05&apos; is not a valid date.";
    QTest::newRow("no such day") << envelope("Vouchers", voucher(balanced(), "Payment", "20250231"))
                                 << "Voucher date &apos;20250231&apos; is not a valid date.";
    QTest::newRow("unknown ledger") << envelope("Vouchers", voucher(entry("Nope", "-10.00", "Yes") +
                                                                    entry("Bank Account", "10.00", "No")))
                                    << "Ledger &apos;Nope&apos; does not exist!";
    QTest::newRow("deemed positive disagrees")
        << envelope("Vouchers",
                    voucher(entry("Suspense", "-10.00", "No") + entry("Bank Account", "10.00", "No")))
        << "Ledger &apos;Suspense&apos; has ISDEEMEDPOSITIVE &apos;No&apos; but its amount -10.00 is a "
           "debit.";
    QTest::newRow("unbalanced") << envelope("Vouchers", voucher(entry("Suspense", "-10.00", "Yes") +
                                                                entry("Bank Account", "9.99", "No")))
                                << "Voucher totals do not match! Dr: 10.00 Dr Cr: 9.99 Cr";
    QTest::newRow("no entries") << envelope("Vouchers", voucher(QString())) << "Voucher has no entries.";
    // The bank paid to itself would leave its balance in the books wrong.
    QTest::newRow("one ledger on both sides")
        << envelope("Vouchers",
                    voucher(entry("Bank Account", "-10.00", "Yes") + entry("bank account", "10.00", "No"),
                            "Contra"))
        << "Ledger &apos;Bank Account&apos; cannot be both debited and credited in the same voucher.";
    // Amounts are 64-bit paise: nothing beyond them is held, and no sum wraps.
    QTest::newRow("two debits of -1e300")
        << envelope("Vouchers",
                    voucher(entry("Suspense", "-1e300", "Yes") + entry("Suspense", "-1e300", "Yes") +
                            entry("Bank Account", "10.00", "No")))
        << "Ledger &apos;Suspense&apos; has an amount &apos;-1e300&apos; that is out of range.";
    QTest::newRow("one paisa beyond 64 bits")
        << envelope("Vouchers", voucher(entry("Suspense", "-92233720368547758.08", "Yes") +
                                        entry("Bank Account", "92233720368547758.08", "No")))
        << "Ledger &apos;Suspense&apos; has an amount &apos;-92233720368547758.08&apos; that is out of "
           "range.";
    QTest::newRow("infinite amount")
        << envelope("Vouchers",
                    voucher(entry("Suspense", "-inf", "Yes") + entry("Bank Account", "10.00", "No")))
        << "Ledger &apos;Suspense&apos; has an amount &apos;-inf&apos; that is out of range.";
    QTest::newRow("NaN amount")
        << envelope("Vouchers",
                    voucher(entry("Suspense", "-10.00", "Yes") + entry("Bank Account", "nan", "No")))
        << "Ledger &apos;Bank Account&apos; has an amount &apos;nan&apos; that is not a number.";
    QTest::newRow("debits that add up beyond 64 bits")
        << envelope("Vouchers", voucher(entry("Suspense", "-50000000000000000.00", "Yes") +
                                        entry("Suspense", "-50000000000000000.00", "Yes") +
                                        entry("Bank Account", "50000000000000000.00", "No") +
                                        entry("Cash", "50000000000000000.00", "No")))
        << "Voucher totals are out of range! Dr or Cr is above 92233720368547758.07";
    // Nothing moves: no voucher, however the nil is written.
    QTest::newRow("all amounts zero")
        << envelope("Vouchers", voucher(entry("Suspense", "0.00", "Yes") + entry("Bank Account", "0", "No")))
        << "Voucher totals are zero! Every amount is nil or below half a paisa.";
    QTest::newRow("signed zeros") << envelope("Vouchers", voucher(entry("Suspense", "-0.00", "Yes") +
                                                                  entry("Bank Account", "+0.000", "No")))
                                  << "Voucher totals are zero! Every amount is nil or below half a paisa.";
    QTest::newRow("amounts below half a paisa")
        << envelope("Vouchers",
                    voucher(entry("Suspense", "-0.004", "Yes") + entry("Bank Account", "0.004", "No")))
        << "Voucher totals are zero! Every amount is nil or below half a paisa.";
    QTest::newRow("a paisa in exponent form rounds to none")
        << envelope("Vouchers",
                    voucher(entry("Suspense", "-1e-5", "Yes") + entry("Bank Account", "1e-5", "No")))
        << "Voucher totals are zero! Every amount is nil or below half a paisa.";
    QTest::newRow("largest amount, balanced")
        << envelope("Vouchers", voucher(entry("Suspense", "-92233720368547758.07", "Yes") +
                                        entry("Bank Account", "92233720368547758.07", "No")))
        << "";
    QTest::newRow("largest amount, unbalanced by one paisa")
        << envelope("Vouchers", voucher(entry("Suspense", "-92233720368547758.07", "Yes") +
                                        entry("Bank Account", "92233720368547758.06", "No")))
        << "Voucher totals do not match! Dr: 92233720368547758.07 Dr Cr: 92233720368547758.06 Cr";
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

void TestTallySim::amountsAreReadExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("paise");
    const int read = tally_sim::AmountReading::Read;
    const int out_of_range = tally_sim::AmountReading::OutOfRange;
    const int not_a_number = tally_sim::AmountReading::NotANumber;
    QTest::newRow("plain") << "-1250.50" << read << qint64(-125050);
    QTest::newRow("blanks around") << " 10 " << read << qint64(1000);
    // Rounded from the digits: a double would hold 2.675 as 2.67499...
    QTest::newRow("third decimal rounds up") << "2.675" << read << qint64(268);
    QTest::newRow("half a paisa, negative") << "-0.005" << read << qint64(-1);
    QTest::newRow("seventeen digits, exactly")
        << "12345678901234567.89" << read << qint64(1234567890123456789);
    QTest::newRow("largest") << "92233720368547758.07" << read << tally_sim::MAX_PAISE;
    QTest::newRow("most negative") << "-92233720368547758.07" << read << -tally_sim::MAX_PAISE;
    QTest::newRow("exponent") << "1e3" << read << qint64(100000);
    QTest::newRow("one paisa beyond") << "92233720368547758.08" << out_of_range << qint64(0);
    QTest::newRow("rounds beyond") << "92233720368547758.075" << out_of_range << qint64(0);
    QTest::newRow("many digits") << "99999999999999999999999" << out_of_range << qint64(0);
    QTest::newRow("1e300") << "1e300" << out_of_range << qint64(0);
    QTest::newRow("1e17 (beyond as paise)") << "1e17" << out_of_range << qint64(0);
    QTest::newRow("infinity") << "inf" << out_of_range << qint64(0);
    QTest::newRow("NaN") << "nan" << not_a_number << qint64(0);
    QTest::newRow("word") << "ten" << not_a_number << qint64(0);
    QTest::newRow("empty") << "" << not_a_number << qint64(0);
    QTest::newRow("sign alone") << "-" << not_a_number << qint64(0);
    QTest::newRow("thousands separators") << "1,000.00" << not_a_number << qint64(0);
}

void TestTallySim::amountsAreReadExactly()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(qint64, paise);
    const tally_sim::AmountReading reading = tally_sim::read_amount(text);
    QCOMPARE(int(reading.status), status);
    QCOMPARE(reading.paise, paise);
}

void TestTallySim::answerHasEveryCount()
{
    tally_sim::Books b = books();
    const QString answer = tally_sim::handle_request(b, envelope("Vouchers", voucher(balanced()))).answer;
    QCOMPARE(answer,
             QStringLiteral("<RESPONSE>\r\n <CREATED>1</CREATED>\r\n <ALTERED>0</ALTERED>\r\n"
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
        "<TALLYMESSAGE><UNIT NAME=\"Nos\" "
        "ACTION=\"Create/Alter\"><NAME>Nos</NAME><ISSIMPLEUNIT>Yes</ISSIMPLEUNIT>"
        "</UNIT></TALLYMESSAGE>"
        "<TALLYMESSAGE><STOCKGROUP NAME=\"Hardware\" "
        "ACTION=\"Create/Alter\"><PARENT/></STOCKGROUP></TALLYMESSAGE>"
        "<TALLYMESSAGE><STOCKITEM NAME=\"Bolt\" ACTION=\"Create/Alter\"><PARENT>Hardware</PARENT>"
        "<BASEUNITS>Nos</BASEUNITS></STOCKITEM></TALLYMESSAGE>"
        "<TALLYMESSAGE><LEDGER NAME=\"Acme Supplies\" ACTION=\"Create/Alter\"><NAME.LIST><NAME>Acme "
        "Supplies</NAME>"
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
        "<ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Bolt</STOCKITEMNAME><ISDEEMEDPOSITIVE>Yes</"
        "ISDEEMEDPOSITIVE>"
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
        return QStringLiteral("<LEDGERENTRIES.LIST><LEDGERNAME>Suspense</LEDGERNAME><ISDEEMEDPOSITIVE>No</"
                              "ISDEEMEDPOSITIVE>"
                              "<AMOUNT>100.00</AMOUNT></LEDGERENTRIES.LIST>"
                              "<ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Bolt</"
                              "STOCKITEMNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
                              "<AMOUNT>-100.00</AMOUNT><ACTUALQTY>%1</ACTUALQTY><BILLEDQTY>%1</BILLEDQTY>"
                              "<ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Purchase Accounts</LEDGERNAME>"
                              "<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-100.00</AMOUNT></"
                              "ACCOUNTINGALLOCATIONS.LIST>"
                              "</ALLINVENTORYENTRIES.LIST>")
            .arg(quantity);
    };
    tally_sim::Books b = books();
    b.units.push_back({"Nos", QString(), QString()});
    b.units.push_back({"Kgs", QString(), QString()});
    b.stock_items.push_back({"Bolt", QString(), "Nos"});
    const auto unknown =
        tally_sim::handle_request(b, envelope("Vouchers", voucher(inventory("5 Box"), "Purchase")));
    QCOMPARE(line_errors(unknown.answer), QStringList{"Unit &apos;Box&apos; does not exist!"});
    const auto other =
        tally_sim::handle_request(b, envelope("Vouchers", voucher(inventory("5 Kgs"), "Purchase")));
    QCOMPARE(line_errors(other.answer),
             QStringList{"Stock Item &apos;Bolt&apos; is kept in &apos;Nos&apos;, not in &apos;Kgs&apos;."});
    QVERIFY(b.vouchers.empty());
    const auto own =
        tally_sim::handle_request(b, envelope("Vouchers", voucher(inventory("5 Nos"), "Purchase")));
    QCOMPARE(line_errors(own.answer), QStringList{});
    QCOMPARE(b.vouchers.size(), std::size_t(1));
}

void TestTallySim::unknownRequestsGetAnErrorAnswer_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("not xml") << "hello <<";
    QTest::newRow("empty") << "";
    QTest::newRow("other root") << "<FOO/>";
    QTest::newRow("unknown tally request")
        << "<ENVELOPE><HEADER><TALLYREQUEST>Print</TALLYREQUEST></HEADER></ENVELOPE>";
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
    const QString request =
        envelope("Vouchers", voucher("<NARRATION>" + narration + "</NARRATION>" + balanced()) +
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

void TestTallySim::stateRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    tally_sim::Books saved;
    const QByteArray file = saved_in_batches(path, 4, &saved);
    QVERIFY2(file.startsWith('{'), file.left(200).constData());
    // One line for the masters, one per voucher of the first save (which
    // writes the whole file), then one per import, and one to close.
    QCOMPARE(file.count('\n'), 8);
    // Readers that take the file as one JSON document still can.
    const QJsonObject json = QJsonDocument::fromJson(file).object();
    QCOMPARE(json.value("vouchers").toArray().size(), 12);
    QCOMPARE(json.value("last_voucher_id").toInteger(), 12);

    // A master changes the first line: the file is written anew, then
    // vouchers are appended again.
    tally_sim::StateFile state(path);
    QString error;
    tally_sim::Books b = *state.load(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    tally_sim::Books::Checkpoint before = b.checkpoint();
    tally_sim::handle_request(b, envelope("All Masters",
                                          "<TALLYMESSAGE><LEDGER NAME=\"Acme\" ACTION=\"Create\">"
                                          "<PARENT>Sundry Creditors</PARENT></LEDGER></TALLYMESSAGE>"));
    QVERIFY(state.save(b, before, &error));
    before = b.checkpoint();
    import_vouchers(b, 100, 2);
    QVERIFY(state.save(b, before, &error));

    tally_sim::StateFile again(path);
    bool repaired = true;
    const std::optional<tally_sim::Books> loaded = again.load(&error, &repaired);
    QVERIFY2(loaded, qPrintable(error));
    QVERIFY(!repaired);
    QCOMPARE(loaded->to_json(), b.to_json());
    QCOMPARE(loaded->vouchers.size(), std::size_t(14));
    QCOMPARE(loaded->vouchers.back().entries.back().paise, tally_sim::MAX_PAISE);
    QCOMPARE(loaded->vouchers.front().narration, QStringLiteral("row 1\nsecond line"));
    QVERIFY(loaded->find_ledger("Acme"));
}

void TestTallySim::stateOfTheEarlierLayoutLoads()
{
    // Files written before the line layout hold the books indented.
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    tally_sim::Books b = books();
    import_vouchers(b, 1, 3);
    write_file(path, QJsonDocument(b.to_json()).toJson(QJsonDocument::Indented));
    tally_sim::StateFile state(path);
    QString error;
    tally_sim::Books loaded = *state.load(&error);
    QCOMPARE(loaded.to_json(), b.to_json());
    // The first save writes the whole file in the line layout.
    const tally_sim::Books::Checkpoint before = loaded.checkpoint();
    import_vouchers(loaded, 4, 1);
    QVERIFY(state.save(loaded, before, &error));
    QCOMPARE(read_file(path).count('\n'), 6);
    QCOMPARE(tally_sim::StateFile(path).load(&error)->to_json(), loaded.to_json());
}

void TestTallySim::stateOfWrongShapeIsRefused_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("error");
    tally_sim::Books b = books();
    import_vouchers(b, 1, 2);
    const QJsonObject good = b.to_json();
    const auto changed = [&good](const std::function<void(QJsonObject&)>& change) {
        QJsonObject json = good;
        change(json);
        return QJsonDocument(json).toJson();
    };
    const auto entry_changed = [&](const char* key, const QJsonValue& value) {
        return changed([&](QJsonObject& json) {
            QJsonArray vouchers = json.value("vouchers").toArray();
            QJsonObject second = vouchers.at(1).toObject();
            QJsonArray entries = second.value("entries").toArray();
            QJsonObject first = entries.at(0).toObject();
            first.insert(QLatin1String(key), value);
            entries[0] = first;
            second.insert("entries", entries);
            vouchers[1] = second;
            json.insert("vouchers", vouchers);
        });
    };
    QTest::newRow("vouchers not a list") << changed([](QJsonObject& json) {
        json.insert("vouchers", QJsonObject{{"1", 1}});
    }) << "\"vouchers\" is not a list";
    QTest::newRow("no vouchers") << changed([](QJsonObject& json) { json.remove("vouchers"); })
                                 << "\"vouchers\" is not a list";
    QTest::newRow("voucher not an object") << changed([](QJsonObject& json) {
        QJsonArray vouchers = json.value("vouchers").toArray();
        vouchers.append(QStringLiteral("voucher 3"));
        json.insert("vouchers", vouchers);
    }) << "vouchers: item 3 is not an object";
    QTest::newRow("ledgers not a list")
        << changed([](QJsonObject& json) { json.insert("ledgers", 7); }) << "\"ledgers\" is not a list";
    QTest::newRow("masters not an object")
        << changed([](QJsonObject& json) { json.insert("masters", true); }) << "\"masters\" is not an object";
    QTest::newRow("garbage amount_text")
        << entry_changed("amount_text", "12abc")
        << "vouchers item 2, entries item 1: amount_text '12abc' is not an amount";
    QTest::newRow("amount_text beyond 64 bits")
        << entry_changed("amount_text", "-1e300")
        << "vouchers item 2, entries item 1: amount_text '-1e300' is out of range";
    QTest::newRow("amount_text not a text")
        << entry_changed("amount_text", -10)
        << "vouchers item 2, entries item 1: \"amount_text\" is not a text";
    QTest::newRow("deemed positive not a flag")
        << entry_changed("is_deemed_positive", "Yes") << "\"is_deemed_positive\" is not true or false";
    QTest::newRow("id beyond the last voucher id")
        << changed([](QJsonObject& json) { json.insert("last_voucher_id", 1); })
        << "a voucher has id 2, beyond \"last_voucher_id\" 1";
    QTest::newRow("fractional last voucher id")
        << changed([](QJsonObject& json) { json.insert("last_voucher_id", 2.5); })
        << "\"last_voucher_id\" is not a whole number";
    QTest::newRow("a list, not an object") << QByteArray("[1, 2]") << "not a JSON object";
    QTest::newRow("not JSON") << QByteArray("vouchers: 30") << "not JSON";
    QTest::newRow("empty file") << QByteArray() << "not JSON";
}

void TestTallySim::stateOfWrongShapeIsRefused()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    write_file(path, state);
    tally_sim::StateFile file(path);
    QString problem;
    QVERIFY(!file.load(&problem));
    QVERIFY2(problem.contains(error), qPrintable(problem));
    QCOMPARE(read_file(path), state);
}

void TestTallySim::outsizedStateIsRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(tally_sim::StateFile::STATE_FILE_LIMIT + 1)); // sparse
    }
    QString problem;
    QVERIFY(!tally_sim::StateFile(path).load(&problem));
    QVERIFY2(problem.contains("512 MB"), qPrintable(problem));
    QCOMPARE(QFileInfo(path).size(), tally_sim::StateFile::STATE_FILE_LIMIT + 1);
}

void TestTallySim::fullDiskKeepsTheConfirmedBooks_data()
{
    QTest::addColumn<bool>("masters");
    // A new master rewrites the whole file; vouchers alone are appended,
    // and the save after a failed append rewrites it.
    QTest::newRow("whole file") << true;
    QTest::newRow("appended") << false;
}

void TestTallySim::fullDiskKeepsTheConfirmedBooks()
{
#ifndef CORVANE_HAS_FULL_DISK
    QSKIP("no file size limit to stand in for a full disk here");
#else
    QFETCH(bool, masters);
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    tally_sim::Books b;
    const QByteArray batches = saved_in_batches(path, 3, &b);
    QVERIFY2(!batches.startsWith("save failed"), batches.constData());
    tally_sim::StateFile state(path);
    QString error;
    QVERIFY(state.load(&error));
    QVERIFY(state.save_all(b, &error)); // so that the next save may append
    const QByteArray confirmed = read_file(path);
    {
        FullDisk disk(confirmed.size() / 2);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const tally_sim::Books::Checkpoint before = b.checkpoint();
            if (masters) {
                const tally_sim::Outcome outcome = tally_sim::handle_request(
                    b, envelope("All Masters",
                                "<TALLYMESSAGE><LEDGER NAME=\"Rent\" ACTION=\"Create/Alter\"><NAME.LIST>"
                                "<NAME>Rent</NAME></NAME.LIST><PARENT>Indirect Expenses</PARENT>"
                                "</LEDGER></TALLYMESSAGE>"));
                QVERIFY2(outcome.changed, qPrintable(outcome.answer));
            } else {
                import_vouchers(b, 100 + attempt * 3, 3);
            }
            error.clear();
            QVERIFY(!state.save(b, before, &error));
            QVERIFY(!error.isEmpty());
            b.restore(before);
        }
    }
    QCOMPARE(read_file(path), confirmed);
    QCOMPARE(tally_sim::StateFile(path).load(&error)->vouchers.size(), std::size_t(9));
#endif
}

void TestTallySim::damagedLastLineIsDropped_data()
{
    // A crash in the middle of an append leaves the file cut as these rows
    // cut it. What the interrupted import wrote goes; the imports before it stay.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("loads");
    QTest::newRow("cut inside the voucher line") << "inside voucher line" << true;
    QTest::newRow("cut after the voucher line") << "after voucher line" << true;
    QTest::newRow("cut inside the closing line") << "inside closing line" << true;
    QTest::newRow("middle of the append lost, its end kept") << "zeros" << true;
    QTest::newRow("damage before the last line") << "earlier" << false;
}

void TestTallySim::damagedLastLineIsDropped()
{
    QFETCH(QString, damage);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    const QByteArray before_last = saved_in_batches(path, 2);
    const QByteArray whole = saved_in_batches(path, 3);
    // The last append overwrote the closing line of the file before it.
    const qsizetype append_at = before_last.lastIndexOf("],\"last_voucher_id\"");
    QVERIFY(whole.startsWith(before_last.left(append_at)));
    const QByteArray appended = whole.mid(append_at);
    const qsizetype line_end = appended.indexOf('\n') + 1;
    QByteArray broken = whole.left(append_at);
    if (damage == "inside voucher line")
        broken += appended.left(40);
    else if (damage == "after voucher line")
        broken += appended.left(line_end);
    else if (damage == "inside closing line")
        broken += appended.left(line_end + 12);
    else if (damage == "zeros")
        broken += QByteArray(line_end - 1, '\0') + appended.mid(line_end - 1);
    else // the second import's line, long confirmed, spoilt
        broken = whole.left(before_last.lastIndexOf("\n,{") + 2) + '#' +
                 whole.mid(before_last.lastIndexOf("\n,{") + 3);
    write_file(path, broken);
    tally_sim::StateFile state(path);
    QString error;
    bool repaired = false;
    const std::optional<tally_sim::Books> loaded = state.load(&error, &repaired);
    if (!loads) {
        QVERIFY(!loaded);
        QVERIFY2(error.startsWith("not JSON"), qPrintable(error));
        QCOMPARE(read_file(path), broken);
        return;
    }
    QVERIFY2(loaded, qPrintable(error));
    QVERIFY(repaired);
    QCOMPARE(loaded->vouchers.size(), std::size_t(6));
    QCOMPARE(loaded->vouchers.back().guid, QStringLiteral("g-6"));
    QCOMPARE(loaded->last_voucher_id, 6);
    // Saved again, the file is whole, and appends go on from there.
    tally_sim::Books b = *loaded;
    QVERIFY(state.save_all(b, &error));
    const tally_sim::Books::Checkpoint before = b.checkpoint();
    import_vouchers(b, 7, 3);
    QVERIFY(state.save(b, before, &error));
    QCOMPARE(QJsonDocument::fromJson(read_file(path)).object().value("vouchers").toArray().size(), 9);
}

void TestTallySim::unsavedImportIsUndone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("books.json");
    tally_sim::Books b = books();
    tally_sim::StateFile state(path);
    QString error;
    tally_sim::Books::Checkpoint before = b.checkpoint();
    import_vouchers(b, 1, 3);
    QVERIFY(state.save(b, before, &error));

    // The file's place taken by a folder: neither an append nor a rewrite can save.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir(dir.path()).mkdir("books.json"));
    before = b.checkpoint();
    const tally_sim::Outcome outcome = tally_sim::handle_request(
        b, envelope("Vouchers", voucher(balanced(), "Payment", "20250405", "g-9") + voucher(balanced())));
    QVERIFY(outcome.answer.contains("<CREATED>1</CREATED>"));
    QVERIFY(!state.save(b, before, &error));
    QVERIFY(!error.isEmpty());
    b.restore(before);
    QCOMPARE(b.vouchers.size(), std::size_t(3));
    QCOMPARE(b.last_voucher_id, 3);
    const QString answer = tally_sim::unsaved_import_answer(b, outcome.counts, error);
    QCOMPARE(line_errors(answer), (QStringList{"A voucher with GUID &apos;g-1&apos; already exists.",
                                               "Could not save the data of company &apos;My Company&apos; (" +
                                                   error + "); nothing of this import was kept."}));
    QVERIFY(answer.contains("<CREATED>0</CREATED>") && answer.contains("<ERRORS>2</ERRORS>") &&
            answer.contains("<LASTVCHID>3</LASTVCHID>"));
    QVERIFY(tally_export::tally_response_has_error(answer));

    // Once the file can be written again, the whole books are.
    QVERIFY(QDir(dir.path()).rmdir("books.json"));
    before = b.checkpoint();
    import_vouchers(b, 10, 2);
    QVERIFY(state.save(b, before, &error));
    QCOMPARE(tally_sim::StateFile(path).load(&error)->to_json(), b.to_json());
}

QTEST_GUILESS_MAIN(TestTallySim)
#include "test_tally_sim.moc"
