#pragma once
// The program folder's own lock: the running instance holds an exclusive
// flock on a file in the folder for as long as it lives, so that a second
// start on the same folder is refused whichever user or runtime folder it
// has. The kernel lets go of the lock when its holder dies, killed or not;
// the file itself stays in the folder between runs.
#include <QString>

namespace Talvix {

class CProgramFolderLock
{
public:
    enum class State {
        kHeld,        // this object holds the folder
        kInUse,       // another holder has it
        kReadOnly,    // the folder cannot be written (a read-only mount, no write permission)
        kUnavailable, // the folder cannot hold the lock (no locks on its file system, ...)
    };
    // The lock file in the program folder.
    static constexpr const char *kFileName = "TalvixRuda.lock";

    // Tries at once and never waits. programDir ends with '/'.
    explicit CProgramFolderLock(const QString &programDir);
    ~CProgramFolderLock();
    CProgramFolderLock(const CProgramFolderLock &) = delete;
    CProgramFolderLock &operator=(const CProgramFolderLock &) = delete;

    State GetState() const { return m_state; }
    // The lock file's path.
    QString GetPath() const { return m_strPath; }
    // Why the lock is unavailable or the folder read-only; empty otherwise.
    QString GetError() const { return m_strError; }

private:
    QString m_strPath;
    int m_fd = -1;
    State m_state = State::kUnavailable;
    QString m_strError;
};

} // namespace Talvix
