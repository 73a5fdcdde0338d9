#pragma once
// Desktop switching. The input desktop is an ordinary one unless a test
// makes it secure (a lock screen or an elevation prompt), in which case
// SwitchDesktop fails as it does for a process that cannot leave it.
#include "winshim/Types.h"

namespace winshim {

constexpr DWORD DESKTOP_SWITCHDESKTOP = 0x0100;

// Opens the desktop "Default"; any other name fails (null).
HDESK OpenDesktopA(const char *name, DWORD flags, BOOL inherit, DWORD access);
// Fails for a null desktop, one opened without DESKTOP_SWITCHDESKTOP, or
// while the input desktop is secure.
BOOL SwitchDesktop(HDESK desktop);
BOOL CloseDesktop(HDESK desktop);

namespace testing {
void SetSecureDesktopActive(bool secure);
void SetOpenDesktopFails(bool fail);
} // namespace testing

} // namespace winshim
