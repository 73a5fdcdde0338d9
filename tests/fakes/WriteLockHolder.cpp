/*
 * Starts the holder program with pipes on its standard input and output, and blocks until it says
 * whether it has the lock. The object keeps the input pipe's write end, whose closing ends the
 * hold. Release closes it, then reaps the child.
 */
#include "WriteLockHolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

namespace talvix {
namespace test {

WriteLockHolder::WriteLockHolder(const std::string &path, Hold hold)
{
    int toHolder[2], fromHolder[2];
    // Close-on-exec keeps the child from inheriting its own input's write end, which would hide
    // the end of file from it.
    if (pipe2(toHolder, O_CLOEXEC) != 0)
        return;
    if (pipe2(fromHolder, O_CLOEXEC) != 0) {
        close(toHolder[0]);
        close(toHolder[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHolder[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromHolder[1], STDOUT_FILENO);
    char program[] = TALVIX_WRITE_LOCK_HOLDER;
    std::string file = path;
    char exclusive[] = "exclusive";
    char reads[] = "read";
    char flocks[] = "flock";
    // For Hold::Write the third entry is nullptr, so the holder sees argc 2.
    char *argv[] = {program, &file[0],
                    hold == Hold::Whole  ? exclusive
                    : hold == Hold::Read ? reads
                    : hold == Hold::Flock ? flocks
                                          : nullptr,
                    nullptr};
    if (posix_spawn(&m_pid, program, &actions, nullptr, argv, environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toHolder[0]);
    // With this copy open, a holder that ended without a word would leave the read below waiting
    // forever.
    close(fromHolder[1]);
    m_toHolder = toHolder[1];
    // "held", or nothing when it could not take the lock and ended.
    std::string said;
    char c;
    ssize_t n;
    while ((n = read(fromHolder[0], &c, 1)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && (said += c).back() == '\n')
            break;
    close(fromHolder[0]);
    m_held = m_pid > 0 && said == "held\n";
}

void WriteLockHolder::Release()
{
    // Closed before waitpid, since a holder with the lock waits for the end of its input.
    if (m_toHolder >= 0) {
        close(m_toHolder);
        m_toHolder = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_held = false;
}

} // namespace test
} // namespace talvix
