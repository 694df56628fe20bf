// One program per application folder: a second start is turned away before
// it touches the folder, and a lock its program left behind is taken over.
#include "app/single_instance.h"
#include "fake_prompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using app::AppFolderGuard;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool write_file(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The process id of a program that has ended: this test's own executable
// asked only for its list of test functions.
qint64 ended_process_id()
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
    if (!process.waitForStarted(10000))
        return 0;
    const qint64 pid = process.processId();
    process.waitForFinished(10000);
    return process.state() == QProcess::NotRunning ? pid : 0;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

  private slots:
    void secondStartIsTurnedAway();
    void leftLockIsTakenOver_data();
    void leftLockIsTakenOver();
    void folderWithoutRoomForALockStillStarts();
};

void TestSingleInstance::secondStartIsTurnedAway()
{
    QTemporaryDir dir;
    const QString autosave = dir.filePath(QStringLiteral("review_autosave.json"));
    const QByteArray review = R"({"rows":[{"narration":"the first copy's unfinished review"}]})";
    QVERIFY(write_file(autosave, review));

    AppFolderGuard first(dir.path());
    QCOMPARE(first.state(), AppFolderGuard::State::Held);
    QWidget window;
    window.showMinimized();
    first.bring_forward_on_request(&window);

    // A second start on the same folder: another holder of the same lock.
    AppFolderGuard second(dir.path());
    QCOMPARE(second.state(), AppFolderGuard::State::HeldByAnother);
    QCOMPARE(second.holder(), QCoreApplication::applicationPid());
    FakePrompts prompts;
    second.tell_already_open(prompts);
    QCOMPARE(prompts.messages.size(), 1);
    QCOMPARE(prompts.messages[0].kind, app::UserPrompts::Kind::Information);
    QCOMPARE(prompts.messages[0].title, QStringLiteral("Corvane PDF to Tally"));
    QCOMPARE(prompts.messages[0].text,
             QStringLiteral("Corvane PDF to Tally is already open (process %1). Its window has been brought "
                            "forward; carry on there.\n\nOnly one copy runs at a time, so that the two never "
                            "replace or delete each other's autosaved rows.")
                 .arg(QCoreApplication::applicationPid()));
    QTRY_VERIFY(!(window.windowState() & Qt::WindowMinimized));

    // The first copy's review is as it left it, and the folder still its own.
    QCOMPARE(contents(autosave), review);
    QVERIFY(contents(first.lock_file())
                .startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QString::fromLatin1(AppFolderGuard::LOCK_FILE_NAME), "review_autosave.json"}));
}

void TestSingleInstance::leftLockIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<int>("age_seconds");
    const qint64 gone = ended_process_id();
    QVERIFY(gone > 0);
    // As QLockFile writes it: process id, program, host; the program ended
    // (a crash, a kill, a power cut) without removing it.
    QTest::newRow("its program is gone") << QByteArray::number(gone) + "\ncorvane\n\n" << 0;
    // The writer died between making the file and writing it.
    QTest::newRow("cut short while written") << QByteArray() << 60;
}

void TestSingleInstance::leftLockIsTakenOver()
{
    QFETCH(QByteArray, lock);
    QFETCH(int, age_seconds);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(AppFolderGuard::LOCK_FILE_NAME));
    QVERIFY(write_file(path, lock));
    if (age_seconds > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-age_seconds),
                                 QFileDevice::FileModificationTime));
    }
    AppFolderGuard guard(dir.path());
    QCOMPARE(guard.state(), AppFolderGuard::State::Held);
    QVERIFY(contents(path).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    // And it is held: another start is turned away.
    AppFolderGuard again(dir.path());
    QCOMPARE(again.state(), AppFolderGuard::State::HeldByAnother);
}

void TestSingleInstance::folderWithoutRoomForALockStillStarts()
{
    // A plain file where the folder should be: no lock can be made in it.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QVERIFY(write_file(plain, "x"));
    AppFolderGuard guard(plain + QStringLiteral("/app"));
    QCOMPARE(guard.state(), AppFolderGuard::State::Unguarded);
    QCOMPARE(guard.holder(), 0);
}

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
