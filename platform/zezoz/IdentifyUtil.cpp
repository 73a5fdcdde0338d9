/*
 * Keeps one fixed-size record in a file of the program folder. Reading, writing and starting all
 * go through ReadRecord, whose three answers also tell a write whether the file in its way must
 * first be set aside. The started flag links only InitIdentifyLib and ReleaseIdentifyLib; reading
 * and writing do not ask for it.
 */
#include "zezoz/IdentifyUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "callrecorder/CallRecorder.h"
#include "vyr/vyr.h"
#include "zezoz/FileUtil.h"

namespace Zezoz {
namespace IdentifyUtil {

namespace {

std::atomic<bool> g_bStarted{false};

std::string RecordPath()
{
    return FileUtil::GetCurExeDirUtf8() + kFileName;
}

// kNotARecord also covers a file that cannot be examined or read, so a write does not take it for
// a missing one.
enum class ReadResult { kRecord, kMissing, kNotARecord };

ReadResult ReadRecord(tagRegCfgInfo &info)
{
    struct stat st {};
    if (::stat(RecordPath().c_str(), &st) != 0)
        return errno == ENOENT ? ReadResult::kMissing : ReadResult::kNotARecord;
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(sizeof(tagRegCfgInfo)))
        return ReadResult::kNotARecord;
    std::ifstream in(RecordPath(), std::ios::binary);
    // Read into a local first, so info is unchanged unless the whole record arrived.
    tagRegCfgInfo read {};
    if (!in.read(reinterpret_cast<char *>(&read), sizeof read))
        return ReadResult::kNotARecord;
    info = read;
    std::memset(&read, 0, sizeof read);
    return ReadResult::kRecord;
}

} // namespace

uint32_t InitIdentifyLib()
{
    CallRecorder::Record("Zezoz", "IdentifyUtil::InitIdentifyLib");
    tagRegCfgInfo info {};
    // A failed start leaves the flag of an earlier successful one as it was.
    if (ReadRecord(info) != ReadResult::kRecord)
        return kErrNoIdentifyInfo;
    std::memset(&info, 0, sizeof info);
    g_bStarted.store(true);
    return kOk;
}

uint32_t ReleaseIdentifyLib()
{
    CallRecorder::Record("Zezoz", "IdentifyUtil::ReleaseIdentifyLib");
    // The exchange tests and clears in one step, so of two releases after one start only one gets
    // kOk.
    return g_bStarted.exchange(false) ? kOk : kErrNotStarted;
}

uint32_t WriteIdenteifyInfo(const tagRegCfgInfo *pInfo)
{
    CallRecorder::Record("Zezoz", "IdentifyUtil::WriteIdenteifyInfo");
    if (pInfo == nullptr)
        return kErrInvalidParam;
    const std::string path = RecordPath();
    tagRegCfgInfo old {};
    if (ReadRecord(old) == ReadResult::kNotARecord)
        VYR_KeepAsBad(path.c_str(), nullptr);
    std::memset(&old, 0, sizeof old);
    return VYR_WritePrivateFile(path.c_str(), pInfo, sizeof *pInfo, 0) == 0 ? kOk : kErrWriteFailed;
}

uint32_t ReadIdentifyInfo(tagRegCfgInfo *pInfo)
{
    CallRecorder::Record("Zezoz", "IdentifyUtil::ReadIdentifyInfo");
    if (pInfo == nullptr)
        return kErrInvalidParam;
    return ReadRecord(*pInfo) == ReadResult::kRecord ? kOk : kErrNoIdentifyInfo;
}

} // namespace IdentifyUtil
} // namespace Zezoz
