// Counter ledgers by rule, by the vote learned from the books (over real HTTP
// from the simulator), and by the user's hand.
#include "ledger_choice/internal.h"
#include "support/full_disk.h"
#include "support/sim_fixture.h"
#include "tally_export/tally_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using ledger_choice::LedgerFrom;
using ledger_choice::LedgerRule;
using ledger_choice::LedgerRules;
using ledger_choice::Transaction;
using ledger_choice::Transactions;

namespace {

Transaction row(const QString& narration, double debit, double credit, const QString& reference = QString())
{
    Transaction t;
    t.date = QStringLiteral("2025-05-02");
    t.narration = narration;
    t.reference = reference;
    t.debit = debit;
    t.credit = credit;
    return t;
}

// Rules written in the file's own form, so that the table reads as the user's file does.
LedgerRules rules(const char* json)
{
    return ledger_choice::ledger_rules_from_json(QByteArray(json));
}

// A small year of books: who was paid for what, as an accountant posted it.
ledger_choice::LedgerLearner small_books()
{
    ledger_choice::LedgerLearner learner;
    const struct
    {
        const char* narration;
        bool debit;
        const char* ledger;
    } examples[] = {
        {"NEFT-HDFC0000123-ACME TRADERS-N091250012345", true, "Acme Traders"},
        {"NEFT-HDFC0000123-ACME TRADERS-N101250099871", true, "Acme Traders"},
        {"RTGS/UTIBR52025050200213/ACME TRADERS", true, "Acme Traders"},
        {"UPI/DR/412345678901/SHARMA ELEC/okaxis", true, "Sharma Electricals"},
        {"UPI/DR/412399911122/SHARMA ELEC/okaxis", true, "Sharma Electricals"},
        {"BY CLG CHQ 004512 GUPTA ENTERPRISES", false, "Gupta Enterprises"},
        {"NEFT CR-SBIN0001234-GUPTA ENTERPRISES", false, "Gupta Enterprises"},
        {"ATM CASH WDL 1234 MG ROAD", true, "Cash"},
        {"ATM CASH WDL 9921 KORAMANGALA", true, "Cash"},
        {"SALARY APR 2025 RAVI KUMAR", true, "Salaries"},
        {"SALARY MAY 2025 ANITA DESAI", true, "Salaries"},
    };
    for (const auto& example : examples)
        learner.learn(QString::fromUtf8(example.narration), example.debit, QString::fromUtf8(example.ledger));
    return learner;
}

} // namespace

class TestLedgerChoice : public QObject
{
    Q_OBJECT

  private slots:
    void narrationTokens_data();
    void narrationTokens();
    void rulesRefused_data();
    void rulesRefused();
    void rulesFileRoundTrip();
    void ruleOrderAndPrecedence_data();
    void ruleOrderAndPrecedence();
    void learningOnSmallTable_data();
    void learningOnSmallTable();
    void belowThresholdStaysOnDefault();
    void channelWordsDoNotVote_data();
    void channelWordsDoNotVote();
    void learningALedgerPerVoucherStillSuggests();
    void learnsFromSimulatorOverHttp();
    void learningFromUnknownLedgerIsTheServersError();
    void undecidedLedgersAreNeverSuggested_data();
    void undecidedLedgersAreNeverSuggested();
    void learningReadsTheStatementsOwnYear_data();
    void learningReadsTheStatementsOwnYear();
    void learningFromAnAnswerNotTallysIsAnError_data();
    void learningFromAnAnswerNotTallysIsAnError();
    void userChoicesAreRememberedAndLearned();
    void fullDiskKeepsTheFileAsItWas_data();
    void fullDiskKeepsTheFileAsItWas();
    void damagedChoicesAreKeptAside_data();
    void damagedChoicesAreKeptAside();
    void outsizedRulesAreRefusedUnread();
};

