// Start and stop, errors, debug output, time, random numbers and strings.
#include "vyr/vyr.h"
#include "vyr/VyrTest.h"
#include "VyrInternal.h"

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace {

// Guards the count and the forced result below, so a start and a stop on two threads cannot both
// act on the same count.
std::mutex g_initMutex;
int g_initCount = 0;
int g_initResult = 0;

// Each thread sees its own last error; VYR_GetLastError reads it without clearing it.
thread_local int t_lastError = 0;

std::mutex g_debugMutex;
std::function<void(const std::string &)> g_debugSink;

std::mutex g_randMutex;
std::function<int()> g_randSource;

std::atomic<uint32_t> g_tickOffset{0};

} // namespace

namespace vyr_internal {

void SetLastError(int code)
{
    t_lastError = code;
}

void SetLastErrorFromErrno()
{
    // A failure that left errno at 0 must still not read as "no error".
    t_lastError = errno != 0 ? errno : EIO;
}

} // namespace vyr_internal

int VYR_Init()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    // A refused start is not counted, so it needs no matching VYR_Fini.
    if (g_initResult != 0)
        return g_initResult;
    ++g_initCount;
    return 0;
}

void VYR_Fini()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(g_initMutex);
        // A stop without a start leaves the count at 0 and last false, so the timers are not
        // killed again.
        if (g_initCount > 0) {
            --g_initCount;
            last = g_initCount == 0;
        }
    }
    // Runs after the lock is released, so code reached from here can call VYR_Init or VYR_Fini
    // without deadlocking on g_initMutex.
    if (last)
        vyr_internal::KillAllTimers();
}

void VYR_SetInitResultForTest(int result)
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    g_initResult = result;
}

int VYR_InitCountForTest()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    return g_initCount;
}

int VYR_GetLastError()
{
    return t_lastError;
}

int VYR_GetSystemLastError()
{
    return t_lastError;
}

void VYR_OutputDebug(const char *text)
{
    if (!text)
        return;
    // The sink is copied under the lock but called outside it, so it may itself print or replace
    // the sink.
    std::function<void(const std::string &)> sink;
    {
        std::lock_guard<std::mutex> lock(g_debugMutex);
        sink = g_debugSink;
    }
    if (sink) {
        sink(std::string(text));
        return;
    }
    size_t n = std::strlen(text);
    std::fputs(text, stderr);
    // The test for 0 comes first because text[n - 1] would be out of range for an empty text,
    // which prints as a bare newline.
    if (n == 0 || text[n - 1] != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void VYR_SetDebugOutputSinkForTest(std::function<void(const std::string &)> sink)
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugSink = std::move(sink);
}

void VYR_Sleep(unsigned int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t VYR_GetTimeTick()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    // Wraps to 0 after about 49.7 days, so compare ticks by unsigned subtraction: from 0xFFFFFFF0
    // to 0x10 gives 0x20, or 32 ms.
    return static_cast<uint32_t>(ms) + g_tickOffset.load();
}

void VYR_SetTimeTickOffsetForTest(uint32_t offset)
{
    g_tickOffset.store(offset);
}

int VYR_Rand()
{
    std::function<int()> source;
    {
        std::lock_guard<std::mutex> lock(g_randMutex);
        if (!g_randSource) {
            // Seeded once, on the first call without a test source. All threads share the engine,
            // so it must be used under g_randMutex.
            static std::mt19937 engine = [] {
                std::random_device rd;
                return std::mt19937((static_cast<uint32_t>(rd()) << 1) ^ rd());
            }();
            return static_cast<int>(engine() >> 1); // 0..INT_MAX: never -1
        }
        source = g_randSource;
    }
    // Clearing the sign bit keeps a test source in the same range: -1 becomes INT_MAX.
    return source() & INT_MAX;
}

void VYR_SetRandSourceForTest(std::function<int()> source)
{
    std::lock_guard<std::mutex> lock(g_randMutex);
    g_randSource = std::move(source);
}

uint32_t VYR_Htonl(uint32_t v)
{
    return htonl(v);
}

uint16_t VYR_Htons(uint16_t v)
{
    return htons(v);
}

uint32_t VYR_Ntohl(uint32_t v)
{
    return ntohl(v);
}

uint16_t VYR_Ntohs(uint16_t v)
{
    return ntohs(v);
}

char *VYR_Strncpy(char *dst, const char *src, size_t n)
{
    if (!dst)
        return dst;
    // As with strncpy, a source of n or more characters leaves dst without a terminator; a shorter
    // one is padded with zeros up to n.
    return std::strncpy(dst, src ? src : "", n);
}

int VYR_Strcmp(const char *a, const char *b)
{
    // Null counts as an empty string, so null and "" compare equal.
    return std::strcmp(a ? a : "", b ? b : "");
}

int VYR_Strncmp(const char *a, const char *b, size_t n)
{
    return std::strncmp(a ? a : "", b ? b : "", n);
}

int32_t VYR_Atoi32(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Capping at 2^31 after each digit keeps a long number from overflowing int64_t. The cap
        // is one above INT32_MAX so that "-2147483648" comes out exact, while "2147483648" is cut
        // to INT32_MAX below.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
        ++p;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void VYR_ZeroMemory(void *p, size_t n)
{
    if (p && n)
        std::memset(p, 0, n);
}
