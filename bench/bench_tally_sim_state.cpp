// Posting 10,000 vouchers in batches of 25 to corvane-tally-sim, without and
// with --state: saving the books must not make posting much slower (target:
// with --state within twice the time without). Each run checks that every
// voucher was created, and with --state that the file holds them all.
// Run on demand: build/bin/bench_tally_sim_state
#include "tally_export/tally_export.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int VOUCHERS = 10000;
constexpr int BATCH = 25;

std::vector<QString> batches()
{
    std::vector<QString> documents;
    const QDate start(2024, 4, 1);
    for (int first = 0; first < VOUCHERS; first += BATCH) {
        tally_export::Transactions rows;
        for (int i = first; i < first + BATCH; ++i) {
            tally_export::Transaction row;
            row.date = start.addDays(i % 365).toString(Qt::ISODate);
            row.narration = QStringLiteral("NEFT/N%1/ACME TRADERS & SONS PVT LTD/INV-%2").arg(i).arg(i * 7);
            row.reference = QStringLiteral("UTR%1").arg(900000 + i);
            (i % 2 ? row.credit : row.debit) = 100.0 + (i % 997) * 13.37;
            row.balance = 50000.0 + i;
            row.source = QStringLiteral("statement_2024.pdf");
            rows.push_back(row);
        }
        // Positions restart in every batch; the balance keeps each row's GUID apart.
        documents.push_back(tally_export::tally_xml(
            rows, QStringLiteral("My Company"), QStringLiteral("Bank Account"), QStringLiteral("Suspense")));
    }
    return documents;
}

// The processor time a process has used, in milliseconds (user and system).
qint64 cpu_ms(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks, in brackets.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

struct Run
{
    qint64 wall_ms = -1; // -1: a voucher was not created, or the state file does not hold them all
    qint64 simulator_cpu_ms = -1;
};

// Posts every batch to a fresh simulator.
Run post_all(const std::vector<QString>& documents, const QString& state_file)
{
    QProcess sim;
    QStringList arguments{"--port", "0", "--quiet"};
    if (!state_file.isEmpty())
        arguments << "--state" << state_file;
    sim.start(QStringLiteral(CORVANE_TALLY_SIM), arguments);
    QByteArray out;
    while (!out.contains('\n') && sim.waitForReadyRead(10000))
        out += sim.readAllStandardOutput();
    static const QRegularExpression ready(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    const int port = ready.match(QString::fromUtf8(out)).captured(1).toInt();
    if (port == 0) {
        std::fprintf(stderr, "the simulator did not start: %s\n", sim.readAllStandardError().constData());
        return {};
    }
    static const QRegularExpression created(QStringLiteral("<CREATED>(\\d+)</CREATED>"));
    int total = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& document : documents)
        total += created.match(tally_export::send_to_tally(document, QStringLiteral("127.0.0.1"), port, 30))
                     .captured(1)
                     .toInt();
    const Run run{timer.elapsed(), cpu_ms(sim.processId())};
    sim.terminate();
    sim.waitForFinished(10000);
    if (total != VOUCHERS) {
        std::fprintf(stderr, "created %d of %d vouchers\n", total, VOUCHERS);
        return {};
    }
    if (!state_file.isEmpty()) {
        QFile file(state_file);
        const qsizetype held =
            file.open(QIODevice::ReadOnly)
                ? QJsonDocument::fromJson(file.readAll()).object().value("vouchers").toArray().size()
                : -1;
        if (held != VOUCHERS) {
            std::fprintf(stderr, "the state file holds %lld of %d vouchers\n", static_cast<long long>(held),
                         VOUCHERS);
            return {};
        }
    }
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::vector<QString> documents = batches();
    constexpr int runs = 3;
    std::vector<qint64> without;
    std::vector<qint64> with;
    std::vector<qint64> without_cpu;
    std::vector<qint64> with_cpu;
    // Alternated, so that a busy moment of the machine does not fall on one side only.
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        const Run plain = post_all(documents, QString());
        const Run saved = post_all(documents, dir.filePath("books.json"));
        if (plain.wall_ms < 0 || saved.wall_ms < 0)
            return 1;
        without.push_back(plain.wall_ms);
        with.push_back(saved.wall_ms);
        without_cpu.push_back(plain.simulator_cpu_ms);
        with_cpu.push_back(saved.simulator_cpu_ms);
    }
    for (auto* figures : {&without, &with, &without_cpu, &with_cpu})
        std::sort(figures->begin(), figures->end());
    const auto median = [](const std::vector<qint64>& figures) { return figures[figures.size() / 2]; };
    std::printf(
        "tally-sim: %d vouchers in batches of %d, median of %d runs: %lld ms without --state, %lld ms with "
        "(%.2fx; target at most 2x); simulator processor time %lld ms without, %lld ms with\n",
        VOUCHERS, BATCH, runs, static_cast<long long>(median(without)), static_cast<long long>(median(with)),
        static_cast<double>(median(with)) / static_cast<double>(median(without)),
        static_cast<long long>(median(without_cpu)), static_cast<long long>(median(with_cpu)));
    return 0;
}
