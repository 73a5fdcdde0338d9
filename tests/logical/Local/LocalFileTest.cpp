// The local file index through ILocalFile as the local-data manager hands it
// out: adds answer their own row's ID, names and paths keep their limits,
// texts round-trip, range queries include both bounds, and group queries
// take the group's cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BaseDBConn.h"
#include "GroupManager.h"
#include "InterfaceSet.h"
#include "LocalDataManager.h"
#include "LocalDataManagerDelegate.h"
#include "LocalFile.h"
#include "LogicalSettings.h"
#include "ProgramFolder.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

using namespace talvix;

namespace {

const int64_t kT0 = 1700000000; // 2023-11-14 22:13:20 UTC

// Asks the singleton every time and keeps no pointer, because the fixture and one of the tests
// destroy the instance and a later call needs the new one.
CLocalDataManager *Manager()
{
    return Zezoz::CSingleton<CLocalDataManager>::Instance();
}
CLocalDBConn *LocalDB()
{
    return Zezoz::CSingleton<CLocalDBConn>::Instance();
}

class LocalFileTest : public ::testing::Test
{
protected:
    // The notify loop runs before Init. The index belongs to the manager, so m_file is good until
    // the manager's Uninit.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_folder.Make({"Local", "Entity"}));
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
        Manager()->Init();
        m_file = Manager()->GetLocalFile();
        ASSERT_NE(m_file, nullptr);
    }

    void TearDown() override
    {
        // The manager lets go of the index first. The loop is flushed after the group manager's
        // Clear and before the group manager goes, so posted work still finds it, and the
        // connections are destroyed after the managers.
        Manager()->Uninit();
        Zezoz::CSingleton<CLocalDataManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<CGroupManager>::Instance()->Clear();
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Flush();
        Zezoz::CSingleton<CGroupManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
        Zezoz::CSingleton<CLocalDBConn>::DestroyInstanceForTest();
        Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
        Zezoz::CSingleton<CLogicalSettings>::DestroyInstanceForTest();
        Zezoz::CSingleton<CInterfaceSet>::DestroyInstanceForTest();
        m_folder.Remove();
    }

