#pragma once
// The UI data controller's public controller. The application makes it with
// CreateInstance (its parent: the application object) and ends it with
// DeleteInstance; others reach it through Instance (null before and after).
// Life: InitController, then InitManager once the plug-ins are loaded,
// UnitManager before they are released, UninitController at the end. The
// stand-in records every call and keeps what it is given.
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <string>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "CommonTypes.h"

#include "widgetry/ObjectSingleton.h"

namespace talvix {
class ISystemManager;
class ILocalDataManager;
class IGroupManager;
class IAbstractDeviceManager;
class IAbstractUpgradeServerManager;
} // namespace talvix

namespace ViewBroker {

class CPublicClientController : public QObject,
                                public Widgetry::CObjectSingleton<CPublicClientController>
{
    Q_OBJECT

public:
    explicit CPublicClientController(QObject *pParent = nullptr);
    ~CPublicClientController() override;
    CPublicClientController(const CPublicClientController &) = delete;
    CPublicClientController &operator=(const CPublicClientController &) = delete;

    void InitController(talvix::ISystemManager *pSystemManager,
                        talvix::ILocalDataManager *pLocalDataManager);
    // Either manager may be null.
    void InitManager(talvix::IAbstractDeviceManager *pDeviceManager,
                     talvix::IAbstractUpgradeServerManager *pUpgradeServerManager,
                     talvix::IGroupManager *pGroupManager);
    // Forgets the managers of InitManager: the plug-ins that own them go next.
    void UnitManager();
    // The device manager of InitManager; null before it and after UnitManager.
    talvix::IAbstractDeviceManager *GetZoduDeviceManager() const { return m_pDeviceManager; }
    // Forgets the delegates of InitController.
    void UninitController();
    void InitRemoteConfig(int nValue);
    void UninitRemoteConfig();

    // The controller's text of an error of a module; and of the last error.
    QString GetErrorInfoByCode(int nModule, int nCode) const;
    QString GetErrorInfo() const;

    // Ends the voice talk with the device of that device-SDK login id;
    // bException: the device SDK reported the talk broken. Safe on any
    // thread (the device SDK calls it on its own).
    void StopVoiceTalkByUserID(long lUserID, bool bException);

    // Leaves the full screen of the main window's views (recorded).
    void MWExitFullScreen();

signals:
    // The full-screen page cycle: whoever cycles pages listens to the first
    // two; the third tells whether a cycle is running.
    void SingalCyclePrevPage();
    void SingalCycleNextPage();
    void SingalCycleToFullScreen(bool bCycling);

public:
    // The main window, which the controller's dialogs sit on; not owned, and
    // null once it is gone (recorded).
    void SetMainWindowPtr(QWidget *pMainWindow);
    QWidget *GetMainWindowPtr() const { return m_pMainWindow.data(); }
    // Stops listening for device alarms (recorded).
    void UninitAlarmListener();

signals:
    // The main window's display scale was chosen (an index of the image
    // settings) in a view.
    void SignalPlayWindowScaleType(int nIndex);
    // A view asks to edit the camera's parameters.
    void SignalModifyCamera(talvix::ID idCamera);
    // A camera's name was changed; relayed to the views.
    void SignalChannelNameChanged(const std::string &strGUID, const QString &strName);
    // Whether a download runs now.
    void SignalDownloadingChanged(bool bDownloading);
    // The mouse is over the download indicator (with a point below it) or
    // left it (false, null point).
    void SignalDownloadStateChanged(bool bState, QPoint point);

public:
    // Test aids: every StopVoiceTalkByUserID so far, oldest first; what the
    // controller holds now (null after UnitManager / UninitController).
    std::vector<std::pair<long, bool>> GetStoppedVoiceTalks() const;
    talvix::IGroupManager *GetGroupManagerForTest() const { return m_pGroupManager; }
    talvix::ISystemManager *GetSystemManagerForTest() const { return m_pSystemManager; }

private:
    mutable std::mutex m_mutex; // guards m_stopped
    std::vector<std::pair<long, bool>> m_stopped;
    std::atomic<talvix::ISystemManager *> m_pSystemManager{nullptr};
    std::atomic<talvix::ILocalDataManager *> m_pLocalDataManager{nullptr};
    std::atomic<talvix::IAbstractDeviceManager *> m_pDeviceManager{nullptr};
    std::atomic<talvix::IAbstractUpgradeServerManager *> m_pUpgradeServerManager{nullptr};
    std::atomic<talvix::IGroupManager *> m_pGroupManager{nullptr};
    QPointer<QWidget> m_pMainWindow; // GUI thread only
};

} // namespace ViewBroker
