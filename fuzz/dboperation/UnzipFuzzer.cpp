// Feeds arbitrary bytes to the configuration-archive unpacker. Whatever it
// makes of them, it may only leave regular files directly in the folder it
// was given, and nothing at all when it reports a failure.
#include "callrecorder/CallRecorder.h"
#include "schemashift/ZipAndUnzip.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Folders
{
    std::string parent; // holds only the unpack folder
    std::string folder;
};

void RemoveFolders();

// The folders are made on the first call and shared by every later run. The object is never
// deleted, so RemoveFolders can still read it at exit.
const Folders &Setup()
{
    static Folders *folders = [] {
        auto *f = new Folders;
        std::string tmpl = (std::filesystem::temp_directory_path() / "unzip-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so tmpl must be writable and afterwards holds the
        // real path.
        if (mkdtemp(&tmpl[0]) == nullptr)
            abort();
        f->parent = tmpl;
        f->folder = f->parent + "/out";
        if (mkdir(f->folder.c_str(), 0700) != 0)
            abort();
        SchemaShift::CZipAndUnzip::Limits limits;
        limits.nMaxEntries = 64;
        limits.nMaxTotalBytes = 1 << 20;
        SchemaShift::CZipAndUnzip::SetLimits(limits);
        atexit(RemoveFolders);
        return f;
    }();
    return *folders;
}

void RemoveFolders()
{
    const Folders &f = Setup();
    // rmdir removes only an empty folder, so the inner one has to go before its parent.
    rmdir(f.folder.c_str());
    rmdir(f.parent.c_str());
}

// Names come back without "." and "..", so an empty folder gives an empty list; hidden files are
// included.
std::vector<std::string> Entries(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr)
        abort();
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Folders &f = Setup();
    const int result = SchemaShift::CZipAndUnzip::UnCompressFromZipDataToFiles(
        data, size, f.folder, std::string(), SchemaShift::CZipAndUnzip::NameFilter());
    CallRecorder::Clear();

    // An archive entry that climbed one level, such as "../x", would show up here as a second name
    // beside "out".
    const std::vector<std::string> parent = Entries(f.parent);
    if (parent.size() != 1 || parent[0] != "out")
        __builtin_trap();
    const std::vector<std::string> written = Entries(f.folder);
    if (result != SchemaShift::CZipAndUnzip::kOk && !written.empty())
        __builtin_trap();
    for (const std::string &name : written) {
        const std::string path = f.folder + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link fails S_ISREG even when it points to a
        // regular file.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0777) != 0600)
            __builtin_trap();
        // The next run needs an empty folder, or its failure check would blame that run for these
        // files.
        unlink(path.c_str());
    }
    return 0;
}
