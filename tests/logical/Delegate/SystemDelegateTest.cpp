// ILocalDataManager and ISystemManager through their delegates: each
// operation answers what the manager behind the seam gives, on every call.
#include <gtest/gtest.h>

#include "LocalDataManagerDelegate.h"
#include "ManagerSeam.h"
#include "SystemManagerDelegate.h"

using namespace talvix;

namespace {

// The objects themselves are never touched here: only their addresses are
// handed through, so stand-in addresses do.
char g_localFileA, g_localFileB, g_systemConfig, g_toolbarConfig;
bool g_second = false;

ILocalFile *LocalFile()
{
    return reinterpret_cast<ILocalFile *>(g_second ? &g_localFileB : &g_localFileA);
}
ISystemConfig *SystemConfig() { return reinterpret_cast<ISystemConfig *>(&g_systemConfig); }
IToolbarConfig *ToolbarConfig() { return reinterpret_cast<IToolbarConfig *>(&g_toolbarConfig); }

class ManagerSeamTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ManagerSeam::ConnectLocalDataManager(nullptr);
        ManagerSeam::ConnectSystemManager(nullptr, nullptr);
        g_second = false;
    }
};

TEST_F(ManagerSeamTest, LocalDataManagerAsksTheManagerOnEveryCall)
{
    CLocalDataManagerDelegate delegate;
    ILocalDataManager *manager = &delegate;
    EXPECT_EQ(manager->GetLocalFile(), nullptr); // nothing set up yet

    ManagerSeam::ConnectLocalDataManager(&LocalFile);
    EXPECT_EQ(manager->GetLocalFile(), LocalFile()); // [1]
    g_second = true;
    EXPECT_EQ(manager->GetLocalFile(), LocalFile());
    // A second delegate hands out the same object.
    CLocalDataManagerDelegate other;
    EXPECT_EQ(static_cast<ILocalDataManager *>(&other)->GetLocalFile(), manager->GetLocalFile());
}

TEST_F(ManagerSeamTest, SystemManagerHandsOutTheTwoSettingsObjects)
{
    CSystemManagerDelegate delegate;
    ISystemManager *manager = &delegate;
    EXPECT_EQ(manager->GetSystemConfig(), nullptr);
    EXPECT_EQ(manager->GetToolbarConfig(), nullptr);

    ManagerSeam::ConnectSystemManager(&SystemConfig, &ToolbarConfig);
    EXPECT_EQ(manager->GetSystemConfig(), SystemConfig());   // [1]
    EXPECT_EQ(manager->GetToolbarConfig(), ToolbarConfig()); // [2]
    CSystemManagerDelegate other;
    EXPECT_EQ(static_cast<ISystemManager *>(&other)->GetSystemConfig(), SystemConfig());
}

} // namespace