    // Group 1 holds cameras 10 and 11, group 2 none; camera 12 is in no group.
    void LoadGroups()
    {
        // The rows go into the Entity database before Load, which reads them into the group
        // manager that the group queries rely on. Camera 11 comes before 10 by Sequence, so the
        // order within the group is not the order of the IDs.
        CEntityDBConn *db = Zezoz::CSingleton<CEntityDBConn>::Instance();
        ASSERT_TRUE(
            db->Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (1, 'a', 'g1')"));
        ASSERT_TRUE(
            db->Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (2, 'b', 'g2')"));
        ASSERT_TRUE(
            db->Execute("INSERT INTO Camera (ID, GroupID, Name, Sequence) VALUES (11, 1, 'x', 0)"));
        ASSERT_TRUE(
            db->Execute("INSERT INTO Camera (ID, GroupID, Name, Sequence) VALUES (10, 1, 'y', 1)"));
        Zezoz::CSingleton<CGroupManager>::Instance()->Load();
    }

    // The clip runs from 60 seconds before t to 60 seconds after it. The range tests vary t, the
    // time of occurrence, and the picture path is made from the clip's path.
    int AddClip(ID camera, int64_t t, const std::string &path)
    {
        return m_file->AddVideoFile(camera, "clip", path, path + ".jpg", t, t - 60, t + 60, 100);
    }
    int AddPicture(ID camera, int64_t t, const std::string &path)
    {
        return m_file->AddPictureFile(camera, "pic", path, t, 10);
    }
    // Counts straight from the table and not through the index under test. The table name is
    // pasted into the SQL, so callers pass a literal.
    static int Count(const std::string &table)
    {
        TableStore::CSQRuda3Recordset rs;
        LocalDB()->Execute("SELECT COUNT(*) FROM " + table, rs);
        return rs.GetInt(0);
    }
    // Sorted so that the comparisons do not depend on the order in which a query returns its rows.
    static std::vector<std::string> ClipPaths(const std::vector<VideoFileRecord> &records)
    {
        std::vector<std::string> paths;
        for (const auto &r : records)
            paths.push_back(r.FilePath);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    static std::vector<std::string> PicturePaths(const std::vector<PictureFileRecord> &records)
    {
        std::vector<std::string> paths;
        for (const auto &r : records)
            paths.push_back(r.FilePath);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    test::ProgramFolder m_folder;
    // Not owned here. A test that calls Uninit has to fetch it again after the next Init.
    ILocalFile *m_file = nullptr;
};

} // namespace

TEST_F(LocalFileTest, ManagerHandsOutOneIndexBetweenInitAndUninit)
{
    // The delegate is made once and asked again after each change, so it has to look up the
    // manager's current index and not remember the first one.
    CLocalDataManagerDelegate delegate;
    ILocalDataManager *seen = &delegate;
    EXPECT_EQ(seen->GetLocalFile(), m_file);
    Manager()->Init(); // a second Init keeps the object handed out
    EXPECT_EQ(Manager()->GetLocalFile(), m_file);
    Manager()->Uninit();
    EXPECT_EQ(Manager()->GetLocalFile(), nullptr);
    EXPECT_EQ(seen->GetLocalFile(), nullptr);
    Manager()->Init();
    EXPECT_NE(seen->GetLocalFile(), nullptr);
    m_file = Manager()->GetLocalFile();
    // Destroyed without an Uninit before it: the delegate has to answer null in this case as well.
    Zezoz::CSingleton<CLocalDataManager>::DestroyInstanceForTest();
    EXPECT_EQ(seen->GetLocalFile(), nullptr);
}

TEST_F(LocalFileTest, AddedRowsReadBackWholeByIdAndByPath)
{
    // An apostrophe ends a text literal in SQL, so names and paths like these come back whole only
    // if they are bound or escaped.
    const std::string name = "O'Brien's clip";
    const std::string path = "/videos/O'Brien's/a.mp4";
    const int clip = m_file->AddVideoFile(7, name, path, "/videos/O'Brien's/a.jpg", kT0, kT0 - 30,
                                          kT0 + 30, 4096);
    // The tables start empty in each test, so the first clip gets ID 1 and the next one 2.
    EXPECT_EQ(clip, 1);
    EXPECT_EQ(AddClip(7, kT0, "/videos/b.mp4"), 2);

    // The first pass looks the row up by ID and the second by path, with the same checks for both.
    for (int pass = 0; pass < 2; ++pass) {
        // A new record for each pass, so values read by ID cannot satisfy the checks of the lookup
        // by path.
        VideoFileRecord r;
        ASSERT_TRUE(pass == 0 ? m_file->GetVideoFile(r, clip)
                              : m_file->GetVideoFileByPath(r, path));
        EXPECT_EQ(r.ID, clip);
        EXPECT_EQ(r.CameraID, 7);
        EXPECT_EQ(r.FileName, name);
        EXPECT_EQ(r.FilePath, path);
        EXPECT_EQ(r.PicturePath, "/videos/O'Brien's/a.jpg");
        EXPECT_EQ(r.OccurTime, kT0);
        EXPECT_EQ(r.BeginTime, kT0 - 30);
        EXPECT_EQ(r.EndTime, kT0 + 30);
        EXPECT_EQ(r.FileSize, 4096);
    }
    // The range query reads the times the other way, to the same values.
    std::vector<VideoFileRecord> clips;
    // Both bounds are the same second. Both clips occurred exactly then, so both are found, the
    // one added first in front.
    ASSERT_TRUE(m_file->QueryVideoFiles(clips, 7, kT0, kT0));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].BeginTime, kT0 - 30);
    EXPECT_EQ(clips[0].FileName, name);

    const int picture = m_file->AddPictureFile(7, name, path + ".jpg", kT0, 512);
    // Pictures are numbered apart from clips: this one gets 1 although the clip IDs have already
    // reached 2.
    EXPECT_EQ(picture, 1);
    for (int pass = 0; pass < 2; ++pass) {
        PictureFileRecord r;
        ASSERT_TRUE(pass == 0 ? m_file->GetPictureFile(r, picture)
                              : m_file->GetPictureFileByPath(r, path + ".jpg"));
        EXPECT_EQ(r.ID, picture);
        EXPECT_EQ(r.CameraID, 7);
        EXPECT_EQ(r.FileName, name);
        EXPECT_EQ(r.FilePath, path + ".jpg");
        EXPECT_EQ(r.OccurTime, kT0);
        EXPECT_EQ(r.FileSize, 512);
    }
    std::vector<PictureFileRecord> pictures;
    ASSERT_TRUE(m_file->QueryPictureFiles(pictures, 7, kT0, kT0));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].OccurTime, kT0);

    // A camera ID with the top bit set finds its own rows.
    const ID high = 0x80000001u;
    ASSERT_GT(AddPicture(high, kT0, "/p/high.jpg"), 0);
    ASSERT_TRUE(m_file->QueryPictureFiles(pictures, high, kT0, kT0));
    EXPECT_EQ(PicturePaths(pictures), (std::vector<std::string>{"/p/high.jpg"}));
}

