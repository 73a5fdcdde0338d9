#pragma once
// The picture tour: an operator's first day with the program, from a fresh
// program folder on the shipped simulated network. The first start ("tour")
// creates the client password in the login window, adds devices through
// the device wizard (by address, from the LAN with an activation, through
// the cloud account), takes a snapshot and a recording in the live view,
// finds them in the picture and clip explorers, plays the clip, opens every
// page, menu, options section and dialog, and quits; the next start
// ("login") logs in with the password, finds its upgrade-server port held
// and gives the port dialog another, shows the auxiliary window left open
// and quits. Each window is pictured
// once (see README for the list); the checks are what an operator would
// see go wrong.
#include <string>

#include <QString>

#include "Driver.h"

class Ui_DeviceWizzardClass;
namespace DeviceWizzard {
class CDeviceWizzard;
}

namespace Driver {

// The shipped simulated network's device password, the one the inactive
// camera is given, and its cloud account.
constexpr char kDevicePassword[] = "Simulated#2024";
constexpr char kActivationPassword[] = "Camera#2024x";
constexpr char kCloudAccount[] = "demo@example.com";
constexpr char kCloudPassword[] = "Cloud#2024";

// The main window's device wizard (null before it was made) and its form.
DeviceWizzard::CDeviceWizzard *Wizzard(CDriver &d);
Ui_DeviceWizzardClass &Form(CDriver &d);
// Whether a modal window of that class shows and is the active one.
bool ModalIs(const char *className);
// A TCP port on 127.0.0.1 that nothing listens on now.
quint16 FreePort();
// The start-up is over (the main window shows): its port dialog is no
// longer waited for.
void MarkStartedUp();

// Holds the upgrade-server port that "System" in the program folder (with
// its '/') names (the settings' default without a row), on 127.0.0.1, for
// the rest of this process: the later start then asks for another port in
// its port dialog, which is pictured and given a free one. Any start's port
// dialog is answered so (another program may hold a first start's port).
void HoldTheUpgradePort(const QString &folder);

// Answers the login window of this start, in either mode, with the
// password, once it is pictured.
void AnswerTheLoginWindow(const std::string &password);

// On a screen smaller than 1024x768: the start's question about it,
// pictured and answered yes with a click on its button, once the
// application runs (a pre-routine of the application). Nothing on a larger
// screen.
void AnswerTheSmallScreenQuestion();

// The first start's steps; folder is the program folder (with its '/').
// bSmallScreen: the small-screen run, on a screen of 1024x768 or smaller:
// the start's question asked where the screen is smaller, the main window
// and its title strip checked on the screen on each page, in the device
// wizard and back, and the system options shown from their top-left after
// the wizard, scrolled, is left from them; it quits on the options.
// bScreenChangedFirst: the same run in the window a change of the screen to
// 800x600 and back leaves on a larger screen (1002x600 on 1280x1024),
// before the tour begins.
void TourRun(CDriver &d, const std::string &password, const QString &folder, bool bSmallScreen = false,
             bool bScreenChangedFirst = false);

// The later start's steps: the auxiliary window the first start left
// open comes back whole, then the program quits. After a small-screen run
// the options come back, on the screen with the title strip.
void LoginRun(CDriver &d);

// After the program ended: what the first start must have left in the
// program folder's files (bFirst), or that the later start logged in.
void CheckTourResults(bool bFirst, const QString &folder);

} // namespace Driver
