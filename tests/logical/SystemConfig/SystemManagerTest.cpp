// The system manager: one pair of settings objects for every user, loaded
// together, and handed out by the system manager delegates.
#include "SettingsFixture.h"
#include "SystemManagerDelegate.h"

using namespace talvix;
using namespace talvix::test;

namespace {
typedef SettingsTest SystemManagerTest;
CSystemManager *Manager()
{
    return Zezoz::CSingleton<CSystemManager>::Instance();
}
} // namespace

TEST_F(SystemManagerTest, DelegatesHandOutTheManagersOwnObjects)
{
    CSystemManagerDelegate delegate;
    ISystemManager *seen = &delegate;
    EXPECT_EQ(seen->GetSystemConfig(), nullptr); // no manager yet

    CSystemManager *manager = Manager();
    ASSERT_NE(manager->GetSystemConfig(), nullptr);
    ASSERT_NE(manager->GetToolbarConfig(), nullptr);
    EXPECT_EQ(seen->GetSystemConfig(), manager->GetSystemConfig());
    EXPECT_EQ(seen->GetToolbarConfig(), manager->GetToolbarConfig());
    CSystemManagerDelegate other;
    EXPECT_EQ(static_cast<ISystemManager *>(&other)->GetSystemConfig(), manager->GetSystemConfig());

    // Gone with the manager: the delegates answer null rather than make one.
    Zezoz::CSingleton<CSystemManager>::DestroyInstanceForTest();
    EXPECT_EQ(seen->GetSystemConfig(), nullptr);
    EXPECT_EQ(seen->GetToolbarConfig(), nullptr);
}

TEST_F(SystemManagerTest, LoadReadsBothTablesAndUnloadKeepsTheObjects)
{
    Exec("INSERT INTO System (DisplayScale, VideoSavedPath) VALUES (2, '/v/')");
    Exec("INSERT INTO Toolbar VALUES(0, 1, 7)");
    CSystemManager *manager = Manager();
    manager->Load();
    EXPECT_EQ(manager->GetSystemConfig()->GetDisplayScale(), 2);
    EXPECT_EQ(manager->GetToolbarConfig()->CopyToolbarParam().tool[0], 7);
    CSystemConfig *config = manager->GetSystemConfig();
    manager->Unload();
    EXPECT_EQ(manager->GetSystemConfig(), config);
    EXPECT_EQ(config->GetDisplayScale(), 2);
}
