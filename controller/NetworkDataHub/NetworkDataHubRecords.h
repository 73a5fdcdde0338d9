/*
 * Defines the objects that carry one group or camera request to the hub and bring its outcome
 * back, each a plain set of inputs and results on top of a common latch. The inputs come in
 * through the constructor or a setter; the results go out through the done flag, the error or a
 * new ID. Apart from the atomic wake-up count the fields have no lock, so the sender must leave a
 * record alone between handing it over and the end of its wait. The setters check nothing: IDs,
 * indexes and types are stored as given.
 */
#pragma once
// Request records of the network data hub. A sender fills a record, hands it
// to the hub through INetworkDataHub and waits on it; the hub's slot on the
// GUI thread acts, stores the outcome in the record and wakes the sender,
// exactly once, whatever the outcome. A wake-up that comes before the wait
// is kept, so a sender on the GUI thread (whose request runs inside the call)
// does not block. Sender and slot share the record through its reference
// count; the sender reads the results only after the wait returns.
#include <atomic>
#include <string>

#include "CommonTypes.h"
#include "zezoz/Error.h"
#include "zezoz/Interrupted.h"
#include "zezoz/RefCounted.h"

namespace talvix {

// The latch of a request. Wake-ups are counted, so a sender can tell that
// it was woken once and only once.
class CRequestInterrupted : public Zezoz::CInterrupted
{
public:
    // Counts first and opens the latch second, so a sender that returns from its wait already
    // finds this wake-up in the count. In the opposite order it could be woken and still read 0.
    void Wakeup()
    {
        m_wakeups.fetch_add(1);
        // The base must be named here: an unqualified call would find this same method and recurse
        // without end.
        Zezoz::CInterrupted::Wakeup();
    }
    // A request that was answered properly reads 1. A 0 means no wake-up has come yet, and 2 or
    // more means that several paths answered the same request.
    int GetWakeupCount() const { return m_wakeups.load(); }

private:
    // Atomic because the waking and the reading thread can differ. Two wake-ups at the same moment
    // still add up to 2, which a plain int would not guarantee.
    std::atomic<int> m_wakeups{0};
};

// A request to delete one camera of one group. The two bases do separate jobs: the latch blocks
// and wakes the sender, while the thread-safe reference count lets the sender and the slot let go
// of the record in either order.
class CDeleteCameraInterrupted : public CRequestInterrupted,
                                 public Zezoz::CRefCountedThreadSafe<CDeleteCameraInterrupted>
{
public:
    // Both arguments have the type ID, so the compiler cannot catch them swapped: the group comes
    // first, the camera second.
    CDeleteCameraInterrupted(ID idGroup, ID idCamera) : m_idGroup(idGroup), m_idCamera(idCamera) {}

    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    ID GetCameraID() const { return m_idCamera; }
    void SetCameraID(ID id) { m_idCamera = id; }
    bool GetDone() const { return m_bDone; }
    void SetDone(bool done) { m_bDone = done; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    ID m_idGroup;
    ID m_idCamera;
    // False until SetDone(true), so a record that nobody acted on reads as not done.
    bool m_bDone = false;
    // Reads (0, 0) before the request has run and also afterwards if no error was stored, so the
    // error alone does not prove success; the done flag must be read with it.
    Zezoz::ErrorCode m_error{0, 0};
};

// A request about the cameras of a whole group, named by the group ID alone. One flag and one
// error stand for the entire request, so the record has no place to say which cameras went and
// which stayed.
class CDeleteCameraListInterrupted
    : public CRequestInterrupted,
      public Zezoz::CRefCountedThreadSafe<CDeleteCameraListInterrupted>
{
public:
    explicit CDeleteCameraListInterrupted(ID idGroup) : m_idGroup(idGroup) {}

    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    bool GetDone() const { return m_bDone; }
    void SetDone(bool done) { m_bDone = done; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    ID m_idGroup;
    bool m_bDone = false;
    Zezoz::ErrorCode m_error{0, 0};
};

// The hub checks the group only and creates nothing; the channel number,
// name and stream type are carried for the sender's own use.
class CCreateCameraInterrupted : public CRequestInterrupted,
                                 public Zezoz::CRefCountedThreadSafe<CCreateCameraInterrupted>
{
public:
    // The channel and the stream type are both int and stand on either side of the name, so keep
    // their order. For example, (4, 2, "Gate", 0) gives group 4, channel 2, name "Gate" and stream
    // type 0, with the camera ID at INVALID_ID and the error at (0, 0).
    CCreateCameraInterrupted(ID idGroup, int nChannel, const std::string &strName, int nStreamType)
        : m_idGroup(idGroup), m_nChannel(nChannel), m_strName(strName), m_nStreamType(nStreamType)
    {
    }

    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    int GetChannel() const { return m_nChannel; }
    void SetChannel(int channel) { m_nChannel = channel; }
    // Returns a copy, so text a caller has fetched does not change with a later SetName.
    std::string GetName() const { return m_strName; }
    void SetName(const std::string &name) { m_strName = name; }
    int GetStreamType() const { return m_nStreamType; }
    void SetStreamType(int type) { m_nStreamType = type; }
    ID GetCameraID() const { return m_idCamera; }
    void SetCameraID(ID id) { m_idCamera = id; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    ID m_idGroup;
    int m_nChannel;
    std::string m_strName;
    int m_nStreamType;
    // This record has no done flag. The ID keeps INVALID_ID until SetCameraID is called, so a
    // reader must check for that value before using it as a camera.
    ID m_idCamera = INVALID_ID;
    Zezoz::ErrorCode m_error{0, 0};
};

// The playback stream type starts at 0; the video level is carried, not applied.
class CModifyCameraInterrupted : public CRequestInterrupted,
                                 public Zezoz::CRefCountedThreadSafe<CModifyCameraInterrupted>
{
public:
    // Takes the new values together with the two IDs that find the camera. For example, (3, 7,
    // "Gate", 1, 0) means group 3, camera 7, stream type 1 and protocol type 0, and the video
    // level falls back to 0. Stream type, protocol type and video level are neighbouring ints, so
    // a swapped pair still compiles.
    CModifyCameraInterrupted(ID idGroup, ID idCamera, const std::string &strName, int nStreamType,
                             int nProtocolType, int nVideoLevel = 0)
        : m_idGroup(idGroup), m_idCamera(idCamera), m_strName(strName), m_nStreamType(nStreamType),
          m_nProtocolType(nProtocolType), m_nVideoLevel(nVideoLevel)
    {
    }

    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    ID GetCameraID() const { return m_idCamera; }
    void SetCameraID(ID id) { m_idCamera = id; }
    std::string GetName() const { return m_strName; }
    void SetName(const std::string &name) { m_strName = name; }
    int GetStreamType() const { return m_nStreamType; }
    void SetStreamType(int type) { m_nStreamType = type; }
    int GetPlaybackStreamType() const { return m_nPlaybackStreamType; }
    void SetPlaybackStreamType(int type) { m_nPlaybackStreamType = type; }
    int GetProtocolType() const { return m_nProtocolType; }
    void SetProtocolType(int type) { m_nProtocolType = type; }
    int GetVideoLevel() const { return m_nVideoLevel; }
    void SetVideoLevel(int level) { m_nVideoLevel = level; }
    bool GetDone() const { return m_bDone; }
    void SetDone(bool done) { m_bDone = done; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    ID m_idGroup;
    ID m_idCamera;
    std::string m_strName;
    int m_nStreamType;
    // Not a constructor argument: a sender that wants another value must call
    // SetPlaybackStreamType before it hands the record over.
    int m_nPlaybackStreamType = 0;
    int m_nProtocolType;
    int m_nVideoLevel;
    bool m_bDone = false;
    Zezoz::ErrorCode m_error{0, 0};
};

// A request to give one camera of a group a new index.
class CModifyCameraIndexInterrupted
    : public CRequestInterrupted,
      public Zezoz::CRefCountedThreadSafe<CModifyCameraIndexInterrupted>
{
public:
    // Three whole numbers in a row convert into each other silently, so the order matters: (2, 9,
    // 0) asks for index 0 for camera 9 of group 2.
    CModifyCameraIndexInterrupted(ID idGroup, ID idCamera, int nIndex)
        : m_idGroup(idGroup), m_idCamera(idCamera), m_nIndex(nIndex)
    {
    }

    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    ID GetCameraID() const { return m_idCamera; }
    void SetCameraID(ID id) { m_idCamera = id; }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }
    bool GetDone() const { return m_bDone; }
    void SetDone(bool done) { m_bDone = done; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    ID m_idGroup;
    ID m_idCamera;
    // Signed and kept without a range check, so a negative index reaches the receiver unchanged.
    int m_nIndex;
    bool m_bDone = false;
    Zezoz::ErrorCode m_error{0, 0};
};

// A request to delete a group. It has the same fields as the camera list request but is a type of
// its own, which is what lets the hub pick the right slot by overload or signature.
class CDeleteGroupInterrupted : public CRequestInterrupted,
                                public Zezoz::CRefCountedThreadSafe<CDeleteGroupInterrupted>
{
public:
    explicit CDeleteGroupInterrupted(ID idGroup) : m_idGroup(idGroup) {}

    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    bool GetDone() const { return m_bDone; }
    void SetDone(bool done) { m_bDone = done; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    ID m_idGroup;
    bool m_bDone = false;
    Zezoz::ErrorCode m_error{0, 0};
};

// A request to create a group. Here the group ID is a result and not an input, so the constructor
// takes only the name and the index.
class CCreateGroupInterrupted : public CRequestInterrupted,
                                public Zezoz::CRefCountedThreadSafe<CCreateGroupInterrupted>
{
public:
    CCreateGroupInterrupted(const std::string &strName, int nIndex)
        : m_strName(strName), m_nIndex(nIndex)
    {
    }

    std::string GetName() const { return m_strName; }
    void SetName(const std::string &name) { m_strName = name; }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }
    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    std::string m_strName;
    int m_nIndex;
    // Stays INVALID_ID until SetGroupID stores the new group's ID; with no done flag in this
    // record, that change is the sign that a group was made.
    ID m_idGroup = INVALID_ID;
    Zezoz::ErrorCode m_error{0, 0};
};

// Starts with the error (-1, -1), which a successful rename leaves as it is.
class CModifyGroupInterrupted : public CRequestInterrupted,
                                public Zezoz::CRefCountedThreadSafe<CModifyGroupInterrupted>
{
public:
    CModifyGroupInterrupted(ID idGroup, const std::string &strName)
        : m_idGroup(idGroup), m_strName(strName)
    {
    }

    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    std::string GetName() const { return m_strName; }
    void SetName(const std::string &name) { m_strName = name; }
    bool GetDone() const { return m_bDone; }
    void SetDone(bool done) { m_bDone = done; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    ID m_idGroup;
    std::string m_strName;
    // Success has to be read from this flag: the error is not (0, 0) at the start, so a test for a
    // zero error would take a finished rename for a failed one.
    bool m_bDone = false;
    Zezoz::ErrorCode m_error{-1, -1};
};

// A request to give a group a new index, with the outcome in the done flag and the error.
class CModifyGroupIndexInterrupted
    : public CRequestInterrupted,
      public Zezoz::CRefCountedThreadSafe<CModifyGroupIndexInterrupted>
{
public:
    // The ID comes before the index: (5, 1) asks for index 1 for group 5.
    CModifyGroupIndexInterrupted(ID idGroup, int nIndex) : m_idGroup(idGroup), m_nIndex(nIndex) {}

    ID GetGroupID() const { return m_idGroup; }
    void SetGroupID(ID id) { m_idGroup = id; }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }
    bool GetDone() const { return m_bDone; }
    void SetDone(bool done) { m_bDone = done; }
    Zezoz::ErrorCode GetError() const { return m_error; }
    void SetError(const Zezoz::ErrorCode &error) { m_error = error; }

private:
    ID m_idGroup;
    int m_nIndex;
    bool m_bDone = false;
    Zezoz::ErrorCode m_error{0, 0};
};

} // namespace talvix
