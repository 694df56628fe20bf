// corvane: the desktop window.
#include "app/app_constants.h"
#include "app/bank_to_tally_app.h"
#include "app/single_instance.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(app::APP_TITLE);
    QApplication::setApplicationVersion(app::APP_VERSION);
    QApplication::setOrganizationName(QStringLiteral("Corvane"));

    // Before the window, which offers back (or deletes) the autosaved review
    // of the folder: a second copy must not touch the first one's.
    app::AppFolderGuard folder(app::APP_DATA_DIR());
    if (folder.state() == app::AppFolderGuard::State::HeldByAnother) {
        app::QtUserPrompts prompts;
        folder.tell_already_open(prompts);
        return 0;
    }
    if (folder.state() == app::AppFolderGuard::State::Unguarded)
        std::fprintf(stderr, "corvane: cannot make the lock file %s; a second copy would not be stopped\n",
                     qPrintable(folder.lock_file()));

    int status = 0;
    {
        app::BankToTallyApp window;
        folder.bring_forward_on_request(&window);
        app::install_quit_signals(&window);
        window.show();
        status = QApplication::exec();
    }
    // Closing the window ends the program even while an import or a list
    // refresh is still running: those workers hold nothing that must be
    // saved, and waiting for an OCR pass or a silent TallyPrime would keep a
    // closed program alive for minutes.
    if (app::running_workers() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
