#pragma once
// A disk that fails chosen file operations, in the child of a death test of
// the "threadsafe" style (the test program run again): while the object
// lives, processes started from this one load the kill shim, and Fail names
// what fails as the shim's KILLSHIM_FAIL lines ("<operation>[#N] <errno>
// <path>"). The child runs the test again from its start, so it names its
// own paths; the shim reads the lines at each call.
#include <cerrno>
#include <cstdlib>
#include <string>

namespace talvix {
namespace test {

class FailingDisk
{
public:
    explicit FailingDisk(const char *shim)
    {
        const char *sanitizer = std::getenv("ASAN_OPTIONS");
        m_hadSanitizer = sanitizer != nullptr;
        m_sanitizer = m_hadSanitizer ? sanitizer : "";
        // The shim comes before the sanitizer's runtime in the child.
        ::setenv("ASAN_OPTIONS", (m_sanitizer + ":verify_asan_link_order=0").c_str(), 1);
        ::setenv("LD_PRELOAD", shim, 1);
    }
    ~FailingDisk()
    {
        ::unsetenv("KILLSHIM_FAIL");
        ::unsetenv("LD_PRELOAD");
        if (m_hadSanitizer)
            ::setenv("ASAN_OPTIONS", m_sanitizer.c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }
    FailingDisk(const FailingDisk &) = delete;
    FailingDisk &operator=(const FailingDisk &) = delete;

    void Fail(const std::string &lines) const { ::setenv("KILLSHIM_FAIL", lines.c_str(), 1); }

    // The lines for a file at path kept aside as "<path>.bad" in folder (no
    // '/' at its end) whose move is made but neither flushed (the folder's
    // first flush fails) nor undone (the move back fails): there for now.
    static std::string KeptAsideForNow(const std::string &folder, const std::string &path)
    {
        const std::string eio = std::to_string(EIO);
        return "fsync#1 " + eio + " " + folder + "\nrenameat2#2 " + eio + " " + path + ".bad";
    }
    // The lines for a file at path whose move aside fails.
    static std::string NotKeptAside(const std::string &path) { return "renameat2 " + std::to_string(EIO) + " " + path; }

private:
    std::string m_sanitizer;
    bool m_hadSanitizer = false;
};

} // namespace test
} // namespace talvix