TEST_F(LocalFileTest, NamesAreCutTo64BytesAtAWholeCharacter)
{
    const std::string e = "\xC3\xA9";       // 2 bytes
    const std::string han = "\xE7\x9B\x91"; // 3 bytes
    // The limit is 64 bytes, not characters. With 62 letters the 2-byte character ends exactly at
    // byte 64 and stays, while the 3-byte one would end at 65 and is dropped whole. With 61
    // letters the 3-byte one fits and the "x" after it goes.
    struct Case
    {
        std::string name;
        std::string stored;
    } cases[] = {
        {std::string(70, 'n'), std::string(64, 'n')},
        {std::string(64, 'n'), std::string(64, 'n')},
        {std::string(63, 'n') + e, std::string(63, 'n')}, // é would span bytes 64 and 65
        {std::string(62, 'n') + e + "x", std::string(62, 'n') + e},
        {std::string(62, 'n') + han, std::string(62, 'n')},
        {std::string(61, 'n') + han + "x", std::string(61, 'n') + han},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.size());
        VideoFileRecord clip;
        // All six cases reuse the paths "/v" and "/p", so the row is read back by the ID the add
        // answered and not by its path.
        ASSERT_TRUE(m_file->GetVideoFile(
            clip, m_file->AddVideoFile(1, c.name, "/v", "/v.jpg", kT0, kT0, kT0, 1)));
        EXPECT_EQ(clip.FileName, c.stored);
        PictureFileRecord picture;
        ASSERT_TRUE(
            m_file->GetPictureFile(picture, m_file->AddPictureFile(1, c.name, "/p", kT0, 1)));
        EXPECT_EQ(picture.FileName, c.stored);
    }
}

TEST_F(LocalFileTest, PathsOver260BytesAreRefusedNotCut)
{
    // The slash and 259 letters make exactly 260 bytes, the longest path accepted; one letter more
    // makes 261.
    const std::string ok = "/" + std::string(259, 'p');
    const std::string tooLong = ok + "x";
    ASSERT_EQ(ok.size(), 260u);

    EXPECT_GT(m_file->AddVideoFile(1, "c", ok, ok, kT0, kT0, kT0, 1), 0);
    // The clip's path and its picture's path are tried separately, since either one alone is
    // enough for the refusal.
    EXPECT_EQ(m_file->AddVideoFile(1, "c", tooLong, "/a.jpg", kT0, kT0, kT0, 1), -1);
    EXPECT_EQ(m_file->AddVideoFile(1, "c", "/a.mp4", tooLong, kT0, kT0, kT0, 1), -1);
    EXPECT_GT(m_file->AddPictureFile(1, "p", ok, kT0, 1), 0);
    EXPECT_EQ(m_file->AddPictureFile(1, "p", tooLong, kT0, 1), -1);
    // Just the two accepted adds left a row, so a refused add does not write part of one.
    EXPECT_EQ(Count("VideoFile"), 1);
    EXPECT_EQ(Count("PictureFile"), 1);

    // Lookups and deletes take the whole path: the longer one names nothing.
    VideoFileRecord clip;
    EXPECT_FALSE(m_file->GetVideoFileByPath(clip, tooLong));
    PictureFileRecord picture;
    EXPECT_FALSE(m_file->GetPictureFileByPath(picture, tooLong));
    // If this path were cut to 260 bytes it would equal the stored one and delete the wrong row.
    // The count of 1 shows that it is not.
    m_file->DeleteVideoFileByPath(tooLong);
    EXPECT_EQ(Count("VideoFile"), 1);
    m_file->DeleteVideoFileByPath(ok);
    EXPECT_EQ(Count("VideoFile"), 0);

    // An update with a path too long changes nothing.
    const int id = AddClip(1, kT0, "/keep.mp4");
    // The other values are valid, so the path alone stops the update, and the old path is still
    // there afterwards.
    m_file->UpdateVideoFile("n", tooLong, "/x.jpg", kT0, kT0, kT0, 9, id);
    ASSERT_TRUE(m_file->GetVideoFile(clip, id));
    EXPECT_EQ(clip.FilePath, "/keep.mp4");
}

