// What the tests of corvane-cli's TallyPrime commands share: the real
// corvane-tally-sim executable as a child process, corvane-cli run against it,
// the simulator's books read back, and the statement rows and presets the
// runs post.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <vector>

// The simulator as a child process.
class Sim
{
  public:
    explicit Sim(const QStringList& arguments)
    {
        m_process.setProgram(QStringLiteral(CORVANE_TALLY_SIM));
        // The request log (standard error) follows the start line on one channel.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setArguments(QStringList{"--port", "0"} + arguments);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        static const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray out;
        while (m_process.state() == QProcess::Running && !out.contains('\n')) {
            if (!m_process.waitForReadyRead(10000))
                break;
            out += m_process.readAllStandardOutput();
        }
        m_log = QString::fromUtf8(out);
        const auto m = ready.match(m_log);
        m_port = m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    ~Sim() { stop(); }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    int port() const { return m_port; }
    // The simulator's output so far (its start line and request log).
    QString log()
    {
        while (m_process.waitForReadyRead(300))
            m_log += QString::fromUtf8(m_process.readAll());
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }

  private:
    QProcess m_process;
    int m_port = 0;
    QString m_log;
};

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

inline Run cli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(CORVANE_CLI), arguments);
    Run run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// GET /state of a running simulator.
inline QJsonObject state(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
}

inline QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

struct GeneratedRow
{
    QString date;
    QString narration;
    double debit = 0;
    double credit = 0;
};

// Rows in the CSV export layout: alternating payments and receipts, some
// narrations with characters that need escaping (and a comma, quote and line
// break for the CSV), and every tenth row a cash deposit or withdrawal.
inline std::vector<GeneratedRow> write_rows(const QString& path, int count,
                                            const QString& date_override = QString())
{
    std::vector<GeneratedRow> rows;
    QString csv = QStringLiteral("\xfeff") + "Date,Narration,Reference,Debit,Credit,Balance,Source\r\n";
    double balance = 100000;
    const QDate start(2025, 4, 1);
    for (int i = 0; i < count; ++i) {
        GeneratedRow row;
        row.date = start.addDays(i).toString(Qt::ISODate);
        if (i == 0 && !date_override.isEmpty())
            row.date = date_override;
        if (i % 10 == 9)
            row.narration = i % 20 == 9 ? QStringLiteral("CASH WITHDRAWAL ATM %1").arg(i)
                                        : QStringLiteral("Cash Deposit %1").arg(i);
        else if (i % 7 == 3)
            row.narration = QStringLiteral("A & B's <Traders>, \"quoted\"\nsecond line %1").arg(i);
        else
            row.narration = QStringLiteral("NEFT row %1").arg(i + 1);
        const double amount = 100 + i * 10.25;
        (i % 2 ? row.credit : row.debit) = amount;
        balance += row.credit - row.debit;
        QString narration = row.narration;
        narration.replace('"', "\"\"");
        csv += QStringLiteral("%1,\"%2\",REF%3,%4,%5,%6,gen.csv\r\n")
                   .arg(row.date, narration)
                   .arg(i + 1)
                   .arg(row.debit, 0, 'f', 2)
                   .arg(row.credit, 0, 'f', 2)
                   .arg(balance, 0, 'f', 2);
        rows.push_back(row);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(csv.toUtf8());
    return rows;
}

inline QString write_presets(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("[\n  \"cash withdrawal\",\n  \"CASH DEPOSIT\"\n]");
    return path;
}

inline QStringList post_arguments(int port, const QString& dir, const QString& csv)
{
    return {"post",
            "--port",
            QString::number(port),
            "--company",
            "My Company",
            "--bank-ledger",
            "Bank Account",
            "--presets",
            dir + "/presets.json",
            "--diagnostics",
            dir + "/diag",
            "--batch-pause-ms",
            "10",
            csv};
}
