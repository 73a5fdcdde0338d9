#pragma once
// While it lives, the calling thread has no right to pass over a file's
// permissions: root then meets a file of another user's as that user's
// other programs do. Capabilities are per thread, so the rest of the
// process keeps them. For another user than root there is nothing to drop.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace talvix {
namespace test {

class WithoutFileRights
{
public:
    WithoutFileRights()
    {
        if (geteuid() != 0)
            return;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutFileRights()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutFileRights(const WithoutFileRights &) = delete;
    WithoutFileRights &operator=(const WithoutFileRights &) = delete;

    // Whether the thread now meets permissions as a plain user does.
    bool Holds() const { return geteuid() != 0 || m_dropped; }

    // Makes path a file that this thread cannot open while a
    // WithoutFileRights lives: root gives it to "nobody" with mode 0600,
    // another user closes it to everyone. False when that failed.
    static bool MakeForeign(const std::string &path)
    {
        if (geteuid() == 0)
            return chown(path.c_str(), 65534, 65534) == 0 && chmod(path.c_str(), 0600) == 0;
        return chmod(path.c_str(), 0) == 0;
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace test
} // namespace talvix
