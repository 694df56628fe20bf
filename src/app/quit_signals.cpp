// SIGTERM and SIGINT end the program the way closing its window does, minus
// the question: the settings are saved, workers are cut off from the window,
// and the review stays in its autosave for the next start. A signal handler
// may do almost nothing, so it only writes a byte into a socket pair; the GUI
// thread reads it and closes the window.
#include "app/bank_to_tally_app.h"

#include <QPointer>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace app {

#ifdef Q_OS_UNIX
namespace {

int g_quit_sockets[2] = {-1, -1};

void on_quit_signal(int)
{
    const char byte = 1;
    // Nothing to do when the write fails: a byte is already waiting.
    [[maybe_unused]] const ssize_t written = ::write(g_quit_sockets[0], &byte, 1);
}

} // namespace

void install_quit_signals(BankToTallyApp* window)
{
    if (g_quit_sockets[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_quit_sockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_quit_sockets[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier]() {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(g_quit_sockets[1], &byte, 1);
        window->close_on_request();
        notifier->setEnabled(true);
    });
    struct sigaction action = {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
#else
// Windows sends no such signals to a windowed program; logging off closes
// its windows through Qt.
void install_quit_signals(BankToTallyApp*) {}
#endif

} // namespace app
