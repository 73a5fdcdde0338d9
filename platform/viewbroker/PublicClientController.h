#pragma once
// The UI data controller's public controller. The application makes it with
// CreateInstance (its parent: the application object) and ends it with
// DeleteInstance; others reach it through Instance (null before and after).
// Life: InitController, then InitManager once the plug-ins are loaded,
// UnitManager before they are released, UninitController at the end. The
// stand-in records every call and keeps what it is given.
//
// It follows the upgrade-server settings (SignalUpgradeServerConfigChanged
// after each change of the enable flag or the port) and is the client side
// of the device reports: it reports every device the device plug-in keeps
// to each upgrade-server session once that session has agreed a key, and
// each device added or removed later; it keeps the offers and states the
// sessions pass on.
//
// InitManager builds the device-manager model over the device manager and
// the encoding-device model over the group manager (each only when that
// manager is given); UnitManager has the device model remove its rows and
// give back its handles, then deletes both models. The models and the
// getters below belong to the GUI thread unless a comment says otherwise.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <string>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "CommonTypes.h"
#include "viewbroker/DeviceLoginParam.h"
#include "DeviceManagerInterface.h"
#include "SettingsInterface.h"
#include "UpgradeServerInterface.h"
#include "widgetry/ObjectSingleton.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"

namespace talvix {
class ISystemManager;
class ILocalDataManager;
class IGroupManager;
class IBaseAbstractDevice;
class ICamera;
struct CameraStruct;
} // namespace talvix

namespace ViewBroker {
class CPublicClientController;
} // namespace ViewBroker
// The program's instance, also for the plug-ins that follow the settings.
ZEZOZ_SHARED_INSTANCE(Widgetry::CObjectSingleton<ViewBroker::CPublicClientController>,
                      ViewBroker::CPublicClientController)

