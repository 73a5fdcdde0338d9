// The start's clean-up on its own: what it removes and what it leaves, the
// user's files with names near the writer's, links, and folders it does not
// list.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KilledWrite.h"
#include "Leftovers.h"
#include "SocketAt.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LeftoversTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "talvixleftoversXXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(&tmpl[0]));
        m_root = tmpl;
        m_dir = m_root + "/bin/";
        m_outside = m_root + "/outside/";
        fs::create_directories(m_dir);
        fs::create_directories(m_outside);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void Write(const std::string &path, const std::string &text = "kept")
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    void Run() { Talvix::RemoveLeftoversOfKilledRuns(QString::fromStdString(m_dir)); }

    std::string m_root, m_dir, m_outside;
};

} // namespace

TEST_F(LeftoversTest, OnlyTheWritersTemporariesAndTheStagingFoldersInTheProgramsOwnFoldersGo)
{
    const std::string mark = VYR_PRIVATE_TEMP_MARK;
    // What the program's writers leave when killed.
    fs::create_directories(m_dir + "maintain/map");
    std::vector<std::string> removed = {
        Talvix::test::LeaveTemporaryOfAKilledWrite(m_dir + "Setup.xml"),
        Talvix::test::LeaveTemporaryOfAKilledWrite(m_dir + "maintain/map/plan.jpg"),
    };
    ASSERT_FALSE(removed[0].empty());
    ASSERT_FALSE(removed[1].empty());
    for (const char *name : {"WidgetLayout/CustomWidgetLayout.xml", "maintain/WidgetLayout/CustomWidgetLayout.xml"}) {
        removed.push_back(m_dir + name + mark + "Ab3dE9");
        Write(removed.back(), "half");
    }
    // An import's and an export's private folders, whole, with a link in
    // one whose target stays.
    Write(m_dir + "maintain/.import-Ab12Cd/files/Entity", "staged");
    Write(m_outside + "target.jpg", "outside");
    fs::create_symlink(m_outside + "target.jpg", m_dir + "maintain/.import-Ab12Cd/files/link.jpg");
    fs::create_symlink(m_outside, m_dir + "maintain/.import-Ab12Cd/linked-folder");
    Write(m_dir + "maintain/.export-qWeRtY/System", "copy");
    removed.push_back(m_dir + "maintain/.import-Ab12Cd");
    removed.push_back(m_dir + "maintain/.export-qWeRtY");

    // The user's: folders whatever their names, names near the writer's,
    // folders the writer does not write to, and what links lead to.
    const std::vector<std::string> kept = {
        "Trip.vyr-temp-photos/beach.jpg",
        "Album" + mark + "a1B2c3/sea.jpg",
        "old" + mark + "01.jpg",
        "Notes" + mark + "a1B2c",
        "Notes" + mark + "a1B2c3.txt",
        mark + "a1B2c3",
        "Pictures/snap.jpg" + mark + "a1B2c3",
        "Record/clip.mp4" + mark + "a1B2c3",
        "maintain/.import-Ab12C/Entity",
        "maintain/.import-Ab12Cd7/Entity",
        "maintain/.import-a_b-cd/Entity",
        "maintain/.export-a1B2c3.zip",
        ".import-Ab12Cd/Entity",
    };
    for (const std::string &file : kept)
        Write(m_dir + file);
    Write(m_dir + "maintain/.import-Zz99Yy", "a file of that name");
    Write(m_outside + "door.png" + mark + "a1B2c3", "outside");
    Write(m_outside + "Entity", "outside");
    fs::create_symlink(m_outside, m_dir + "map");
    fs::create_symlink(m_outside, m_dir + "maintain/.import-Xy12Zw");
    fs::create_symlink(m_outside + "target.jpg", m_dir + "link.jpg" + mark + "a1B2c3");

    Run();

    for (const std::string &path : removed)
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    for (const std::string &file : kept)
        EXPECT_EQ("kept", Read(m_dir + file)) << file;
    EXPECT_EQ("a file of that name", Read(m_dir + "maintain/.import-Zz99Yy"));
    EXPECT_TRUE(fs::is_symlink(m_dir + "map"));
    EXPECT_TRUE(fs::is_symlink(m_dir + "maintain/.import-Xy12Zw"));
    EXPECT_TRUE(fs::is_symlink(m_dir + "link.jpg" + mark + "a1B2c3"));
    for (const char *file : {"target.jpg", "Entity", "door.png.vyr-temp-a1B2c3"})
        EXPECT_EQ("outside", Read(m_outside + file)) << file;
}

