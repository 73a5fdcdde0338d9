#include "UnsavedCameras.h"

#include <mutex>

namespace talvix {
namespace UnsavedCameras {

namespace {
std::mutex &Mutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
Notice &Current()
{
    static Notice *notice = new Notice;
    return *notice;
}
} // namespace

void SetNotice(Notice notice)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Current() = std::move(notice);
}

void Tell(const std::vector<std::string> &groupNames, What what)
{
    Notice notice;
    {
        std::lock_guard<std::mutex> lock(Mutex());
        notice = Current();
    }
    // Called without the lock: the notice may take a while to show.
    if (notice)
        notice(groupNames, what);
}

} // namespace UnsavedCameras
} // namespace talvix
