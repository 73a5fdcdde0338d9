#include "zezoz/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "vyr/vyr.h"

namespace Zezoz {
namespace FileUtil {

namespace {
std::mutex g_mutex;
std::string g_exeDir; // empty: not known yet

std::string ReadExeDir()
{
    std::string buf(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &buf[0], buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size())
        return "./";
    buf.resize(static_cast<size_t>(n));
    const size_t slash = buf.rfind('/');
    return slash == std::string::npos ? std::string("./") : buf.substr(0, slash + 1);
}
} // namespace

std::string GetCurExeDirUtf8()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_exeDir.empty())
        g_exeDir = ReadExeDir();
    return g_exeDir;
}

std::string GetCurExeDir()
{
    return GetCurExeDirUtf8();
}

void InitCurExeDirUtf8(const std::string &dir)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_exeDir = dir;
    if (!g_exeDir.empty() && g_exeDir.back() != '/')
        g_exeDir += '/';
}

void SetCurExeDirForTest(const std::string &dir)
{
    InitCurExeDirUtf8(dir);
}

bool MakeFolder(const std::string &folder, int &error)
{
    error = 0;
    if (VYR_MakeDir(folder.c_str()) == 0)
        return true;
    error = VYR_GetSystemLastError();
    // A folder that stands is what was asked for, whatever the making said
    // (a read-only disk may refuse to make what is already there).
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return true;
    // Something else stands at its place: no folder, whatever the making
    // said of the name being taken.
    error = ENOTDIR;
    return false;
}

bool MakeFoldersOf(const std::string &text, std::string &notMade, int &error)
{
    notMade.clear();
    error = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '/' && text[i] != '\\')
            continue;
        const std::string folder = text.substr(0, i);
        int code = 0;
        if (!MakeFolder(folder, code) && notMade.empty()) {
            notMade = folder;
            error = code;
        }
    }
    return notMade.empty();
}

bool DeleteDir(const std::string &path)
{
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::error_code ec;
    std::filesystem::remove_all(path, ec); // removes links, never follows them
    return !ec;
}

} // namespace FileUtil
} // namespace Zezoz
