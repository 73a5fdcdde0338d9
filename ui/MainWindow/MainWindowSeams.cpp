/*
 * Serves three requests of the main window, each from a replaceable function object if one is set,
 * otherwise from the program's own code. The objects are static and looked at on every call, so a
 * replacement takes effect with the next call and stays until another, or an empty one, is set.
 */
#include "MainWindowSeams.h"

#include "FirstLoginTipWidget.h"

#include "GroupManager.h"
#include "ModifyCameraDlg.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {
FirstLoginTipFactory &TipFactory()
{
    // Constructed empty on first use, so the callers take the program's own path until something
    // is set.
    static FirstLoginTipFactory factory;
    return factory;
}
std::function<talvix::CameraRef(talvix::ID)> &CameraFinder()
{
    static std::function<talvix::CameraRef(talvix::ID)> finder;
    return finder;
}
ModifyCameraDialogRunner &CameraDialogRunner()
{
    static ModifyCameraDialogRunner runner;
    return runner;
}
} // namespace

QWidget *CreateFirstLoginTipForDeviceWizzard(QWidget *pParent)
{
    if (TipFactory())
        return TipFactory()(pParent);
    auto *tip = new CFirstLoginTipWidgetForDeviceWizzard(pParent);
    // An explicitly hidden child stays hidden when its parent is shown; the caller has to show the
    // tip itself.
    tip->hide();
    return tip;
}

void SetFirstLoginTipFactoryForTest(const FirstLoginTipFactory &factory)
{
    TipFactory() = factory;
}

talvix::CameraRef FindEntityCamera(talvix::ID idCamera)
{
    if (CameraFinder())
        return CameraFinder()(idCamera);
    return Zezoz::CSingleton<talvix::CGroupManager>::Instance()->FindCamera(idCamera);
}

void SetEntityCameraFinderForTest(const std::function<talvix::CameraRef(talvix::ID)> &finder)
{
    CameraFinder() = finder;
}

int RunModifyCameraDialog(const talvix::CameraRef &camera, QWidget *pParent, const QString &strTitle,
                          const QString &strName, QString &strEditedName)
{
    if (CameraDialogRunner())
        return CameraDialogRunner()(camera, pParent, strTitle, strName, strEditedName);
    CModifyCameraDlg dialog(camera, pParent);
    dialog.SetTitle(strTitle);
    dialog.SetCameraName(strName);
    const int result = dialog.exec();
    // On any other result strEditedName keeps the caller's value, so check the result before using
    // the name.
    if (result == QDialog::Accepted)
        strEditedName = dialog.GetCameraName();
    return result;
}

void SetModifyCameraDialogRunnerForTest(const ModifyCameraDialogRunner &runner)
{
    CameraDialogRunner() = runner;
}

} // namespace Talvix
