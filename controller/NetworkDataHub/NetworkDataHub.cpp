/*
 * Carries out requests to change cameras, groups and devices in the thread the hub lives in: Qt
 * queues a signal emitted in another thread and calls the slot directly for one emitted in the
 * same thread. Most slots take a record shared with the sender, read the IDs and values from it,
 * ask the group manager or the group, write the outcome back and wake the sender on return. The
 * two slots with plain arguments, for a lost camera and for a device logout, answer nobody. The
 * constructor registers the argument types and makes the connections, so it must have run before a
 * request is emitted.
 */
#include "NetworkDataHub.h"

#include <QMetaType>

#include "EntityErrors.h"
#include "GroupManager.h"
#include "InterfaceSet.h"
#include "TransactionScope.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
CGroupManager *GM() { return Zezoz::CSingleton<CGroupManager>::Instance(); }
CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }

// Builds an error for what a slot finds out itself, such as a missing group, without touching the
// last error; refusals from the entities are read with GetLastError() instead.
Zezoz::ErrorCode ProgramError(int code) { return Zezoz::ErrorCode{Zezoz::Error::kModuleProgram, code}; }

// Wakes the sender once, when the slot returns, on every way out; declared
// first in a slot so that the slot's entity references are gone by then.
template <class Record>
class CWakeOnReturn
{
public:
    explicit CWakeOnReturn(const Zezoz::CScopedRefptr<Record> &record) : m_record(record) {}
    // Locals are destroyed in reverse order of declaration: in OnModifyCamera the transaction, the
    // camera and the group go first, then the sender is woken. The outcome must be in the record
    // before the slot returns, since the sender may read it from here on.
    ~CWakeOnReturn() { m_record->Wakeup(); }
    // A copy would wake the sender a second time, and perhaps too early.
    CWakeOnReturn(const CWakeOnReturn &) = delete;
    CWakeOnReturn &operator=(const CWakeOnReturn &) = delete;

private:
    // A reference is enough because the slot's argument outlives the slot's locals; the object
    // must not be kept beyond the slot.
    const Zezoz::CScopedRefptr<Record> &m_record;
};

// Qt finds the type of a queued argument by its text, so name must be spelled as in the signal's
// signature, namespaces included; otherwise the queued call is dropped with a warning at run time.
template <class Record>
void RegisterRecordType(const char *name)
{
    qRegisterMetaType<Zezoz::CScopedRefptr<Record>>(name);
}
} // namespace

