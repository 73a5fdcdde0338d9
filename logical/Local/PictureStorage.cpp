#include "PictureStorage.h"

#include <string>

#include "vyr/vyr.h"
#include "zezoz/Error.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/SystemErrorText.h"

namespace talvix {

namespace {
const char kLogger[] = "talvix.PictureStorage";
#define kSource "logical/Local/PictureStorage"
#define kSignatureMakeFolder                                                                       \
    "bool talvix::CPictureStorage::WritePicture(unsigned char *, unsigned int, const char *, "     \
    "const char *, bool)"
#define kSignature                                                                                 \
    "bool talvix::CPictureStorage::WritePicture(unsigned char *, unsigned int, const char *, "     \
    "const char *)"

// Module of the portable runtime's system errors in the last error.
const int kModuleVyr = 6;
const int kNullArgument = 3;
// Written, created when missing, emptied when present.
const int kOpenFlags = VYR_FILE_WRITE | VYR_FILE_CREATE | VYR_FILE_TRUNCATE;
// Attribute bits only: the runtime then gives the file its default permissions.
const int kOpenMode = 8192;

void LogError(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(kLogger, text, where);
}

void SetRuntimeError(int code)
{
    Zezoz::Error::SetLastError(kModuleVyr, code);
}

std::string RuntimeErrorText(int code)
{
    return Zezoz::FormatLogText("Filed to VYR_WriteFile, vyr error code: %d.", code);
}

// Opens, writes the whole buffer and closes. A short write counts as a
// failure; the file is closed before it is removed. On failure the runtime's
// system error goes to code.
bool WriteWhole(const unsigned char *data, unsigned int size, const char *path, int &code)
{
    const int file = VYR_OpenFile(path, kOpenFlags, kOpenMode);
    if (file == -1) {
        code = VYR_GetSystemLastError();
        return false;
    }
    unsigned int written = 0;
    if (VYR_WriteFile(file, data, size, &written) != -1 && written == size) {
        VYR_CloseFile(file);
        return true;
    }
    code = VYR_GetSystemLastError();
    VYR_CloseFile(file);
    VYR_DeleteFile(path);
    return false;
}
} // namespace

bool CPictureStorage::Write(const unsigned char *data, unsigned int size, const char *path,
                            const std::string &notMade, int notMadeCode, const Zezoz::CLocationInfo &where)
{
    int code = 0;
    if (WriteWhole(data, size, path, code)) {
        m_failure.clear();
        return true;
    }
    // Told by its cause: the folder the file was to go in, when it could
    // not be made, or else the file.
    if (!notMade.empty()) {
        LogError(RuntimeErrorText(code), where);
        code = notMadeCode;
        m_failure = "The folder [" + notMade + "] could not be made: " + Zezoz::SystemErrorLogText(code);
        LogError(Zezoz::FormatLogText("Failed to make the folder [%s], vyr error code: %d.", notMade.c_str(), code),
                 where);
    } else {
        m_failure = "The file [" + std::string(path) + "] was not written: " + Zezoz::SystemErrorLogText(code);
        LogError(RuntimeErrorText(code), where);
    }
    SetRuntimeError(code);
    return false;
}

bool CPictureStorage::WritePicture(unsigned char *data, unsigned int size, const char *folder,
                                   const char *path, bool makeFolder)
{
    if (!data || !folder || !path || size == 0) {
        Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, kNullArgument);
        LogError(size == 0 ? "Filed to VYR_WriteFile, Picture size = 0"
                           : "Filed to VYR_WriteFile, Picture size != 0",
                 ZEZOZ_LOCATION(kSource, kSignatureMakeFolder));
        m_failure = "The picture to be written was empty or had no file";
        return false;
    }
    std::string notMade;
    int code = 0;
    if (makeFolder && !Zezoz::FileUtil::MakeFolder(folder, code))
        notMade = folder;
    return Write(data, size, path, notMade, code, ZEZOZ_LOCATION(kSource, kSignatureMakeFolder));
}

bool CPictureStorage::WritePicture(unsigned char *data, unsigned int size, const char *folder,
                                   const char *path)
{
    if (!data || !folder || !path || size == 0) {
        m_failure = "The picture to be written was empty or had no file";
        return false;
    }
    // Every parent named in the text: the part before each separator.
    std::string notMade;
    int code = 0;
    Zezoz::FileUtil::MakeFoldersOf(folder, notMade, code);
    return Write(data, size, path, notMade, code, ZEZOZ_LOCATION(kSource, kSignature));
}

} // namespace talvix
