// The system status monitor's usage figures, from /proc and /sys.
#include "viewbroker/SystemStatusMonitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ViewBroker {

namespace {

struct TestUsages
{
    // Read before the other three: while it is false the figures come from the system, whatever
    // net, cpu and mem hold.
    std::atomic<bool> set{false};
    std::atomic<int> net{0}, cpu{0}, mem{0};
};
TestUsages &Injected()
{
    static TestUsages usages;
    return usages;
}

int Percent(double part, double whole)
{
    // Written as a negation so that a NaN whole is turned away along with zero and negative ones.
    if (!(whole > 0) || part < 0)
        return 0;
    const double value = part * 100.0 / whole;
    // Adding 0.5 rounds to the nearest whole: 2 of 3 gives 66.67, then 67. The cap comes before
    // the cast because a double beyond int's range has no defined conversion. Results over 100
    // pass through.
    return value > 1e6 ? 1000000 : static_cast<int>(value + 0.5);
}

// The text of a small file of /proc or /sys, read with plain system calls:
// the figures are read every second, and a file stream's set-up cost more
// than the reading. Larger files are cut at 256 KiB. False when the file
// cannot be opened or read.
bool ReadSmallFile(const std::string &path, std::string &text)
{
    constexpr size_t kMaxBytes = 256 * 1024;
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    char buffer[4096];
    // The size is tested before a read, so the text can pass the limit by less than one buffer
    // after short reads.
    while (text.size() < kMaxBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero is the end of the file; a negative count is a failure, even when earlier pieces
            // were already appended.
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

// The next unsigned number at p (after spaces), p moved past it; false when
// none stands there.
bool NextNumber(const char *&p, uint64_t &value)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    // strtoull would itself accept a sign and skip a line break into the next line; asking for a
    // digit first keeps the parse within the current one.
    if (*p < '0' || *p > '9')
        return false;
    char *end = nullptr;
    // Cleared because strtoull sets errno on overflow but does not reset it on success.
    errno = 0;
    value = std::strtoull(p, &end, 10);
    if (errno != 0 || end == p)
        return false;
    p = end;
    return true;
}

// Link speed of an interface in bits per second.
double LinkSpeed(const std::string &name)
{
    std::string text;
    if (ReadSmallFile("/sys/class/net/" + name + "/speed", text)) {
        const char *p = text.c_str();
        while (*p == ' ' || *p == '\t' || *p == '\n')
            ++p;
        char *end = nullptr;
        const long long mbits = std::strtoll(p, &end, 10);
        // An unreadable file, text without a number, and a zero or negative speed all fall through
        // to the 1e9 below. A reading of 100 gives 1e8.
        if (end != p && mbits > 0)
            return static_cast<double>(mbits) * 1e6;
    }
    return 1e9;
}

} // namespace

void CSystemStatusMonitor::SetUsagesForTest(int nNet, int nCpu, int nMem)
{
    Injected().net = nNet;
    Injected().cpu = nCpu;
    Injected().mem = nMem;
    // Set last, so that a reader who finds the flag newly true also finds the three figures in
    // place.
    Injected().set = true;
}

void CSystemStatusMonitor::ClearUsagesForTest()
{
    Injected().set = false;
}

int CSystemStatusMonitor::GetCpuUsage()
{
    if (Injected().set)
        return Injected().cpu;
    std::string text;
    // The space after "cpu" tells the line of totals from those of single processors, such as
    // "cpu0".
    if (!ReadSmallFile("/proc/stat", text) || text.compare(0, 4, "cpu ") != 0)
        return -1;
    const char *p = text.c_str() + 3;
    uint64_t value = 0, total = 0, idle = 0;
    for (int field = 0; field < 10 && NextNumber(p, value); ++field) {
        total += value;
        if (field == 3 || field == 4) // idle, iowait
            idle += value;
    }
    const uint64_t previousTotal = m_cpuTotal;
    const uint64_t previousIdle = m_cpuIdle;
    // Stored before the early returns below, so that a call answering 0 still moves the starting
    // point for the next one.
    m_cpuTotal = total;
    m_cpuIdle = idle;
    // Compared before subtracting, as unsigned counters that went back would wrap to huge
    // differences. At the first call both previous values are 0.
    if (total <= previousTotal || idle < previousIdle)
        return 0;
    const uint64_t dTotal = total - previousTotal;
    const uint64_t dIdle = idle - previousIdle;
    if (dIdle > dTotal)
        return 0;
    // With total going from 1000 to 1200 and idle from 800 to 950, 50 of 200 ticks were busy: 25.
    return Percent(static_cast<double>(dTotal - dIdle), static_cast<double>(dTotal));
}

int CSystemStatusMonitor::GetMemUsage()
{
    if (Injected().set)
        return Injected().mem;
    std::string text;
    if (!ReadSmallFile("/proc/meminfo", text))
        return -1;
    double total = -1, available = -1;
    for (size_t line = 0; line < text.size();) {
        size_t next = text.find('\n', line);
        if (next == std::string::npos)
            next = text.size();
        // The comma expressions below move p past the label only once the label has matched, so a
        // failed first test leaves p at the line's start for the second.
        const char *p = text.c_str() + line;
        uint64_t kb = 0;
        if (text.compare(line, 9, "MemTotal:") == 0 && (p += 9, NextNumber(p, kb)))
            total = static_cast<double>(kb);
        else if (text.compare(line, 13, "MemAvailable:") == 0 && (p += 13, NextNumber(p, kb)))
            available = static_cast<double>(kb);
        line = next + 1;
    }
    // Both start at -1, so a missing label ends here as well. With 16000 kB in total and 4000
    // available the answer is 75.
    if (total <= 0 || available < 0 || available > total)
        return -1;
    return Percent(total - available, total);
}

int CSystemStatusMonitor::GetNetUsage()
{
    if (Injected().set)
        return Injected().net;
    std::string text;
    if (!ReadSmallFile("/proc/net/dev", text))
        return -1;
    uint64_t bytes = 0;
    double capacity = 0;
    for (size_t line = 0; line < text.size();) {
        size_t next = text.find('\n', line);
        if (next == std::string::npos)
            next = text.size();
        const size_t colon = text.find(':', line);
        if (colon == std::string::npos || colon > next) {
            line = next + 1;
            continue; // the two heading lines
        }
        const size_t first = text.find_first_not_of(' ', line);
        const std::string name = first < colon ? text.substr(first, colon - first) : std::string();
        // The name becomes part of a path in LinkSpeed, so one holding a slash is skipped.
        if (name.empty() || name == "lo" || name.find('/') != std::string::npos) {
            line = next + 1;
            continue;
        }
        const std::string fields = text.substr(colon + 1, next - colon - 1);
        const char *p = fields.c_str();
        uint64_t value = 0;
        // Received bytes are the first field, sent bytes the ninth.
        for (int field = 0; field < 9 && NextNumber(p, value); ++field)
            if (field == 0 || field == 8)
                bytes += value;
        capacity += LinkSpeed(name);
        line = next + 1;
    }
    const auto now = std::chrono::steady_clock::now();
    const uint64_t bits = bytes * 8;
    int usage = 0;
    // The sum falls when an interface goes away or its counters restart; that call answers 0 and
    // only takes the new baseline.
    if (m_bNetSampled && bits >= m_netBits) {
        const double seconds = std::chrono::duration<double>(now - m_netTime).count();
        // 12,500,000 bytes in one second are 100 Mbit, which on a single 1 Gbit/s link gives 10.
        // With no interface counted the capacity is 0 and Percent answers 0.
        usage = Percent(static_cast<double>(bits - m_netBits), capacity * seconds);
    }
    m_bNetSampled = true;
    m_netBits = bits;
    m_netTime = now;
    return usage;
}

} // namespace ViewBroker
