#pragma once
// While it lives, the temporary folder (TMPDIR) of the processes the test
// starts is a folder inside the test's own. A child that is ended before it
// cleans up (a death test's child, ended by its signal) leaves what it made
// there, and the test's removal of its own folder takes it: a test leaves
// nothing outside its folder.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace talvix {
namespace test {

class CChildTemp
{
public:
    // folder: inside the test's own; made here.
    explicit CChildTemp(const std::string &folder)
    {
        const char *old = ::getenv("TMPDIR");
        m_had = old != nullptr;
        m_old = old != nullptr ? old : "";
        std::filesystem::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~CChildTemp()
    {
        if (m_had)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    CChildTemp(const CChildTemp &) = delete;
    CChildTemp &operator=(const CChildTemp &) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace test
} // namespace talvix