void TestLedgerChoice::narrationTokens_data()
{
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("neft with ifsc and utr")
        << "NEFT-HDFC0000123-ACME TRADERS-N091250012345" << QStringList{"neft", "acme", "traders"};
    QTest::newRow("upi id") << "UPI/DR/412345678901/SHARMA ELEC/okaxis"
                            << QStringList{"upi", "dr", "sharma", "elec", "okaxis"};
    QTest::newRow("cheque number") << "BY CLG CHQ 004512" << QStringList{"by", "clg", "chq"};
    QTest::newRow("masked account") << "IMPS P2A XXXXXX4412 RENT" << QStringList{"imps", "rent"};
    QTest::newRow("repeats and case") << "Rent rent RENT-June" << QStringList{"rent", "june"};
    QTest::newRow("single letters dropped") << "A B CD 7" << QStringList{"cd"};
    QTest::newRow("full case folding") << "STRASSE straße" << QStringList{"strasse"};
    QTest::newRow("nothing") << "" << QStringList{};
}

void TestLedgerChoice::narrationTokens()
{
    QFETCH(QString, narration);
    QFETCH(QStringList, tokens);
    QCOMPARE(ledger_choice::narration_tokens(narration), tokens);
}

void TestLedgerChoice::rulesRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("not json") << QByteArray("[{") << "not readable JSON";
    QTest::newRow("not a list") << QByteArray("{\"contains\": \"A\", \"ledger\": \"B\"}") << "must be a list";
    QTest::newRow("both kinds") << QByteArray(R"([{"contains": "A", "pattern": "B", "ledger": "C"}])")
                                << "rule 1: give either \"contains\" or \"pattern\"";
    QTest::newRow("no ledger") << QByteArray(R"([{"contains": "RENT", "ledger": "Rent"}, {"contains": "A"}])")
                               << "rule 2: no ledger is named";
    QTest::newRow("bad pattern") << QByteArray(R"([{"pattern": "ACME(", "ledger": "Acme"}])")
                                 << "rule 1: the pattern \"ACME(\" is not valid";
    QTest::newRow("bad side") << QByteArray(R"([{"contains": "A", "side": "dr", "ledger": "B"}])")
                              << "\"side\" is \"debit\" or \"credit\", not \"dr\"";
    QTest::newRow("unknown key") << QByteArray(R"([{"contain": "A", "ledger": "B"}])")
                                 << "unknown key \"contain\"";
    QTest::newRow("control character in the ledger")
        << QByteArray(
               R"([{"contains": "RENT", "ledger": "Rent"}, {"contains": "ACME", "ledger": "Acme Tr\u0001aders"}])")
        << "rule 2: the ledger \"Acme Tr\uFFFDaders\" holds a control character (U+0001)";
    QTest::newRow("empty text") << QByteArray(R"([{"contains": "  ", "ledger": "B"}])")
                                << "the text to look for is empty";
}

void TestLedgerChoice::rulesRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    try {
        ledger_choice::ledger_rules_from_json(json);
        QFAIL("the rules were taken");
    } catch (const core::UserError& error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
}

