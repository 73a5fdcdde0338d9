#pragma once
// The system options headless, on real settings in a program folder of the
// test's own: the message boxes answered by the test, the free space of
// folders told by the test, the time synchronisation counted, the upgrade
// server's port one of the test's own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "ProgramFolder.h"
#include "SystemConfig.h"
#include "SystemOptionWidget.h"
#include "ToolbarConfig.h"
#include "widgetry/WarningDlg.h"

namespace Talvix {
namespace test {

class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static talvix::CSystemConfig *Settings();
    static talvix::CToolbarConfig *Toolbar();
    // The settings as a next run would read them from "System".
    static talvix::SystemConfigParam Stored();
    CSystemOptionWidget &Window();
    Ui::CSysOptWidget &Form() { return Window().GetForm(); }
    // The texts of the notices of the options window, oldest first.
    static std::vector<QString> Notices();
    // The texts of the lower-right notices on screen now; and closing them.
    static std::vector<QString> NoticesOnScreen();
    static void CloseNotices();
    // Tool tips shown, as their quoted texts.
    static std::vector<std::string> ToolTips();
    // The page at that place of the window's list.
    CBaseSysOpt *Page(size_t index) { return Window().GetPages().at(index); }

    talvix::test::ProgramFolder m_folder;
    std::unique_ptr<CSystemOptionWidget> m_window;
    std::vector<Widgetry::CWarningDlg::Message> m_messages;
    int m_answer = 1;
    // Free bytes of every folder asked about.
    long long m_freeBytes = 1LL << 40;
    static int s_syncStarts;
    static int s_syncStops;
};

} // namespace test
} // namespace Talvix
