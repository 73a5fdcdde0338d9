// The real program and its configuration files: what a first start makes,
// what a second start leaves, and what a refused second instance leaves.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ProgramFixture.h"

using Talvix::test::CXServer;
using Talvix::test::ProgramTest;
using Talvix::test::ReadWholeFile;
namespace fs = std::filesystem;

namespace {

mode_t Mode(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

TEST_F(ProgramTest, AFirstStartMakesPrivateConfigurationFilesThatASecondStartLeavesAlone)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    ASSERT_FALSE(fs::exists(m_dir + "Setup.xml"));
    ASSERT_FALSE(fs::exists(m_dir + "DESetup.xml"));
    std::string output;
    ASSERT_EQ(0, Run(Environment(server, true), &output)) << output;
    EXPECT_EQ(0600u, Mode(m_dir + "Setup.xml"));
    EXPECT_EQ(0600u, Mode(m_dir + "DESetup.xml"));
    const std::string setup = ReadWholeFile(m_dir + "Setup.xml");
    const std::string desetup = ReadWholeFile(m_dir + "DESetup.xml");
    EXPECT_NE(std::string::npos, setup.find("BlackRedSkin")) << setup;

    ASSERT_EQ(0, Run(Environment(server, true, "log2"), &output)) << output;
    EXPECT_EQ(setup, ReadWholeFile(m_dir + "Setup.xml"));
    EXPECT_EQ(desetup, ReadWholeFile(m_dir + "DESetup.xml"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
}

TEST_F(ProgramTest, ARefusedSecondStartLeavesAPlantedMaintainCopyInPlace)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::unique_ptr<QProcess> first = Start(Environment(server, false));
    // Planted once the first instance's start has ended: what it does to the
    // folder from then on is the second start's doing.
    ASSERT_TRUE(WaitForLog("log", "ShowMainWindow Success.", 120000)) << Log();
    const std::string planted = "<ClientConfig Version=\"2.7.0.1\"><Item9><Value>m9</Value></Item9></ClientConfig>";
    std::ofstream(m_dir + "maintain/Setup.xml") << planted;
    const std::string setup = ReadWholeFile(m_dir + "Setup.xml");

    QProcessEnvironment second = Environment(server, true, "log2");
    second.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
    std::string output;
    EXPECT_EQ(255, Run(second, &output)) << output;
    EXPECT_EQ(planted, ReadWholeFile(m_dir + "maintain/Setup.xml"));
    EXPECT_EQ(setup, ReadWholeFile(m_dir + "Setup.xml"));

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(60000));
    EXPECT_EQ(0, first->exitCode());
}