CNetworkDataHub::CNetworkDataHub(QObject *parent) : QObject(parent)
{
    // Queued requests copy their arguments under these names; a type already
    // registered under its name (by the observer hub) is reused.
    qRegisterMetaType<std::string>("std::string");
    // Makes the name in the signatures stand for unsigned int. Should ID become another type, this
    // line must change with it.
    QMetaType::registerTypedef("talvix::ID", QMetaType::UInt);
    qRegisterMetaType<AbstractDeviceStruct>("talvix::AbstractDeviceStruct");
    RegisterRecordType<CDeleteCameraInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CDeleteCameraInterrupted>");
    RegisterRecordType<CDeleteCameraListInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CDeleteCameraListInterrupted>");
    RegisterRecordType<CCreateCameraInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CCreateCameraInterrupted>");
    RegisterRecordType<CModifyCameraInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CModifyCameraInterrupted>");
    RegisterRecordType<CModifyCameraIndexInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CModifyCameraIndexInterrupted>");
    RegisterRecordType<CDeleteGroupInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CDeleteGroupInterrupted>");
    RegisterRecordType<CCreateGroupInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CCreateGroupInterrupted>");
    RegisterRecordType<CModifyGroupInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CModifyGroupInterrupted>");
    RegisterRecordType<CModifyGroupIndexInterrupted>(
        "Zezoz::CScopedRefptr<talvix::CModifyGroupIndexInterrupted>");

    // The string form of connect picks between the two overloads of SignalDeleteCamera and
    // OnDeleteCamera by the argument list. A misspelt signature still compiles and shows only as a
    // warning at run time, so change the header and these strings together.
    connect(this, SIGNAL(SignalDeleteCamera(talvix::ID, talvix::ID)), this,
            SLOT(OnDeleteCamera(talvix::ID, talvix::ID)));
    connect(this, SIGNAL(SignalLogoutDevice(talvix::AbstractDeviceStruct)), this,
            SLOT(OnLogoutDevice(talvix::AbstractDeviceStruct)));
    connect(this, SIGNAL(SignalDeleteCamera(Zezoz::CScopedRefptr<talvix::CDeleteCameraInterrupted>)),
            this, SLOT(OnDeleteCamera(Zezoz::CScopedRefptr<talvix::CDeleteCameraInterrupted>)));
    connect(this,
            SIGNAL(SignalDeleteCameraList(Zezoz::CScopedRefptr<talvix::CDeleteCameraListInterrupted>)),
            this,
            SLOT(OnDeleteCameraList(Zezoz::CScopedRefptr<talvix::CDeleteCameraListInterrupted>)));
    connect(this, SIGNAL(SignalCreateCamera(Zezoz::CScopedRefptr<talvix::CCreateCameraInterrupted>)),
            this, SLOT(OnCreateCamera(Zezoz::CScopedRefptr<talvix::CCreateCameraInterrupted>)));
    connect(this, SIGNAL(SignalModifyCamera(Zezoz::CScopedRefptr<talvix::CModifyCameraInterrupted>)),
            this, SLOT(OnModifyCamera(Zezoz::CScopedRefptr<talvix::CModifyCameraInterrupted>)));
    connect(this,
            SIGNAL(SignalModifyCameraIndex(
                Zezoz::CScopedRefptr<talvix::CModifyCameraIndexInterrupted>)),
            this,
            SLOT(OnModifyCameraIndex(Zezoz::CScopedRefptr<talvix::CModifyCameraIndexInterrupted>)));
    connect(this, SIGNAL(SignalDeleteGroup(Zezoz::CScopedRefptr<talvix::CDeleteGroupInterrupted>)),
            this, SLOT(OnDeleteGroup(Zezoz::CScopedRefptr<talvix::CDeleteGroupInterrupted>)));
    connect(this, SIGNAL(SignalCreateGroup(Zezoz::CScopedRefptr<talvix::CCreateGroupInterrupted>)),
            this, SLOT(OnCreateGroup(Zezoz::CScopedRefptr<talvix::CCreateGroupInterrupted>)));
    connect(this, SIGNAL(SignalModifyGroup(Zezoz::CScopedRefptr<talvix::CModifyGroupInterrupted>)),
            this, SLOT(OnModifyGroup(Zezoz::CScopedRefptr<talvix::CModifyGroupInterrupted>)));
    connect(this,
            SIGNAL(SignalModifyGroupIndex(
                Zezoz::CScopedRefptr<talvix::CModifyGroupIndexInterrupted>)),
            this,
            SLOT(OnModifyGroupIndex(Zezoz::CScopedRefptr<talvix::CModifyGroupIndexInterrupted>)));
}

CNetworkDataHub::~CNetworkDataHub() = default;

// A camera whose channel is gone: removed from the group named, or from the
// group that holds it now when it has moved meanwhile.
void CNetworkDataHub::OnDeleteCamera(ID idGroup, ID idCamera)
{
    // Any failure of the first call leads to the second, an unknown group included. The result of
    // the second is dropped, as this request has no record to carry it.
    if (!GM()->DeleteCameraOfGroup(idGroup, idCamera))
        GM()->DeleteCamera(idCamera);
}

void CNetworkDataHub::OnLogoutDevice(const AbstractDeviceStruct &struDeviceStruct)
{
    Registry()->DeleteDeviceOfManager(struDeviceStruct.deviceGUID, struDeviceStruct.nUserID,
                                      struDeviceStruct.moduleName);
}

