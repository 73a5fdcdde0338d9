#pragma once
// The shell's widget tests: a program folder of the test's own ("System"
// made from its schema), fake screens (one 1920x1080 unless a test sets
// others), message boxes answered by the test and recorded, the log
// captured, and the shell's registries made afresh for each test. Top-level
// windows left open are deleted at the end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeViewPlugin.h"
#include "ProgramFolder.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/LogCapture.h"

namespace Talvix {
namespace test {

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // These plug-ins are the loaded application plug-ins from now on.
    void UsePlugins(const std::vector<talvix::IClientAppPluginAPI *> &plugins);
    // Messages of that level, in order.
    std::vector<std::string> LinesAt(const std::string &level) const;
    // The layout file's path and text.
    std::string LayoutPath() const;
    std::string LayoutText() const;
    void WriteLayout(const std::string &text) const;

    talvix::test::ProgramFolder m_folder;
    CallLog m_log;
    std::vector<Widgetry::CWarningDlg::Message> m_messages;
    int m_answer = 1; // every message box's answer
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

} // namespace test
} // namespace Talvix
