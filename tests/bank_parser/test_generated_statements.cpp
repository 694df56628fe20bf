// Statements drawn at random with their true rows: every row's date, amounts,
// side, balance and narration must come back as drawn. The quick run reads a
// fixed series; STATEMENT_GENERATOR_RUNS and STATEMENT_GENERATOR_SEED (a
// number, or "random") make the long run, and every failure names its seed so
// that it can be drawn again.
#include "bank_parser/bank_parser.h"
#include "bank_parser/internal.h"
#include "statement_generator.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace bank_parser;

namespace {

bool same_money(double a, double b)
{
    return std::fabs(a - b) < 0.005;
}

QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// The first difference between what was read and what was drawn; empty when
// they agree.
QString difference(const Transactions& read, const statement_generator::Statement& drawn)
{
    Transactions ordered = read;
    // A statement printed newest first may be read in its printed order.
    if (ordered.size() > 1 && ordered.front().date > ordered.back().date)
        std::reverse(ordered.begin(), ordered.end());
    const core::Transactions& truth = drawn.rows;
    if (ordered.size() != truth.size())
        return QStringLiteral("%1 rows read, %2 drawn").arg(ordered.size()).arg(truth.size());
    for (size_t i = 0; i < truth.size(); ++i) {
        const Transaction& r = ordered[i];
        const core::Transaction& t = truth[i];
        QString narration = r.narration;
        // The reference column sits between the narration and the figures.
        if (!t.reference.isEmpty())
            narration = narration.replace(t.reference, QString()).simplified();
        const QString where =
            QStringLiteral("row %1 (%2 %3 | %4 %5 %6)")
                .arg(i + 1)
                .arg(t.date, t.narration, money(t.debit), money(t.credit), money(t.balance));
        if (r.date != t.date)
            return where + QStringLiteral(": date read as ") + r.date;
        const bool guessed = r.source.endsWith(SIDE_UNPROVEN_MARK);
        if (guessed && (i != 0 || drawn.oldest_side_printed))
            return where +
                   QStringLiteral(": side marked unproven, though the statement prints what proves it");
        const bool either_side = i == 0 && guessed && same_money(r.debit + r.credit, t.debit + t.credit);
        if (!either_side && (!same_money(r.debit, t.debit) || !same_money(r.credit, t.credit)))
            return where +
                   QStringLiteral(": read as debit %1 credit %2").arg(money(r.debit), money(r.credit));
        if (!same_money(r.balance, t.balance))
            return where + QStringLiteral(": balance read as ") + money(r.balance);
        if (narration != t.narration)
            return where + QStringLiteral(": narration read as \"%1\"").arg(r.narration);
    }
    return {};
}

quint64 first_seed()
{
    const QByteArray given = qgetenv("STATEMENT_GENERATOR_SEED");
    if (given == "random")
        return QRandomGenerator::global()->generate64() >> 16;
    bool ok = false;
    const quint64 seed = given.toULongLong(&ok);
    return ok ? seed : 20261218;
}

} // namespace

class TestGeneratedStatements : public QObject
{
    Q_OBJECT

  private slots:
    void generatorDrawsWhatItSays();
    void readersAgreeWithTheTruth();
};

// The truth itself chains, so that a reader is never judged against a typo.
void TestGeneratedStatements::generatorDrawsWhatItSays()
{
    for (quint64 seed = 1; seed <= 200; ++seed) {
        const auto drawn = statement_generator::generate(seed);
        QVERIFY(drawn.rows.size() >= 3);
        QVERIFY2(balance_mismatches(drawn.rows).empty(), qPrintable(drawn.description()));
        for (const auto& row : drawn.rows)
            QVERIFY((row.debit > 0) != (row.credit > 0));
        QCOMPARE(statement_generator::generate(seed).text, drawn.text);
    }
    QCOMPARE(statement_generator::indian_amount(12345678.9), QStringLiteral("1,23,45,678.90"));
    QCOMPARE(statement_generator::indian_amount(-566.45), QStringLiteral("-566.45"));
}

void TestGeneratedStatements::readersAgreeWithTheTruth()
{
    const int runs = qEnvironmentVariableIsSet("STATEMENT_GENERATOR_RUNS")
                         ? qEnvironmentVariableIntValue("STATEMENT_GENERATOR_RUNS")
                         : 300;
    const quint64 first = first_seed();
    // STATEMENT_GENERATOR_SHOW=<seed> prints that statement and what was read of it.
    if (qEnvironmentVariableIsSet("STATEMENT_GENERATOR_SHOW")) {
        const auto drawn = statement_generator::generate(qgetenv("STATEMENT_GENERATOR_SHOW").toULongLong());
        QString layout;
        const Transactions read = parse_statement_text(drawn.text, QStringLiteral("statement.pdf"), &layout);
        QString shown = drawn.text + QStringLiteral("\n---- read by ") + layout + QLatin1Char('\n');
        for (const Transaction& r : read)
            shown +=
                QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6\n")
                    .arg(r.date, r.narration, money(r.debit), money(r.credit), money(r.balance), r.source);
        qInfo("%s", qPrintable(shown));
    }
    int agreed = 0;
    qint64 rows_drawn = 0;
    qint64 rows_exact = 0;
    QStringList failures;
    for (int i = 0; i < runs; ++i) {
        const auto drawn = statement_generator::generate(first + quint64(i));
        const Transactions read = parse_statement_text(drawn.text, QStringLiteral("statement.pdf"));
        const QString why = difference(read, drawn);
        rows_drawn += qint64(drawn.rows.size());
        if (why.isEmpty()) {
            ++agreed;
            rows_exact += qint64(drawn.rows.size());
            continue;
        }
        // QTest cuts a long message: each failure gets a line of its own.
        if (failures.size() < 40)
            qWarning("%s", qPrintable(drawn.description() + QStringLiteral(": ") + why));
        failures << drawn.description();
    }
    qInfo("%d of %d statements read exactly (seeds %llu to %llu); %lld of %lld rows in them", agreed, runs,
          first, first + quint64(runs) - 1, rows_exact, rows_drawn);
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 statements misread, the first: %2")
                                                .arg(failures.size())
                                                .arg(failures.value(0))));
}

QTEST_GUILESS_MAIN(TestGeneratedStatements)
#include "test_generated_statements.moc"