void CNetworkDataHub::OnDeleteCamera(
    const Zezoz::CScopedRefptr<CDeleteCameraInterrupted> &srInterrupted)
{
    // Must come before the wake object, whose destructor uses the record; without a record there
    // is nobody to answer. The other record slots begin the same way.
    if (!srInterrupted)
        return;
    CWakeOnReturn<CDeleteCameraInterrupted> wake(srInterrupted);
    GroupRef group = GM()->FindGroup(srInterrupted->GetGroupID());
    if (!group) {
        srInterrupted->SetError(ProgramError(EntityError::kNoSuchGroup));
        return;
    }
    // The group itself is asked and no second try through the manager follows, unlike in the
    // overload with plain IDs. The last error is read directly after the refusal, before another
    // call can replace it.
    if (group->DeleteCamera(srInterrupted->GetCameraID()))
        srInterrupted->SetDone(true);
    else
        srInterrupted->SetError(Zezoz::Error::GetLastError());
}

void CNetworkDataHub::OnDeleteCameraList(
    const Zezoz::CScopedRefptr<CDeleteCameraListInterrupted> &srInterrupted)
{
    if (!srInterrupted)
        return;
    CWakeOnReturn<CDeleteCameraListInterrupted> wake(srInterrupted);
    GroupRef group = GM()->FindGroup(srInterrupted->GetGroupID());
    if (!group) {
        srInterrupted->SetError(ProgramError(EntityError::kNoSuchGroup));
        return;
    }
    // No camera IDs are read from the record: the group is handled in one call, and one result
    // answers for all of it.
    if (group->DeleteAllCameras(true))
        srInterrupted->SetDone(true);
    else
        srInterrupted->SetError(Zezoz::Error::GetLastError());
}

void CNetworkDataHub::OnCreateCamera(
    const Zezoz::CScopedRefptr<CCreateCameraInterrupted> &srInterrupted)
{
    if (!srInterrupted)
        return;
    // When the group exists, the slot writes neither an error nor a done flag, and the sender
    // wakes to the record as it was sent.
    CWakeOnReturn<CCreateCameraInterrupted> wake(srInterrupted);
    // Cameras come from the device's channels only: the request creates none.
    if (!GM()->FindGroup(srInterrupted->GetGroupID()))
        srInterrupted->SetError(ProgramError(EntityError::kNoSuchGroup));
}

void CNetworkDataHub::OnModifyCamera(
    const Zezoz::CScopedRefptr<CModifyCameraInterrupted> &srInterrupted)
{
    if (!srInterrupted)
        return;
    CWakeOnReturn<CModifyCameraInterrupted> wake(srInterrupted);
    GroupRef group;
    CameraRef camera;
    // The camera must be in the named group. A missing group and a missing camera get the same
    // error here, unlike in the slots that look up the group alone.
    if (!GM()->FindCameraInGroup(srInterrupted->GetGroupID(), srInterrupted->GetCameraID(), group,
                                 camera)) {
        srInterrupted->SetError(ProgramError(EntityError::kNoSuchCamera));
        return;
    }
    // Each setter runs even when an earlier one refused; the last refusal is reported.
    bool done = true;
    // The setter has already run when its result arrives here, so the last error still belongs to
    // it. If the name and the protocol type are both refused, the record ends with the protocol
    // type's error and done is false.
    auto apply = [&](bool ok) {
        if (!ok) {
            done = false;
            srInterrupted->SetError(Zezoz::Error::GetLastError());
        }
    };
    // Opened after the lookup and before the first setter, so that the four changes are committed
    // together.
    CEntityTransactionScope transaction;
    apply(camera->SetName(srInterrupted->GetName()));
    apply(camera->SetStreamType(srInterrupted->GetStreamType()));
    apply(camera->SetPlaybackStreamType(srInterrupted->GetPlaybackStreamType()));
    apply(camera->SetProtocolType(srInterrupted->GetProtocolType()));
    // The commit also runs after a refusal: with the name refused and the stream type accepted,
    // the stream type is stored while the sender is told of failure with the name's error.
    if (!transaction.Commit()) {
        // The setters kept their values in memory; the file kept the old
        // ones (or what an earlier part of the transaction committed).
        camera->ReloadFromRow();
        // Takes the place of a setter's error noted earlier, as now none of the values can be
        // relied on to be stored.
        srInterrupted->SetError(ProgramError(EntityError::kDatabase));
        done = false;
    }
    // Written only after the commit, so that done is never true for values that did not reach the
    // file.
    srInterrupted->SetDone(done);
}

