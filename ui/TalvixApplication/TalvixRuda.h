#pragma once
// The program's entry, apart from main itself so that tests can run it.
#include <functional>

namespace Talvix {

class CMainWindow;

// The whole program: crash handler, logger from the program folder's
// "client.log4cxx.properties", then RunApplication. 0 after a normal run,
// -1 when the start-up failed.
int TalvixRudaMain(int argc, char **argv);

// The application object, its start-up steps, the main window and the event
// loop, then the shut-down in order. bUninitLog: shut the logger down after
// the event loop (the program does; tests keep theirs).
int RunApplication(int &argc, char **argv, bool bUninitLog);

// Test aid: called with the main window once it is shown and restored,
// before the event loop runs (an empty function: nothing).
void SetMainWindowShownHookForTest(const std::function<void(CMainWindow *)> &hook);

} // namespace Talvix
