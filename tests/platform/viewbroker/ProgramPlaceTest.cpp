// The one rule for what in the program folder is the program's own, on a
// program folder of the test's own with the user's links, files and folders
// where the program keeps others.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <QTemporaryDir>

#include "FifoWaitBound.h"
#include "SocketAt.h"
#include "WithoutFileRights.h"
#include "viewbroker/FolderAt.h"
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
        fs::create_directory_symlink(m_user + "folder", m_program + "maintain/import");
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
        {"maintain/import", PlaceKind::kFolder, PlaceState::kForeign, "maintain/import"},
        {"maintain/DESetup.xml", PlaceKind::kFile, PlaceState::kForeign, "maintain/DESetup.xml"},
        {"maintain/dangling.xml", PlaceKind::kFile, PlaceState::kForeign, "maintain/dangling.xml"},
        // A link on the way, to a folder of the program's own or of the user's.
        {"maintain/import/manifest", PlaceKind::kFile, PlaceState::kForeign, "maintain/import"},
        {"again/Setup.xml", PlaceKind::kFile, PlaceState::kForeign, "again"},
        // The wrong kind where the program keeps the other.
        {"Setup.xml", PlaceKind::kFile, PlaceState::kForeign, "Setup.xml"},
        {"map", PlaceKind::kFolder, PlaceState::kForeign, "map"},
        {"map/door.jpg", PlaceKind::kFile, PlaceState::kForeign, "map"},
        {"maintain/Setup.xml", PlaceKind::kFolder, PlaceState::kForeign, "maintain/Setup.xml"},
        // A working file, but of the wrong kind: a link changes nothing there.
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

