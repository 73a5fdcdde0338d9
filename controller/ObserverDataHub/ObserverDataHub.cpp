/*
 * Carries model changes requested by device callbacks to the GUI thread and applies them there
 * through the group manager. Each interface call emits a signal, and the matching slot looks its
 * objects up afresh by ID or GUID, because they may have gone while the request was queued.
 * Requests return nothing, so a failure ends in the log or, for a database failure, also with the
 * hub transaction. Camera requests meant for one transaction must be made between TransactionBegin
 * and TransactionCommit on the same thread, since only calls from one thread keep their order. The
 * hub also supplies the function that shows the user which groups have unsaved cameras.
 */
#include "ObserverDataHub.h"

#include <QCoreApplication>
#include <QMetaType>

#include "EntityErrors.h"
#include "GroupManager.h"
#include "HubTransaction.h"
#include "InterfaceSet.h"
#include "UnsavedCameras.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "zezoz/Error.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
const char kLogger[] = "talvix.ObserverDataHub";
#define kSource "controller/ObserverDataHub/ObserverDataHub"

CGroupManager *GM() { return Zezoz::CSingleton<CGroupManager>::Instance(); }
CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }

void LogDebug(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Debug(kLogger, text, where);
}

// A device's cameras that did not reach the database, or were not removed
// from it, told as any failed save of a group or camera is: the group's
// name, what failed, and the controller's text for the database's error.
// The start after repairs it.
void ShowUnsavedCameras(const std::vector<std::string> &groupNames, UnsavedCameras::What what)
{
    // Looked up from a fixed module and code and not from the last error, so the text does not
    // depend on what other calls have failed since.
    const QString error = ViewBroker::CErrorInfo::GetErrorInfoByLastError(
        Zezoz::Error::kModuleProgram, EntityError::kDatabase);
    QString message;
    // There is no default case: a new value of What would leave the message empty, so it needs a
    // case and a text here.
    switch (what) {
    case UnsavedCameras::What::kNewCameras:
        // A free function has no tr(), so the context is spelled out; translations are found only
        // under this exact class name and source text.
        message = QCoreApplication::translate("talvix::CObserverDataHub",
                                              "save new cameras failed! They are added at the next start.");
        break;
    case UnsavedCameras::What::kGoneChannelCameras:
        message = QCoreApplication::translate(
            "talvix::CObserverDataHub",
            "delete the cameras of channels that are gone failed! They are deleted at the next start.");
        break;
    case UnsavedCameras::What::kGoneDeviceGroup:
        message = QCoreApplication::translate(
            "talvix::CObserverDataHub",
            "delete the group of a device that is gone failed! It is deleted at the next start.");
        break;
    case UnsavedCameras::What::kMissingDeviceGroup:
        message = QCoreApplication::translate(
            "talvix::CObserverDataHub",
            "make the group of a device that has none failed! It is made at the next start.");
        break;
    }
    // Shows one message for each group: two names with kNewCameras give two messages that differ
    // only in the name. An empty list shows nothing.
    for (const std::string &name : groupNames)
        ViewBroker::CInformationMgr::ShowLastErrorInfo(error, QString::fromUtf8(name.c_str()),
                                                       message, nullptr);
}
} // namespace

CObserverDataHub::CObserverDataHub(QObject *parent) : QObject(parent)
{
    // Queued calls copy their arguments under these names.
    const int stringType = qRegisterMetaType<std::string>("std::string");
    // Qt finds the types of queued arguments by the names written in the signal, so the aliases
    // need entries besides std::string. Without them a call from another thread would be dropped
    // with a warning, while a direct call would still work.
    QMetaType::registerTypedef("talvix::StrGUID", stringType);
    QMetaType::registerTypedef("talvix::ID", QMetaType::UInt);

    // These connections are matched by text at run time. If a signature changes in the header but
    // not here, the code still compiles, Qt prints a warning and the slot never runs. Begin and
    // commit use the same kind of connection as the requests between them, which keeps them in
    // order.
    connect(this, SIGNAL(SignalTransactionBegin()), this, SLOT(OnTransactionBegin()));
    connect(this, SIGNAL(SignalTransactionCommit()), this, SLOT(OnTransactionCommit()));
    connect(this, SIGNAL(SignalSyncGroupName(talvix::ID, std::string)), this,
            SLOT(OnSyncGroupName(talvix::ID, std::string)));
    connect(this, SIGNAL(SignalCreateGroup(talvix::StrGUID)), this,
            SLOT(OnCreateGroup(talvix::StrGUID)));
    connect(this, SIGNAL(SignalDeleteGroup(talvix::StrGUID)), this,
            SLOT(OnDeleteGroup(talvix::StrGUID)));
    connect(this, SIGNAL(SignalCreateCamera(talvix::ID, talvix::StrGUID)), this,
            SLOT(OnCreateCamera(talvix::ID, talvix::StrGUID)));
    connect(this, SIGNAL(SignalSyncCameraName(talvix::ID, std::string)), this,
            SLOT(OnSyncCameraName(talvix::ID, std::string)));
    connect(this, SIGNAL(SignalDisableCamera(talvix::ID, talvix::StrGUID)), this,
            SLOT(OnDisableCamera(talvix::ID, talvix::StrGUID)));
    // From here on, unsaved cameras are reported through the function above; the destructor takes
    // it out again.
    UnsavedCameras::SetNotice(&ShowUnsavedCameras);
}

// Puts an empty Notice in place of the function set by the constructor.
CObserverDataHub::~CObserverDataHub() { UnsavedCameras::SetNotice(UnsavedCameras::Notice()); }

