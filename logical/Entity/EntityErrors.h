#pragma once
// Codes of module 0 that the entity model sets in the per-thread last error.
#include "zezoz/Error.h"

namespace talvix {
namespace EntityError {
enum {
    kInvalidEntity = 2,       // the entity was removed
    kBadArgument = 3,         // null device or channel, a value out of range, already bound
    kDatabase = 50,           // a new row's id could not be read, or a row not written
    kGroupLimit = 200,        // group limit reached
    kCameraLimit = 201,       // camera limit reached
    kCameraInGroup = 204,     // the camera (or its channel) is already in the group
    kNoSuchCamera = 207,
    kGroupNameUsed = 210,
    kNoSuchGroup = 211,
    kGroupFull = 212,
};

// Sets the code as the thread's last error; answers false.
inline bool Fail(int code)
{
    Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, code);
    return false;
}
} // namespace EntityError
} // namespace talvix
