#pragma once
// Another process that holds the write lock of a database file, for tests of
// writes that another program blocks. The lock is held from construction
// (when IsHeld) until Release or destruction. It may hold the whole file
// instead, or only a reader's lock (a read transaction: without a
// write-ahead log, no commit of another connection can finish under it),
// or only a whole-file flock() of another kind of program (a backup tool),
// which SQLite's own locks never meet.
#include <sys/types.h>

#include <string>

namespace talvix {
namespace test {

class WriteLockHolder
{
public:
    enum class Hold { Write, Whole, Read, Flock };
    explicit WriteLockHolder(const std::string &path, Hold hold = Hold::Write);
    ~WriteLockHolder() { Release(); }
    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

    bool IsHeld() const { return m_held; }
    // The holding process, which the kernel's lock list names.
    pid_t Pid() const { return m_pid; }
    // Rolls the holder's transaction back and waits for it to end.
    void Release();

private:
    pid_t m_pid = -1;
    int m_toHolder = -1; // its standard input: closing it lets go
    bool m_held = false;
};

} // namespace test
} // namespace talvix
