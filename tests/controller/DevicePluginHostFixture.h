#pragma once
// The hub fixture with a program folder from which the plug-in host loads
// the real device plug-in ("Local" and "System" databases, the plug-in list
// with the plug-in's module and schema), on the simulated network's shipped
// table. The test target defines TALVIX_PLUGIN_LIST, DEVICE_PLUGIN_FILE,
// DEVICEPLUGIN_SCHEMA and DEVICESIM_SHIPPED_TABLE.
#include <string>

#include "DeviceManagerDelegate.h"
#include "HubFixture.h"
#include "PluginManager.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkTest.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace test {

class DevicePluginHostTest : public HubTest
{
protected:
    static CPluginManager *PM() { return Zezoz::CSingleton<CPluginManager>::Instance(); }

    void SetUp() override
    {
        HubTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *db : {"Local", "System"})
            ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase(db));
        ASSERT_NO_FATAL_FAILURE(m_folder.ShipPlugins(TALVIX_PLUGIN_LIST, {DEVICE_PLUGIN_FILE}, DEVICEPLUGIN_SCHEMA));
        DevlinkTest::Reset();
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().LoadFile(DEVICESIM_SHIPPED_TABLE));
        CallRecorder::Clear();
    }

    void TearDown() override
    {
        if (m_plugin)
            Pump(); // nothing may be left queued for the GUI thread
        PM()->Uninit();
        Zezoz::CSingleton<CPluginManager>::DestroyInstanceForTest();
        HubTest::TearDown();
        DevlinkTest::Reset();
    }

    // Loads the plug-ins listed in the program folder and takes the device
    // plug-in's manager the way the device wizard does.
    void Load()
    {
        PM()->Init();
        m_plugin = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(PM()->GetDeviceManager());
        ASSERT_NE(m_plugin, nullptr);
    }

    // Lets the plug-in's reports arrive and delivers what they queued for
    // the GUI thread, until neither has anything left.
    void Pump()
    {
        do {
            m_plugin->WaitForReports();
            FlushNotifications();
        } while (DeliverQueuedCalls() > 0);
    }

    // Adds a device of the simulated network (all share one password)
    // through the plug-in's add operation.
    StrGUID Add(const std::string &address, const std::string &nickname)
    {
        DevicePlugin::DeviceLoginParam param;
        param.address = address;
        param.port = 8000;
        param.user = "admin";
        param.password = "Simulated#2024";
        param.nickname = nickname;
        StrGUID guid;
        Zezoz::ErrorCode error;
        EXPECT_TRUE(m_plugin->AddDevice(param, guid, error)) << error.module << "-" << error.code;
        return guid;
    }

    DevicePlugin::CDeviceManagerDelegate *m_plugin = nullptr;
};

} // namespace test
} // namespace talvix
