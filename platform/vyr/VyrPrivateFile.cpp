// The private-file writer: write-then-rename with mode 0600.
#include "vyr/vyr.h"
#include "VyrInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Cuts the path at its last slash: "/a/b" gives "/a" and "b" gives ".", while "/b" gives "/"
// because cutting at position 0 would leave an empty name.
std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int VYR_WritePrivateFile(const char *path, const void *data, size_t size)
{
    // The upper limit protects the cast to unsigned int below, where 0x100000000 would become 0.
    if (!path || !*path || (!data && size > 0) || size > 0xFFFFFFFFu) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    const std::string target(path);
    // Beside the target, so that the rename stays within one file system; mkostemp writes the name
    // it chose over the X's.
    std::string tmp = target + ".XXXXXX";
    const int fd = ::mkostemp(&tmp[0], O_CLOEXEC); // made with mode 0600
    if (fd < 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
              VYR_WriteFile(fd, data, static_cast<unsigned int>(size), nullptr) == 0 &&
              ::fsync(fd) == 0;
    // Read before close and unlink, either of which may change errno.
    int error = ok ? 0 : (errno ? errno : EIO);
    // The descriptor is closed after a failure too, and the earlier error is then kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        vyr_internal::SetLastError(error);
        return -1;
    }
    // The rename itself must survive a power cut too.
    const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}
