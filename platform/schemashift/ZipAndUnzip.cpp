/*
 * Packs files into a flat zip archive and unpacks one into a folder, using libzip. Packing builds
 * the archive in memory and writes it out in one go at the end. Both ways of unpacking, from a
 * file and from memory, make a libzip source and pass it to Unpack, which opens it, has ExtractAll
 * judge the entries one by one and ExtractEntry write them, and deletes the files it created if
 * the result is not kOk. Entries that are merely unwanted are recorded and skipped, while links,
 * exceeded limits and read or write errors end the whole run.
 */
#include "schemashift/ZipAndUnzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include <zip.h>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "vyr/vyr.h"

namespace SchemaShift {

namespace {

const char kComponent[] = "SchemaShift";
// Counted in bytes, so a UTF-8 path with multi-byte characters reaches the limit with fewer
// characters.
const size_t kMaxPathBytes = 260;
const size_t kMaxNameBytes = 255;

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed.
std::mutex &LimitsMutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
CZipAndUnzip::Limits &LimitsValue()
{
    static auto *limits = new CZipAndUnzip::Limits;
    return *limits;
}

// Fills result only when a failure is scripted for the operation; the scripted code is then
// returned to the caller as it stands.
bool Injected(const char *operation, int *result)
{
    long code = 0;
    if (!CZipAndUnzip::Injections().Take(operation, &code))
        return false;
    *result = static_cast<int>(code);
    return true;
}

std::string BaseName(const std::string &path)
{
    // "a/b.db" gives "b.db", and "a/" gives an empty name, which IsPlainEntryName refuses.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name that, joined to a folder, names a file directly in it.
bool IsPlainEntryName(const std::string &name)
{
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..")
        return false;
    // The unsigned type matters: as signed chars, the UTF-8 bytes from 0x80 up would be negative
    // and fail the control character test.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

void Skip(const std::string &name, const char *reason)
{
    CallRecorder::Record(kComponent, "CZipAndUnzip::SkipEntry",
                         CallRecorder::Quote(name) + ", " + CallRecorder::Quote(reason));
}

// An archive with no entries: the end record alone.
std::string EmptyArchive()
{
    // The zip end record is 22 bytes long without a comment. After the four signature bytes, the
    // zeros stand for no entries, no directory and no comment.
    std::string bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

// Builds the archive in memory; empty on failure.
bool BuildArchive(const std::vector<std::string> &files, int level, std::string &out)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (buffer == nullptr)
        return false;
    zip_error_init(&error);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(buffer);
        return false;
    }
    // The opened archive owns the buffer source, and closing it gives up that hold. This extra
    // reference keeps the finished bytes readable after zip_close, and each way out below must
    // release it once.
    zip_source_keep(buffer);

    bool ok = true;
    std::set<std::string> names;
    for (const std::string &file : files) {
        const std::string name = BaseName(file);
        // Entries carry base names only, so "a/x.db" and "b/x.db" would collide; the build fails
        // rather than leave one out.
        if (!IsPlainEntryName(name) || !names.insert(name).second) {
            ok = false;
            break;
        }
        zip_source_t *source = zip_source_file(archive, file.c_str(), 0, -1);
        if (source == nullptr) {
            ok = false;
            break;
        }
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A successful zip_file_add hands the source to the archive; only after a failed one
            // is it still ours to free.
            zip_source_free(source);
            ok = false;
            break;
        }
        const zip_uint64_t at = static_cast<zip_uint64_t>(index);
        // Level 0 stores without compression, 1 to 9 deflate at that level, and -1 deflates with
        // 0, libzip's value for its default level.
        const zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        const zip_uint32_t methodLevel = level < 0 ? 0 : static_cast<zip_uint32_t>(level);
        // The Unix mode goes in the upper 16 bits: S_IFREG | 0600 is 0x8180, which becomes
        // 0x81800000. ExtractAll reads the file type back from there.
        if (zip_set_file_compression(archive, at, method, methodLevel) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFREG | 0600) << 16) != 0) {
            ok = false;
            break;
        }
    }
    // libzip reads the input files and writes the archive inside zip_close, so an unreadable file
    // may only show up here. A failed close does not free the archive, which is why it is
    // discarded.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        return false;
    }

    out.clear();
    if (zip_source_open(buffer) != 0) {
        zip_source_free(buffer);
        return false;
    }
    char chunk[65536];
    for (;;) {
        const zip_int64_t n = zip_source_read(buffer, chunk, sizeof chunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.append(chunk, static_cast<size_t>(n));
    }
    zip_source_close(buffer);
    zip_source_free(buffer);
    return ok && !out.empty();
}

void RemoveAll(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths)
        unlink(path.c_str());
}

