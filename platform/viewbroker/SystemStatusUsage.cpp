// The system status monitor's usage figures, from /proc and /sys.
#include "viewbroker/SystemStatusMonitor.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

namespace ViewBroker {

namespace {

struct TestUsages
{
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
    if (!(whole > 0) || part < 0)
        return 0;
    const double value = part * 100.0 / whole;
    return value > 1e6 ? 1000000 : static_cast<int>(value + 0.5);
}

// Link speed of an interface in bits per second.
double LinkSpeed(const std::string &name)
{
    std::ifstream in("/sys/class/net/" + name + "/speed");
    long long mbits = 0;
    if (in >> mbits && mbits > 0)
        return static_cast<double>(mbits) * 1e6;
    return 1e9;
}

} // namespace

void CSystemStatusMonitor::SetUsagesForTest(int nNet, int nCpu, int nMem)
{
    Injected().net = nNet;
    Injected().cpu = nCpu;
    Injected().mem = nMem;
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
    std::ifstream in("/proc/stat");
    std::string label;
    if (!(in >> label) || label != "cpu")
        return -1;
    uint64_t value = 0, total = 0, idle = 0;
    for (int field = 0; field < 10 && in >> value; ++field) {
        total += value;
        if (field == 3 || field == 4) // idle, iowait
            idle += value;
    }
    const uint64_t previousTotal = m_cpuTotal;
    const uint64_t previousIdle = m_cpuIdle;
    m_cpuTotal = total;
    m_cpuIdle = idle;
    if (total <= previousTotal || idle < previousIdle)
        return 0;
    const uint64_t dTotal = total - previousTotal;
    const uint64_t dIdle = idle - previousIdle;
    if (dIdle > dTotal)
        return 0;
    return Percent(static_cast<double>(dTotal - dIdle), static_cast<double>(dTotal));
}

int CSystemStatusMonitor::GetMemUsage()
{
    if (Injected().set)
        return Injected().mem;
    std::ifstream in("/proc/meminfo");
    std::string line;
    double total = -1, available = -1;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        double kb = 0;
        if (!(fields >> key >> kb))
            continue;
        if (key == "MemTotal:")
            total = kb;
        else if (key == "MemAvailable:")
            available = kb;
    }
    if (total <= 0 || available < 0 || available > total)
        return -1;
    return Percent(total - available, total);
}

int CSystemStatusMonitor::GetNetUsage()
{
    if (Injected().set)
        return Injected().net;
    std::ifstream in("/proc/net/dev");
    if (!in)
        return -1;
    std::string line;
    uint64_t bytes = 0;
    double capacity = 0;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue; // the two heading lines
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        if (name.empty() || name == "lo" || name.find('/') != std::string::npos)
            continue;
        std::istringstream fields(line.substr(colon + 1));
        uint64_t value = 0;
        // Received bytes are the first field, sent bytes the ninth.
        for (int field = 0; field < 9 && fields >> value; ++field)
            if (field == 0 || field == 8)
                bytes += value;
        capacity += LinkSpeed(name);
    }
    const auto now = std::chrono::steady_clock::now();
    const uint64_t bits = bytes * 8;
    int usage = 0;
    if (m_bNetSampled && bits >= m_netBits) {
        const double seconds = std::chrono::duration<double>(now - m_netTime).count();
        usage = Percent(static_cast<double>(bits - m_netBits), capacity * seconds);
    }
    m_bNetSampled = true;
    m_netBits = bits;
    m_netTime = now;
    return usage;
}

} // namespace ViewBroker
