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

} // namespace talvix
