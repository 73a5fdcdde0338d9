/*
 * Plays the desktop calls with small heap objects that remember the access they were opened with.
 * OpenDesktopA hands the object to the caller, SwitchDesktop checks its access bits, and
 * CloseDesktop deletes it, after which the handle must not be used.
 */
#include "winshim/Desktop.h"

#include <atomic>
#include <cstring>
#include <new>

namespace winshim {
namespace {
std::atomic<bool> g_secure{false};
std::atomic<bool> g_openFails{false};

struct Desktop {
    DWORD access;
};
} // namespace

HDESK OpenDesktopA(const char *name, DWORD /*flags*/, BOOL /*inherit*/, DWORD access)
{
    if (!name || std::strcmp(name, "Default") != 0 || g_openFails.load())
        return nullptr;
    return new (std::nothrow) Desktop{access};
}

BOOL SwitchDesktop(HDESK desktop)
{
    if (!desktop)
        return 0;
    auto *d = static_cast<Desktop *>(desktop);
    if (!(d->access & DESKTOP_SWITCHDESKTOP))
        return 0;
    // Read at each call, so handles opened earlier are affected too.
    return g_secure.load() ? 0 : 1;
}

BOOL CloseDesktop(HDESK desktop)
{
    if (!desktop)
        return 0;
    delete static_cast<Desktop *>(desktop);
    return 1;
}

namespace testing {
void SetSecureDesktopActive(bool secure)
{
    g_secure.store(secure);
}

void SetOpenDesktopFails(bool fail)
{
    g_openFails.store(fail);
}
} // namespace testing

} // namespace winshim
