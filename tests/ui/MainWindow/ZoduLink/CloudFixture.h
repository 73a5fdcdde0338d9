#pragma once
// The cloud account's places over the shipped simulated cloud: the device
// plug-in's manager (linked in) in a program folder of the test's own, the
// public controller holding it, the cloud stand-ins reset, prompts answered
// by the test. The device-list wait keeps its shipped limit (30 s), which a
// list that comes never reaches on a loaded machine; the test of a list
// that never comes shortens it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "DeviceManager.h"
#include "DevicePluginFolder.h"
#include "widgetry/WarningDlg.h"

namespace ZoduLinkTest {

// The shipped account and its password.
constexpr const char *kAccount = "demo@example.com";
constexpr const char *kAccountPassword = "Cloud#2024";

class CloudFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Client language item 0 ("1": Chinese) and version type.
    void SetLanguage(int nLanguage);
    // The calls of these components, as recorded, oldest first.
    std::vector<std::string> CloudCalls();
    // Logs the shipped account in through the manager and waits for its
    // device list (no widget involved).
    void LogInDirectly();
    // The texts of the notices shown so far.
    std::vector<std::string> Notices();

    DevicePlugin::test::DevicePluginFolder m_folder;
    std::unique_ptr<DevicePlugin::CDeviceManager> m_manager;
    std::vector<Widgetry::CWarningDlg::Message> m_prompts;
    int m_answer = 0;
    QTemporaryDir m_configDir;
};

} // namespace ZoduLinkTest