void TestLedgerChoice::rulesFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/ledger_rules.json"));
    QVERIFY(ledger_choice::read_ledger_rules(path).empty());
    const LedgerRules written = rules(R"([{"contains": "ACME TRADERS", "ledger": "Acme Traders"},
        {"pattern": "^ATM\\b", "side": "debit", "ledger": "Cash"},
        {"contains": "004512", "field": "reference", "side": "credit", "ledger": "Gupta Enterprises"},
        {"contains": "RENT", "field": "either", "ledger": "Rent \"Office\""}])");
    ledger_choice::write_ledger_rules(path, written);
    const LedgerRules read = ledger_choice::read_ledger_rules(path);
    QCOMPARE(ledger_choice::ledger_rules_json(read), ledger_choice::ledger_rules_json(written));
    QCOMPARE(read.size(), std::size_t(4));
    QCOMPARE(read[1].match, LedgerRule::Match::Pattern);
    QCOMPARE(read[1].side, LedgerRule::Side::Debit);
    QCOMPARE(read[2].field, LedgerRule::Field::Reference);
    QCOMPARE(read[3].ledger, QStringLiteral("Rent \"Office\""));

    QFile broken(path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(R"([{"pattern": "(", "ledger": "X"}])");
    broken.close();
    try {
        ledger_choice::read_ledger_rules(path);
        QFAIL("a broken rules file was taken");
    } catch (const core::UserError& error) {
        QVERIFY(error.message().contains(path));
        QVERIFY(error.message().contains(QStringLiteral("rule 1")));
    }
}

void TestLedgerChoice::ruleOrderAndPrecedence_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::addColumn<QString>("set_by_user"); // a ledger the user chose, or empty
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<LedgerFrom>("from");

    const QByteArray ordered = R"([{"contains": "acme", "ledger": "Acme Traders"},
        {"contains": "NEFT", "ledger": "Transfers"},
        {"pattern": "^ATM\\s+CASH", "side": "debit", "ledger": "Cash"},
        {"contains": "004512", "field": "reference", "ledger": "Gupta Enterprises"},
        {"contains": "ATM", "side": "credit", "ledger": "ATM Reversals"}])";
    QTest::newRow("first match wins") << ordered << "NEFT-HDFC0000123-ACME TRADERS"
                                      << "" << 5000.0 << 0.0 << ""
                                      << "Acme Traders" << LedgerFrom::Rule;
    QTest::newRow("second when first misses") << ordered << "NEFT-SBIN0004321-RAO AND SONS"
                                              << "" << 0.0 << 700.0 << ""
                                              << "Transfers" << LedgerFrom::Rule;
    QTest::newRow("pattern on the debit side") << ordered << "ATM CASH WDL 1234"
                                               << "" << 2000.0 << 0.0 << ""
                                               << "Cash" << LedgerFrom::Rule;
    QTest::newRow("side keeps a credit out") << ordered << "ATM CASH REVERSAL"
                                             << "" << 0.0 << 2000.0 << ""
                                             << "ATM Reversals" << LedgerFrom::Rule;
    QTest::newRow("reference field") << ordered << "BY CLG CHQ"
                                     << "004512" << 0.0 << 48000.0 << ""
                                     << "Gupta Enterprises" << LedgerFrom::Rule;
    QTest::newRow("narration rule ignores the reference") << ordered << "INTEREST PAID"
                                                          << "NEFT77" << 0.0 << 480.0 << ""
                                                          << "" << LedgerFrom::Default;
    QTest::newRow("user's choice stands") << ordered << "NEFT-HDFC0000123-ACME TRADERS"
                                          << "" << 5000.0 << 0.0 << "Acme Advance"
                                          << "Acme Advance" << LedgerFrom::User;
    QTest::newRow("no rule") << ordered << "SMS CHARGES"
                             << "" << 15.0 << 0.0 << ""
                             << "" << LedgerFrom::Default;
    QTest::newRow("rule wins over learning")
        << QByteArray(R"([{"contains": "SHARMA", "ledger": "Electricity"}])")
        << "UPI/DR/412345678999/SHARMA ELEC/okaxis"
        << "" << 900.0 << 0.0 << ""
        << "Electricity" << LedgerFrom::Rule;
    QTest::newRow("learning when no rule") << QByteArray("[]") << "UPI/DR/412345678999/SHARMA ELEC/okaxis"
                                           << "" << 900.0 << 0.0 << ""
                                           << "Sharma Electricals" << LedgerFrom::Books;
}

void TestLedgerChoice::ruleOrderAndPrecedence()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, narration);
    QFETCH(QString, reference);
    QFETCH(double, debit);
    QFETCH(double, credit);
    QFETCH(QString, set_by_user);
    QFETCH(QString, ledger);
    QFETCH(LedgerFrom, from);
    Transactions rows = {row(narration, debit, credit, reference)};
    if (!set_by_user.isEmpty()) {
        rows[0].ledger = set_by_user;
        rows[0].ledger_from = LedgerFrom::User;
    }
    const ledger_choice::RuleMatcher matcher(ledger_choice::ledger_rules_from_json(json));
    const ledger_choice::LedgerLearner learner = small_books();
    ledger_choice::choose_ledgers(rows, matcher, &learner);
    QCOMPARE(rows[0].ledger, ledger);
    QCOMPARE(rows[0].ledger_from, from);

    // Choosing again after the rules changed takes back what a rule set.
    ledger_choice::choose_ledgers(rows, ledger_choice::RuleMatcher(), nullptr);
    if (from == LedgerFrom::Rule) {
        QCOMPARE(rows[0].ledger, QString());
        QCOMPARE(rows[0].ledger_from, LedgerFrom::Default);
    } else {
        QCOMPARE(rows[0].ledger, ledger);
    }
}

