// Group and camera operations that tell the user about a failure.
#include <functional>

#include <sqlite3.h>

#include <QFile>

#include "BaseDBConn.h"
#include "DBImportImpl.h"
#include "EntityFixture.h"
#include "FullDisk.h"
#include "GroupCameraOperation.h"
#include "EntityErrors.h"
#include "HubTransaction.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;
using ViewBroker::CInformationMgr;

namespace {

// Drives group and camera edits through m_operation and checks three places afterwards: the
// notices shown to the user, the group manager's objects and the rows in the database. Each test
// starts from the same two groups, Lobby with two cameras and Hall with one, and keeps their ids
// and the id of Lobby's first camera. The shown notices and the error info are reached through
// static calls and so outlive a fixture object, which is why they are cleared around every test.
class GroupCameraOperationTest : public EntityTest
{
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        Manager()->Load();
        // Each device becomes a group with a camera per channel.
        m_devices->AddDevice(m_devices->MakeDevice("dev1", "Lobby", 2));
        m_devices->AddDevice(m_devices->MakeDevice("dev2", "Hall", 1));
        Pump();
        // The ids are looked up after Pump(), once the added devices have become groups.
        ASSERT_TRUE(m_operation.FindGroupIdByName("Lobby", m_lobby));
        ASSERT_TRUE(m_operation.FindGroupIdByName("Hall", m_hall));
        std::vector<CameraRef> cameras;
        ASSERT_TRUE(Manager()->GetCameras(m_lobby, cameras));
        ASSERT_EQ(cameras.size(), 2u);
        m_camera = cameras[0]->GetID();
        // Drops whatever the set-up itself showed, so that a test's first Notices() call returns
        // only what its own operations caused.
        CInformationMgr::ClearShownNotices();
    }
    void TearDown() override
    {
        CInformationMgr::ClearShownNotices();
        ViewBroker::CErrorInfo::ClearErrorInfo();
        EntityTest::TearDown();
    }
    // Flattens each notice to "error text|item name|message", for example "...|Hall|delete group
    // failed!", so that one string comparison covers all three parts. Reading also empties the
    // list: each call returns only what was shown since the previous one.
    std::vector<std::string> Notices()
    {
        std::vector<std::string> texts;
        for (const CInformationMgr::Notice &n : CInformationMgr::GetShownNotices())
            texts.push_back((n.strErrorInfo + "|" + n.strName + "|" + n.strMessage).toStdString());
        CInformationMgr::ClearShownNotices();
        return texts;
    }

    CGroupCameraOperation m_operation;
    ID m_lobby = INVALID_ID;
    ID m_hall = INVALID_ID;
    ID m_camera = INVALID_ID;
};

} // namespace

TEST_F(GroupCameraOperationTest, FindCameraLooksInOneGroupOrInAll)
{
    CameraRef camera;
    // INVALID_ID as the group means a search through all groups.
    m_operation.FindCamera(camera, m_camera, INVALID_ID);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetID(), m_camera);
    m_operation.FindCamera(camera, m_camera, m_lobby);
    EXPECT_TRUE(camera);
    // The reference still holds the camera from the call before, so the null result also proves
    // that a failed search resets it.
    m_operation.FindCamera(camera, m_camera, m_hall);
    EXPECT_FALSE(camera);
    m_operation.FindCamera(camera, m_camera, 9999);
    EXPECT_FALSE(camera);
    m_operation.FindCamera(camera, 9999, INVALID_ID);
    EXPECT_FALSE(camera);
    // A marker value: a failed lookup by name has to leave the caller's id untouched.
    ID id = 77;
    EXPECT_FALSE(m_operation.FindGroupIdByName("Nowhere", id));
    EXPECT_EQ(id, 77u);
}