// Reads one entry into a new file at path; a CZipAndUnzip result.
int ExtractEntry(zip_t *archive, zip_uint64_t index, zip_uint64_t size, const std::string &path,
                 std::vector<std::string> &written)
{
    // O_EXCL makes a file or link already at the path an error, so nothing present is overwritten
    // or followed.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return CZipAndUnzip::kWriteFailed;
    // Listed before any data is copied, so that a half-written file is removed too. A path whose
    // open failed is not listed, and a file that was there before stays.
    written.push_back(path);
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) {
        close(fd);
        return CZipAndUnzip::kReadFailed;
    }
    int result = CZipAndUnzip::kOk;
    zip_uint64_t got = 0;
    char chunk[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            result = CZipAndUnzip::kReadFailed;
            break;
        }
        if (n == 0)
            break;
        const zip_uint64_t count = static_cast<zip_uint64_t>(n);
        // got never exceeds size, so the subtraction cannot wrap. With size 10 and got 8, a chunk
        // of 3 is more than the 2 left and is refused before it is written.
        if (count > size - got) { // more than the entry declares
            result = CZipAndUnzip::kReadFailed;
            break;
        }
        got += count;
        if (VYR_WriteFile(fd, chunk, static_cast<unsigned int>(count), nullptr) != 0) {
            result = CZipAndUnzip::kWriteFailed;
            break;
        }
    }
    // The checks from here on keep the first error: a later one replaces only kOk.
    if (zip_fclose(file) != 0 && result == CZipAndUnzip::kOk)
        result = CZipAndUnzip::kReadFailed;
    // An entry that ends before its declared size is an error as well.
    if (result == CZipAndUnzip::kOk && got != size)
        result = CZipAndUnzip::kReadFailed;
    // close can report a write error that was held back until then.
    if (close(fd) != 0 && result == CZipAndUnzip::kOk)
        result = CZipAndUnzip::kWriteFailed;
    return result;
}

int ExtractAll(zip_t *archive, std::string folder, const CZipAndUnzip::NameFilter &filter,
               std::vector<std::string> &written, std::string *refused)
{
    const CZipAndUnzip::Limits limits = CZipAndUnzip::GetLimits();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Checked before any file is created, and skipped entries count too.
    if (count < 0 || count > limits.nMaxEntries)
        return CZipAndUnzip::kLimitExceeded;
    if (folder.empty() || folder.back() != '/')
        folder += '/';

    std::set<std::string> taken;
    uint64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            st.name == nullptr || !(st.valid & ZIP_STAT_SIZE))
            return CZipAndUnzip::kReadFailed;
        const std::string name = st.name;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
            return CZipAndUnzip::kReadFailed;
        // Only entries made on Unix carry a mode here: 0x81800000 gives S_IFREG. For others the
        // type is 0, which is handled like a regular file.
        const zip_uint32_t type = system == ZIP_OPSYS_UNIX ? (attributes >> 16) & S_IFMT : 0;
        // A link stands for a file the archive does not hold: taking the
        // archive without it would restore less than it seems to.
        if (type != 0 && type != S_IFREG && type != S_IFDIR) {
            if (refused)
                *refused = name;
            return CZipAndUnzip::kNotAFile;
        }
        // Comes after the link test, so a link with an unusable name still ends the run. Folders
        // are usually named with a trailing slash and are skipped here; the next test catches
        // those without one.
        if (!IsPlainEntryName(name)) {
            Skip(name, "not a plain file name");
            continue;
        }
        if (type == S_IFDIR) {
            Skip(name, "a folder");
            continue;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            Skip(name, "encrypted");
            continue;
        }
        if (filter && !filter(name)) {
            Skip(name, "not a known name");
            continue;
        }
        // The first entry of a name wins. Without this test, the second would meet the first one's
        // file and fail the run with kWriteFailed.
        if (!taken.insert(name).second) {
            Skip(name, "a second entry of the name");
            continue;
        }
        // total stays within the limit, so the subtraction cannot wrap: with a limit of 100 and 60
        // taken, an entry of 41 is refused and one of 40 fits.
        if (st.size > limits.nMaxTotalBytes - total)
            return CZipAndUnzip::kLimitExceeded;
        const std::string path = folder + name;
        if (path.size() > kMaxPathBytes)
            return CZipAndUnzip::kPathTooLong;
        const int result = ExtractEntry(archive, index, st.size, path, written);
        if (result != CZipAndUnzip::kOk)
            return result;
        total += st.size;
    }
    return CZipAndUnzip::kOk;
}

