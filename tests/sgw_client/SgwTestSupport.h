#pragma once
// Shared helpers of the gateway client tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "sgw_client.h"
#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_state.h"

namespace sgwtest {

class TempDir
{
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sgw_test_XXXXXX").string();
        const char *p = ::mkdtemp(&tmpl[0]);
        m_path = p ? p : "";
    }
    ~TempDir()
    {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// Each test gets a host folder of its own and leaves the library stopped,
// whatever it did, so the tests also run one after another in one process.
class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char cwd[4096];
        m_oldCwd = ::getcwd(cwd, sizeof(cwd)) ? cwd : "/";
        sgw::SetHostFolderForTest(m_host.path());
        // Log settings outlive a stop; each test starts from the defaults.
        std::lock_guard<std::mutex> lock(sgw::State().settingsMutex);
        sgw::State().logSettings = SgwLogSettings();
    }
    void TearDown() override
    {
        for (int i = 0; i < 100 && sgw::IsInited(); ++i)
            SGW_Fini();
        sgw::SetTimeScaleForTest(1000, 1000, 1000);
        sgw::SetHostFolderForTest(std::string());
        if (::chdir(m_oldCwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_oldCwd;
    }

    // Starts the library with its log lines in "sgw.log" of the host folder.
    void StartWithLogFile()
    {
        WriteAll(m_host / "log_config.xml", "<LogConfig><RollbackMode>0</RollbackMode><RollbackSize>50</RollbackSize>"
                                            "<LogPath></LogPath><LogName>sgw.log</LogName></LogConfig>");
        ASSERT_EQ(0, SGW_Init());
    }
    std::string LogText() const { return ReadAll(m_host / "sgw.log"); }

    TempDir m_host;
    std::string m_oldCwd;
};

} // namespace sgwtest
