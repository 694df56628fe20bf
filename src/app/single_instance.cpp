// The application folder's lock and the request that brings the first
// window forward (a local socket named after the folder).
#include "app/single_instance.h"

#include "app/app_constants.h"
#include "app/user_prompts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QWidget>

namespace app {

namespace {

// A lock file that names no process was cut short while it was written (its
// writer crashed in the instant between making the file and writing it):
// once it is this old, no running program is still writing it.
constexpr qint64 UNREADABLE_LOCK_AGE_MS = 10'000;
// How long a second start waits for the first to take its request.
constexpr int FORWARD_REQUEST_MS = 2000;
const QByteArray FORWARD_REQUEST = "bring-forward\n";

// The local socket of the program holding `folder`: one name per folder, so
// that copies working on different folders leave each other alone.
QString forward_server_name(const QString& folder)
{
    const QByteArray path = QDir(folder).absolutePath().toUtf8();
    return QStringLiteral("corvane-") +
           QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
}

} // namespace

AppFolderGuard::AppFolderGuard(const QString& folder)
    : m_folder(folder), m_path(QDir(folder).filePath(QLatin1String(LOCK_FILE_NAME)))
{
    QDir().mkpath(folder);
    m_lock = std::make_unique<QLockFile>(m_path);
    // The lock is held for as long as the program runs: it is never stale
    // by age, only when the program it names is gone.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_state = State::Held;
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_state = State::Unguarded;
        return;
    }
    qint64 pid = 0;
    if (!m_lock->getLockInfo(&pid, nullptr, nullptr)) {
        const QDateTime written = QFileInfo(m_path).lastModified();
        if (written.isValid() && written.msecsTo(QDateTime::currentDateTime()) > UNREADABLE_LOCK_AGE_MS &&
            m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
            m_state = State::Held;
            return;
        }
    }
    m_state = State::HeldByAnother;
    m_holder = pid;
}

AppFolderGuard::~AppFolderGuard()
{
    delete m_server;
    if (m_state == State::Held)
        m_lock->unlock();
}

void AppFolderGuard::bring_forward_on_request(QWidget* window)
{
    if (m_state != State::Held || m_server)
        return;
    const QString name = forward_server_name(m_folder);
    // A socket left by a program that crashed while it held the folder: the
    // lock says no one else uses it now.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("corvane: a second start cannot bring this window forward: %s",
                 qPrintable(m_server->errorString()));
        return;
    }
    QPointer<QWidget> target(window);
    QObject::connect(m_server, &QLocalServer::newConnection, m_server, [server = m_server, target]() {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, target]() {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == FORWARD_REQUEST && target) {
                    target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
                    target->show();
                    target->raise();
                    target->activateWindow();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

void AppFolderGuard::tell_already_open(UserPrompts& prompts) const
{
    QLocalSocket socket;
    socket.connectToServer(forward_server_name(m_folder));
    bool asked = socket.waitForConnected(FORWARD_REQUEST_MS);
    if (asked) {
        socket.write(FORWARD_REQUEST);
        asked = socket.waitForBytesWritten(FORWARD_REQUEST_MS);
        socket.disconnectFromServer();
    }
    const QString open = m_holder > 0
                             ? QStringLiteral("%1 is already open (process %2).").arg(APP_TITLE).arg(m_holder)
                             : QStringLiteral("%1 is already open.").arg(APP_TITLE);
    const QString where = asked ? QStringLiteral("Its window has been brought forward; carry on there.")
                                : QStringLiteral("Switch to its window to carry on.");
    prompts.message(nullptr, UserPrompts::Kind::Information, APP_TITLE,
                    QStringLiteral("%1 %2\n\nOnly one copy runs at a time, so that the two never replace or "
                                   "delete each other's autosaved rows.")
                        .arg(open, where));
}

} // namespace app