void TestLedgerChoice::learningOnSmallTable_data()
{
    QTest::addColumn<QString>("narration");
    QTest::addColumn<bool>("debit");
    QTest::addColumn<QString>("ledger");
    QTest::newRow("new utr, same party")
        << "NEFT-HDFC0000123-ACME TRADERS-N111250077777" << true << "Acme Traders";
    QTest::newRow("new upi ref") << "UPI/DR/498765432100/SHARMA ELEC/okaxis" << true << "Sharma Electricals";
    QTest::newRow("other cheque") << "BY CLG CHQ 009981 GUPTA ENTERPRISES" << false << "Gupta Enterprises";
    QTest::newRow("other atm") << "ATM CASH WDL 5511 INDIRANAGAR" << true << "Cash";
    QTest::newRow("next month's salary") << "SALARY JUN 2025 RAVI KUMAR" << true << "Salaries";
}

void TestLedgerChoice::learningOnSmallTable()
{
    QFETCH(QString, narration);
    QFETCH(bool, debit);
    QFETCH(QString, ledger);
    const ledger_choice::LedgerLearner learner = small_books();
    QCOMPARE(learner.examples(), 11);
    const ledger_choice::LedgerSuggestion suggestion = learner.suggest(narration, debit);
    QCOMPARE(suggestion.ledger, ledger);
    QVERIFY2(suggestion.confidence >= ledger_choice::LEDGER_CONFIDENCE_THRESHOLD &&
                 suggestion.confidence <= 1.0,
             qPrintable(QString::number(suggestion.confidence)));
}

void TestLedgerChoice::belowThresholdStaysOnDefault()
{
    ledger_choice::LedgerLearner learner = small_books();
    // The same narration posted once to each of two ledgers: the vote is split.
    learner.learn(QStringLiteral("TRF TO OWN AC 50100012345"), true, QStringLiteral("SBI Current"));
    learner.learn(QStringLiteral("TRF TO OWN AC 50100098765"), true, QStringLiteral("Fixed Deposit"));
    // Words never seen: no vote at all.
    QCOMPARE(learner.suggest(QStringLiteral("DEBIT INTEREST CAPITALISED"), true).ledger, QString());
    const auto split = learner.suggest(QStringLiteral("TRF TO OWN AC 50100011111"), true);
    QVERIFY(split.confidence < ledger_choice::LEDGER_CONFIDENCE_THRESHOLD);
    Transactions rows = {row(QStringLiteral("TRF TO OWN AC 50100011111"), 100, 0),
                         row(QStringLiteral("DEBIT INTEREST CAPITALISED"), 10, 0)};
    rows[1].ledger = QStringLiteral("Old Guess");
    rows[1].ledger_from = LedgerFrom::Books;
    const auto counts = ledger_choice::choose_ledgers(rows, ledger_choice::RuleMatcher(), &learner);
    QCOMPARE(counts.on_default, 2);
    for (const Transaction& t : rows) {
        QCOMPARE(t.ledger, QString());
        QCOMPARE(t.ledger_from, LedgerFrom::Default);
    }
}