TEST_F(GroupCameraOperationTest, FailuresAreShownWithTheItemAndTheErrorText)
{
    // The expected text is fetched by its code instead of being spelled out, so a change of
    // wording does not break the comparison.
    const std::string nameUsed =
        ViewBroker::CErrorInfo::GetErrorInfoByLastError(0, 210).toStdString();
    GroupRef group;
    m_operation.CreateGroup(group, "Lobby", "dev9", -1);
    EXPECT_FALSE(group);
    EXPECT_EQ(Notices(), std::vector<std::string>{nameUsed + "|Lobby|create group failed!"});

    // The notice names the group as it is now, "Hall", not the refused new name "Lobby".
    EXPECT_FALSE(m_operation.ModifyGroup(m_hall, "Lobby"));
    EXPECT_EQ(Notices(), std::vector<std::string>{nameUsed + "|Hall|modify group failed!"});

    EXPECT_FALSE(m_operation.SetGroupIndex(9999, 0));
    const std::vector<std::string> shown = Notices();
    ASSERT_EQ(shown.size(), 1u);
    // Cutting at the first '|' drops the error text. The remaining "||" means that both the item
    // name and the message are empty for an unknown group id.
    EXPECT_EQ(shown[0].substr(shown[0].find('|')), "||");

    // Missing items fail quietly.
    EXPECT_FALSE(m_operation.DeleteGroup(9999));
    EXPECT_FALSE(m_operation.ModifyGroup(9999, "x"));
    EXPECT_FALSE(m_operation.DeleteCamera(9999));
    EXPECT_FALSE(m_operation.ModifyCamera(9999, "x"));
    // This camera exists, but in Lobby. Asked for through Hall it counts as missing.
    EXPECT_FALSE(m_operation.DeleteCameraOfGroup(m_hall, m_camera));
    EXPECT_TRUE(Notices().empty());
}

// A refused import's text belongs to the import: a group operation that
// fails after it is told with its own reason alone.
TEST_F(GroupCameraOperationTest, AFailureAfterARefusedImportIsToldWithItsOwnReason)
{
    const QString notes = QString::fromStdString(m_dir) + "notes.zip";
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the operator's notes\n") > 0);
    // Closing flushes the buffered text, so the import finds the content on disk.
    file.close();
    CDBImportImpl impl;
    ViewBroker::CDBImportOperation import(&impl);
    import.SetImportedFile(notes);
    ASSERT_NE(import.Exec(), 0);
    // Makes sure the import really left its text in the shared error info; without it the
    // comparison below would prove nothing.
    ASSERT_TRUE(ViewBroker::CErrorInfo::GetErrorInfo().contains("it is not a zip archive"))
        << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();

    GroupRef group;
    m_operation.CreateGroup(group, "Lobby", "dev9", -1);
    EXPECT_FALSE(group);
    EXPECT_EQ(Notices(), std::vector<std::string>{ViewBroker::CErrorInfo::GetErrorInfoByLastError(0, 210).toStdString() +
                                                  "|Lobby|create group failed!"});
}

// With the disk full every edit is refused with the operator told, and the
// group manager keeps what the file holds.
TEST_F(GroupCameraOperationTest, EditsThatCannotReachTheDiskAreShownAndChangeNothing)
{
    const std::string hallRow = "SELECT COUNT(*) FROM Grouping WHERE Name = 'Hall'";
    const std::string cameraRow = "SELECT COUNT(*) FROM Camera WHERE ID = " + std::to_string(m_camera);
    const std::string cameraName = Manager()->FindCamera(m_camera)->GetName();
    ASSERT_EQ(ReadInt(hallRow), 1);
    ASSERT_EQ(ReadInt(cameraRow), 1);
    // Pairs each edit with the tail of the notice it must cause. The lambdas capture by reference
    // and run inside this test, while the locals they use are alive. Since every edit is refused,
    // all of them start from the same state, and the loop checks that state again after each one.
    const std::vector<std::pair<std::function<bool()>, std::string>> edits = {
        {[&] { return m_operation.DeleteGroup(m_hall); }, "|Hall|delete group failed!"},
        {[&] { return m_operation.ModifyGroup(m_hall, "Hall 2"); }, "|Hall|modify group failed!"},
        {[&] { return m_operation.DeleteCamera(m_camera); }, "|" + cameraName + "|delete camera failed!"},
        {[&] { return m_operation.DeleteCameraOfGroup(m_lobby, m_camera); },
         "|" + cameraName + "|delete camera failed!"},
        {[&] { return m_operation.ModifyCamera(m_camera, "Door"); },
         "|" + cameraName + "|modify camera failed!"},
    };
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.second);
        {
            // The inner scope ends the full disk before the notices and rows are read, and before
            // the next edit sets up its own.
            FullDisk disk;
            ASSERT_TRUE(disk.IsFull());
            EXPECT_FALSE(edit.first());
        }
        const std::vector<std::string> shown = Notices();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].substr(shown[0].find('|')), edit.second);
        GroupRef hall = Manager()->FindGroup(m_hall);
        ASSERT_TRUE(hall);
        EXPECT_EQ(hall->GetName(), "Hall");
        EXPECT_EQ(hall->GetCameraCount(), 1);
        CameraRef camera;
        m_operation.FindCamera(camera, m_camera, m_lobby);
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->GetName(), cameraName);
        EXPECT_EQ(ReadInt(hallRow), 1);
        EXPECT_EQ(ReadInt(cameraRow), 1);
        // Two cameras of Lobby plus one of Hall.
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 3);
    }

    // A move to another group: refused, and the camera stays where its row is.
    {
        FullDisk disk;
        ASSERT_TRUE(disk.IsFull());
        EXPECT_FALSE(m_operation.MoveCamera(m_camera, m_lobby, m_hall, 0));
    }
    CameraRef camera;
    m_operation.FindCamera(camera, m_camera, m_lobby);
    EXPECT_TRUE(camera);
    // The row must agree with the manager: its GroupID still points to Lobby.
    EXPECT_EQ(ReadInt("SELECT GroupID FROM Camera WHERE ID = " + std::to_string(m_camera)),
              static_cast<int>(m_lobby));
}

