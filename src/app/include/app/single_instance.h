// One program per application folder. The folder holds the autosaved review
// and invoice rows, which a second copy would offer back, delete or
// overwrite while the first still works on them; so the first start holds a
// lock file there, and a second start says the program is already open,
// brings the first window forward and ends before it opens a window.
#pragma once

#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace app {

class UserPrompts;

class AppFolderGuard
{
  public:
    enum class State {
        Held,          // this process holds the folder
        HeldByAnother, // another running program does
        Unguarded,     // the lock file cannot be made here (a read-only folder)
    };

    // Takes the folder's lock file (`LOCK_FILE_NAME`) for this process. A
    // lock whose program is gone (it crashed or was killed), and a lock file
    // left unreadable by a crash while it was written, are taken over.
    explicit AppFolderGuard(const QString& folder);
    ~AppFolderGuard();
    AppFolderGuard(const AppFolderGuard&) = delete;
    AppFolderGuard& operator=(const AppFolderGuard&) = delete;

    State state() const { return m_state; }
    // The process id the lock file names, when another program holds it (0
    // when it does not say).
    qint64 holder() const { return m_holder; }
    QString lock_file() const { return m_path; }

    // The first program's side, while it holds the folder: a second start's
    // request brings `window` forward (restored if minimised, raised,
    // activated).
    void bring_forward_on_request(QWidget* window);
    // The second start's side: asks the program that holds the folder to
    // bring its window forward, then tells the user through `prompts` that
    // the program is already open. Reads and writes nothing in the folder.
    void tell_already_open(UserPrompts& prompts) const;

    static constexpr const char* LOCK_FILE_NAME = "corvane.lock";

  private:
    QString m_folder;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    State m_state = State::Unguarded;
    qint64 m_holder = 0;
};

} // namespace app
