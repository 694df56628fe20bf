// Counter ledgers for a generated business: twelve months of vouchers posted
// into the simulator, then a new month's statement with the same parties in
// the varying narrations banks print. Measures the share of rows put on the
// ledger the accountant chose (learning alone, and rules), and the time of
// learning from the books over HTTP and classifying the month.
// Run on demand: build/bin/bench_ledger_choice
#include "ledger_choice/ledger_choice.h"
#include "support/sim_fixture.h"
#include "tally_export/internal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif
#include <vector>

namespace {

using core::LedgerFrom;
using core::Transaction;
using core::Transactions;

const QString COMPANY = QStringLiteral("Sharma Electricals");
const QString BANK = QStringLiteral("HDFC Bank");
const QString DEFAULT_LEDGER = QStringLiteral("Suspense");

// One way money moves, with the ledger an accountant posts it to and the
// narrations a bank prints for it ({n}: a number that changes every time,
// {m}: the month).
struct Flow
{
    QString ledger;
    QString group;
    bool debit;
    int per_month; // how often it happens
    QStringList narrations;
    // Forms the books never saw, printed in the new month only (a bank's new
    // mobile-banking format, say).
    QStringList new_narrations = {};
};

std::vector<Flow> business()
{
    std::vector<Flow> flows;
    const auto supplier = [&flows](const char* ledger, const char* name, const char* short_name,
                                   int per_month) {
        const QString n = QString::fromUtf8(name);
        const QString s = QString::fromUtf8(short_name);
        flows.push_back(
            {QString::fromUtf8(ledger),
             QStringLiteral("Sundry Creditors"),
             true,
             per_month,
             {QStringLiteral("NEFT-HDFC0000{n}-%1-N{n}").arg(n), QStringLiteral("RTGS/UTIBR{n}/%1").arg(n),
              QStringLiteral("UPI/DR/{n}/%1/okaxis").arg(s), QStringLiteral("UPI/DR/{n}/%1/ybl").arg(s),
              QStringLiteral("IMPS/P2A/{n}/%1").arg(s.left(10)), QStringLiteral("TO CHQ {n} %1").arg(n)},
             {QStringLiteral("MOB/TPFT/%1/{n}").arg(s), QStringLiteral("INB/NEFT/{n}/%1").arg(n.left(16))}});
    };
    const auto customer = [&flows](const char* ledger, const char* name, int per_month) {
        const QString n = QString::fromUtf8(name);
        flows.push_back(
            {QString::fromUtf8(ledger),
             QStringLiteral("Sundry Debtors"),
             false,
             per_month,
             {QStringLiteral("BY CLG CHQ {n} %1").arg(n), QStringLiteral("NEFT CR-SBIN000{n}-%1-{n}").arg(n),
              QStringLiteral("IMPS/P2A/{n}/%1").arg(n.left(12)),
              QStringLiteral("UPI/CR/{n}/%1/paytm").arg(n.left(14))},
             {QStringLiteral("RTGS CR-{n}-%1").arg(n),
              QStringLiteral("MOB/IMPS CR/{n}/%1").arg(n.left(10))}});
    };
    supplier("Acme Traders", "ACME TRADERS", "ACME TRAD", 8);
    supplier("Bharat Cables Pvt Ltd", "BHARAT CABLES PVT LTD", "BHARATCABL", 10);
    supplier("Havells India Ltd", "HAVELLS INDIA LTD", "HAVELLS", 6);
    supplier("Polycab Wires", "POLYCAB WIRES PVT LTD", "POLYCAB", 6);
    supplier("Gupta Traders", "GUPTA TRADERS", "GUPTATRD", 5);
    supplier("Anchor Switches", "ANCHOR SWITCHGEAR", "ANCHORSW", 4);
    supplier("Om Sai Transport", "OM SAI TRANSPORT CO", "OMSAITRANS", 8);
    supplier("Kiran Packaging", "KIRAN PACKAGING IND", "KIRANPACK", 4);
    supplier("Vijay Hardware", "VIJAY HARDWARE STORES", "VIJAYHW", 6);
    supplier("Reliance Jio", "RELIANCE JIO INFOCOMM", "JIO PREPAID", 2);
    supplier("Shree Ganesh Steel", "SHREE GANESH STEEL", "SGSTEEL", 5);
    supplier("Crompton Greaves", "CROMPTON GREAVES CONS", "CROMPTON", 4);
    supplier("Finolex Cables", "FINOLEX CABLES LTD", "FINOLEX", 5);
    supplier("Mehta Printers", "MEHTA PRINTERS", "MEHTAPRINT", 2);
    supplier("Amazon Business", "AMAZON SELLER SERVICES", "AMAZON PAY", 6);
    customer("Gupta Enterprises", "GUPTA ENTERPRISES", 10);
    customer("Rao Constructions", "RAO CONSTRUCTIONS", 8);
    customer("Sunrise Builders", "SUNRISE BUILDERS LLP", 8);
    customer("Patel Electric Works", "PATEL ELECTRIC WORKS", 9);
    customer("Lakshmi Apartments", "LAKSHMI APARTMENTS ASSN", 4);
    customer("Deccan Hotels", "DECCAN HOTELS PVT LTD", 6);
    customer("City Hospital", "CITY HOSPITAL TRUST", 5);
    customer("Metro Malls", "METRO MALLS INDIA", 6);
    customer("Green Valley School", "GREEN VALLEY SCHOOL", 4);
    customer("Karthik Contractors", "KARTHIK CONTRACTORS", 7);
    customer("Noor Interiors", "NOOR INTERIORS", 5);
    customer("Agarwal Residency", "AGARWAL RESIDENCY", 3);
    // Salaries: each employee once a month, under the one ledger.
    const char* staff[] = {"RAVI KUMAR",   "ANITA DESAI",   "MOHAN LAL",  "SURESH NAIK",  "PRIYA MENON",
                           "ABDUL RAHMAN", "JOSEPH THOMAS", "KAVITA RAO", "DEEPAK JOSHI", "MANJU SHETTY"};
    for (const char* person : staff) {
        const QString p = QString::fromUtf8(person);
        flows.push_back(
            {QStringLiteral("Salaries"),
             QStringLiteral("Indirect Expenses"),
             true,
             1,
             {QStringLiteral("SALARY {m} %1").arg(p), QStringLiteral("NEFT-HDFC0000{n}-%1-SAL {m}").arg(p),
              QStringLiteral("SAL/{m}/%1").arg(p)}});
    }
    flows.push_back(
        {QStringLiteral("Rent"),
         QStringLiteral("Indirect Expenses"),
         true,
         1,
         {QStringLiteral("IMPS P2A XXXXXX4412 RENT {m}"), QStringLiteral("RENT {m} SHOP 14 KR MARKET"),
          QStringLiteral("NEFT-ICIC0000{n}-LANDLORD RENT {m}")}});
    flows.push_back({QStringLiteral("Bank Charges"),
                     QStringLiteral("Indirect Expenses"),
                     true,
                     4,
                     {QStringLiteral("SMS CHARGES QTR {m}"), QStringLiteral("NEFT CHGS INCL GST {n}"),
                      QStringLiteral("DEBIT CARD ANNUAL FEE"), QStringLiteral("CHQ BOOK ISSUE CHARGES"),
                      QStringLiteral("IMPS CHARGES {n}")}});
    flows.push_back({QStringLiteral("Interest Received"),
                     QStringLiteral("Indirect Incomes"),
                     false,
                     1,
                     {QStringLiteral("CREDIT INTEREST CAPITALISED"), QStringLiteral("INT.PD {n} TO {n}"),
                      QStringLiteral("SB INTEREST {m}")}});
    flows.push_back({QStringLiteral("GST Payable"),
                     QStringLiteral("Duties & Taxes"),
                     true,
                     2,
                     {QStringLiteral("GST PAYMENT CPIN {n}"), QStringLiteral("GSTN CHALLAN CIN HDFC{n}"),
                      QStringLiteral("ONLINE GST PMT CPIN {n}")}});
    flows.push_back({QStringLiteral("TDS Payable"),
                     QStringLiteral("Duties & Taxes"),
                     true,
                     1,
                     {QStringLiteral("TDS CHALLAN 281 {n}"), QStringLiteral("OLTAS TDS PAYMENT {n}")}});
    flows.push_back({QStringLiteral("Electricity"),
                     QStringLiteral("Indirect Expenses"),
                     true,
                     1,
                     {QStringLiteral("BESCOM BILL PAY {n}"), QStringLiteral("BBPS/BESCOM/{n}"),
                      QStringLiteral("BILLPAY BESCOM ELECTRICITY {n}")}});
    flows.push_back({QStringLiteral("Cash"),
                     QStringLiteral("Cash-in-Hand"),
                     true,
                     6,
                     {QStringLiteral("ATM CASH WDL {n} MG ROAD"), QStringLiteral("ATW-{n}-KORAMANGALA"),
                      QStringLiteral("CASH WDL SELF CHQ {n}"), QStringLiteral("ATM WDL {n} JAYANAGAR")}});
    flows.push_back({QStringLiteral("Cash"),
                     QStringLiteral("Cash-in-Hand"),
                     false,
                     3,
                     {QStringLiteral("CASH DEP KORAMANGALA {n}"), QStringLiteral("BY CASH DEPOSIT {n}"),
                      QStringLiteral("CASH DEPOSIT CDM {n}")}});
    return flows;
}

class Generator
{
  public:
    explicit Generator(unsigned seed) : m_random(seed) {}
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + number(i == 0 ? 1 : 0, 9));
        return text;
    }
    // A narration of the flow in one of the bank's forms (a new form one
    // time in four when `new_forms` and the flow has one), cut to 40
    // characters as many statements print it.
    QString narration(const Flow& flow, const QDate& date, bool new_forms)
    {
        const QStringList& forms = new_forms && !flow.new_narrations.isEmpty() && number(0, 3) == 0
                                       ? flow.new_narrations
                                       : flow.narrations;
        QString text = forms[number(0, static_cast<int>(forms.size()) - 1)];
        text.replace(QStringLiteral("{m}"), date.toString(QStringLiteral("MMM yyyy")).toUpper());
        while (text.contains(QStringLiteral("{n}")))
            text.replace(text.indexOf(QStringLiteral("{n}")), 3, digits(number(4, 12)));
        return text.left(40);
    }

  private:
    std::mt19937 m_random;
};