TEST_F(LocalFileTest, UpdateAndDeleteTouchTheNamedRowOnly)
{
    // Both clips share the camera and the time, so an update that chose its rows by anything but
    // the ID would change both.
    const int a = AddClip(5, kT0, "/a.mp4");
    const int b = AddClip(5, kT0, "/b.mp4");
    m_file->UpdateVideoFile("renamed", "/c.mp4", "/c.jpg", kT0 + 1, kT0 + 2, kT0 + 3, 77, a);
    VideoFileRecord r;
    ASSERT_TRUE(m_file->GetVideoFile(r, a));
    EXPECT_EQ(r.FileName, "renamed");
    EXPECT_EQ(r.FilePath, "/c.mp4");
    EXPECT_EQ(r.PicturePath, "/c.jpg");
    EXPECT_EQ(r.OccurTime, kT0 + 1);
    EXPECT_EQ(r.BeginTime, kT0 + 2);
    EXPECT_EQ(r.EndTime, kT0 + 3);
    EXPECT_EQ(r.FileSize, 77);
    // UpdateVideoFile takes no camera, so the row keeps the one it was added with.
    EXPECT_EQ(r.CameraID, 5);
    ASSERT_TRUE(m_file->GetVideoFile(r, b)); // same camera, untouched
    EXPECT_EQ(r.FilePath, "/b.mp4");
    EXPECT_EQ(r.FileName, "clip");

    m_file->DeleteVideoFile(999); // names nothing: nothing changes
    EXPECT_EQ(Count("VideoFile"), 2);
    m_file->DeleteVideoFile(a);
    EXPECT_FALSE(m_file->GetVideoFile(r, a));
    EXPECT_TRUE(m_file->GetVideoFile(r, b));

    const int p = AddPicture(5, kT0, "/p.jpg");
    // p is the only picture, so p + 1 names no row and the count stays at 1.
    m_file->DeletePictureFile(p + 1);
    EXPECT_EQ(Count("PictureFile"), 1);
    m_file->DeletePictureFile(p);
    EXPECT_EQ(Count("PictureFile"), 0);

    // A lookup that finds nothing leaves the record as it was.
    PictureFileRecord picture;
    picture.FileName = "kept";
    EXPECT_FALSE(m_file->GetPictureFileByPath(picture, "/p.jpg"));
    EXPECT_EQ(picture.FileName, "kept");
}

TEST_F(LocalFileTest, RangeQueriesIncludeBothBounds)
{
    const int64_t begin = kT0, end = kT0 + 3600;
    // Offsets from begin are -1, 0, 10, 3600 and 3601. The paths carry the offset, so "/c-1" and
    // "/c3601" are the ones that must be missing.
    const int64_t times[] = {begin - 1, begin, begin + 10, end, end + 1};
    for (int64_t t : times) {
        AddClip(3, t, "/c" + std::to_string(t - begin));
        AddPicture(3, t, "/p" + std::to_string(t - begin));
    }
    // These lie inside the time range, so the camera alone keeps them out of the results.
    AddClip(4, begin + 10, "/other"); // another camera
    AddPicture(4, begin + 10, "/other");

    // In the order of sorted text, as the path helpers return them.
    const std::vector<std::string> clipsIn = {"/c0", "/c10", "/c3600"};
    const std::vector<std::string> picturesIn = {"/p0", "/p10", "/p3600"};
    std::vector<VideoFileRecord> clips;
    ASSERT_TRUE(m_file->QueryVideoFiles(clips, 3, begin, end));
    EXPECT_EQ(ClipPaths(clips), clipsIn);
    std::vector<PictureFileRecord> pictures;
    ASSERT_TRUE(m_file->QueryPictureFiles(pictures, 3, begin, end));
    EXPECT_EQ(PicturePaths(pictures), picturesIn);

    // Begin after end: true, and the list is emptied.
    EXPECT_TRUE(m_file->QueryVideoFiles(clips, 3, end, begin));
    EXPECT_TRUE(clips.empty());
    EXPECT_TRUE(m_file->QueryPictureFiles(pictures, 3, end, begin));
    EXPECT_TRUE(pictures.empty());
}

