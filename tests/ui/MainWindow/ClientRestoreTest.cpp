// The window-layout file: what a file restores on fake screens, files that
// do not load, the writing (order, atomicity, a read-only file), the map of
// open windows and the host-window records.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QFile>
#include <QPointer>

#include "AuxiliaryWin.h"
#include "FailingDisk.h"
#include "WithoutFileRights.h"
#include "ClientRestoreManager.h"
#include "ScreenGeometry.h"
#include "ShellFixture.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ProgramPlace.h"
#include "widgetry/TargetPath.h"

namespace Talvix {
namespace test {

using talvix::test::WithoutFileRights;

namespace {

// The tests write a layout file, start a new restore manager on it and compare what it returns,
// saves, logs and shows. Fresh destroys the singleton and makes another, and the file is read on
// the way, so the file and the fake screens have to be set before it. Open windows are registered
// with the instance of the moment, so they are made after it. A pointer obtained from an earlier
// instance is not to be used once Fresh has run. The helpers below build the XML piece by piece,
// and the tests vary only the attributes they are about.
CClientRestoreManager *Fresh()
{
    CClientRestoreManager::DestroyInstanceForTest();
    return CClientRestoreManager::Instance();
}

std::string Document(const std::string &children)
{
    return "<?xml version=\"1.0\"?>\n<ClientRestoreConfig>" + children + "</ClientRestoreConfig>\n";
}

std::string MainViews(int y, int screen = 0)
{
    return "<MainViews Screen=\"" + std::to_string(screen) +
           "\" WindowFullScreen=\"0\" X=\"120\" Y=\"" + std::to_string(y) +
           "\" Width=\"1280\" Height=\"1024\" WidgetShow=\"1\"/>";
}

// The default attributes describe a window that restores without correction on a 1920x1080 screen.
// A test passes its own to leave some out or to put them out of range.
std::string Views(const std::string &frameID, const std::string &attributes = "Screen=\"0\" WindowFullScreen=\"0\" X=\"10\" Y=\"20\" Width=\"1024\" Height=\"768\"")
{
    return "<Views " + attributes + "><View FrameID=\"" + frameID + "\" PluginPID=\"MainViewPlugin\"/></Views>";
}

// Opens a window without a view and enters it in the current manager's map. The frame ID has to be
// set before AddWindow, which is given nothing but the window. Qt::Dialog keeps it a top-level
// window in spite of its parent, so the geometry is in desktop coordinates: an x of 1930 lies on a
// second screen that starts at 1920. The parent still owns it and deletes it at the end of the
// test.
CAuxiliaryWin *Window(QWidget *main, const QString &frameID, const QRect &geometry)
{
    auto *window = new CAuxiliaryWin(main, Qt::Dialog | Qt::FramelessWindowHint);
    window->SetContent(nullptr, frameID);
    window->SetFrameID(frameID);
    window->SetPluginPID("MainViewPlugin");
    window->setFixedSize(geometry.size());
    window->move(geometry.topLeft());
    CClientRestoreManager::Instance()->AddWindow(window);
    return window;
}

} // namespace

using ClientRestoreTest = ShellTest;

TEST_F(ClientRestoreTest, TheMainWindowsYIsKeptOnlyAboveTheBottomOfItsScreen)
{
    // A y at or past the bottom is read as 0, not moved up to fit. The last two rows fix which
    // screen's height counts: 1050 is kept for screen 1, measured against the 1080 of screen 0,
    // but becomes 0 for screen 2, measured against the 1024 of screen 1.
    const struct
    {
        const char *name;
        QList<QRect> screens;
        int screen;
        int y;
        int read;
    } cases[] = {
        {"900 on a 1080-pixel screen", {QRect(0, 0, 1920, 1080)}, 0, 900, 900},
        {"1200 on a 1080-pixel screen", {QRect(0, 0, 1920, 1080)}, 0, 1200, 0},
        {"screen 1 of two compares with screen 0", {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}, 1, 1050, 1050},
        {"screen 2 of two compares with screen 1", {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}, 2, 1050, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetScreenGeometriesForTest(c.screens);
        WriteLayout(Document(MainViews(c.y, c.screen)));
        CClientRestoreManager *restore = Fresh();
        ASSERT_TRUE(restore->HasRestoreFile());
        const CMainViewState state = restore->GetMainViewState();
        EXPECT_EQ(c.read, state.nY);
        EXPECT_EQ(120, state.nX);
        EXPECT_EQ(1280, state.nWidth);
        EXPECT_EQ(1024, state.nHeight);
        EXPECT_EQ(1, state.nWidgetShow);
        // The screen number itself is returned as the file has it, even 2 where only the screens 0
        // and 1 exist.
        EXPECT_EQ(c.screen, state.nScreen);
    }
}

TEST_F(ClientRestoreTest, WhatTheSavedWindowsRestoreAs)
{
    // Four Views elements go in and two windows come out. The one with two View children becomes a
    // single window holding both pairs, the one without children is dropped, and so is the second
    // SecondLiveView. The unknown element Other does not make the file fail.
    WriteLayout(Document(
        "<MainViews X=\"5\" Y=\"6\" Width=\"1024\" Height=\"768\"/>" +
        Views("SecondLiveView", "Screen=\"0\" X=\"1\" Y=\"2\" Width=\"99999\" Height=\"-5\"") +
        "<Views Screen=\"0\" X=\"3\" Y=\"4\"><View FrameID=\"ThirdLiveView\" PluginPID=\"A\"/>"
        "<View FrameID=\"FourthLiveView\" PluginPID=\"B\"/></Views>" +
        "<Views Screen=\"0\" X=\"3\" Y=\"4\"/>" + Views("SecondLiveView") + "<Other/>"));
    CClientRestoreManager *restore = Fresh();
    ASSERT_TRUE(restore->HasRestoreFile());
    EXPECT_EQ(-1, restore->GetMainViewState().nFullScreen) << "missing in MainViews: not full screen";
    ASSERT_EQ(2, restore->GetReaderCount()) << "a Views without View, and a frame ID again, are left out";
    const CClientReaderProperty *second = restore->GetReader(0);
    EXPECT_EQ("SecondLiveView", second->GetFrameID());
    // This also shows that the first of two equal frame IDs wins: 99999 cut to the desktop gives
    // 1920, while the repeated element has 1024.
    EXPECT_EQ(1920, second->GetWidth()) << "no wider than the desktop";
    EXPECT_EQ(0, second->GetHeight());
    EXPECT_TRUE(second->IsFullScreen()) << "missing in Views reads as true";
    const CClientReaderProperty *two = restore->GetReader(1);
    EXPECT_EQ("FourthLiveView", two->GetFrameID()) << "named by the second View";
    EXPECT_TRUE(two->ContainsPair("ThirdLiveView", "A"));
    EXPECT_EQ(0, two->GetWidth()) << "no Width: 0";
    // Index 2 is one past the last window. Both getters answer an index out of range with null, so
    // a caller has to check.
    EXPECT_EQ(nullptr, restore->GetReader(2));
    EXPECT_EQ(nullptr, restore->GetCheckedReader(-1));
}

TEST_F(ClientRestoreTest, AtMostSixtyFourWindowsAreRead)
{
    std::string views;
    // The 70 frame IDs all differ, so the count is cut by the limit and not by the rule on
    // repeated IDs. A file with too many windows still loads.
    for (int i = 0; i < 70; ++i)
        views += Views("View" + std::to_string(i));
    WriteLayout(Document(views));
    EXPECT_EQ(CClientRestoreFormat::kMaxWindows, Fresh()->GetReaderCount());
}

TEST_F(ClientRestoreTest, AFileThatDoesNotLoadIsKeptAsideAndTheDefaultsApply)
{
    // The last two rows hold a good MainViews element, yet nothing of it is used: a file is taken
    // whole or not at all. In the last row the padding in the XML comment alone is 1048576 bytes,
    // so the tags around it bring the file over the limit.
    const struct
    {
        const char *name;
        std::string text;
    } cases[] = {
        {"garbage", "\x01\x02 not xml <<"},
        {"another root", "<Config>" + MainViews(10) + "</Config>"},
        {"an empty file", ""},
        {"a View without FrameID", Document(MainViews(10) + "<Views><View PluginPID=\"MainViewPlugin\"/></Views>")},
        {"over 1 MiB", Document(MainViews(10) + "<!--" + std::string(1024 * 1024, 'x') + "-->")},
    };
    // One load after another: each file gets a copy of its own.
    std::vector<std::string> kept;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteLayout(c.text);
        // The log is emptied for each case, because exactly one warning per load is expected
        // below.
        m_capture->Clear();
        CClientRestoreManager *restore = Fresh();
        EXPECT_FALSE(restore->HasRestoreFile());
        EXPECT_EQ(0, restore->GetReaderCount());
        // A state made by default is the measure here, so no part of a rejected file may have
        // reached the manager.
        EXPECT_TRUE(restore->GetMainViewState() == CMainViewState());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(LayoutPath())));
        // The name is worked out from the number of copies before this one: the first is .bad, the
        // second .bad.1 and the fifth .bad.4.
        kept.push_back(LayoutPath() + ".bad" + (kept.empty() ? "" : "." + std::to_string(kept.size())));
        ASSERT_EQ(1u, LinesAt("WARN").size());
        EXPECT_NE(std::string::npos, LinesAt("WARN")[0].find("kept as [" + kept.back() + "]; the defaults apply"))
            << LinesAt("WARN")[0];
    }
    // The copies are read only after all the loads, so one that a later load had overwritten would
    // show here.
    for (size_t i = 0; i < kept.size(); ++i) {
        QFile bad(QString::fromStdString(kept[i]));
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly)) << kept[i];
        // Compared as a bool, so a mismatch does not print more than a megabyte of text.
        EXPECT_TRUE(bad.readAll() == QByteArray::fromStdString(cases[i].text)) << cases[i].name << " kept as it was";
    }
    // No file: the defaults, nothing more kept aside, nothing logged.
    m_capture->Clear();
    EXPECT_FALSE(Fresh()->HasRestoreFile());
    // Five copies were made, so .bad.5 would be the next name.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(LayoutPath() + ".bad." + std::to_string(kept.size()))));
    EXPECT_TRUE(LinesAt("WARN").empty());
}