// Takes the source; a CZipAndUnzip result.
int Unpack(zip_source_t *source, const std::string &folder, const std::string &password,
           const CZipAndUnzip::NameFilter &filter, std::string *refused)
{
    // This function owns the source from the start, so each early return has to free it. Once the
    // archive is open, zip_discard does so.
    if (!password.empty()) {
        zip_source_free(source);
        return CZipAndUnzip::kUnsupported;
    }
    if (folder.size() > kMaxPathBytes) {
        zip_source_free(source);
        return CZipAndUnzip::kPathTooLong;
    }
    zip_error_t error;
    zip_error_init(&error);
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive that contradicts
    // itself fails to open before any file is written.
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(source);
        return CZipAndUnzip::kOpenFailed;
    }
    std::vector<std::string> written;
    const int result = ExtractAll(archive, folder, filter, written, refused);
    zip_discard(archive);
    // If the third file fails, the first two are deleted as well.
    if (result != CZipAndUnzip::kOk)
        RemoveAll(written);
    return result;
}

} // namespace

int CZipAndUnzip::CompressFromFilesToZip(const std::string &strZipPath,
                                         const std::vector<std::string> &vecFiles, int iLevel,
                                         const std::string &strPassword)
{
    std::string names;
    // Only base names are recorded, joined by spaces: "x.db y.db".
    for (const std::string &file : vecFiles)
        names += (names.empty() ? "" : " ") + BaseName(file);
    CallRecorder::Record(kComponent, "CZipAndUnzip::CompressFromFilesToZip",
                         CallRecorder::Quote(BaseName(strZipPath)) + ", " +
                             CallRecorder::Quote(names) + ", " + std::to_string(iLevel));
    CompressHook().Run();
    int injected = 0;
    // Comes before the argument checks, so a scripted result is returned even for arguments that
    // would be refused.
    if (Injected("CompressFromFilesToZip", &injected))
        return injected;
    if (!strPassword.empty() || iLevel < -1 || iLevel > 9)
        return kUnsupported;
    // An empty path gets the same result as one that is too long.
    if (strZipPath.empty() || strZipPath.size() > kMaxPathBytes)
        return kPathTooLong;
    std::string bytes;
    // libzip writes no archive when there are no entries, so the empty one is made by hand.
    if (vecFiles.empty())
        bytes = EmptyArchive();
    else if (!BuildArchive(vecFiles, iLevel, bytes))
        return kReadFailed;
    // Never a half-written archive at the path; a failure keeps the old one.
    return VYR_WritePrivateFile(strZipPath.c_str(), bytes.data(), bytes.size(), 0) == 0 ? kOk
                                                                                       : kWriteFailed;
}

int CZipAndUnzip::UnCompressFromZipToFiles(const std::string &strZipPath,
                                           const std::string &strFolder,
                                           const std::string &strPassword)
{
    return UnCompressFromZipToFiles(strZipPath, strFolder, strPassword, NameFilter());
}

int CZipAndUnzip::UnCompressFromZipToFiles(const std::string &strZipPath,
                                           const std::string &strFolder,
                                           const std::string &strPassword, const NameFilter &filter,
                                           std::string *pstrRefused)
{
    CallRecorder::Record(kComponent, "CZipAndUnzip::UnCompressFromZipToFiles",
                         CallRecorder::Quote(BaseName(strZipPath)));
    int injected = 0;
    if (Injected("UnCompressFromZipToFiles", &injected))
        return injected;
    if (strZipPath.size() > kMaxPathBytes)
        return kPathTooLong;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_file_create(strZipPath.c_str(), 0, -1, &error);
    zip_error_fini(&error);
    if (source == nullptr)
        return kOpenFailed;
    // Unpack takes over the source here, so it must not be freed afterwards.
    return Unpack(source, strFolder, strPassword, filter, pstrRefused);
}

int CZipAndUnzip::UnCompressFromZipDataToFiles(const void *pData, size_t nSize,
                                               const std::string &strFolder,
                                               const std::string &strPassword,
                                               const NameFilter &filter)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free pData. The bytes are not copied, so they must stay valid
    // until this call returns.
    zip_source_t *source = zip_source_buffer_create(pData, nSize, 0, &error);
    zip_error_fini(&error);
    if (source == nullptr)
        return kOpenFailed;
    return Unpack(source, strFolder, strPassword, filter, nullptr);
}

void CZipAndUnzip::SetLimits(const Limits &limits)
{
    std::lock_guard<std::mutex> lock(LimitsMutex());
    // A run already in ExtractAll goes on with the copy it took at its start; new limits apply to
    // later runs.
    LimitsValue() = limits;
}

CZipAndUnzip::Limits CZipAndUnzip::GetLimits()
{
    std::lock_guard<std::mutex> lock(LimitsMutex());
    return LimitsValue();
}

CallRecorder::CInjections &CZipAndUnzip::Injections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

CallRecorder::CHook &CZipAndUnzip::CompressHook()
{
    static auto *hook = new CallRecorder::CHook;
    return *hook;
}

} // namespace SchemaShift