namespace {
// Kept at file level because the hook is registered with a null argument and gets no state of its
// own. False arms the next refusal.
bool g_commitRefused = false;
// Turns the next commit into a rollback, and lets later ones through.
int RefuseOneCommit(void *)
{
    // SQLite turns a commit into a rollback when the hook returns non-zero. With the flag false
    // the first call returns 1 and sets it; the second call returns 0.
    const bool refuse = !g_commitRefused;
    g_commitRefused = true;
    return refuse ? 1 : 0;
}
} // namespace

// A device's burst left open whose rows do not reach the file: the group
// change that commits it first fails as any failed save, and changes nothing.
TEST_F(GroupCameraOperationTest, ABurstThatCannotBeCommittedFailsTheGroupChangeThatClosesIt)
{
    // A commit hook belongs to one connection, so it has to be set on the one the entity code
    // writes through.
    sqlite3 *db = Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle();
    const auto openFailingBurst = [&] {
        HubTransaction()->Begin();
        Exec("INSERT INTO Grouping (Name) VALUES ('Burst')");
        // Arms the hook again: the first burst leaves the flag true, and the second burst's commit
        // would otherwise go through.
        g_commitRefused = false;
        sqlite3_commit_hook(db, &RefuseOneCommit, nullptr);
    };
    // Counted before either burst, so the comparison at the end catches a leftover row from both
    // bursts as well as from the new group.
    const int groups = ReadInt("SELECT COUNT(*) FROM Grouping");

    openFailingBurst();
    EXPECT_FALSE(m_operation.DeleteGroup(m_hall));
    // Removes the hook before the checks, so that it affects nothing beyond the operation under
    // test.
    sqlite3_commit_hook(db, nullptr, nullptr);
    const std::vector<std::string> shown = Notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(shown[0].find('|')), "|Hall|delete group failed!");
    EXPECT_TRUE(Manager()->FindGroup(m_hall));
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping WHERE Name = 'Hall'"), 1);

    openFailingBurst();
    const auto yard = m_devices->MakeDevice("dev3", "Yard", 1);
    // Called on the manager directly, not through m_operation, so the failure is checked by the
    // last error's code and not by a notice.
    EXPECT_FALSE(Manager()->CreateGroupFromDevice(yard.get(), -1));
    sqlite3_commit_hook(db, nullptr, nullptr);
    EXPECT_EQ(Zezoz::Error::GetLastError().code, EntityError::kDatabase);
    EXPECT_FALSE(Manager()->FindGroupByDeviceGUID("dev3"));
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping"), groups) << "the burst's row or the new group's stayed";
}

TEST_F(GroupCameraOperationTest, ChangesReachTheGroupManager)
{
    // The steps build on each other: Hall is renamed, receives the camera, loses it again and is
    // then deleted, so their order matters.
    EXPECT_TRUE(m_operation.ModifyGroup(m_hall, "Hall 2"));
    EXPECT_EQ(Manager()->FindGroup(m_hall)->GetName(), "Hall 2");
    EXPECT_TRUE(m_operation.ModifyCamera(m_camera, "Door"));
    EXPECT_EQ(Manager()->FindCamera(m_camera)->GetName(), "Door");
    EXPECT_TRUE(m_operation.MoveCamera(m_camera, m_lobby, m_hall, 0));
    CameraRef camera;
    m_operation.FindCamera(camera, m_camera, m_hall);
    EXPECT_TRUE(camera);
    // Lets go of the test's own reference before the camera is deleted.
    camera = nullptr;
    EXPECT_TRUE(m_operation.DeleteCameraOfGroup(m_hall, m_camera));
    EXPECT_FALSE(Manager()->FindCamera(m_camera));
    EXPECT_TRUE(m_operation.DeleteGroup(m_hall));
    ID id;
    // Looks for the new name, since the old one has been gone since the rename and would prove
    // nothing.
    EXPECT_FALSE(m_operation.FindGroupIdByName("Hall 2", id));
    // Successful changes show no notice at all.
    EXPECT_TRUE(Notices().empty());
}