// A file that does not load, whose keep-aside is not on the disk (the kill
// shim fails the folder's flush and the move back), or is not made at all
// (the rename fails), in a child process: the log says where the file is,
// never that it is kept for good.
TEST_F(ClientRestoreTest, AFileKeptAsideOnlyForNowOrNotAtAllIsToldAsItIs)
{
    // In this style the child is the test program started anew. It runs the fixture and the lines
    // up to the EXPECT_EXIT itself, and so has a folder of its own to remove.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = LayoutPath();
    // Dir() ends in a slash, which is cut off to name the folder itself.
    const std::string folder = m_folder.Dir().substr(0, m_folder.Dir().size() - 1);
    const struct {
        const char *what;
        std::string fail; // the shim's lines
        std::string said;
        // A regular expression searched for in what the child prints, hence the escaped brackets.
        // It stops before the total of warnings, so other warnings may be there, but just one may
        // end in the expected words.
        const char *expected;
    } cases[] = {
        {"moved, neither flushed nor undone",
         talvix::test::FailingDisk::KeptAsideForNow(folder, path),
         ", kept as [" + path + ".bad], but this could not be written to the disk (Input/output error), so after "
         "a power cut it may be back under its own name; the defaults apply.",
         "file \\[\\] bad \\[garbage\\] said 1"},
        {"not moved", talvix::test::FailingDisk::NotKeptAside(path),
         ", and it could not be kept aside (Input/output error); the defaults apply.",
         "file \\[garbage\\] bad \\[\\] said 1"},
    };
    const talvix::test::FailingDisk disk(TALVIX_KILL_SHIM);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((path + ".bad").c_str());
        WriteLayout("garbage");
        disk.Fail(c.fail);
        // An EXPECT that failed in the child would not fail the test here, so the child prints
        // what it found and the parent matches that. It ends by _Exit, which runs no destructors,
        // so it has to remove its folder by hand.
        EXPECT_EXIT(
            {
                m_capture->Clear();
                const bool loaded = Fresh()->HasRestoreFile();
                const std::vector<std::string> warnings = LinesAt("WARN");
                int said = 0;
                for (const std::string &line : warnings)
                    said += line.size() >= c.said.size() &&
                            line.compare(line.size() - c.said.size(), c.said.size(), c.said) == 0;
                const auto read = [](const std::string &file) {
                    QFile in(QString::fromStdString(file));
                    // A file that cannot be opened reads as an empty string, so the empty brackets
                    // in the expected text stand for a file that is gone.
                    return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
                };
                std::fprintf(stderr, "loaded %d file [%s] bad [%s] said %d of %zu\n", loaded, read(path).c_str(),
                             read(path + ".bad").c_str(), said, warnings.size());
                m_folder.Remove(); // the folder this run of the test made
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), c.expected);
    }
}