void TestLedgerChoice::learnsFromSimulatorOverHttp()
{
    tally_sim::Options options;
    options.books.ledgers = tally_sim::Books::default_ledgers();
    options.books.ledgers.push_back({QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts")});
    options.books.ledgers.push_back({QStringLiteral("Acme Traders"), QStringLiteral("Sundry Creditors")});
    options.books.ledgers.push_back({QStringLiteral("Gupta Enterprises"), QStringLiteral("Sundry Debtors")});
    options.books.ledgers.push_back({QStringLiteral("Bank Charges"), QStringLiteral("Indirect Expenses")});
    test_support::SimThread sim(options);
    QVERIFY(sim.started());

    // Last year's vouchers go in as the voucher document writes them, each on
    // the ledger the accountant chose.
    Transactions past;
    const auto add = [&past](const char* date, const char* narration, double debit, double credit,
                             const char* ledger) {
        Transaction t = row(QString::fromUtf8(narration), debit, credit);
        t.date = QString::fromUtf8(date);
        t.ledger = QString::fromUtf8(ledger);
        t.ledger_from = LedgerFrom::User;
        past.push_back(t);
    };
    add("2025-01-06", "NEFT-HDFC0000123-ACME TRADERS-N006250011111", 12000, 0, "Acme Traders");
    add("2025-02-06", "NEFT-HDFC0000123-ACME TRADERS-N037250022222", 9000, 0, "Acme Traders");
    add("2025-02-11", "BY CLG CHQ 004512 GUPTA ENTERPRISES", 0, 48000, "Gupta Enterprises");
    add("2025-03-11", "NEFT CR-SBIN0001234-GUPTA ENTERPRISES", 0, 31000, "Gupta Enterprises");
    add("2025-03-20", "ATM CASH WDL 1234 MG ROAD", 10000, 0, "Cash");
    add("2025-03-31", "SMS CHARGES QTR MAR25", 17.7, 0, "Bank Charges");
    add("2023-01-10", "NEFT-ACME TRADERS OLD", 1, 0, "Gupta Enterprises"); // before the period: not read
    // Rows nobody decided yet wait on Suspense: they teach nothing.
    add("2025-02-20", "UPI/DR/412312341234/SWIGGY/ybl", 450, 0, "");
    add("2025-03-02", "UPI/DR/412356785678/SWIGGY/ybl", 620, 0, "");
    const QString document = tally_export::tally_xml(past, QStringLiteral("My Company"),
                                                     QStringLiteral("HDFC Bank"), QStringLiteral("Suspense"));
    const QString answer = tally_export::send_to_tally(document, QStringLiteral("127.0.0.1"), sim.port(), 10);
    QVERIFY2(!tally_export::tally_response_has_error(answer), qPrintable(answer));
    const tally_sim::Books books = sim.books();
    QCOMPARE(books.vouchers.size(), past.size());
    QCOMPARE(books.vouchers[4].type, QStringLiteral("Contra")); // on the cash ledger

    ledger_choice::LedgerLearner learner;
    const int learned = ledger_choice::learn_from_tally(
        learner, QStringLiteral("127.0.0.1"), sim.port(), std::chrono::seconds(10),
        QStringLiteral("My Company"), QStringLiteral("HDFC Bank"), QDate(2025, 1, 1), QDate(2025, 12, 31));
    QCOMPARE(learned, 6);
    QCOMPARE(learner.ledgers(), (QStringList{"Acme Traders", "Gupta Enterprises", "Cash", "Bank Charges"}));

    Transactions month = {row(QStringLiteral("NEFT-HDFC0000123-ACME TRADERS-N131250099999"), 7000, 0),
                          row(QStringLiteral("NEFT CR-SBIN0001234-GUPTA ENTERPRISES"), 0, 5000),
                          row(QStringLiteral("ATM CASH WDL 7781 JAYANAGAR"), 5000, 0),
                          row(QStringLiteral("GST CHALLAN CPIN 25052900012345"), 18000, 0)};
    ledger_choice::choose_ledgers(month, ledger_choice::RuleMatcher(), &learner);
    QCOMPARE(month[0].ledger, QStringLiteral("Acme Traders"));
    QCOMPARE(month[1].ledger, QStringLiteral("Gupta Enterprises"));
    QCOMPARE(month[2].ledger, QStringLiteral("Cash"));
    QCOMPARE(month[3].ledger_from, LedgerFrom::Default);
    QVERIFY(month[0].ledger_confidence >= ledger_choice::LEDGER_CONFIDENCE_THRESHOLD);
}

void TestLedgerChoice::undecidedLedgersAreNeverSuggested_data()
{
    QTest::addColumn<QString>("learned_ledger");
    QTest::addColumn<QStringList>("never_suggest"); // the posting's default ledger
    QTest::addColumn<bool>("suggested");
    QTest::newRow("Suspense") << "Suspense" << QStringList{} << false;
    QTest::newRow("a suspense ledger of another name") << "Suspense A/c" << QStringList{"Misc"} << false;
    QTest::newRow("the default ledger, spelt otherwise")
        << "Misc  Expenses" << QStringList{" misc expenses"} << false;
    QTest::newRow("a decided ledger") << "Staff Welfare" << QStringList{"Suspense"} << true;
}

void TestLedgerChoice::undecidedLedgersAreNeverSuggested()
{
    QFETCH(QString, learned_ledger);
    QFETCH(QStringList, never_suggest);
    QFETCH(bool, suggested);
    ledger_choice::LedgerLearner learner;
    for (int i = 0; i < 5; ++i)
        learner.learn(QStringLiteral("UPI/DR/41231234%1/SWIGGY/ybl").arg(i), true, learned_ledger);
    Transactions rows = {row(QStringLiteral("UPI/DR/412399999999/SWIGGY/ybl"), 300, 0)};
    // A ledger learned earlier is taken back as well.
    rows.push_back(rows.front());
    rows[1].ledger = learned_ledger;
    rows[1].ledger_from = LedgerFrom::Books;
    const auto counts =
        ledger_choice::choose_ledgers(rows, ledger_choice::RuleMatcher(), &learner,
                                      ledger_choice::LEDGER_CONFIDENCE_THRESHOLD, never_suggest);
    QCOMPARE(counts.from_books, suggested ? 2 : 0);
    QCOMPARE(counts.on_default, suggested ? 0 : 2);
    for (const Transaction& t : rows)
        QCOMPARE(t.ledger_from, suggested ? LedgerFrom::Books : LedgerFrom::Default);
    rows[1].ledger = learned_ledger;
    rows[1].ledger_from = LedgerFrom::Books;
    ledger_choice::choose_ledgers(rows, ledger_choice::RuleMatcher(), nullptr,
                                  ledger_choice::LEDGER_CONFIDENCE_THRESHOLD, never_suggest);
    QCOMPARE(rows[1].ledger_from, suggested ? LedgerFrom::Books : LedgerFrom::Default);
}

void TestLedgerChoice::learningReadsTheStatementsOwnYear_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate today(2026, 12, 18);
    QTest::newRow("a statement of two years ago")
        << QStringList{"2024-06-30", "2024-06-01", "2024-06-15"} << QDate(2023, 6, 1) << QDate(2024, 6, 30);
    QTest::newRow("undated rows are left out")
        << QStringList{"31/04/2025", "2025-05-02"} << QDate(2024, 5, 2) << QDate(2025, 5, 2);
    QTest::newRow("no dated row: the last twelve months")
        << QStringList{"?"} << ledger_choice::default_learning_start(today) << today;
}

void TestLedgerChoice::learningReadsTheStatementsOwnYear()
{
    QFETCH(QStringList, dates);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    Transactions rows;
    for (const QString& date : dates) {
        rows.push_back(row(QStringLiteral("X"), 1, 0));
        rows.back().date = date;
    }
    const auto period = ledger_choice::learning_period(rows, QDate(2026, 12, 18));
    QCOMPARE(period.first, from);
    QCOMPARE(period.second, to);
}

void TestLedgerChoice::learningFromUnknownLedgerIsTheServersError()
{
    test_support::SimThread sim;
    QVERIFY(sim.started());
    ledger_choice::LedgerLearner learner;
    try {
        ledger_choice::learn_from_tally(learner, QStringLiteral("127.0.0.1"), sim.port(),
                                        std::chrono::seconds(10), QString(), QStringLiteral("No Such Bank"),
                                        QDate(2025, 1, 1), QDate(2025, 12, 31));
        QFAIL("learning from a ledger TallyPrime does not have succeeded");
    } catch (const core::UserError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("Ledger 'No Such Bank' does not exist!")),
                 qPrintable(error.message()));
    }
    QCOMPARE(learner.examples(), 0);
}