TEST_F(LeftoversTest, ALinkedFolderOnTheWayIsNotFollowed)
{
    // "maintain" itself a link: nothing below it is the program's.
    Write(m_outside + ".import-Ab12Cd/Entity", "outside");
    Write(m_outside + ".export-Ab12Cd/System", "outside");
    Write(m_outside + "DESetup.xml" VYR_PRIVATE_TEMP_MARK "a1B2c3", "outside");
    Write(m_outside + "map/plan.jpg" VYR_PRIVATE_TEMP_MARK "a1B2c3", "outside");
    fs::create_symlink(m_outside, m_dir + "maintain");
    Run();
    EXPECT_EQ("outside", Read(m_outside + ".import-Ab12Cd/Entity"));
    EXPECT_EQ("outside", Read(m_outside + ".export-Ab12Cd/System"));
    EXPECT_EQ("outside", Read(m_outside + "DESetup.xml" VYR_PRIVATE_TEMP_MARK "a1B2c3"));
    EXPECT_EQ("outside", Read(m_outside + "map/plan.jpg" VYR_PRIVATE_TEMP_MARK "a1B2c3"));
}

// A working file the operator linked elsewhere is saved beside the file the
// link points to: a killed save's temporary there goes, named after that very
// file; nothing else in that folder does, nor anything beside a file that is
// no link's target.
TEST_F(LeftoversTest, AKilledSaveThroughALinkedWorkingFileLeavesNothingBesideItsFile)
{
    const std::string mark = VYR_PRIVATE_TEMP_MARK;
    fs::create_directories(m_outside + "layouts");
    Write(m_outside + "mine.xml", "<ClientConfig/>");
    fs::create_symlink(m_outside + "mine.xml", m_dir + "Setup.xml");
    fs::create_directory_symlink(m_outside + "layouts", m_dir + "WidgetLayout");
    const std::vector<std::string> removed = {
        Talvix::test::LeaveTemporaryOfAKilledWrite(m_outside + "mine.xml"),
        Talvix::test::LeaveTemporaryOfAKilledWrite(m_outside + "layouts/CustomWidgetLayout.xml"),
    };
    ASSERT_FALSE(removed[0].empty());
    ASSERT_FALSE(removed[1].empty());
    // The user's: another file's temporary, one of a name near the writer's,
    // a folder of the temporary's name, and a temporary of a file no link of
    // the program's points to.
    const std::vector<std::string> kept = {
        m_outside + "other.xml" + mark + "Ab3dE9",     m_outside + "mine.xml" + mark + "Ab3dE",
        m_outside + "mine.xml" + mark + "Ab3dE9x",     m_outside + "layouts/notes.txt" + mark + "Zz9Yy8",
        m_outside + "DESetup.xml" + mark + "Qq1Ww2",
    };
    for (const std::string &path : kept)
        Write(path);
    fs::create_directories(m_outside + "mine.xml" + mark + "Fold3r");
    Run();
    for (const std::string &path : removed)
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    for (const std::string &path : kept)
        EXPECT_EQ("kept", Read(path)) << path;
    EXPECT_TRUE(fs::is_directory(m_outside + "mine.xml" + mark + "Fold3r"));
    EXPECT_EQ("<ClientConfig/>", Read(m_outside + "mine.xml"));
    EXPECT_TRUE(fs::is_symlink(m_dir + "Setup.xml"));
    EXPECT_TRUE(fs::is_symlink(m_dir + "WidgetLayout"));
}

// Only a regular file is the writer's temporary: a link, a FIFO or a socket
// of the user's that bears such a name stays, in the program's own folders
// and beside the file a linked working file points to (a FIFO is never
// opened, so nothing waits on it).
TEST_F(LeftoversTest, ALinkFifoOrSocketOfATemporarysNameIsTheUsersAndStays)
{
    const std::string mark = VYR_PRIVATE_TEMP_MARK;
    Write(m_outside + "mine.xml", "<ClientConfig/>");
    Write(m_outside + "target.txt", "outside");
    fs::create_symlink(m_outside + "mine.xml", m_dir + "Setup.xml");
    fs::create_directories(m_dir + "WidgetLayout");
    // Beside them, the writer's own temporary, which goes.
    const std::string own = Talvix::test::LeaveTemporaryOfAKilledWrite(m_outside + "mine.xml");
    ASSERT_FALSE(own.empty());
    std::vector<std::string> kept;
    for (const std::string &folder : {m_dir, m_dir + "WidgetLayout/", m_outside}) {
        const std::string stem = folder + (folder == m_outside ? "mine.xml" : "CustomWidgetLayout.xml") + mark;
        kept.push_back(stem + "Lnk123");
        fs::create_symlink(m_outside + "target.txt", kept.back());
        kept.push_back(stem + "Fif123");
        ASSERT_EQ(0, ::mkfifo(kept.back().c_str(), 0600));
        kept.push_back(stem + "Soc123");
        const int socket = talvix::test::BindUnixSocketAt(kept.back());
        ASSERT_GE(socket, 0) << std::strerror(errno);
        ::close(socket);
    }
    Run();
    for (const std::string &path : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_TRUE(fs::is_symlink(kept[0]));
    EXPECT_TRUE(fs::is_fifo(kept[1]));
    EXPECT_TRUE(fs::is_socket(kept[2]));
    EXPECT_EQ("outside", Read(m_outside + "target.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(own)));
}