TEST_F(LocalFileTest, GroupQueriesTakeTheGroupsCameras)
{
    LoadGroups();
    AddClip(10, kT0, "/c10");
    AddClip(11, kT0, "/c11");
    AddClip(12, kT0, "/c12"); // in no group
    AddPicture(10, kT0, "/p10");
    AddPicture(12, kT0, "/p12");

    std::vector<VideoFileRecord> clips;
    // The group is resolved to cameras 10 and 11, and the time range then applies to both. "/c12"
    // has the right time but belongs to no group.
    ASSERT_TRUE(m_file->QueryGroupVideoFiles(clips, 1, kT0, kT0));
    EXPECT_EQ(ClipPaths(clips), (std::vector<std::string>{"/c10", "/c11"}));
    std::vector<PictureFileRecord> pictures;
    ASSERT_TRUE(m_file->QueryGroupPictureFiles(pictures, 1, kT0, kT0));
    EXPECT_EQ(PicturePaths(pictures), (std::vector<std::string>{"/p10"}));

    // A group without cameras: true, a list already filled stays as it was.
    EXPECT_TRUE(m_file->QueryGroupVideoFiles(clips, 2, kT0, kT0));
    // The two clips are left from the query on group 1. A range without matches empties the list,
    // but a group without cameras does not touch it.
    EXPECT_EQ(clips.size(), 2u);
    EXPECT_TRUE(m_file->QueryGroupPictureFiles(pictures, 2, kT0, kT0));
    EXPECT_EQ(pictures.size(), 1u);
    // No such group: false, list untouched.
    EXPECT_FALSE(m_file->QueryGroupVideoFiles(clips, 99, kT0, kT0));
    EXPECT_EQ(clips.size(), 2u);
    EXPECT_FALSE(m_file->QueryGroupPictureFiles(pictures, 99, kT0, kT0));
    EXPECT_EQ(pictures.size(), 1u);

    // The camera-list query has no time range.
    CLocalFile *local = static_cast<CLocalFile *>(m_file);
    AddClip(10, kT0 + 9999, "/late");
    // "/late" lies 9999 seconds after the other clips and is still found. "/c11" is gone, so the
    // list is replaced and not added to.
    local->QueryVideoFilesOfCameras(clips, {10, 12});
    EXPECT_EQ(ClipPaths(clips), (std::vector<std::string>{"/c10", "/c12", "/late"}));
    // An empty camera list empties the result, unlike a group without cameras, which leaves the
    // list alone.
    local->QueryPictureFilesOfCameras(pictures, {});
    EXPECT_TRUE(pictures.empty());
}

TEST_F(LocalFileTest, FailedInsertAnswersMinusOneAndFailedQueriesFindNothing)
{
    AddClip(1, kT0, "/a.mp4");
    AddPicture(1, kT0, "/a.jpg");
    // With the tables gone the statements on them fail, while the connection itself stays open.
    ASSERT_TRUE(LocalDB()->Execute("DROP TABLE VideoFile"));
    ASSERT_TRUE(LocalDB()->Execute("DROP TABLE PictureFile"));
    EXPECT_EQ(AddClip(1, kT0, "/b.mp4"), -1);
    EXPECT_EQ(AddPicture(1, kT0, "/b.jpg"), -1);

    VideoFileRecord clip;
    EXPECT_FALSE(m_file->GetVideoFile(clip, 1));
    // Starts with one record, so the check below shows that a failed query still empties the list.
    // It answers true all the same, so a caller cannot tell this failure from an empty range.
    std::vector<VideoFileRecord> clips(1);
    EXPECT_TRUE(m_file->QueryVideoFiles(clips, 1, kT0, kT0));
    EXPECT_TRUE(clips.empty());
    PictureFileRecord picture;
    EXPECT_FALSE(m_file->GetPictureFileByPath(picture, "/a.jpg"));
}

TEST_F(LocalFileTest, AddsFromTwoThreadsAnswerTheirOwnRows)
{
    const int kPerThread = 60;
    // Each thread appends to its own ids[t] alone, so the vectors need no lock.
    std::vector<int> ids[2][2]; // [thread][0 clips, 1 pictures]
    // The thread number serves as the camera ID too and begins the path, so every row tells which
    // thread added it.
    auto add = [&](int t) {
        for (int i = 0; i < kPerThread; ++i) {
            const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
            ids[t][0].push_back(AddClip(t, kT0 + i, path));
            ids[t][1].push_back(AddPicture(t, kT0 + i, path));
        }
    };
    std::thread first(add, 0), second(add, 1);
    first.join();
    second.join();

    std::set<int> clipIds, pictureIds;
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < kPerThread; ++i) {
            const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
            VideoFileRecord clip;
            // Read by the ID the add answered: if thread 0 had been given the ID of a row from
            // thread 1, the path would begin with "/t1/" and not "/t0/".
            ASSERT_TRUE(m_file->GetVideoFile(clip, ids[t][0][i]));
            EXPECT_EQ(clip.FilePath, path);
            PictureFileRecord picture;
            ASSERT_TRUE(m_file->GetPictureFile(picture, ids[t][1][i]));
            EXPECT_EQ(picture.FilePath, path);
            clipIds.insert(ids[t][0][i]);
            pictureIds.insert(ids[t][1][i]);
        }
    // Two threads with 60 adds each make 120 different IDs in each table. A smaller set would mean
    // that two adds answered the same ID.
    EXPECT_EQ(clipIds.size(), 2u * kPerThread);
    EXPECT_EQ(pictureIds.size(), 2u * kPerThread);
}