void TestLedgerChoice::learningFromAnAnswerNotTallysIsAnError_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("told");
    QTest::newRow("a web page") << QByteArray("<html><head><title>Router login</title></head>"
                                              "<body><p>Sign in</p></body></html>")
                                << "it begins \"<html><head><title>Router login";
    QTest::newRow("a web page with a doctype")
        << QByteArray("<!DOCTYPE html>\n<html><body><h1>It works!</h1></body></html>") << "<!DOCTYPE html>";
    // Well-formed, but not the collection asked for: nothing in it says "no vouchers".
    QTest::newRow("TallyPrime's answer to a request it does not know")
        << QByteArray("<RESPONSE>Unknown Request, cannot be processed</RESPONSE>")
        << "it begins \"<RESPONSE>Unknown Request, cannot be processed</RESPONSE>\"";
}

void TestLedgerChoice::learningFromAnAnswerNotTallysIsAnError()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, told);
    test_support::CannedServer server("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                      QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
    ledger_choice::LedgerLearner learner;
    try {
        const int learned = ledger_choice::learn_from_tally(
            learner, QStringLiteral("127.0.0.1"), server.port(), std::chrono::seconds(10),
            QStringLiteral("My Company"), QStringLiteral("HDFC Bank"), QDate(2025, 1, 1),
            QDate(2025, 12, 31));
        QFAIL(qPrintable(
            QStringLiteral("learned from %1 vouchers of an answer that is not TallyPrime's").arg(learned)));
    } catch (const core::UserError& error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Could not read the vouchers of HDFC Bank")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(told), qPrintable(error.message()));
    }
    QCOMPARE(learner.examples(), 0);
}