// The working files and folders, and the shipped defaults, may be the
// operator's links: looked at through them, to what is there in the end;
// only the wrong kind there is not the program's own. What cannot be looked
// at is told with its error, never as a link.
TEST_F(ProgramPlaceTest, WorkingPlacesAreLookedAtThroughTheOperatorsLinks)
{
    fs::create_symlink(m_user + "file.xml", m_program + "DESetup.xml");
    fs::create_symlink(m_user + "later.xml", m_program + "ServerConfg.xml");
    fs::create_symlink("ClientRestore.xml", m_program + "ClientRestore.xml");
    fs::create_symlink(m_user + "file.xml", m_program + "maintain/Setup.xml.benchmark");
    std::ofstream(m_program + "Entity") << "a database";
    fs::create_directory_symlink(m_user + "folder", m_program + "Local");
    const struct {
        const char *relative;
        PlaceKind kind;
        PlaceState state;
        bool linked;
        int error;
    } cases[] = {
        {"WidgetLayout", PlaceKind::kFolder, PlaceState::kOwn, true, 0},
        {"WidgetLayout/CustomWidgetLayout.xml", PlaceKind::kFile, PlaceState::kMissing, true, 0},
        {"DESetup.xml", PlaceKind::kFile, PlaceState::kOwn, true, 0},
        {"ServerConfg.xml", PlaceKind::kFile, PlaceState::kMissing, true, 0}, // the save makes its file
        {"ClientRestore.xml", PlaceKind::kFile, PlaceState::kUnreachable, true, ELOOP},
        {"maintain/Setup.xml.benchmark", PlaceKind::kFile, PlaceState::kOwn, true, 0},
        {"Entity", PlaceKind::kFile, PlaceState::kOwn, false, 0},
        {"Setup.xml", PlaceKind::kFile, PlaceState::kForeign, false, 0},
        {"Local", PlaceKind::kFile, PlaceState::kForeign, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_TRUE(ViewBroker::IsWorkingPlace(c.relative));
        const ViewBroker::CProgramPlace place = ViewBroker::InspectProgramPlace(m_program, c.relative, c.kind);
        EXPECT_EQ(c.state, place.state);
        EXPECT_TRUE(place.working);
        EXPECT_EQ(c.linked, place.linked);
        EXPECT_EQ(c.error, place.error);
        const std::string told = ViewBroker::ProgramPlaceText(place, c.relative).toStdString();
        EXPECT_EQ(std::string::npos, told.find("is a link")) << told;
        if (c.state == PlaceState::kForeign) {
            EXPECT_EQ("\"" + std::string(c.relative) + "\" in the program folder is not the folder or file the "
                      "program keeps there, and nothing is read or changed through it", told);
        }
        if (c.state == PlaceState::kUnreachable) {
            EXPECT_EQ("\"ClientRestore.xml\" in the program folder could not be looked at: " +
                          std::string(std::strerror(ELOOP)), told);
        }
    }
    // The shipped defaults are working places by their place, not by their
    // name's ending.
    for (const char *restore : {"maintain", "maintain/import", "maintain/Setup.xml", "maintain/WidgetLayout",
                                "maintain/WidgetLayout/CustomWidgetLayout.xml", "map", "map/door.jpg", "again",
                                "maintain/import/x.benchmark", "maintain/import/files/Setup.xml.benchmark",
                                "Setup.xml.benchmark", "map/Setup.xml.benchmark", "Setup.xml/x", "logs"})
        EXPECT_FALSE(ViewBroker::IsWorkingPlace(restore)) << restore;
    for (const char *working : {"log/client.log", "schema/deep/Entity.sql", "maintain/DESetup.xml.benchmark"})
        EXPECT_TRUE(ViewBroker::IsWorkingPlace(working)) << working;
    EXPECT_TRUE(fs::is_symlink(m_program + "DESetup.xml"));
    EXPECT_FALSE(fs::exists(m_user + "later.xml")) << "looking makes nothing";
}

// A shipped default's folder, maintain/, is a restore place: a link there
// (or on the way to a name that only ends like a default) leads to the
// user's, and nothing is read through it, whatever lies behind it.
TEST_F(ProgramPlaceTest, AShippedDefaultIsNeverLookedAtThroughALinkedRestoreFolder)
{
    std::ofstream(m_user + "folder/Setup.xml.benchmark") << "<ClientConfig/>";
    std::ofstream(m_user + "folder/x.benchmark") << "<ClientConfig/>";
    const std::string other = m_tmp.path().toStdString() + "/other/";
    fs::create_directories(other);
    fs::create_directory_symlink(m_user + "folder", other + "maintain");
    const struct {
        std::string program;
        const char *relative;
        const char *step;
    } cases[] = {
        {other, "maintain/Setup.xml.benchmark", "maintain"},
        {m_program, "maintain/import/x.benchmark", "maintain/import"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.relative);
        const ViewBroker::CProgramPlace place = ViewBroker::InspectProgramPlace(c.program, c.relative, PlaceKind::kFile);
        EXPECT_EQ(PlaceState::kForeign, place.state);
        EXPECT_EQ(c.step, place.step);
        EXPECT_FALSE(place.linked);
        EXPECT_EQ(ViewBroker::ProgramPlaceRefusal(c.step), ViewBroker::ProgramPlaceText(place, c.relative));
    }
}

// What reading a working file finds, decided on what was opened: through
// the operator's links; what is no regular file is not read (a FIFO is
// never waited on); one that cannot be opened or read is not damaged.
TEST_F(ProgramPlaceTest, AWorkingFileIsReadThroughItsLinksAndWhatCannotBeReadIsToldWithItsError)
{
    std::ofstream(m_user + "big.xml") << std::string(40, 'x');
    std::ofstream(m_user + "theirs.xml") << "<Config/>";
    fs::create_symlink(m_user + "file.xml", m_program + "DESetup.xml");
    fs::create_symlink(m_user + "gone.xml", m_program + "ServerConfg.xml");
    // Reading the memory of this process at address 0 fails with EIO.
    fs::create_symlink("/proc/self/mem", m_program + "Device");
    const std::string socketPath = m_program + "System";
    const int socket = talvix::test::BindUnixSocketAt(socketPath);
    ASSERT_GE(socket, 0) << std::strerror(errno);
    const struct {
        std::string path;
        size_t max;
        ViewBroker::WorkingRead read;
        int error;
        std::string data;
    } cases[] = {
        {m_program + "DESetup.xml", 100, ViewBroker::WorkingRead::kRead, 0, "<Config/>"},
        {m_user + "big.xml", 10, ViewBroker::WorkingRead::kRead, 0, std::string(11, 'x')},
        {m_program + "ClientRestore.xml", 100, ViewBroker::WorkingRead::kMissing, ENOENT, ""},
        {m_program + "ServerConfg.xml", 100, ViewBroker::WorkingRead::kMissing, ENOENT, ""},
        {m_program + "Setup.xml", 100, ViewBroker::WorkingRead::kWrongKind, 0, ""},
        {m_program + "maintain/fifo", 100, ViewBroker::WorkingRead::kWrongKind, 0, ""},
        {socketPath, 100, ViewBroker::WorkingRead::kWrongKind, ENXIO, ""},
        {m_program + "map/x", 100, ViewBroker::WorkingRead::kWrongKind, ENOTDIR, ""},
        {m_program + "Device", 100, ViewBroker::WorkingRead::kUnreadable, EIO, ""},
        {m_user + "theirs.xml", 100, ViewBroker::WorkingRead::kUnreadable, EACCES, ""},
    };
    ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(m_user + "theirs.xml"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        QByteArray data = "stale";
        int error = -1;
        ViewBroker::WorkingRead read;
        {
            const talvix::test::FifoWaitBound fifo(m_program + "maintain/fifo");
            const talvix::test::WithoutFileRights rights;
            ASSERT_TRUE(rights.Holds());
            read = ViewBroker::ReadWorkingFile(QString::fromStdString(c.path), c.max, data, error);
            EXPECT_FALSE(fifo.Waited()) << fifo.Text();
        }
        EXPECT_EQ(c.read, read);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(c.data, data.toStdString());
    }
    ::close(socket);
    EXPECT_EQ("\"Device\" in the program folder could not be read (" + std::string(std::strerror(EIO)) +
                  "), and it is left as it is",
              ViewBroker::WorkingFileUnreadable("Device", EIO).toStdString());
}

// What stands where a file belongs and is not read is told in the words
// its place is looked at with, so that a box that says both says it once:
// a FIFO of maintain/ as a restore place (never a working file), a folder
// where a working file belongs as a working place.
TEST_F(ProgramPlaceTest, AFileNotReadIsToldInTheWordsOfItsPlace)
{
    for (const char *relative : {"maintain/fifo", "Setup.xml"}) {
        SCOPED_TRACE(relative);
        const ViewBroker::CProgramPlace place =
            ViewBroker::InspectProgramPlace(m_program, relative, PlaceKind::kFile);
        ASSERT_EQ(PlaceState::kForeign, place.state);
        EXPECT_EQ(ViewBroker::ProgramPlaceText(place, relative),
                  ViewBroker::WorkingFileNotRead(ViewBroker::WorkingRead::kWrongKind, relative, 0));
    }
    EXPECT_EQ(
        ViewBroker::ProgramPlaceRefusal("maintain/fifo"),
        ViewBroker::WorkingFileNotRead(ViewBroker::WorkingRead::kWrongKind, "maintain/fifo", 0));
}

// The restore's places that cannot be looked at are told so, with the error.
TEST_F(ProgramPlaceTest, ARestorePlaceThatCannotBeLookedAtIsToldSoNeverAsALink)
{
    ViewBroker::CProgramPlace place;
    place.state = PlaceState::kUnreachable;
    place.error = EACCES;
    EXPECT_EQ("\"maintain/import\" in the program folder could not be looked at: " + std::string(std::strerror(EACCES)),
              ViewBroker::ProgramPlaceText(place, "maintain/import").toStdString());
    place.step = "maintain";
    EXPECT_EQ("\"maintain\" in the program folder could not be looked at: " + std::string(std::strerror(EACCES)),
              ViewBroker::ProgramPlaceText(place, "maintain/import").toStdString());
    place.state = PlaceState::kForeign;
    EXPECT_EQ(ViewBroker::ProgramPlaceRefusal("maintain"), ViewBroker::ProgramPlaceText(place, "maintain/import"));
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
        {"maintain/import", ENOTDIR},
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

// What stands at a place is what a step saw there only while it is that
// very entry, reached with no link on the way and none at the place: a
// link to it, a folder put in its place, or one moved there from elsewhere
// is not.
TEST_F(ProgramPlaceTest, WhatAStepSawIsAtAPlaceOnlyAsThatVeryEntryReachedWithoutALink)
{
    const auto seen = [](const std::string &path) {
        struct stat st;
        EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
        return ViewBroker::FolderId::Of(st);
    };
    const ViewBroker::FolderId layout = seen(m_program + "maintain/WidgetLayout");
    const ViewBroker::FolderId setup = seen(m_program + "maintain/Setup.xml");
    const ViewBroker::FolderId user = seen(m_user + "folder");
    const int program = ::open(m_program.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(program, 0);
    const struct {
        const char *relative;
        ViewBroker::FolderId id;
        bool at;
    } cases[] = {
        {"maintain/WidgetLayout", layout, true},
        {"maintain/Setup.xml", setup, true},
        {"maintain/Setup.xml", layout, false},               // another entry
        {"maintain/Setup.xml", ViewBroker::FolderId(), false}, // none was seen
        {"maintain/import", user, false},                     // a link to the very folder seen
        {"WidgetLayout", user, false},
        {"again/WidgetLayout", layout, false},                // a link on the way
        {"maintain/gone", setup, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewBroker::IsSeenAt(program, c.relative, c.id), c.at) << c.relative;

    // The folder seen moved away and another made in its place.
    fs::rename(m_program + "maintain/WidgetLayout", m_program + "maintain/moved");
    fs::create_directory(m_program + "maintain/WidgetLayout");
    EXPECT_FALSE(ViewBroker::IsSeenAt(program, "maintain/WidgetLayout", layout));
    EXPECT_TRUE(ViewBroker::IsSeenAt(program, "maintain/moved", layout));
    ::close(program);
}
