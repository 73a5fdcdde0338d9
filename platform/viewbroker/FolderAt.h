#pragma once
// Folders of the program folder, walked, emptied and flushed. Steps are
// taken through the descriptors of the folders they looked at: what a step
// saw at a name (fstatat) is what it opens, lists, changes and flushes,
// whatever comes to stand at that name afterwards. A link or a folder of
// the user's put there meanwhile is never acted on. What goes by path (the
// files the database library and the plug-ins open by name) is looked at by
// path, never through a link at its last step.
#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "viewbroker/ProgramPlace.h"

namespace ViewBroker {

// Which folder or file it is, whatever its name now.
struct FolderId
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;

    static FolderId Of(const struct stat &st) { return {st.st_dev, st.st_ino, true}; }
    bool Is(const struct stat &st) const { return known && st.st_dev == dev && st.st_ino == ino; }
};

// The names in the open folder but "." and ".."; false with errno when it
// cannot be listed. The folder's descriptor stays open and where it was.
bool NamesAt(int folder, std::vector<std::string> &names);

// An entry of a folder, and the folder a look saw there earlier (id not
// known: none was there).
struct SeenFolder
{
    const char *name;
    FolderId id;
};

// Removes everything in the open folder, never through a link, and only
// the very folders seen in it: another that comes to stand in place of one
// is left whole, and its path (below folder, after prefix) goes to
// changed. The entry last of the folder, when given, goes only once all
// others are gone. The entry seen, when given, goes only while the folder
// seen there stands at it: anything else there is left whole, to changed.
// 0, or the error of the first removal that failed.
int EmptyFolderAt(int folder, const char *last, std::vector<std::string> &changed,
                  const std::string &prefix = std::string(), const SeenFolder *seen = nullptr);

// Removes the folder name in the open folder parent, seen there as seen (by
// fstatat), with everything in it; a link inside is removed itself, and no
// folder is taken through a link. Only the very folders seen go: another
// folder, or a link, that comes to stand in place of one is left whole with
// the folders that hold it, and its path (below parent, after prefix) goes
// to changed. 0, or the error of the first removal that failed.
int RemoveTreeAt(int parent, const std::string &name, const struct stat &seen, std::vector<std::string> &changed,
                 const std::string &prefix = std::string());

// Makes a fresh private folder (0700) in the open folder, named prefix and
// six letters or digits, as mkdtemp names one: its name, or an empty one
// with errno.
std::string MakeFreshFolderAt(int folder, const std::string &prefix);

// Whether anything is at path itself, and whether a regular file is (a link
// is not followed).
bool Exists(const std::string &path);
bool IsRegular(const std::string &path);

// A relative path that stays inside the folder it is joined to.
bool IsInsidePath(const std::string &path);

// Every regular file under folder (ending in '/'), as paths relative to it,
// sorted, its folders walked never through a link: 0, or why not. ENOTSUP
// when something else (a link, a device) is there, or when the folder
// itself is no real folder (ENOENT: none is there); the system's error when
// a folder in it could not be opened or listed (then it may hold more).
int ListFiles(const std::string &folder, std::vector<std::string> &files);

// The same for the open folder.
int ListFilesAt(int folder, std::vector<std::string> &files);

// Whether what stands at relative ("a/b/c") in the open folder is the
// folder or file seen: its folders taken never through a link, the last
// step not followed. The one look-and-compare of every step that acts only
// on what it saw there.
bool IsSeenAt(int folder, const std::string &relative, const FolderId &seen);

// The first free name of base in the open folder: base, "<base>.1",
// "<base>.2", ...
std::string FreeNameAt(int folder, const std::string &base);

// Removes the private-file writer's temporaries of name (regular files of
// the writer's names for it) from the open folder, which a write that a
// kill cut off leaves: false when one stays.
bool RemoveTemporariesOf(int folder, const std::string &name);

// Opens the folder name of the open folder parent for its entries, never
// through a link, and only when it is the folder seen there a moment
// before (by fstatat): its descriptor (close-on-exec), or -1 with
// errno (ENOENT: gone; ELOOP or ENOTDIR: a link, or no folder). changed
// says that another folder stands there now: it is left alone.
int OpenSeenFolderAt(int parent, const std::string &name, const FolderId &seen, bool &changed);

// 0 once what was done in the open folder is on the disk, else why not
// (VYR_FlushFolder's rule).
int FlushFolder(int folder);

// What the operator hears of a place of the program folder whose folder or
// file is no longer the one a step looked at: that step left it alone. No
// closing full stop.
QString ChangedPlaceText(const std::string &relative);

// The folders below the program folder that one step acts in, each opened
// once by the program's one rule (every step a real folder, never a link)
// and kept open: every change and flush goes through the very folder that
// was looked at, wherever it is moved meanwhile.
class CProgramFolders
{
public:
    explicit CProgramFolders(const std::string &program);
    ~CProgramFolders();
    CProgramFolders(const CProgramFolders &) = delete;
    CProgramFolders &operator=(const CProgramFolders &) = delete;

    // The program folder's path, as given: for what goes by path (the
    // databases, which the database library opens by name).
    const std::string &Path() const { return m_path; }
    // The program folder itself, open (-1 when it could not be opened).
    int Program() const { return m_program; }

    // The folder relative ("maintain/map"), opened step by step, made (mode
    // 0700) where missing when make is set: its descriptor, owned here, or
    // -1 and place says why: kMissing (not there; with error, it could not
    // be made), kForeign (a link, no folder, or not the folder seen a moment
    // before) or kUnreachable.
    int Open(const std::string &relative, bool make, CProgramPlace &place);
    // The folder relative as it stands (never made): its descriptor, or -1.
    int Open(const std::string &relative)
    {
        CProgramPlace place;
        return Open(relative, false, place);
    }
    // The same, but looked at afresh: the folder opened there before, and
    // those in it, are let go. For a step that decides on what stands there
    // now (a record of the folder it expects).
    int Look(const std::string &relative, bool make, CProgramPlace &place);
    // Whether every folder opened (or only the folder only and those on its
    // way, when given) still stands where it was opened; place names the
    // first that does not.
    bool StillInPlace(CProgramPlace &place, const std::string &only = std::string()) const;

private:
    struct Folder
    {
        int fd = -1;
        FolderId id;
    };
    int Parent(const std::string &relative) const;

    std::string m_path;
    int m_program = -1;
    int m_programError = 0;
    std::map<std::string, Folder> m_folders; // by relative path: a folder after those it is in
};

} // namespace ViewBroker
