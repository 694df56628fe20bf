// corvane-cli interrupted while Tesseract reads a password-protected scan:
// whatever the signal, no decrypted copy is left in the temporary folder and
// no Tesseract process goes on running.
#include "pdf_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

namespace {

// Processes whose environment carries `tag`: the program and every child it
// started (they inherit its environment), wherever they were re-parented.
QList<qint64> tagged_processes(const QByteArray& tag)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(tag))
            found.append(pid);
    }
    return found;
}

QString command_name(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

} // namespace

class TestCliInterrupt : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

  private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(3, 10);
        const QString scan = m_files.filePath(QStringLiteral("scan.pdf"));
        QVERIFY(pdf_fixtures::write_image_pdf(scan, pdf_fixtures::page_images(statement.pages, 300), 300));
        QVERIFY(pdf_fixtures::encrypt_pdf(scan, m_files.filePath(QStringLiteral("locked.pdf")),
                                          QStringLiteral("pw")));
    }

    void signal_during_ocr_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void signal_during_ocr()
    {
        QFETCH(int, signal_number);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QByteArray tag = "CORVANE_INTERRUPT_TEST=" + QUuid::createUuid().toByteArray(QUuid::Id128);

        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        environment.insert(QString::fromLatin1(tag.split('=').first()),
                           QString::fromLatin1(tag.split('=').last()));
        for (const char* name :
             {"OCR_SPACE_API_KEY", "HARROWELL_OCR_SPACE_API_KEY", "PROGRAMDATA", "LOCALAPPDATA"})
            environment.remove(QString::fromLatin1(name));
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(CORVANE_CLI),
                  {QStringLiteral("parse"), QStringLiteral("--password"), QStringLiteral("pw"),
                   m_files.filePath(QStringLiteral("locked.pdf"))});
        QVERIFY(cli.waitForStarted());
        cli.closeWriteChannel();

        // Wait until a Tesseract run is under way.
        QElapsedTimer waited;
        waited.start();
        bool ocr_running = false;
        while (!ocr_running && cli.state() == QProcess::Running && waited.elapsed() < 120000) {
            for (const qint64 pid : tagged_processes(tag))
                ocr_running = ocr_running || command_name(pid) == QLatin1String("tesseract");
            if (!ocr_running)
                QThread::msleep(20);
        }
        QVERIFY2(ocr_running, "no Tesseract run was seen");

        QCOMPARE(::kill(pid_t(cli.processId()), signal_number), 0);
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);

        // The children die with the program; give the system a moment to reap them.
        QList<qint64> left = tagged_processes(tag);
        for (int i = 0; i < 250 && !left.isEmpty(); ++i) {
            QThread::msleep(20);
            left = tagged_processes(tag);
        }
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 process(es) still running").arg(left.size())));
        QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }
};

QTEST_MAIN(TestCliInterrupt)
#include "test_cli_interrupt.moc"
