#pragma once
// A temporary of the private-file writer as a kill leaves it: the writer runs
// in a child process that the file-size limit kills in the middle of its
// write.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "vyr/vyr.h"

namespace Talvix {
namespace test {

// The temporary's path, beside path; empty (and the test failed) when the
// writer was not killed or left nothing.
inline std::string LeaveTemporaryOfAKilledWrite(const std::string &path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit none {0, 0};
        const struct rlimit small {4096, 4096};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &small);
        const std::string data(1 << 20, 'x');
        VYR_WritePrivateFile(path.c_str(), data.data(), data.size(), 0);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGXFSZ) {
        ADD_FAILURE() << "the writer of " << path << " was not killed: " << status;
        return std::string();
    }
    const std::filesystem::path target(path);
    const std::string prefix = target.filename().string() + VYR_PRIVATE_TEMP_MARK;
    for (const auto &entry : std::filesystem::directory_iterator(target.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            return entry.path().string();
    ADD_FAILURE() << "the killed writer of " << path << " left nothing";
    return std::string();
}

} // namespace test
} // namespace Talvix
