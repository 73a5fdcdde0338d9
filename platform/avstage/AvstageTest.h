#pragma once
// Test hooks of the Avstage stand-in.
#include <string>

#include <QImage>

namespace Avstage {
class CPlayLocalFile;
}

namespace AvstageTest {

// Not started, nothing injected.
void Reset();
bool IsStarted();
// The next `times` calls of function fail; times < 0: every call until
// Reset. "InitAvstage", "UninitAvstage", and the player's "StartPlay",
// "Snapshot" and "SetDisplayRegion", which set the last error
// {Avstage::kErrorModule, Avstage::ERROR_INJECTED}.
void InjectFailure(const std::string &function, int times = 1);

// What the player last put into its window, at the window's size (null when
// nothing was shown yet), and how many images it has put there. GUI thread.
QImage LastPresentedImage(Avstage::CPlayLocalFile &player);
int PresentedCount(Avstage::CPlayLocalFile &player);
// A property of the media library under the clip that plays, as text
// ("speed", "mute", "volume", "vd-lavc-skipframe", ...); empty when nothing
// plays or the library has no such property.
std::string MediaProperty(Avstage::CPlayLocalFile &player, const std::string &name);

} // namespace AvstageTest
