/*
 * Holds the process-wide state of the library behind one LibraryState and gives the other code its
 * small checks, settings and time values. The local address fields are guarded by localIpMutex and
 * the settings by settingsMutex, so the getters hand out copies instead of references. An address
 * takes two steps: staging writes one field, a later activation copies it to the field that stream
 * sessions read, and clearing drops just the active flag. The time factors live outside that state
 * as plain atomics.
 */
#include "sgw_client_frame.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "sgw_client_handle.h"
#include "sgw_client_state.h"

namespace sgw {

LibraryState &State()
{
    // Built once in static storage and never destroyed: it outlives every
    // thread that may still call in, and unloading the library frees it.
    alignas(LibraryState) static unsigned char storage[sizeof(LibraryState)];
    // Initialisation of a function's static runs once even when several threads arrive together;
    // the others wait until the object is built.
    static LibraryState *state = new (storage) LibraryState;
    return *state;
}

bool IsInited()
{
    return State().inited.load(std::memory_order_acquire) != 0;
}

void SetLastError(int code)
{
    LastErrorStore::SetLastErrorCode(code);
}

int FrameEnter(std::initializer_list<const void *> required, std::initializer_list<int> sizes)
{
    if (!IsInited())
        return -1;
    SetLastError(0);
    for (const void *p : required) {
        if (!p) {
            SetLastError(SGW_ERR_PTR_PARA_NULL);
            return -1;
        }
    }
    for (int size : sizes) {
        if (size <= 0) {
            SetLastError(SGW_ERR_PARA_INVALID);
            return -1;
        }
    }
    return 0;
}

void StageLocalIP(const char *ip)
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.localIpMutex);
    std::memset(s.stagedLocalIp, 0, sizeof(s.stagedLocalIp));
    // At most 159 characters are copied into the zeroed field, so a longer text is cut and still
    // ends with a zero. A null ip leaves the field empty but counts as staged.
    if (ip)
        std::strncpy(s.stagedLocalIp, ip, kLocalIpLen - 1);
    s.stagedLocalIpSet = true;
}

void ActivateStagedLocalIP()
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.localIpMutex);
    if (!s.stagedLocalIpSet)
        return;
    // The staged field keeps its value, so a later login can activate the same address again after
    // ClearActiveLocalIP has switched it off.
    std::memcpy(s.activeLocalIp, s.stagedLocalIp, sizeof(s.activeLocalIp));
    s.activeLocalIpSet = true;
}

void ClearActiveLocalIP()
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.localIpMutex);
    s.activeLocalIpSet = false;
}

bool GetActiveLocalIP(char out[kLocalIpLen])
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.localIpMutex);
    if (!s.activeLocalIpSet)
        return false;
    std::memcpy(out, s.activeLocalIp, kLocalIpLen);
    return true;
}

bool GetStagedLocalIP(char out[kLocalIpLen])
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.localIpMutex);
    if (!s.stagedLocalIpSet)
        return false;
    std::memcpy(out, s.stagedLocalIp, kLocalIpLen);
    return true;
}

void GetStreamStartValues(uint16_t out[4])
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.settingsMutex);
    std::memcpy(out, s.startValues, sizeof(s.startValues));
}

std::string GetStartText()
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.settingsMutex);
    return s.startText;
}

SgwLogSettings GetLogSettings()
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.settingsMutex);
    return s.logSettings;
}

namespace {

std::atomic<int> g_periodPermille{1000};
std::atomic<int> g_limitPermille{1000};
std::atomic<int> g_timeoutPermille{1000};

int Scale(int ms, const std::atomic<int> &permille)
{
    // The product is formed in 64 bits because two int factors can exceed 32. With a factor of
    // 100, 30000 ms becomes 3000 ms, while 5 ms becomes 0 and is raised to 1.
    const int64_t scaled = static_cast<int64_t>(ms) * permille.load(std::memory_order_relaxed) / 1000;
    return scaled < 1 ? 1 : scaled > INT32_MAX ? INT32_MAX : static_cast<int>(scaled);
}

} // namespace

void SetTimeScaleForTest(int periodPermille, int limitPermille, int timeoutPermille)
{
    // A factor of zero or less restores 1000. The three stores are separate, so a thread reading
    // meanwhile can meet a new period beside an old limit.
    g_periodPermille.store(periodPermille > 0 ? periodPermille : 1000);
    g_limitPermille.store(limitPermille > 0 ? limitPermille : 1000);
    g_timeoutPermille.store(timeoutPermille > 0 ? timeoutPermille : 1000);
}

int ScaledPeriodMs(int ms)
{
    return Scale(ms, g_periodPermille);
}

int ScaledLimitMs(int ms)
{
    return Scale(ms, g_limitPermille);
}

int ScaledTimeoutMs(int ms)
{
    return Scale(ms, g_timeoutPermille);
}

void SetHostFolderForTest(const std::string &folder)
{
    LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.settingsMutex);
    s.hostFolderForTest = folder;
}

} // namespace sgw