// Rows of `months` months from `start`: each flow its number of times a
// month, times `scale` for the flows that happen more than once a month
// (salaries, rent and the like stay monthly), and one-off payees on top, on
// no ledger of the books. The rows carry the accountant's ledger, except one
// in `sloppy` that was left on Suspense, as books have.
Transactions rows_of(const std::vector<Flow>& flows, Generator& generator, const QDate& start, int months,
                     double scale, int one_offs_per_month, bool new_forms, int sloppy = 0)
{
    Transactions rows;
    for (int month = 0; month < months; ++month) {
        const QDate first = start.addMonths(month);
        const auto add = [&](const QString& narration, bool debit, const QString& ledger) {
            Transaction row;
            row.date = first.addDays(generator.number(0, first.daysInMonth() - 1)).toString(Qt::ISODate);
            row.narration = narration;
            (debit ? row.debit : row.credit) =
                generator.number(100, 250000) + generator.number(0, 99) / 100.0;
            row.ledger = ledger;
            row.ledger_from = LedgerFrom::User;
            rows.push_back(row);
        };
        for (const Flow& flow : flows) {
            const int times = flow.per_month > 1 ? qRound(flow.per_month * scale) : flow.per_month;
            for (int i = 0; i < times; ++i)
                add(generator.narration(flow, first, new_forms), flow.debit,
                    sloppy > 0 && generator.number(1, sloppy) == 1 ? DEFAULT_LEDGER : flow.ledger);
        }
        for (int i = 0; i < one_offs_per_month; ++i)
            add(QStringLiteral("UPI/DR/%1/WALKIN %2/oksbi").arg(generator.digits(12), generator.digits(4)),
                true, DEFAULT_LEDGER);
    }
    return rows;
}

