// TallyPrime answers no real posting gives: counts past any real posting and
// answers larger than any TallyPrime sends, read within bounded memory.
#include "hostile_fixture.h"
#include "support/rows.h"
#include "support/sim_fixture.h"
#include "tally_export/internal.h"

#include <QTemporaryDir>

#include <limits>

using core::Transactions;

class TestHostileTallyAnswers : public QObject
{
    Q_OBJECT

  private slots:
    void hostileTallyAnswers_data();
    void hostileTallyAnswers();
    void postingWithHostileCounts();
    void answerPastTheLimitWithoutLength();

  private:
    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

// TallyPrime answers are a peer's text: counts past any real posting (found
// by fuzzing: their sum overflowed) end at the largest count.
void TestHostileTallyAnswers::hostileTallyAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("created");
    QTest::addColumn<qint64>("errors");
    const qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("two huge counts")
        << "<CREATED>9000000000000000000</CREATED><CREATED>9000000000000000000</CREATED>" << max << 0LL;
    QTest::newRow("largest count and one more")
        << "<ERRORS>9223372036854775807</ERRORS><ERRORS>1</ERRORS><CREATED>5</CREATED>" << 5LL << max;
    QTest::newRow("past 64 bits reads as none") << "<CREATED>99999999999999999999</CREATED>" << 0LL << 0LL;
}

void TestHostileTallyAnswers::hostileTallyAnswers()
{
    QFETCH(QString, answer);
    QFETCH(qint64, created);
    QFETCH(qint64, errors);
    QCOMPARE(tally_export::_tally_import_totals(answer), std::make_pair(created, errors));
}

// A peer that claims two billion vouchers per batch: the posted count stops
// at the largest count instead of overflowing. It answers every request
// alike, the read-back of the vouchers in the books too, so its answer is an
// ENVELOPE: an import's RESPONSE is no answer to that export, and the
// posting stops there before any batch.
void TestHostileTallyAnswers::postingWithHostileCounts()
{
    const QByteArray body = "<ENVELOPE><CREATED>2147483647</CREATED><ERRORS>0</ERRORS></ENVELOPE>";
    test_support::CannedServer server("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    Transactions rows;
    for (int i = 0; i < tally_export::TALLY_POST_BATCH_SIZE + 1; ++i)
        rows.push_back(make_row(QStringLiteral("2025-01-05"), 10.0, 0.0, 0.0));
    tally_export::PostingSettings settings;
    settings.port = server.port();
    settings.timeout = std::chrono::seconds(30);
    settings.company = QStringLiteral("My Company");
    settings.bank_ledger = QStringLiteral("Bank Account");
    settings.diagnostic_dir = file(QStringLiteral("posting"));
    settings.batch_pause_ms = 0;
    const tally_export::PostingResult result = tally_export::post_to_tally(rows, settings);
    QVERIFY2(!result.failed, qPrintable(result.error));
    QCOMPARE(result.batches, 2);
    QCOMPARE(result.posted, std::numeric_limits<int>::max());
    QCOMPARE(tally_export::posting_report(result).created, std::numeric_limits<int>::max());
}

// A peer that sends more than any TallyPrime answer without saying how much
// (no Content-Length, the end of the connection ends it): the client stops
// reading at the limit instead of filling memory.
void TestHostileTallyAnswers::answerPastTheLimitWithoutLength()
{
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n";
    answer += QByteArray(tally_export::TALLY_ANSWER_LIMIT + 1024, 'x');
    test_support::CannedServer server(answer);
    QString error;
    try {
        tally_export::send_to_tally(QStringLiteral("<ENVELOPE></ENVELOPE>"), QStringLiteral("127.0.0.1"),
                                    server.port(), std::chrono::seconds(20));
    } catch (const tally_export::TallyError& failure) {
        error = failure.message();
    }
    QCOMPARE(error,
             QStringLiteral("TallyPrime's answer is larger than 64 MB and was not read. Keep TallyPrime "
                            "open on Gateway/normal screen, then try again."));
}

HOSTILE_TEST_MAIN(TestHostileTallyAnswers)

#include "test_hostile_tally_answers.moc"