namespace ViewBroker {

class CDeviceList;
class CIDeviceManagerModel;
class CEncodeLogicModel;

class CPublicClientController : public QObject,
                                public Widgetry::CObjectSingleton<CPublicClientController>,
                                public talvix::ISystemConfigObserver,
                                public talvix::IAbstractUpgradeServerManagerObserver,
                                public talvix::IAbstractUpgradeServerObserver,
                                public talvix::IAbstractDeviceManagerObserver
{
    Q_OBJECT

public:
    explicit CPublicClientController(QObject *pParent = nullptr);
    ~CPublicClientController() override;
    CPublicClientController(const CPublicClientController &) = delete;
    CPublicClientController &operator=(const CPublicClientController &) = delete;

    // Also follows the settings of the system manager's settings object.
    void InitController(talvix::ISystemManager *pSystemManager,
                        talvix::ILocalDataManager *pLocalDataManager);
    // Either manager may be null. Registers with the upgrade-server manager
    // and each of its sessions, and with the device manager.
    void InitManager(talvix::IAbstractDeviceManager *pDeviceManager,
                     talvix::IAbstractUpgradeServerManager *pUpgradeServerManager,
                     talvix::IGroupManager *pGroupManager);
    // Releases the models, unregisters, gives the session handles back and
    // forgets the managers of InitManager: the plug-ins that own them go
    // next. Waits for a use of the device manager under way on another
    // thread (CDeviceList::UseDeviceManager).
    void UnitManager();
    // The device manager of InitManager; null before it and after UnitManager.
    talvix::IAbstractDeviceManager *GetZoduDeviceManager() const { return m_pDeviceManager; }
    // Stops following the settings (waiting for a notification under way)
    // and forgets the delegates of InitController.
    void UninitController();
    void InitRemoteConfig(int nValue);
    void UninitRemoteConfig();

    // The device-manager model; null without one.
    CIDeviceManagerModel *GetDeviceMgrModel() const;
    // The device list of the device-manager model; null without one. Any
    // thread: the list outlives the model.
    std::shared_ptr<CDeviceList> GetDeviceMgrModelList() const;
    // The device of that GUID from the device model; null when unknown. The
    // model keeps the device: nothing to give back.
    talvix::IBaseAbstractDevice *GetIDeviceByGUID(const talvix::StrGUID &deviceGUID) const;
    // The encoding-device model; null without one.
    CEncodeLogicModel *GetEncodeGroupMgrModel() const;
    // The camera of that id from the group manager; null when unknown. The
    // controller keeps what it hands out until UnitManager.
    talvix::ICamera *GetICameraByID(talvix::ID id);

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
    // Open play windows take this display scale (0 to 3) from now on
    // (recorded); the last one given, -1 before any.
    void SetPlayWindowScaleTypeFromOptImage(int nIndex);
    int GetPlayWindowScaleType() const { return m_nPlayWindowScaleType.load(); }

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
    // The update offers and upgrade states received so far, oldest first.
    std::vector<talvix::UpdateInfoEntry> GetUpdateInfosForTest() const;
    std::vector<talvix::UpdateStateEntry> GetUpdateStatesForTest() const;
    // The sessions the controller holds a handle of, by id.
    std::vector<std::string> GetSessionIdsForTest() const;

public:
    // The local media windows' part. The group manager of InitManager (null
    // before it and after UnitManager).
    talvix::IGroupManager *GetIGroupManager() const { return m_pGroupManager; }
    // Enters the picture file into the local picture index under the
    // camera of the description, at the present time; false without an
    // index, for a path that is not a readable file, or when the index
    // refuses the row (recorded).
    bool SavePictureFile(const talvix::CameraStruct &camera, const std::string &strPicturePath);

signals:
    // UnitManager begins: the plug-ins and what they own go next (GUI
    // thread). Windows drop what they hold of the device manager here.
    void SignalAboutToUnintPlugin();

signals:
    // The upgrade-server enable flag or port changed; the new values are in
    // force. Emitted on the thread of the settings notification.
    void SignalUpgradeServerConfigChanged();

    // ---- Adding devices from the device wizard.
public:
    // Copies the records and returns at once. The controller's worker hands
    // them, batch after batch in order, to the device plug-in's AddDevice
    // (through the manager of InitManager) and, on the GUI thread, emits one
    // SignalAddDeviceFromWizzardResult per record; after a batch of add mode
    // 1 (LAN), also SignalWizzardStep4FinalResult. A record that cannot be
    // added (no device manager, one that is not the device plug-in's, an add
    // mode this controller does not add) gets a failure result all the same,
    // and so does a device whose group the program could not create (the
    // device is then removed again). An empty list gets no result.
    // Passwords are recorded as "***".
    void EmitDeviceInfoFromWizzard(QList<tagDeviceLoginParam> listParam);
    // Test aid: returns once every record handed over so far has its result
    // posted to the GUI thread (the caller's next event processing emits it).
    void WaitForWizzardAddsForTest();

signals:
    // On the GUI thread. strResult: the address, then what happened;
    // strIp: the record's strAddress.
    void SignalAddDeviceFromWizzardResult(bool bState, QString strResult, QString strIp);
    // After a LAN batch: how many records, how many failed, and the address
    // and error code of each failure, in order.
    void SignalWizzardStep4FinalResult(int nTotal, int nFailed, QList<QPair<QString, int>> listFailed);

    // ---- The cloud account.
public:
    // The cloud service's name as the user reads it.
    QString GetSkyvaneTrans() const;
    // Hands a cloud device that passed its test login to the device plug-in,
    // on the wizard's worker after the batches before it; the outcome comes
    // as SignalZoduHandOverResult (a kept device also shows up in the device
    // list). A kept serial is refused there. The password is recorded as
    // "***".
    void EmitZoduInfoFromWizzardToDevicePlugin(const std::string &strKey, const QString &strAddress, int nPort,
                                               bool bAutoMapping, const std::string &strDomain,
                                               const std::string &strUserName, const std::string &strPassword);

signals:
    // On the GUI thread, once per hand-over: whether the program kept the
    // device (with its group), the key it was handed over with, and the
    // text of why it was refused (empty when kept).
    void SignalZoduHandOverResult(bool bKept, QString strKey, QString strReason);

private:
    void RunWizzardWorker();
    void StopWizzardWorker();
    // Adds one record: true with the new device's guid, once the device's
    // report has reached the program; false with error set on failure.
    bool AddDeviceFromWizzard(const tagDeviceLoginParam &param, Zezoz::ErrorCode &error, talvix::StrGUID &guid);
    // The cloud's records: add mode 3 (serial and verification code) and a
    // cloud hand-over.
    bool AddCloudDeviceFromWizzard(const tagDeviceLoginParam &param, Zezoz::ErrorCode &error, talvix::StrGUID &guid);
    // A refusal is told by TellRefusedAdd, as every refused add is.
    bool AddZoduDeviceFromWizzard(const tagDeviceLoginParam &param, talvix::StrGUID &guid, Zezoz::ErrorCode &error);
    // GUI thread, after the device's report was taken. True when the group
    // manager holds the device's group (or none was given to check with).
    // Otherwise the device is removed again, so that none is kept without
    // its group, and error says why its group was refused.
    bool KeepsItsGroup(const talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error);
    // How the Warn line of a refused add names the device: by its cloud
    // serial, or by its nickname and address, as the operator gave it.
    static QString NameRefusedDevice(const tagDeviceLoginParam &param);
    // GUI thread: every add of every way of the wizard that ends refused
    // (by the device plug-in, or by the entity model with its group) comes
    // here, and nowhere else decides how it is told: a Warn line naming the
    // device with the reason's text and its module and code. Answers the
    // reason's text, which the page shows.
    QString TellRefusedAdd(const QString &strDevice, const Zezoz::ErrorCode &error);
    // GUI thread: whether a handed-over device keeps its group; when not,
    // error says why and a notice tells it.
    bool SettleZoduDevice(const talvix::StrGUID &guid, const QString &strSerial, Zezoz::ErrorCode &error);

    std::mutex m_wizzardMutex; // guards the members below; never held while calling out
    std::condition_variable m_wizzardWake;
    std::condition_variable m_wizzardIdle;
    std::deque<QList<tagDeviceLoginParam>> m_wizzardBatches;
    bool m_bWizzardBusy = false; // the worker handles a batch now
    bool m_bWizzardStop = false;
    std::thread m_wizzardWorker; // started with the first batch

private:
    typedef std::shared_ptr<talvix::IAbstractUpgradeServer> SessionPtr;

    void UpdateSystemConfig(const talvix::ISystemConfigObserver::Param &param) override;
    void UpdateUpgradeServerManagerState(const talvix::IAbstractUpgradeServerManagerObserver::Param &param) override;
    void UpdateUpgradeServerState(const talvix::IAbstractUpgradeServerObserver::Param &param) override;
    void UpdateDeviceManagerState(const talvix::IAbstractDeviceManagerObserver::Param &param) override;

    // Holds the handle (given back to the manager with the last holder),
    // registers with it, and reports to it at once when it is connected.
    void TakeSession(talvix::IAbstractUpgradeServer *handle);
    SessionPtr FindSession(const std::string &id) const;
    std::vector<SessionPtr> Sessions() const;
    // The kept devices with their logins; devices of guid only, when given.
    std::vector<talvix::UpgradeDeviceInfo> KeptDevices(const std::string &guid = std::string());
    void Report(const SessionPtr &session, std::vector<talvix::UpgradeDeviceInfo> devices);

    std::atomic<talvix::ISystemConfig *> m_pSystemConfig{nullptr};
    mutable std::mutex m_sessionsMutex; // guards m_sessions; never held while calling out
    std::vector<std::pair<std::string, SessionPtr>> m_sessions; // by session id
    mutable std::mutex m_receivedMutex; // guards the two lists below
    std::vector<talvix::UpdateInfoEntry> m_updateInfos;
    std::vector<talvix::UpdateStateEntry> m_updateStates;

    void ReleaseManagers();

    mutable std::mutex m_mutex; // guards m_stopped
    std::vector<std::pair<long, bool>> m_stopped;
    mutable std::mutex m_modelMutex; // guards the models' pointers and the cameras kept
    CIDeviceManagerModel *m_pDeviceModel = nullptr;
    std::shared_ptr<CDeviceList> m_pDeviceList; // the device model's
    CEncodeLogicModel *m_pEncodeModel = nullptr;
    std::vector<talvix::ICamera *> m_cameras;
    std::atomic<talvix::ISystemManager *> m_pSystemManager{nullptr};
    std::atomic<talvix::ILocalDataManager *> m_pLocalDataManager{nullptr};
    std::atomic<talvix::IAbstractDeviceManager *> m_pDeviceManager{nullptr};
    std::atomic<talvix::IAbstractUpgradeServerManager *> m_pUpgradeServerManager{nullptr};
    std::atomic<talvix::IGroupManager *> m_pGroupManager{nullptr};
    QPointer<QWidget> m_pMainWindow; // GUI thread only
    std::atomic<int> m_nPlayWindowScaleType{-1};
};

} // namespace ViewBroker
