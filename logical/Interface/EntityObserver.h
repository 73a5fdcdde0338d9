#pragma once
// Observer interfaces of the entities. Each has one pure operation taking
// its nested Param record; the record begins with the entity's ID and the
// kind of change.
#include <cstdint>
#include <string>

#include "CommonTypes.h"

namespace talvix {

class ICameraObserver
{
public:
    // The kinds of change a camera posts (Param::type). Four bytes, so that a
    // state travels through a queued signal as a plain value.
    enum State : int32_t {
        CAMERA_CHANNEL_ENABLED = 0,   // channel event 0: flag A set
        CAMERA_CHANNEL_ONLINE = 2,    // channel event 2: flag B set
        CAMERA_CHANNEL_OFFLINE = 3,   // channel event 3: flag B cleared
        CAMERA_NAME_CHANGED = 4,      // the camera was renamed; text: the new name
        CAMERA_PICTURE_CAPTURED = 7,  // channel event 4: the channel's picture is new
        CAMERA_CHANNEL_EVENT5 = 8,    // channel event 5
        CAMERA_DEVICE_TEXT = 11,      // a text of the device; text: that text
    };

    struct Param
    {
        Param(ID i, int t, const std::string &s) : id(i), type(t), text(s) {}
        Param(const Param &other) = default;
        Param &operator=(const Param &other) = default;

        ID id;
        int type;
        std::string text;
    };
    virtual void UpdateCameraState(const Param &param) = 0;

protected:
    ~ICameraObserver() = default;
};
static_assert(sizeof(ICameraObserver::State) == 4, "a camera state is four bytes");

class IGroupObserver
{
public:
    // type 0 name changed, 1 camera added, 2 camera removed, 3 camera moved
    // inside the group.
    struct Param
    {
        Param(ID i, int t, const std::string &n, ID c, int idx)
            : id(i), type(t), name(n), camera(c), index(idx)
        {
        }
        Param(const Param &other) = default;
        Param &operator=(const Param &other) = default;

        ID id;
        int type;
        std::string name;
        ID camera;
        int index;
    };
    virtual void UpdateGroupState(const Param &param) = 0;

protected:
    ~IGroupObserver() = default;
};

class IGroupManagerObserver
{
public:
    // type 0 group created, 1 group deleted, 2 group moved in the order.
    struct Param
    {
        Param(int t, ID i, int idx, const std::string &s = std::string())
            : type(t), id(i), index(idx), text(s)
        {
        }
        Param(const Param &other) = default;
        Param &operator=(const Param &other) = default;

        int type;
        ID id;
        int index;
        std::string text;
    };
    virtual void UpdateGroupManagerState(const Param &param) = 0;

protected:
    ~IGroupManagerObserver() = default;
};

} // namespace talvix