void TestLedgerChoice::userChoicesAreRememberedAndLearned()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger_choices.json"));
    Transactions rows = {row(QStringLiteral("IMPS P2A XXXXXX4412 RENT JUNE"), 25000, 0),
                         row(QStringLiteral("NEFT-HDFC0000123-ACME TRADERS"), 100, 0)};
    rows[0].ledger = QStringLiteral("Rent");
    rows[0].ledger_from = LedgerFrom::User;
    rows[1].ledger = QStringLiteral("Acme Traders");
    rows[1].ledger_from = LedgerFrom::Rule; // a rule's choice is not the user's
    ledger_choice::remember_ledger_choices(path, rows);
    rows[0].ledger = QStringLiteral("Office Rent"); // chosen again: replaces the older choice
    ledger_choice::remember_ledger_choices(path, rows);
    const ledger_choice::LedgerChoices choices = ledger_choice::read_ledger_choices(path);
    QCOMPARE(choices.size(), std::size_t(1));
    QCOMPARE(choices[0].ledger, QStringLiteral("Office Rent"));
    QVERIFY(choices[0].debit);

    ledger_choice::LedgerLearner learner;
    ledger_choice::learn_choices(learner, choices);
    const auto suggestion = learner.suggest(QStringLiteral("IMPS P2A XXXXXX4412 RENT JULY"), true);
    QCOMPARE(suggestion.ledger, QStringLiteral("Office Rent"));
}

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Transaction chosen(const QString& narration, const QString& ledger)
{
    Transaction t = row(narration, 100, 0);
    t.ledger = ledger;
    t.ledger_from = LedgerFrom::User;
    return t;
}

} // namespace

void TestLedgerChoice::fullDiskKeepsTheFileAsItWas_data()
{
    QTest::addColumn<bool>("choices");
    QTest::newRow("ledger choices") << true;
    QTest::newRow("ledger rules") << false;
}

void TestLedgerChoice::fullDiskKeepsTheFileAsItWas()
{
#ifndef CORVANE_HAS_FULL_DISK
    QSKIP("no file size limit to stand in for a full disk here");
#else
    QFETCH(bool, choices);
    QTemporaryDir dir;
    const QString path =
        dir.filePath(choices ? QStringLiteral("ledger_choices.json") : QStringLiteral("ledger_rules.json"));
    const auto save = [&](const QString& ledger) {
        if (choices)
            ledger_choice::remember_ledger_choices(
                path, {chosen(QStringLiteral("IMPS P2A XXXXXX4412 RENT ") + ledger.toUpper(), ledger)});
        else
            ledger_choice::write_ledger_rules(
                path, {LedgerRule{LedgerRule::Match::Contains, QStringLiteral("RENT"),
                                  LedgerRule::Field::Narration, LedgerRule::Side::Any, ledger}});
    };
    save(QStringLiteral("Office Rent"));
    const QByteArray before = contents(path);
    QVERIFY(before.size() > 40);
    QString message;
    {
        FullDisk disk(40);
        try {
            save(QStringLiteral("Warehouse Rent"));
        } catch (const core::UserError& error) {
            message = error.message();
        }
    }
    QVERIFY2(message.contains(QLatin1String("previous copy is kept")), qPrintable(message));
    QCOMPARE(contents(path), before);
#endif
}

void TestLedgerChoice::damagedChoicesAreKeptAside_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<qint64>("size");
    QTest::newRow("cut off") << QByteArray("[{\"narration\": \"RENT\", \"ledg") << qint64(0);
    QTest::newRow("emptied") << QByteArray() << qint64(0);
    QTest::newRow("not a list") << QByteArray("{\"narration\": \"RENT\"}") << qint64(0);
    QTest::newRow("outsized") << QByteArray("[") << ledger_choice::LEDGER_CHOICES_FILE_LIMIT + 1;
}