// A file there that the program may not read (another user's), or whose
// reading fails (an I/O error), is not damaged: it is left as it is, the
// run says so once with the error, in the log and on the screen, and no
// save of that run (every 300 s, the quit) replaces it, not even once it
// could be read.
TEST_F(ClientRestoreTest, AFileThatCannotBeReadIsLeftAsItIsAndToldWithItsError)
{
    const struct {
        const char *what;
        int error;
    } cases[] = {{"another user's", EACCES}, {"an I/O error", EIO}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(LayoutPath().c_str());
        WriteLayout(Document(MainViews(10) + Views("SecondLiveView")));
        std::string file = LayoutPath();
        if (c.error == EIO) {
            // Reading this process's memory at address 0 fails so.
            ::unlink(LayoutPath().c_str());
            // The link makes opening succeed and reading fail, which a file without read
            // permission cannot show: there the open fails already.
            ASSERT_EQ(0, ::symlink("/proc/self/mem", LayoutPath().c_str()));
            file = "/proc/self/mem";
        } else {
            ASSERT_TRUE(WithoutFileRights::MakeForeign(file));
        }
        struct stat before {};
        ASSERT_EQ(0, ::stat(file.c_str(), &before));
        m_capture->Clear();
        // Notices already shown are forgotten, so that each case can expect exactly one.
        ViewBroker::CInformationMgr::ClearShownNotices();
        CClientRestoreManager *restore = nullptr;
        {
            // The rights are missing only within this block. It covers the load and the first
            // save; from its end on the file of the first case can be read again.
            const WithoutFileRights rights;
            ASSERT_TRUE(rights.Holds());
            restore = Fresh();
            EXPECT_FALSE(restore->Save());
        }
        EXPECT_FALSE(restore->HasRestoreFile());
        // Now the rights are back, and the save must still refuse: what the load met holds for the
        // life of this manager. Saving here would replace a good layout that was never read.
        EXPECT_FALSE(restore->Save());
        const std::string told =
            ViewBroker::WorkingFileUnreadable(CClientRestoreFormat::kFileName, c.error).toStdString() +
            ". The window places are neither restored from it nor saved.";
        // Guards the expected text itself. Without it the comparison below would also pass if the
        // notice left the system's error out on both sides.
        EXPECT_NE(std::string::npos, told.find(std::strerror(c.error)));
        // The whole list is compared, so the load and the two refused saves together may log this
        // one line and nothing else.
        EXPECT_EQ(std::vector<std::string>{told}, LinesAt("WARN"));
        const auto shown = ViewBroker::CInformationMgr::GetRecords();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(told, shown[0].strText.toStdString());
        struct stat after {};
        ASSERT_EQ(0, ::stat(file.c_str(), &after));
        // Writing a new file and renaming it over the old one would leave the same name with
        // another inode number. Equal contents alone would not show that.
        EXPECT_EQ(before.st_ino, after.st_ino) << "not replaced";
        EXPECT_EQ(before.st_uid, after.st_uid);
        EXPECT_EQ(before.st_mode, after.st_mode);
        // The contents cannot be compared where reading fails, so here the link must still be
        // there and point to the same place.
        if (c.error == EIO)
            EXPECT_EQ("/proc/self/mem", QFile::symLinkTarget(QString::fromStdString(LayoutPath())).toStdString());
        else
            EXPECT_EQ(Document(MainViews(10) + Views("SecondLiveView")), LayoutText());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(LayoutPath() + ".bad")));
    }
    ::unlink(LayoutPath().c_str());
}

