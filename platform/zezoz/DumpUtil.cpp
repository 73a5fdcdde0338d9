#include "zezoz/DumpUtil.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "zezoz/Log.h"

namespace Zezoz {
namespace DumpUtil {

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPathSize = 4096;

// Read by the handler, which may only use what is ready before the crash:
// a fixed path buffer and atomics.
char g_path[kPathSize];
std::atomic<bool> g_bWithHeap{false};
std::mutex g_installMutex;
std::vector<char> *g_altStack = nullptr;

void WriteText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Decimal text of a non-negative number without the C library's formatting,
// which is not safe in a signal handler.
void WriteNumber(int fd, long value)
{
    char digits[24];
    int i = sizeof digits - 1;
    digits[i] = '\0';
    if (value < 0)
        value = 0;
    do {
        digits[--i] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && i > 0);
    WriteText(fd, digits + i);
}

void CopyMemoryMap(int fd)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    WriteText(fd, "Memory map:\n");
    char buf[4096];
    ssize_t n;
    while ((n = ::read(maps, buf, sizeof buf)) > 0) {
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd, buf + done, static_cast<size_t>(n - done));
            if (w <= 0)
                break;
            done += w;
        }
    }
    ::close(maps);
}

void OnFatalSignal(int sig)
{
    const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteText(fd, "Fatal signal ");
        WriteNumber(fd, sig);
        WriteText(fd, " in process ");
        WriteNumber(fd, static_cast<long>(::getpid()));
        WriteText(fd, "\nBacktrace:\n");
        void *frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        if (g_bWithHeap.load())
            CopyMemoryMap(fd);
        ::close(fd);
    }
    // End as the signal would have: default action, raised again.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void RunCrashHandler()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    const std::string path =
        GetLogFolder() + "/crash-" + std::to_string(static_cast<long>(::getpid())) + ".log";
    if (path.size() >= kPathSize)
        return;
    std::memcpy(g_path, path.c_str(), path.size() + 1);

    // backtrace loads its unwinder on first use; do that now, not in the
    // handler.
    void *frame[1];
    ::backtrace(frame, 1);

    if (g_altStack == nullptr) {
        // A stack overflow leaves no stack for the handler: give it its own.
        g_altStack = new std::vector<char>(static_cast<size_t>(SIGSTKSZ) + 64 * 1024);
        stack_t ss {};
        ss.ss_sp = g_altStack->data();
        ss.ss_size = g_altStack->size();
        ::sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_handler = &OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

void SetDumpParam(bool bWithHeap)
{
    g_bWithHeap.store(bWithHeap);
}

bool GetDumpParam()
{
    return g_bWithHeap.load();
}

std::string GetCrashReportPath()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    return g_path;
}

} // namespace DumpUtil
} // namespace Zezoz
