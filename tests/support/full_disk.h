// A full disk for the length of a scope: every file this process writes
// stops growing at `bytes_left` bytes, the write failing as it does on a
// full disk (EFBIG from the file size limit, with its signal ignored). No
// mount is needed, so every test machine has one.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

class FullDisk
{
  public:
    explicit FullDisk(rlim_t bytes_left)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit full = m_limit;
        full.rlim_cur = bytes_left;
        setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    rlimit m_limit{};
    void (*m_signal)(int) = nullptr;
};
#define CORVANE_HAS_FULL_DISK 1
#endif
