/*
 * Runs the upgrade server through the PS_ functions and keeps it in step with the settings. Start
 * goes from the switch to the port check, asks for another port if that one is held, writes the
 * configuration file and only then starts the server. m_bStarted is set by a successful PS_Start
 * alone and guards against a second start and a needless stop. A settings change of type 4 travels
 * by signal to a slot that stops the server and, if the switch is on, starts it again.
 */
#include "InitUpgradeServerObject.h"

#include "ManagerSeam.h"
#include "PatchService.h"
#include "RunAid.h"
#include "StartUpLog.h"
#include "SystemConfig.h"
#include "UpgradeServerConfigHelper.h"
#include "UpgradeServerPortConfigureDialog.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/PushButton.h"
#include "widgetry/TextBrowser.h"
#include "zezoz/Log.h"

namespace {

#define kSource "ui/TalvixApplication/InitUpgradeServerObject"

talvix::ISystemConfig *Settings()
{
    return talvix::ManagerSeam::GetSystemConfig();
}

} // namespace

CInitUpgradeServerObject::CInitUpgradeServerObject(QObject *pParent) : QObject(pParent)
{
    // The default connection type queues the call when the signal is emitted on a thread other
    // than this object's, so the restart, which may open a dialog, runs on the object's own
    // thread.
    connect(this, &CInitUpgradeServerObject::SignalUpgradeServerConfigChanged, this,
            &CInitUpgradeServerObject::OnUpgradeServerConfigChanged);
}

CInitUpgradeServerObject::~CInitUpgradeServerObject()
{
    // Deregistered first, while the object is still whole, so that a settings change does not
    // reach it during destruction.
    if (talvix::ISystemConfig *settings = Settings())
        settings->RemoveObserverSync(this);
    Stop();
}

bool CInitUpgradeServerObject::Start()
{
    if (m_bStarted)
        return false;
    talvix::ISystemConfig *settings = Settings();
    if (settings == nullptr) {
        Talvix::StartUpError("Failed to start upgrade server, pSystemConfig is nullptr.",
                             ZEZOZ_LOCATION(kSource, "bool CInitUpgradeServerObject::Start(void)"));
        return false;
    }
    // True here does not mean that a server runs: m_bStarted stays false, and IsStarted() tells
    // the difference.
    if (!settings->IsEnableDeviceAutoUpgrade())
        return true;
    unsigned short port = settings->GetUpgradeServerPort();
    QString holder;
    // The dialog comes up only for an occupied port, and it replaces port through the reference.
    // If 9000 is held and the operator enters 9001, the file written below gets 9001.
    if (CStartUpObject::IsPortOccupied(port, holder) && !ResolvePortConflict(port, holder))
        return false;
    // The server reads its port from the file alone: without it there, it
    // would serve a port the settings do not name.
    std::string why;
    if (!CUpgradeServerConfigHelper::ChangePort(port, &why)) {
        Talvix::StartUpError("The upgrade server is not started: its port could not be written to ServerConfg.xml.",
                             ZEZOZ_LOCATION(kSource, "bool CInitUpgradeServerObject::Start(void)"));
        // Devices are not offered upgrades until it runs: the operator hears
        // it, and why.
        ViewBroker::CInformationMgr::ShowInformationAtScreenRightBottom(
            tr("The upgrade server is not started: its port could not be written to ServerConfg.xml. %1")
                .arg(QString::fromStdString(why)),
            nullptr, false, false, false);
        return false;
    }
    return StartUpgradeServerImpl();
}

bool CInitUpgradeServerObject::ResolvePortConflict(unsigned short &nPort, const QString &strHolder)
{
    CUpgradeServerPortConfigureDialog dialog(QString::number(nPort), strHolder);
    // Only a splash on screen is hidden for the dialog and shown again: after
    // start-up the splash stays away, and so does the wait cursor.
    const bool splashShown = IsWidgetVisible();
    if (splashShown)
        Hide();
    Talvix::StartUpInfo(Zezoz::FormatLogText("The upgrade server port [%u] is held by [%s]: the port dialog asks for "
                                             "another one.",
                                             static_cast<unsigned>(nPort), strHolder.toUtf8().constData()),
                        ZEZOZ_LOCATION(kSource, "bool CInitUpgradeServerObject::ResolvePortConflict(unsigned short &,"
                                                "const QString &)"));
    // Set up before exec(), which does not return until the dialog is closed.
    Talvix::CRunAid::CloseAfterFirstPaint(
        &dialog,
        [&dialog] { return dialog.windowTitle() + QLatin1Char('\n') + dialog.GetTextBrowser()->toPlainText(); },
        [&dialog] { dialog.GetCancelBtn()->click(); });
    const int result = dialog.exec();
    // Restored before the result is looked at, so the splash returns after a cancel as well.
    if (splashShown)
        Show();
    if (result != QDialog::Accepted) {
        ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(
            tr("Upgrade Server Port conflict. Please reconfigure in System Configuration."), nullptr);
        return false;
    }
    nPort = dialog.GetPort();
    // The setters are called on the concrete class. If the cast gives null, the new port still
    // serves this start but is not saved.
    if (auto *settings = dynamic_cast<talvix::CSystemConfig *>(Settings())) {
        settings->SetUpgradeServerPort(nPort);
        settings->Save();
    }
    return true;
}

bool CInitUpgradeServerObject::StartUpgradeServerImpl()
{
    // When initialising fails, PS_Start is not tried and m_bStarted stays false, so a later Start
    // can try again.
    if (PS_Init() != 0) {
        Talvix::StartUpError(Zezoz::FormatLogText("Failed to init upgrade server. Error code : [%d].", PS_GetLastError()),
                             ZEZOZ_LOCATION(kSource, "bool CInitUpgradeServerObject::StartUpgradeServerImpl(void)"));
        return false;
    }
    if (PS_Start() == 0) {
        m_bStarted = true;
        return true;
    }
    Talvix::StartUpError(Zezoz::FormatLogText("Failed to start upgrade server. Error code : [%d].", PS_GetLastError()),
                         ZEZOZ_LOCATION(kSource, "bool CInitUpgradeServerObject::StartUpgradeServerImpl(void)"));
    // Not left initialised: the next start begins afresh.
    PS_Release();
    return false;
}

void CInitUpgradeServerObject::Stop()
{
    // Lets the destructor and the change slot call this without asking first. A failed start needs
    // nothing here, as StartUpgradeServerImpl has already released the server.
    if (!m_bStarted)
        return;
    PS_Stop();
    PS_Release();
    m_bStarted = false;
}

void CInitUpgradeServerObject::AddConfigObserver()
{
    if (talvix::ISystemConfig *settings = Settings())
        settings->AddObserver(this);
}

void CInitUpgradeServerObject::UpdateSystemConfig(const talvix::ISystemConfigObserver::Param &param)
{
    // Other kinds of change are ignored. Only a signal is sent, because this may run on the
    // settings' own loop.
    if (param.type == 4)
        emit SignalUpgradeServerConfigChanged();
}

void CInitUpgradeServerObject::OnUpgradeServerConfigChanged()
{
    // Without settings a running server is left as it is.
    talvix::ISystemConfig *settings = Settings();
    if (settings == nullptr)
        return;
    const bool enabled = settings->IsEnableDeviceAutoUpgrade();
    // Stopping clears m_bStarted; otherwise Start would return false at once. Start then reads the
    // port again, so a changed port takes effect, and with the switch off the server just stays
    // stopped.
    Stop();
    if (enabled)
        Start();
}
