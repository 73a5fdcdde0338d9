#pragma once
// What the main window takes from windows that other parts of the program
// supply and that are not here yet. Each is reached through one function
// here, so that the real window takes its place in that function alone:
// - the first-login tip bubble that offers the device wizard (the shared
//   widgets' CFirstLoginTipWidgetForDeviceWizzard);
// - the camera parameter dialog (the shared widgets' CModifyCameraDlg): no
//   dialog runs until then, so nothing is renamed.
// Tests put their own in place of either.
#include <functional>

#include <QString>

#include "CameraGroup.h"

class QWidget;

namespace Talvix {

// A new, hidden tip with that parent, or null.
QWidget *CreateFirstLoginTipForDeviceWizzard(QWidget *pParent);
using FirstLoginTipFactory = std::function<QWidget *(QWidget *pParent)>;
// An empty factory returns to the program's own.
void SetFirstLoginTipFactoryForTest(const FirstLoginTipFactory &factory);

// The entity camera of an id (the group manager's), or null. Tests may
// answer instead.
talvix::CameraRef FindEntityCamera(talvix::ID idCamera);
void SetEntityCameraFinderForTest(const std::function<talvix::CameraRef(talvix::ID)> &finder);

// Runs the camera parameter dialog modally for the camera, with that
// parent, caption and camera name; answers 1 when the user confirmed, with
// the edited name (trimmed) in strEditedName.
int RunModifyCameraDialog(const talvix::CameraRef &camera, QWidget *pParent, const QString &strTitle,
                          const QString &strName, QString &strEditedName);
using ModifyCameraDialogRunner = std::function<int(const talvix::CameraRef &camera, QWidget *pParent,
                                                   const QString &strTitle, const QString &strName,
                                                   QString &strEditedName)>;
void SetModifyCameraDialogRunnerForTest(const ModifyCameraDialogRunner &runner);

} // namespace Talvix
