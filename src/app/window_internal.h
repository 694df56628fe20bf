// What the main window's source files share: running a task on a worker
// that reports back to the GUI thread.
#pragma once

#include "app/bank_to_tally_app.h"
#include "internal.h"

#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>

namespace app {

// Runs `call` when the scope ends, by return or by exception.
class AtExit
{
  public:
    explicit AtExit(std::function<void()> call) : m_call(std::move(call)) {}
    ~AtExit() { m_call(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

  private:
    std::function<void()> m_call;
};

// Shows `text` on the window's status line, from a worker.
inline void post_status(const std::shared_ptr<GuiLink>& link, BankToTallyApp* window, const QString& text)
{
    link->post([window, text]() { window->set_status(text); });
}

// Runs `task(link, window)` on the workers' pool; the window hears
// worker_finished once the task's last call has been posted.
template <typename Task> void BankToTallyApp::run_worker(Task task)
{
    std::shared_ptr<GuiLink> link = m_link;
    BankToTallyApp* window = this;
    (void)QtConcurrent::run(worker_pool(), [link, window, task = std::move(task)]() {
        WorkerCount counting;
        task(link, window);
        link->post([window]() { emit window->worker_finished(); });
    });
}

} // namespace app
