#pragma once
// Observer interfaces of the entities. Each has one pure operation taking
// its nested Param record; the record begins with the entity's ID and the
// kind of change.
#include <string>

#include "CommonTypes.h"

namespace talvix {

class ICameraObserver
{
public:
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
