#pragma once
// The operator's tasks by keys alone, from the main window of a first start
// on a small screen: every key goes to the window that has the keyboard,
// as the window system gives it (to its focus widget, or to an open
// popup); the walk never clicks, never calls the program, never sets the
// focus. It reads what the windows show to decide the next key, as an
// operator reads the screen:
// - the device wizard opened from the main menu; by address, the recorder
//   added and the way left by its ExitAdding; from the LAN, the inactive
//   camera ticked by Space, activated and added, its Next, Refresh and
//   ExitAdding reached by Tab, the way left by Escape; through the cloud
//   account, the login and the gate camera added by its serial; the
//   wizard left by its Exit Wizzard;
// - the system options: every control of every section changed by its own
//   keys (boxes by Space, choices and segments by the arrows, fields typed)
//   and saved twice, once by Return and once by Space on Save;
// - Tools -> Broadcast, Batch SyncTime and I/O Control: every button of
//   each reached by Tab (Ok, Close among them), each left by its keys;
// - the program quit by its close button and the quit dialog.
// After the program ended, the files hold what the tasks did.
#include <QString>

#include "Driver.h"

namespace Driver {

void KeysRun(CDriver &d, const QString &folder);

// After the program ended: the devices in "Device" and "Entity", every
// setting of "System" and the toolbar's "Toolbar" rows changed from what
// the start found.
void CheckKeysResults(const QString &folder);

} // namespace Driver
