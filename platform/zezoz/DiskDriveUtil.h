#pragma once
// The size and free space of a file system.
#include <cstdint>
#include <functional>
#include <string>

namespace Zezoz {
namespace DiskDriveUtil {

// Total and free bytes (those an unprivileged user may take) of the file
// system holding the path; 0 on success, -1 for a null or empty path or
// when the file system cannot be asked (errno kept).
int GetLocalDriveSpace(const char *szDrive, uint64_t &totalBytes, uint64_t &freeBytes);

// Test aid: answers instead of the file system (path, total, free) -> result;
// an empty function asks the file system again.
using DriveSpaceHook = std::function<int(const std::string &, uint64_t &, uint64_t &)>;
void SetLocalDriveSpaceHookForTest(const DriveSpaceHook &hook);

} // namespace DiskDriveUtil
} // namespace Zezoz
