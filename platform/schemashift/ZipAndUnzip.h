#pragma once
// Zip archives of the database-update library, over libzip.
//
// Layout: one entry per file, named by the file's base name, at the top of
// the archive (no folders); deflate at the given level; no password.
//
// Unpacking takes outside input. It writes only top-level regular entries
// whose names are plain file names (no '/', '\\', "." or ".."), never a
// folder or a second entry of one name, only into the folder it is given,
// and only new files (mode 0600). An entry that is a link (or a device, a
// FIFO, a socket) fails the whole unpack. Counts and sizes are checked
// before anything is read or written.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CallRecorder {
class CHook;
class CInjections;
}

namespace SchemaShift {

class CZipAndUnzip
{
public:
    enum Result {
        kOk = 1,
        kOpenFailed = 2,     // not an archive, or unreadable
        kReadFailed = 3,     // an entry could not be read (damaged, wrong checksum)
        kWriteFailed = 4,    // a file could not be written
        kLimitExceeded = 5,  // too many entries, or too many bytes
        kUnsupported = 6,    // a password was given
        kNotAFile = 7,       // an entry is a link or another special file
        kPathTooLong = 204,  // a path longer than 260 bytes
    };

    // Tells which entry names an unpack takes; entries of other names are
    // skipped. Called only with plain file names.
    using NameFilter = std::function<bool(const std::string &strName)>;

    // Packs the files (UTF-8 paths) into strZipPath under their base names.
    // iLevel: -1 the default compression, 0 stored, 1..9 deflate levels. The
    // archive is written to a private temporary file (mode 0600) and renamed
    // into place, so strZipPath is never a half-written archive. On
    // kWriteFailed the calling thread's VYR_GetLastError tells why.
    static int CompressFromFilesToZip(const std::string &strZipPath,
                                      const std::vector<std::string> &vecFiles, int iLevel,
                                      const std::string &strPassword);

    // Unpacks the entries of strZipPath into the existing folder strFolder.
    // On any result but kOk the files this call wrote are removed again.
    static int UnCompressFromZipToFiles(const std::string &strZipPath, const std::string &strFolder,
                                        const std::string &strPassword);
    // On kNotAFile, *pstrRefused (when given) names the entry.
    static int UnCompressFromZipToFiles(const std::string &strZipPath, const std::string &strFolder,
                                        const std::string &strPassword, const NameFilter &filter,
                                        std::string *pstrRefused = nullptr);
    // The same from an archive in memory.
    static int UnCompressFromZipDataToFiles(const void *pData, size_t nSize,
                                            const std::string &strFolder,
                                            const std::string &strPassword,
                                            const NameFilter &filter);

    // Limits of an unpack. Defaults: 4096 entries, 2 GiB in all.
    struct Limits
    {
        int64_t nMaxEntries = 4096;
        uint64_t nMaxTotalBytes = uint64_t(2) << 30;
    };
    static void SetLimits(const Limits &limits);
    static Limits GetLimits();

    // Scripted results, by operation name ("CompressFromFilesToZip",
    // "UnCompressFromZipToFiles"): the next calls answer the code given.
    static CallRecorder::CInjections &Injections();
    // Test aid: run as each CompressFromFilesToZip begins, with the files to
    // pack in place.
    static CallRecorder::CHook &CompressHook();
};

} // namespace SchemaShift
