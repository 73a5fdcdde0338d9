#pragma once
// A full disk for the whole test process while it lives: no file can grow
// past its first byte (a write beyond fails with EFBIG; SIGXFSZ, which would
// end the process, is ignored meanwhile). Reads and writes within a file's
// first byte still work.
#include <sys/resource.h>

#include <csignal>

namespace talvix {
namespace test {

class FullDisk
{
public:
    FullDisk()
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        const rlimit tiny{1, m_old.rlim_max};
        m_full = setrlimit(RLIMIT_FSIZE, &tiny) == 0;
    }
    ~FullDisk()
    {
        if (m_full)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool IsFull() const { return m_full; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_full = false;
};

} // namespace test
} // namespace talvix
