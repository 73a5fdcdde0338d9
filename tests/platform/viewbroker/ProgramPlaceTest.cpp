// The one rule for what in the program folder is the program's own, on a
// program folder of the test's own with the user's links, files and folders
// where the program keeps others.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <QTemporaryDir>

#include "viewbroker/ProgramPlace.h"

using ViewBroker::PlaceKind;
using ViewBroker::PlaceState;
namespace fs = std::filesystem;

namespace {

class ProgramPlaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_user = m_tmp.path().toStdString() + "/user/";
        m_program = m_tmp.path().toStdString() + "/program/";
        fs::create_directories(m_user + "folder");
        std::ofstream(m_user + "file.xml") << "<Config/>";
        fs::create_directories(m_program + "maintain/WidgetLayout");
        fs::create_directories(m_program + "Setup.xml"); // a folder where a file belongs
        std::ofstream(m_program + "maintain/Setup.xml") << "<ClientConfig/>";
        std::ofstream(m_program + "map") << "a file where a folder belongs";
        fs::create_directory_symlink(m_user + "folder", m_program + "WidgetLayout");
        fs::create_symlink(m_user + "file.xml", m_program + "maintain/DESetup.xml");
        fs::create_symlink(m_user + "gone.xml", m_program + "maintain/dangling.xml");
        fs::create_directory_symlink(m_program + "maintain", m_program + "again");
        ASSERT_EQ(0, mkfifo((m_program + "maintain/fifo").c_str(), 0600));
    }

    QTemporaryDir m_tmp;
    std::string m_user, m_program;
};

} // namespace

TEST_F(ProgramPlaceTest, OnlyRealFoldersAndFilesWithNoLinkOnTheWayAreTheProgramsOwn)
{
    const struct {
        const char *relative;
        PlaceKind kind;
        PlaceState state;
        const char *step; // the step that decided
    } cases[] = {
        {"maintain", PlaceKind::kFolder, PlaceState::kOwn, ""},
        {"maintain/WidgetLayout", PlaceKind::kFolder, PlaceState::kOwn, ""},
        {"maintain/Setup.xml", PlaceKind::kFile, PlaceState::kOwn, ""},
        {"", PlaceKind::kFolder, PlaceState::kOwn, ""},
        // Missing: made as the program's own by the caller.
        {"maintain/WidgetLayout/CustomWidgetLayout.xml", PlaceKind::kFile, PlaceState::kMissing,
         "maintain/WidgetLayout/CustomWidgetLayout.xml"},
        {"maintain/map/door.jpg", PlaceKind::kFile, PlaceState::kMissing, "maintain/map"},
        // A link at the last step, of either kind, and one that leads nowhere.
        {"WidgetLayout", PlaceKind::kFolder, PlaceState::kForeign, "WidgetLayout"},
        {"maintain/DESetup.xml", PlaceKind::kFile, PlaceState::kForeign, "maintain/DESetup.xml"},
        {"maintain/dangling.xml", PlaceKind::kFile, PlaceState::kForeign, "maintain/dangling.xml"},
        // A link on the way, to a folder of the program's own or of the user's.
        {"WidgetLayout/CustomWidgetLayout.xml", PlaceKind::kFile, PlaceState::kForeign, "WidgetLayout"},
        {"again/Setup.xml", PlaceKind::kFile, PlaceState::kForeign, "again"},
        // The wrong kind where the program keeps the other.
        {"Setup.xml", PlaceKind::kFile, PlaceState::kForeign, "Setup.xml"},
        {"map", PlaceKind::kFolder, PlaceState::kForeign, "map"},
        {"map/door.jpg", PlaceKind::kFile, PlaceState::kForeign, "map"},
        {"maintain/Setup.xml", PlaceKind::kFolder, PlaceState::kForeign, "maintain/Setup.xml"},
        {"maintain/fifo", PlaceKind::kFile, PlaceState::kForeign, "maintain/fifo"},
        {"", PlaceKind::kFile, PlaceState::kForeign, ""},
        // Names that are no place of the program's.
        {"maintain/../Setup.xml", PlaceKind::kFile, PlaceState::kForeign, "maintain/../Setup.xml"},
        {"maintain//Setup.xml", PlaceKind::kFile, PlaceState::kForeign, "maintain//Setup.xml"},
        {"/etc/passwd", PlaceKind::kFile, PlaceState::kForeign, "/etc/passwd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.relative);
        for (const std::string &program : {m_program, m_program.substr(0, m_program.size() - 1)}) {
            const ViewBroker::CProgramPlace place = ViewBroker::InspectProgramPlace(program, c.relative, c.kind);
            EXPECT_EQ(c.state, place.state) << program;
            EXPECT_EQ(c.step, place.step);
        }
        const ViewBroker::CProgramPlace place = ViewBroker::InspectProgramPath(
            QString::fromStdString(m_program), QString::fromStdString(m_program + c.relative), c.kind);
        if (c.relative[0] != '/') {
            EXPECT_EQ(c.state, place.state) << "as a path";
            EXPECT_EQ(c.step, place.step);
        }
    }
    // Nothing of it was changed by looking, and the FIFO was never waited on.
    EXPECT_TRUE(fs::is_symlink(m_program + "WidgetLayout"));
    EXPECT_TRUE(fs::is_empty(m_user + "folder"));

    // Where the folder cannot be passed through, nothing is said about it.
    ASSERT_EQ(0, chmod((m_program + "maintain").c_str(), 0));
    if (access((m_program + "maintain/Setup.xml").c_str(), F_OK) != 0) { // not as root
        const ViewBroker::CProgramPlace place =
            ViewBroker::InspectProgramPlace(m_program, "maintain/WidgetLayout/CustomWidgetLayout.xml", PlaceKind::kFile);
        EXPECT_EQ(PlaceState::kUnreachable, place.state);
        EXPECT_EQ(EACCES, place.error);
        EXPECT_FALSE(place.MayWrite());
    }
    ASSERT_EQ(0, chmod((m_program + "maintain").c_str(), 0700));
}

TEST_F(ProgramPlaceTest, AFolderIsOpenedForItsEntriesOnlyWhenNoStepIsALink)
{
    const int program = ::open(m_program.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(program, 0);
    const struct {
        const char *relative;
        int error; // 0: opened
    } cases[] = {
        {"", 0},
        {"maintain/WidgetLayout", 0},
        {"maintain/none", ENOENT},
        {"WidgetLayout", ENOTDIR},
        {"again/WidgetLayout", ENOTDIR},
        {"map", ENOTDIR},
        {"maintain/..", ENOTDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.relative);
        errno = 0;
        const int folder = ViewBroker::OpenProgramFolder(program, c.relative);
        const int error = errno;
        if (c.error == 0) {
            ASSERT_GE(folder, 0);
            struct stat st;
            ASSERT_EQ(0, fstat(folder, &st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(FD_CLOEXEC, fcntl(folder, F_GETFD) & FD_CLOEXEC);
            ::close(folder);
        } else {
            EXPECT_EQ(-1, folder);
            EXPECT_TRUE(error == c.error || (c.error == ENOTDIR && error == ELOOP)) << error;
        }
    }
    ::close(program);
}
