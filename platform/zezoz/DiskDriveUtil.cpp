/*
 * Answers size queries for a path from statvfs, or from a mutex-guarded replacement function while
 * one is set.
 */
#include "zezoz/DiskDriveUtil.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <mutex>

namespace Zezoz {
namespace DiskDriveUtil {

namespace {
std::mutex g_hookMutex;
DriveSpaceHook g_hook;
} // namespace

int GetLocalDriveSpace(const char *szDrive, uint64_t &totalBytes, uint64_t &freeBytes)
{
    if (szDrive == nullptr || *szDrive == '\0') {
        errno = EINVAL;
        return -1;
    }
    DriveSpaceHook hook;
    {
        // Copied under the lock but called after its release, so a hook may itself replace the
        // hook without deadlock.
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        return hook(szDrive, totalBytes, freeBytes);
    struct statvfs info;
    if (statvfs(szDrive, &info) != 0)
        return -1;
    // Block counts are in f_frsize units: 1000 blocks of 4096 give 4096000 bytes.
    totalBytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return 0;
}

void SetLocalDriveSpaceHookForTest(const DriveSpaceHook &hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = hook;
}

} // namespace DiskDriveUtil
} // namespace Zezoz
