// The real program and its configuration files: what a first start makes,
// what a second start leaves, what a refused second instance leaves, a first
// start whose cloud values are a FIFO, and an import's file that a take-back
// could not remove.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <QProcess>

#include "ProgramFixture.h"
#include "schemashift/ZipAndUnzip.h"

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
    ASSERT_TRUE(WaitForLog("log", "ShowMainWindow Success.")) << Log();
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
    ASSERT_TRUE(first->waitForFinished(kProcessBoundMs));
    EXPECT_EQ(0, first->exitCode());
}

// The cloud application's values are read as every working file is: a FIFO
// where they belong does not hold a first start up. It finishes, and says
// why its cloud items are empty, on screen and in the log.
TEST_F(ProgramTest, AFirstStartWithAFifoForTheCloudValuesFinishesAndSaysWhy)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string values = m_dir + "SkyvaneOpenSDKApp.conf";
    ASSERT_TRUE(fs::remove(values));
    ASSERT_EQ(0, ::mkfifo(values.c_str(), 0600));
    QProcessEnvironment env = Environment(server, true);
    env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
    std::string output;
    EXPECT_EQ(0, Run(env, &output)) << output;
    const std::string why = "\"SkyvaneOpenSDKApp.conf\" in the program folder is not the folder or file the program "
                            "keeps there, and nothing is read or changed through it";
    const std::string log = Log();
    EXPECT_NE(std::string::npos,
              log.find("Message [TalvixRuda] " + why + ": the cloud application's values are not filled into "
                                                       "Setup.xml."))
        << log;
    EXPECT_NE(std::string::npos, log.find("Failed to read the cloud application values [SkyvaneOpenSDKApp.conf]: " +
                                          why + "."))
        << log;
    EXPECT_TRUE(fs::is_fifo(values));
}

// A configuration import that the start cannot place whole is taken back out
// of maintain/; when the disk fails the take-back's removal of
// "maintain/Setup.xml", the start's box names that file as staying there.
// It is of the import set aside, which no start applies: the next start
// takes it back out and merges nothing of it.
TEST_F(ProgramTest, AnImportsFileATakeBackCouldNotRemoveIsToldAndNeverMerged)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::string output;
    ASSERT_EQ(0, Run(Environment(server, true, "log-first"), &output)) << output;

    // The archive: a configuration of its own, this copy's set-up and a layout.
    const std::string source = m_root + "/source/";
    fs::create_directories(source);
    std::ofstream(source + "Setup.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ClientConfig Version=\"2.7.0.1\">"
           "<Item9><Value>imported-value</Value></Item9></ClientConfig>\n";
    fs::copy_file(m_dir + "DESetup.xml", source + "DESetup.xml");
    std::ofstream(source + "CustomWidgetLayout.xml") << "<Config><Imported/></Config>\n";
    const std::string archive = m_root + "/configuration.zip";
    ASSERT_EQ(SchemaShift::CZipAndUnzip::kOk,
              SchemaShift::CZipAndUnzip::CompressFromFilesToZip(
                  archive, {source + "Setup.xml", source + "DESetup.xml", source + "CustomWidgetLayout.xml"}, -1, ""));
    QProcess import;
    import.setProcessChannelMode(QProcess::MergedChannels);
    import.start(QStringLiteral(TALVIX_RESTORE_CHILD),
                 {"import", QString::fromStdString(m_dir), QString::fromStdString(archive)});
    ASSERT_TRUE(import.waitForFinished(kProcessBoundMs));
    ASSERT_EQ(0, import.exitCode()) << import.readAll().toStdString();

    // Just before "Setup.xml" goes in, the folder the layout went to is moved
    // away: the placement is not whole, and is taken back.
    QProcessEnvironment env = Environment(server, true, "log-failed");
    env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
    env.insert("LD_PRELOAD", TALVIX_KILL_SHIM);
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    env.insert("KILLSHIM_HOOK", QString::fromStdString("linkat " + m_dir + "maintain/Setup.xml rename " + m_dir +
                                                       "maintain/WidgetLayout " + m_root + "/away"));
    env.insert("KILLSHIM_FAIL",
               QString::fromStdString("unlinkat " + std::to_string(EIO) + " " + m_dir + "maintain/Setup.xml"));
    ASSERT_EQ(0, Run(env, &output)) << output;
    ASSERT_TRUE(fs::exists(m_root + "/away")) << "the hook did not fire";
    const std::string failed = Log("log-failed");
    EXPECT_NE(std::string::npos, failed.find("Message [TalvixRuda] The import was not taken over")) << failed;
    EXPECT_NE(std::string::npos, failed.find("These files of it could not be taken back out of maintain/ and stay "
                                             "there, never taken over (a later start takes them out once it can): "
                                             "Setup.xml (Input/output error)."))
        << failed;
    // The same start's configuration step cannot remove it either: told, and
    // logged once however often the step looks at it.
    const std::string stays = "ERROR Talvix.CConfigUpgradeManager - The configuration file maintain/Setup.xml is of "
                              "an import set aside and is not taken over; it could not be taken back out of "
                              "maintain/ (Input/output error) and stays there.";
    const size_t first = failed.find(stays);
    EXPECT_NE(std::string::npos, first) << failed;
    EXPECT_EQ(std::string::npos, failed.find(stays, first + 1)) << failed;
    EXPECT_TRUE(fs::exists(m_dir + "maintain/Setup.xml"));
    EXPECT_EQ(std::string::npos, ReadWholeFile(m_dir + "Setup.xml").find("imported-value"));

    ASSERT_EQ(0, Run(Environment(server, true, "log-next"), &output)) << output;
    const std::string next = Log("log-next");
    EXPECT_NE(std::string::npos, next.find("Message [TalvixRuda] The configuration file maintain/Setup.xml of an "
                                           "import set aside was taken back out of maintain/ and is not taken over."))
        << next;
    EXPECT_EQ(std::string::npos, ReadWholeFile(m_dir + "Setup.xml").find("imported-value"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
    EXPECT_NE(std::string::npos,
              ReadWholeFile(m_dir + "maintain/import.failed/files/Setup.xml").find("imported-value"));
}
