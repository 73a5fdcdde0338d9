#pragma once
// A program folder of the test's own for the device plug-in ("<root>/bin/"
// with the plug-in's schema) over the shipped simulated network, the device
// SDK stand-in reset; removed, and the SDK reset again, at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkTest.h"

namespace DevicePlugin {
namespace test {

struct DevicePluginFolder
{
    // Call under ASSERT_NO_FATAL_FAILURE.
    void Make()
    {
        std::string name = (std::filesystem::temp_directory_path() / "deviceplugin-XXXXXX").string();
        ASSERT_NE(mkdtemp(&name[0]), nullptr);
        root = name;
        dir = root + "/bin/";
        std::filesystem::create_directories(dir + "schema");
        std::filesystem::copy_file(DEVICEPLUGIN_SCHEMA, dir + "schema/Device.sql");
        DevlinkTest::Reset();
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().LoadFile(DEVICESIM_SHIPPED_TABLE));
    }
    void Remove()
    {
        DevlinkTest::Reset();
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    std::string root;
    std::string dir; // ends with '/'
};

} // namespace test
} // namespace DevicePlugin