void TestLedgerChoice::damagedChoicesAreKeptAside()
{
    QFETCH(QByteArray, damaged);
    QFETCH(qint64, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger_choices.json"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        if (size > 0)
            QVERIFY(file.resize(size)); // sparse: no disk is filled
    }
    QString notice;
    ledger_choice::remember_ledger_choices(
        path, {chosen(QStringLiteral("NEFT RENT JUNE"), QStringLiteral("Rent"))}, &notice);
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("ledger_choices.json.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(notice.contains(aside.first()), qPrintable(notice));
    QCOMPARE(QFileInfo(dir.filePath(aside.first())).size(), size > 0 ? size : damaged.size());
    const ledger_choice::LedgerChoices now = ledger_choice::read_ledger_choices(path);
    QCOMPARE(now.size(), std::size_t(1));
    QCOMPARE(now[0].ledger, QStringLiteral("Rent"));
}

void TestLedgerChoice::channelWordsDoNotVote_data()
{
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("ledger");
    // Salaries went by NEFT and Acme was paid by UPI; neither says who a new
    // NEFT or UPI payment is to.
    QTest::newRow("rent by NEFT") << "NEFT RENT LANDLORD 5,000" << QString();
    QTest::newRow("food by UPI") << "UPI ZOMATO ORDER" << QString();
    QTest::newRow("channel words only") << "UPI/DR/PAYMENT TO REF 4412" << QString();
    QTest::newRow("the party by UPI") << "UPI ACME TRADERS"
                                      << "Acme Traders";
    QTest::newRow("the party by NEFT") << "NEFT-N12345-ACME TRADERS"
                                       << "Acme Traders";
}

void TestLedgerChoice::channelWordsDoNotVote()
{
    QFETCH(QString, narration);
    QFETCH(QString, ledger);
    ledger_choice::LedgerLearner learner;
    learner.learn(QStringLiteral("UPI ACME TRADERS PAYMENT"), true, QStringLiteral("Acme Traders"));
    learner.learn(QStringLiteral("NEFT SALARY STAFF"), true, QStringLiteral("Salaries"));
    const ledger_choice::LedgerSuggestion suggestion = learner.suggest(narration, true);
    QCOMPARE(suggestion.ledger, ledger);
    if (!ledger.isEmpty())
        QVERIFY2(suggestion.confidence >= ledger_choice::LEDGER_CONFIDENCE_THRESHOLD,
                 qPrintable(QString::number(suggestion.confidence)));
    // Nor does choose_ledgers post such a row anywhere but the default.
    Transactions rows = {row(narration, 5000, 0)};
    ledger_choice::choose_ledgers(rows, ledger_choice::RuleMatcher(), &learner);
    QCOMPARE(rows[0].ledger, ledger);
}

void TestLedgerChoice::learningALedgerPerVoucherStillSuggests()
{
    // Its peak memory is measured by bench_ledger_choice; here only that a
    // ledger per voucher leaves every ledger known and the right one found.
    ledger_choice::LedgerLearner learner;
    // Ten thousand vouchers, each to a party of its own, in the words such
    // narrations have: the party's own, and words shared by many.
    const int vouchers = 10000;
    for (int i = 0; i < vouchers; ++i) {
        QString party;
        for (int n = i; party.size() < 4; n /= 26)
            party += QChar(u'a' + n % 26);
        learner.learn(QStringLiteral("NEFT %1 TRADERS PVT LTD CHENNAI").arg(party), i % 2 == 0,
                      QStringLiteral("Party %1").arg(i));
    }
    QCOMPARE(learner.ledgers().size(), vouchers);
    QCOMPARE(learner.suggest(QStringLiteral("NEFT BAAA TRADERS PVT LTD CHENNAI"), false).ledger,
             QStringLiteral("Party 1"));
}

void TestLedgerChoice::outsizedRulesAreRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger_rules.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(ledger_choice::LEDGER_RULES_FILE_LIMIT + 1));
    file.close();
    try {
        ledger_choice::read_ledger_rules(path);
        QFAIL("an outsized rules file was read");
    } catch (const core::UserError& error) {
        QVERIFY2(error.message().contains(QLatin1String("4 MB")), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestLedgerChoice)
#include "test_ledger_choice.moc"