void CNetworkDataHub::OnModifyCameraIndex(
    const Zezoz::CScopedRefptr<CModifyCameraIndexInterrupted> &srInterrupted)
{
    if (!srInterrupted)
        return;
    CWakeOnReturn<CModifyCameraIndexInterrupted> wake(srInterrupted);
    GroupRef group = GM()->FindGroup(srInterrupted->GetGroupID());
    if (!group) {
        srInterrupted->SetError(ProgramError(EntityError::kNoSuchGroup));
        return;
    }
    // The index is passed on as received; this slot makes no range check of its own.
    if (group->MoveCameraInGroup(srInterrupted->GetCameraID(), srInterrupted->GetIndex()))
        srInterrupted->SetDone(true);
    else
        srInterrupted->SetError(Zezoz::Error::GetLastError());
}

void CNetworkDataHub::OnDeleteGroup(
    const Zezoz::CScopedRefptr<CDeleteGroupInterrupted> &srInterrupted)
{
    if (!srInterrupted)
        return;
    CWakeOnReturn<CDeleteGroupInterrupted> wake(srInterrupted);
    // No group is looked up first: a reference held here would keep the group alive during its
    // deletion. An unknown ID therefore comes back as the manager's own error.
    if (GM()->DeleteGroup(srInterrupted->GetGroupID()))
        srInterrupted->SetDone(true);
    else
        srInterrupted->SetError(Zezoz::Error::GetLastError());
}

void CNetworkDataHub::OnCreateGroup(
    const Zezoz::CScopedRefptr<CCreateGroupInterrupted> &srInterrupted)
{
    if (!srInterrupted)
        return;
    CWakeOnReturn<CCreateGroupInterrupted> wake(srInterrupted);
    // Check and creation happen in one slot call. Of two queued requests for the same name, the
    // first creates the group and the second finds it here and gets kGroupNameUsed.
    if (GM()->FindGroupByName(srInterrupted->GetName())) {
        srInterrupted->SetError(ProgramError(EntityError::kGroupNameUsed));
        return;
    }
    GroupRef group = GM()->CreateGroup(srInterrupted->GetName(), StrGUID(), srInterrupted->GetIndex());
    // Success is told by the ID of the new group, where the slots that delete or modify set a done
    // flag.
    if (group)
        srInterrupted->SetGroupID(group->GetID());
    else
        srInterrupted->SetError(Zezoz::Error::GetLastError());
}

void CNetworkDataHub::OnModifyGroup(
    const Zezoz::CScopedRefptr<CModifyGroupInterrupted> &srInterrupted)
{
    if (!srInterrupted)
        return;
    CWakeOnReturn<CModifyGroupInterrupted> wake(srInterrupted);
    GroupRef group = GM()->FindGroup(srInterrupted->GetGroupID());
    if (!group) {
        srInterrupted->SetError(ProgramError(EntityError::kNoSuchGroup));
        return;
    }
    // Unlike OnCreateGroup, no lookup by name comes first; whether a name already in use is
    // refused is left to SetName.
    if (group->SetName(srInterrupted->GetName())) {
        srInterrupted->SetDone(true);
    } else {
        srInterrupted->SetDone(false);
        srInterrupted->SetError(Zezoz::Error::GetLastError());
    }
}

void CNetworkDataHub::OnModifyGroupIndex(
    const Zezoz::CScopedRefptr<CModifyGroupIndexInterrupted> &srInterrupted)
{
    if (!srInterrupted)
        return;
    CWakeOnReturn<CModifyGroupIndexInterrupted> wake(srInterrupted);
    // The same manager call as in CGroupCameraOperation::SetGroupIndex, but a refusal, a missing
    // group included, goes into the record and is not shown to the user.
    if (GM()->SetGroupSequence(srInterrupted->GetGroupID(), srInterrupted->GetIndex()))
        srInterrupted->SetDone(true);
    else
        srInterrupted->SetError(Zezoz::Error::GetLastError());
}

} // namespace talvix