void CObserverDataHub::TransactionBegin() { emit SignalTransactionBegin(); }

// Returns before the commit has run when called from another thread, so the caller cannot learn
// here whether it worked.
void CObserverDataHub::TransactionCommit() { emit SignalTransactionCommit(); }

void CObserverDataHub::SyncGroupName(ID idGroup, const std::string &strGroupName)
{
    emit SignalSyncGroupName(idGroup, strGroupName);
}

void CObserverDataHub::CreateGroup(const StrGUID &strDeviceGUID)
{
    emit SignalCreateGroup(strDeviceGUID);
}

void CObserverDataHub::DeleteGroup(const StrGUID &strDeviceGUID)
{
    emit SignalDeleteGroup(strDeviceGUID);
}

void CObserverDataHub::CreateCamera(ID idGroup, const StrGUID &strChannelGUID)
{
    emit SignalCreateCamera(idGroup, strChannelGUID);
}

void CObserverDataHub::SyncCameraName(ID idCamera, const std::string &strCameraName)
{
    emit SignalSyncCameraName(idCamera, strCameraName);
}

void CObserverDataHub::DisableCamera(ID idGroup, const StrGUID &strChannelGUID)
{
    emit SignalDisableCamera(idGroup, strChannelGUID);
}

// The camera rows written between the two go to the database in one
// transaction; see CHubTransaction for when it is closed otherwise. A commit
// that fails is logged and told there, and its cameras leave memory: there
// is nobody here to answer.
void CObserverDataHub::OnTransactionBegin() { HubTransaction()->Begin(); }

void CObserverDataHub::OnTransactionCommit() { HubTransaction()->Commit(); }

void CObserverDataHub::OnSyncGroupName(ID idGroup, const std::string &strGroupName)
{
    // A group deleted while the request was queued is not found, and the rename is dropped.
    if (GroupRef group = GM()->FindGroup(idGroup))
        group->SetName(strGroupName);
}

void CObserverDataHub::OnCreateGroup(const StrGUID &strDeviceGUID)
{
    IAbstractDeviceManager *manager = Registry()->GetDeviceManager();
    if (!manager)
        return;
    IAbstractDevice *device = manager->FindDevice(strDeviceGUID);
    if (!device)
        return;
    // On success the group keeps the device.
    if (GM()->CreateGroupFromDevice(device, -1))
        return;
    // Read straight after the failed call, before the logging below can set an error of its own.
    const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
    LogDebug(Zezoz::FormatLogText("Failed to CreateGroup. Device guid: [%s], Error: [%d-%d].",
                                  strDeviceGUID.c_str(), error.module, error.code),
             ZEZOZ_LOCATION(kSource, "void talvix::CObserverDataHub::OnCreateGroup(const "
                                     "talvix::StrGUID &)"));
    // Gives back the device that FindDevice returned, since no group took it over. It must not run
    // on the success path, where the group still uses the device.
    manager->ReleaseDevice(device);
}

void CObserverDataHub::OnDeleteGroup(const StrGUID &strDeviceGUID)
{
    // Callbacks know a group by its device, while deletion goes by ID, so the GUID is translated
    // first. A second request for the same device finds no group and does nothing.
    if (GroupRef group = GM()->FindGroupByDeviceGUID(strDeviceGUID))
        GM()->DeleteGroup(group->GetID());
}

void CObserverDataHub::OnCreateCamera(ID idGroup, const StrGUID &strChannelGUID)
{
    // Checked before the channel is fetched, so this early return has no channel to give back.
    GroupRef group = GM()->FindGroup(idGroup);
    if (!group)
        return;
    IAbstractChannel *channel = Registry()->FindChannel(strChannelGUID, std::string());
    if (!channel)
        return;
    // On success the camera keeps the channel.
    if (GM()->CreateCamera(channel, idGroup, -1))
        return;
    const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
    // The ID is unsigned and %d expects an int, hence the cast; an ID of 4294967295 would show as
    // -1.
    const std::string text = Zezoz::FormatLogText(
        "Failed to CreateCamera. Channel guid: [%s], Group id: [%d], Error: [%d-%d].",
        strChannelGUID.c_str(), static_cast<int>(idGroup), error.module, error.code);
    const Zezoz::CLocationInfo where = ZEZOZ_LOCATION(
        kSource, "void talvix::CObserverDataHub::OnCreateCamera(talvix::ID, const talvix::StrGUID &)");
    // A row the file refused (a lock held past the wait, an I/O error) is a
    // failed save like any; a refusal of the model's own (a limit, a camera
    // already there) is not.
    if (error.module == Zezoz::Error::kModuleProgram && error.code == EntityError::kDatabase) {
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(kLogger, text, where);
        // Leaves the group's ID with the transaction, so the loss can be told to the user by group
        // and not only logged.
        HubTransaction()->NoteUnsaved(idGroup);
    } else {
        LogDebug(text, where);
    }
    // Both kinds of failure come through here, so the channel is given back exactly once.
    Registry()->ReleaseChannel(channel);
}

void CObserverDataHub::OnSyncCameraName(ID idCamera, const std::string &strCameraName)
{
    if (CameraRef camera = GM()->FindCamera(idCamera))
        camera->SetName(strCameraName);
}

void CObserverDataHub::OnDisableCamera(ID idGroup, const StrGUID &strChannelGUID)
{
    // Disables nothing itself: it passes the channel's GUID to the group, which watches the
    // channel from then on.
    if (GroupRef group = GM()->FindGroup(idGroup))
        group->WatchChannel(strChannelGUID);
}

} // namespace talvix