TEST_F(ClientRestoreTest, SavesTheWindowsInFrameIDOrderAndReadsThemBack)
{
    SetScreenGeometriesForTest({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    CClientRestoreManager *restore = Fresh();
    QWidget main;
    // Added in the reverse of the expected order, so the order in the file cannot come from the
    // order of adding.
    Window(&main, "ThirdLiveView", QRect(1930, 10, 1024, 768));
    Window(&main, "SecondLiveView", QRect(40, 50, 800, 600))->ShowMaximized();
    CMainViewState state;
    state.nWidth = 1278;
    state.nHeight = 1022;
    state.nFullScreen = 0;
    state.nX = 120;
    state.nY = 80;
    state.nScreen = 0;
    state.nWidgetShow = 1;
    // The main window's state is handed over by its owner before the save, whereas the other
    // windows are asked through the map.
    restore->SetMainViewState(state);
    ASSERT_TRUE(restore->Save());
    const std::string text = LayoutText();
    EXPECT_LT(text.find("SecondLiveView"), text.find("ThirdLiveView"));
    EXPECT_NE(std::string::npos,
              text.find("<MainViews Screen=\"0\" WindowFullScreen=\"0\" X=\"120\" Y=\"80\" Width=\"1278\" "
                        "Height=\"1022\" WidgetShow=\"1\"/>"))
        << text;
    struct stat st {};
    ASSERT_EQ(0, ::stat(LayoutPath().c_str(), &st));

    restore = Fresh();
    ASSERT_TRUE(restore->HasRestoreFile());
    EXPECT_TRUE(restore->GetMainViewState() == state);
    ASSERT_EQ(2, restore->GetReaderCount());
    const CClientReaderProperty *second = restore->GetReader(0);
    EXPECT_EQ("SecondLiveView", second->GetFrameID());
    EXPECT_TRUE(second->IsFullScreen()) << "saved maximised";
    const CClientReaderProperty *third = restore->GetCheckedReader(1);
    EXPECT_EQ("ThirdLiveView", third->GetFrameID());
    // No screen was given for this window. It follows from the x of 1930, which lies 10 pixels
    // into the screen that starts at 1920, and the x is kept in desktop coordinates.
    EXPECT_EQ(1, third->GetScreen());
    EXPECT_EQ(1930, third->GetX());
    EXPECT_EQ(QSize(1024, 768), QSize(third->GetWidth(), third->GetHeight()));

    // The second screen is gone: the window is placed at (0, 0) on screen 0.
    SetScreenGeometriesForTest({QRect(0, 0, 1920, 1080)});
    restore = Fresh();
    // Fetched again, since the pointer above belongs to the manager that Fresh has just destroyed.
    // The file is unchanged; only the screens differ.
    third = restore->GetCheckedReader(1);
    EXPECT_EQ(0, third->GetScreen());
    EXPECT_EQ(0, third->GetX());
    EXPECT_EQ(0, third->GetY());
    // Only the place is given up with the lost screen; the size stays.
    EXPECT_EQ(1024, third->GetWidth());
}

TEST_F(ClientRestoreTest, AReadOnlyFileIsNotReplacedAndTheSaveSaysSo)
{
    WriteLayout(Document(MainViews(10)));
    const std::string before = LayoutText();
    // Replacing a file by a rename needs write permission on its folder, not on the file, so the
    // mode alone would not stop such a save. The manager has to look at it and refuse.
    ASSERT_EQ(0, ::chmod(LayoutPath().c_str(), 0444));
    CClientRestoreManager *restore = Fresh();
    CMainViewState state;
    // Differs from the 120 in the file, so a save that went through after all would change the
    // text.
    state.nX = 777;
    restore->SetMainViewState(state);
    EXPECT_FALSE(restore->Save());
    EXPECT_EQ(before, LayoutText());
    ASSERT_EQ(1u, LinesAt("ERROR").size());
    EXPECT_NE(std::string::npos, LinesAt("ERROR")[0].find("read-only"));

    // A folder that is gone: the write fails, nothing is left behind.
    ::chmod(LayoutPath().c_str(), 0644);
    // The same manager goes on with another folder, so the path has to be worked out at the save
    // and not kept from the load.
    Widgetry::SetTargetPathForTest(QString::fromStdString(m_folder.Dir() + "missing/"));
    EXPECT_FALSE(restore->Save());
    // The log was not emptied in between: one error is from the read-only file and one from the
    // missing folder.
    EXPECT_EQ(2u, LinesAt("ERROR").size());
}

// A link the operator made at the file's name is used: read and saved
// through, a garbage file behind it kept aside beside it, and the link stays
// a link. What is no file there (a folder) is neither read, moved nor saved
// over, and the run says so once, in the log and on the screen.
TEST_F(ClientRestoreTest, ALinkAtItsNameIsUsedAndStaysWhatIsNoFileThereIsToldOnce)
{
    const std::string mine = m_folder.Root() + "/mine.xml";
    const auto write = [](const std::string &path, const std::string &text) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(text));
    };
    const auto read = [](const std::string &path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    // Checks that the name is still a link and still leads to the same file. A save that renamed
    // its new file onto the link would turn it into a plain file, and readlink would fail.
    const auto expectLink = [&] {
        // readlink writes no closing zero. The array starts zeroed and one byte is held back, so
        // the result always ends properly.
        char target[4096] = {};
        EXPECT_LT(0, ::readlink(LayoutPath().c_str(), target, sizeof target - 1)) << "the link stays";
        EXPECT_EQ(mine, target);
    };

    // A layout that restores, saved again through the link.
    ::unlink(LayoutPath().c_str());
    write(mine, Document(MainViews(10) + Views("SecondLiveView")));
    ASSERT_EQ(0, ::symlink(mine.c_str(), LayoutPath().c_str()));
    m_capture->Clear();
    ViewBroker::CInformationMgr::ClearShownNotices();
    CClientRestoreManager *restore = Fresh();
    EXPECT_TRUE(restore->HasRestoreFile());
    EXPECT_EQ(1, restore->GetReaderCount());
    CMainViewState state = restore->GetMainViewState();
    state.nX = 777;
    restore->SetMainViewState(state);
    EXPECT_TRUE(restore->Save());
    expectLink();
    // Read by the target's own path, which shows that the new text went through the link.
    EXPECT_NE(std::string::npos, read(mine).find("X=\"777\"")) << read(mine);
    EXPECT_TRUE(LinesAt("WARN").empty());
    EXPECT_TRUE(ViewBroker::CInformationMgr::GetRecords().empty());

    // Garbage behind the link: the file is kept aside beside itself, and
    // the next save writes a fresh one where the link points.
    write(mine, "garbage");
    restore = Fresh();
    EXPECT_FALSE(restore->HasRestoreFile());
    EXPECT_EQ("garbage", read(mine + ".bad"));
    // This save is allowed, unlike the one after a file that could not be read: the damaged text
    // is already kept under another name, so nothing is lost.
    EXPECT_TRUE(restore->Save());
    expectLink();
    EXPECT_NE(std::string::npos, read(mine).find("<ClientRestoreConfig>"));
    // The copy belongs beside the real file, not beside the link.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(LayoutPath() + ".bad")));

    // A folder at its name: left as it is, told once however often it saves.
    ::unlink(LayoutPath().c_str());
    ASSERT_EQ(0, ::mkdir(LayoutPath().c_str(), 0700));
    // The file inside shows whether the folder was moved, emptied or replaced.
    write(LayoutPath() + "/mine.txt", "mine");
    m_capture->Clear();
    ViewBroker::CInformationMgr::ClearShownNotices();
    restore = Fresh();
    EXPECT_FALSE(restore->HasRestoreFile());
    EXPECT_FALSE(restore->Save());
    EXPECT_FALSE(restore->Save());
    EXPECT_EQ("mine", read(LayoutPath() + "/mine.txt"));
    // The expected words are made by the same functions for the same path, so the test does not
    // repeat their wording. The check after it makes sure they speak of the right case.
    const std::string told = ViewBroker::ProgramPlaceText(
                                 ViewBroker::InspectProgramPath(Widgetry::GetTargetPath(),
                                                                QString::fromStdString(LayoutPath()),
                                                                ViewBroker::PlaceKind::kFile),
                                 CClientRestoreFormat::kFileName)
                                 .toStdString();
    EXPECT_NE(std::string::npos, told.find("is not the folder or file the program keeps there")) << told;
    ASSERT_EQ(1u, LinesAt("WARN").size());
    // Position 0 means that the line begins with these words; more may follow them.
    EXPECT_EQ(0u, LinesAt("WARN")[0].find(told)) << LinesAt("WARN")[0];
    const auto shown = ViewBroker::CInformationMgr::GetRecords();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(0, shown[0].strText.indexOf(QString::fromStdString(told))) << shown[0].strText.toStdString();
    ::unlink((LayoutPath() + "/mine.txt").c_str());
    ::rmdir(LayoutPath().c_str());
}

TEST_F(ClientRestoreTest, TheMapOfOpenWindowsSkipsDeadOnesAndLetsAWindowRemoveOnlyItsOwnEntry)
{
    CClientRestoreManager *restore = Fresh();
    QWidget main;
    CAuxiliaryWin *first = Window(&main, "SecondLiveView", QRect(0, 0, 400, 300));
    // A second window under the same frame ID takes over the entry, while the first one is still
    // alive.
    CAuxiliaryWin *replacing = Window(&main, "SecondLiveView", QRect(10, 10, 400, 300));
    // The window is passed along with the ID, so a window that closes late cannot remove the entry
    // of the one that replaced it.
    restore->RemoveWindow("SecondLiveView", first);
    EXPECT_EQ(QStringList{"SecondLiveView"}, restore->GetWindowFrameIDs()) << "the entry is the newer window's";
    delete first;

    CAuxiliaryWin *gone = Window(&main, "ThirdLiveView", QRect(0, 0, 400, 300));
    // Deleted with no RemoveWindow call here. Neither the list of IDs nor the save may touch a
    // window that is gone.
    delete gone;
    EXPECT_EQ(QStringList{"SecondLiveView"}, restore->GetWindowFrameIDs());
    ASSERT_TRUE(restore->Save());
    EXPECT_EQ(std::string::npos, LayoutText().find("ThirdLiveView"));

    // Closing them all takes the views' widgets out first.
    QPointer<QWidget> content = new QWidget;
    replacing->SetContent(content, "SecondLiveView");
    ASSERT_TRUE(replacing->isAncestorOf(content)) << "a window given a view a second time shows it";
    QPointer<CAuxiliaryWin> guard = replacing;
    // The view's widget is a child of the window at this point and would be deleted with it, so it
    // has to be detached before the window goes.
    restore->CloseAllWindows();
    // Objects given to deleteLater are deleted by the event loop, which does not run in this test,
    // so these events are sent by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    ASSERT_FALSE(content.isNull());
    EXPECT_EQ(nullptr, content->parent());
    // Without a parent nobody else deletes the widget.
    delete content.data();
}

namespace {
// A host window that unregisters itself as it is destroyed.
class CSelfRemovingHost : public QObject
{
public:
    // Calls back into the manager during destruction, also when it is the manager that deletes the
    // host. The record may be gone by then, and the call must bear that.
    ~CSelfRemovingHost() override { CClientRestoreManager::Instance()->RemoveWriter(this); }
};
} // namespace

TEST_F(ClientRestoreTest, HostRecordsNeverDeleteAWindowTwice)
{
    CClientRestoreManager *restore = Fresh();
    auto *host = new CSelfRemovingHost;
    QPointer<QObject> guard = host;
    restore->AddWriter(host, nullptr);
    restore->SelectPair(host, "A", "P");
    EXPECT_EQ(0, restore->GetCurrentPairIndex(host));
    // With a single pair, position 5 lies past the end and A stays at 0. The next call puts the
    // new pair B in at 0, which moves A to 1, the index expected below.
    restore->MovePairTo(host, 5, "A", "P");
    restore->MovePairTo(host, 0, "B", "P");
    restore->SelectPair(host, "A", "P");
    EXPECT_EQ(1, restore->GetCurrentPairIndex(host));
    EXPECT_EQ(host, restore->FindWriterObject("B", "P"));
    restore->RemovePair(host, "B", "P");
    EXPECT_EQ(nullptr, restore->FindWriterObject("B", "P"));
    // A host without a record, here null, has no current pair and gives -1, not 0, which would be
    // a valid index.
    EXPECT_EQ(-1, restore->GetCurrentPairIndex(nullptr));

    delete host; // removes its own record, which leaves it alone
    EXPECT_EQ(nullptr, restore->GetWriterObject(0));

    // ClearAll deletes a parentless window with its record; the window's own
    // removal then finds nothing.
    host = new CSelfRemovingHost;
    guard = host;
    restore->AddWriter(host, nullptr);
    QObject parent;
    auto *child = new CSelfRemovingHost;
    // The parent owns this one. Had ClearAll deleted it too, the check of its parent below would
    // read a dead object.
    child->setParent(&parent);
    restore->AddWriter(child, nullptr);
    // While this runs, the first host's destructor calls RemoveWriter for the very record being
    // cleared, so that nested call must not lead to a second deletion.
    restore->ClearAll();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(&parent, child->parent()) << "a window with a parent is its parent's";
}

TEST_F(ClientRestoreTest, TheDragFramesScreenRoutines)
{
    SetScreenGeometriesForTest({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    EXPECT_EQ(QPoint(1920 + 100, 50), CClientRestoreManager::ToGlobalPoint(1, QPoint(100, 50)));
    // An x of 5000 is beyond the 1280 pixels of that screen. The result is the screen's corner,
    // with the valid y of 50 dropped as well.
    EXPECT_EQ(QPoint(1920, 0), CClientRestoreManager::ToGlobalPoint(1, QPoint(5000, 50)));
    // The 3200 added to x is the width of both screens together, 1920 + 1280.
    EXPECT_EQ(QPoint(2000 + 3200, 10), CClientRestoreManager::ToGlobalPoint(7, QPoint(2000, 10)))
        << "past the last screen: the last one";
    // As in the main window's test, screen 2 is measured against screen 1, which is 1024 high:
    // 1000 stays and 1030 becomes 0.
    EXPECT_EQ(1000, CClientRestoreManager::ClampY(2, 1000));
    EXPECT_EQ(0, CClientRestoreManager::ClampY(2, 1030));
}

} // namespace test
} // namespace Talvix