long peak_mb()
{
#ifdef Q_OS_LINUX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // kilobytes on Linux
#else
    return 0;
#endif
}

// A learner that met a hundred thousand vouchers, each to a party of its
// own, must stay small: peak memory grown, or -1 when it suggested wrong.
long learn_a_ledger_per_voucher()
{
    const long before = peak_mb();
    ledger_choice::LedgerLearner learner;
    const int vouchers = 100000;
    for (int i = 0; i < vouchers; ++i) {
        QString party;
        for (int n = i; party.size() < 4; n /= 26)
            party += QChar(u'a' + n % 26);
        learner.learn(QStringLiteral("NEFT %1 TRADERS PVT LTD CHENNAI").arg(party), i % 2 == 0,
                      QStringLiteral("Party %1").arg(i));
    }
    if (learner.ledgers().size() != vouchers ||
        learner.suggest(QStringLiteral("NEFT BAAA TRADERS PVT LTD CHENNAI"), false).ledger !=
            QLatin1String("Party 1"))
        return -1;
    return peak_mb() - before;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // First, while the process is small, so the peak is the learner's own.
    const long learner_mb = learn_a_ledger_per_voucher();
    if (learner_mb < 0) {
        std::fprintf(stderr, "FAILED: a learner of 100,000 ledgers suggested the wrong one\n");
        return 1;
    }
    if (learner_mb >= 300) {
        std::fprintf(stderr, "FAILED: a learner of 100,000 ledgers grew the peak by %ld MB (limit 300)\n",
                     learner_mb);
        return 1;
    }
    const std::vector<Flow> flows = business();
    Generator generator(20250601);

    // Twelve months of books.
    Transactions year = rows_of(flows, generator, QDate(2024, 5, 1), 12, 2.84, 0, false, 25);
    std::vector<QString> ledgers;
    tally_sim::Options options;
    options.books.company = COMPANY;
    options.books.ledgers = tally_sim::Books::default_ledgers();
    options.books.ledgers.push_back({BANK, QStringLiteral("Bank Accounts")});
    for (const Flow& flow : flows) {
        if (std::find(ledgers.begin(), ledgers.end(), flow.ledger) == ledgers.end() &&
            flow.ledger != QLatin1String("Cash")) {
            ledgers.push_back(flow.ledger);
            options.books.ledgers.push_back({flow.ledger, flow.group});
        }
    }
    test_support::SimThread sim(options);
    if (!sim.started()) {
        std::fprintf(stderr, "FAILED: the simulator did not start\n");
        return 1;
    }
    for (std::size_t at = 0; at < year.size(); at += 500) {
        Transactions batch(year.begin() + static_cast<std::ptrdiff_t>(at),
                           year.begin() + static_cast<std::ptrdiff_t>(std::min(at + 500, year.size())));
        const QString answer =
            tally_export::send_to_tally(tally_export::tally_xml(batch, COMPANY, BANK, DEFAULT_LEDGER),
                                        QStringLiteral("127.0.0.1"), sim.port(), 60);
        if (tally_export::tally_response_has_error(answer)) {
            std::fprintf(stderr, "FAILED: the simulator refused the books: %s\n",
                         qPrintable(answer.left(400)));
            return 1;
        }
    }

    // The new month: about a thousand rows of the same business, and a few
    // one-off payees no ledger of the books fits.
    Transactions month_rows = rows_of(flows, generator, QDate(2025, 5, 1), 1, 6.0, 12, true);
    std::shuffle(month_rows.begin(), month_rows.end(), std::mt19937(7));
    if (month_rows.size() < 1000) {
        std::fprintf(stderr, "FAILED: the month has %zu rows, not 1,000\n", month_rows.size());
        return 1;
    }
    month_rows.resize(1000);
    std::vector<QString> expected;
    for (Transaction& row : month_rows) {
        expected.push_back(row.ledger);
        row.ledger.clear();
        row.ledger_from = LedgerFrom::Default;
    }

    // Learning from the books over HTTP and classifying the month, timed.
    std::vector<double> times;
    int learned = 0;
    Transactions classified;
    for (int run = 0; run < 5; ++run) {
        classified = month_rows;
        QElapsedTimer timer;
        timer.start();
        ledger_choice::LedgerLearner learner;
        learned = ledger_choice::learn_from_tally(learner, QStringLiteral("127.0.0.1"), sim.port(),
                                                  std::chrono::seconds(60), COMPANY, BANK, QDate(2024, 5, 1),
                                                  QDate(2025, 4, 30));
        ledger_choice::choose_ledgers(classified, ledger_choice::RuleMatcher(), &learner);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The parts of that time: TallyPrime's answer over HTTP, and learning
    // and classifying once the answer is in.
    std::vector<double> answer_times;
    std::vector<double> vote_times;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QString answer = tally_export::send_to_tally(
            tally_export::_bank_vouchers_xml(COMPANY, BANK, QStringLiteral("20240501"),
                                             QStringLiteral("20250430")),
            QStringLiteral("127.0.0.1"), sim.port(), std::chrono::seconds(60));
        answer_times.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        QString problem;
        const auto vouchers = tally_export::_parse_bank_vouchers(answer, BANK, &problem);
        ledger_choice::LedgerLearner learner;
        for (const tally_export::ExistingVoucher& voucher : vouchers.value())
            learner.learn(voucher.narration, voucher.bank_paise > 0, voucher.counter_ledger);
        Transactions again = month_rows;
        ledger_choice::choose_ledgers(again, ledger_choice::RuleMatcher(), &learner);
        vote_times.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (learned != static_cast<int>(year.size())) {
        std::fprintf(stderr, "FAILED: learned %d vouchers of the %zu posted\n", learned, year.size());
        return 1;
    }

    int right = 0;
    int suggested = 0;
    int wrong_suggestions = 0;
    int below_threshold_moved = 0;
    for (std::size_t i = 0; i < classified.size(); ++i) {
        const Transaction& row = classified[i];
        const QString chosen = row.ledger.isEmpty() ? DEFAULT_LEDGER : row.ledger;
        right += chosen == expected[i];
        if (row.ledger_from == LedgerFrom::Books) {
            ++suggested;
            wrong_suggestions += chosen != expected[i];
            below_threshold_moved += row.ledger_confidence < ledger_choice::LEDGER_CONFIDENCE_THRESHOLD;
        }
    }
    if (below_threshold_moved > 0) {
        std::fprintf(stderr, "FAILED: %d rows below the threshold left the default ledger\n",
                     below_threshold_moved);
        return 1;
    }

    // Rules over the same month: the rows a rule covers must all be right.
    const ledger_choice::RuleMatcher rules(ledger_choice::ledger_rules_from_json(
        R"json([{"pattern": "^(ONLINE )?GSTN? (PAYMENT|CHALLAN|PMT)", "side": "debit", "ledger": "GST Payable"},
            {"pattern": "^(ATM|ATW)\\b", "side": "debit", "ledger": "Cash"},
            {"pattern": "^(SALARY|SAL/)", "ledger": "Salaries"},
            {"contains": "BESCOM", "ledger": "Electricity"},
            {"contains": "GUPTA ENTERPRISES", "side": "credit", "ledger": "Gupta Enterprises"}])json"));
    Transactions ruled = month_rows;
    ledger_choice::choose_ledgers(ruled, rules, nullptr);
    int covered = 0;
    int covered_right = 0;
    for (std::size_t i = 0; i < ruled.size(); ++i) {
        if (ruled[i].ledger_from != LedgerFrom::Rule)
            continue;
        ++covered;
        covered_right += ruled[i].ledger == expected[i];
    }
    if (covered == 0) {
        std::fprintf(stderr, "FAILED: no row was covered by a rule\n");
        return 1;
    }

    std::printf("ledger learning: %d vouchers learned over HTTP and %zu rows classified, median %.1f ms over "
                "%zu runs "
                "(min %.1f, max %.1f)\n",
                learned, classified.size(), median(times), times.size(),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    std::printf(
        "  of which the simulator's answer over HTTP: median %.1f ms; reading it, learning and classifying: "
        "median %.1f ms\n",
        median(answer_times), median(vote_times));
    std::printf(
        "rows on the accountant's ledger, learning alone: %d/%zu (%.1f%%); %d suggested, %d of them wrong\n",
        right, classified.size(), 100.0 * right / static_cast<double>(classified.size()), suggested,
        wrong_suggestions);
    std::printf("rows a rule covers on the accountant's ledger: %d/%d (%.1f%%)\n", covered_right, covered,
                100.0 * covered_right / covered);
    std::printf("a learner of 100,000 ledgers, one per voucher: peak memory grew %ld MB (limit 300)\n",
                learner_mb);
    return 0;
}
