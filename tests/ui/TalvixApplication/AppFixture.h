#pragma once
// A program folder of the test's own (the three databases from the shipped
// schemas, the schemas, an empty plug-in list, the layout folder, the
// shipped defaults of the configuration files in "maintain/") whose
// client password is set with automatic login on, so that start-up passes
// the login gate the real way; private home, runtime and settings folders,
// fake screens of 1280x1024, short waits, message boxes answered by the
// test, and the log captured. A login window that a test does not install
// itself fails the test. Each test makes its own application object; every
// singleton it touched is destroyed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LoginFrameSeam.h"
#include "TalvixApplication.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/LogCapture.h"

namespace Talvix {
namespace test {

// Every regular file under the folder (ending in '/'), relative to it, with
// its bytes.
std::map<std::string, std::string> FilesWithBytes(const std::string &folder);
// Puts a link at link (relative to the program folder dir) to the user's
// folder user (ending in '/'), or to the file of the link's name there when
// that name has an extension; what was at link goes first. The target.
std::filesystem::path LinkToUsers(const std::string &dir, const std::string &link, const std::string &user);

class AppTest : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    // A new application object (none may be alive).
    CTalvixApplication &MakeApp();
    void ResetApp();
    // Destroys it, with the notices it left open.
    void DestroyApp() { ResetApp(); }

    // Copies of the test manager plug-in, listed in "Plugin.xml".
    void InstallManagerPlugins(int count);
    // The client password as the login window stores a first one (kPassword,
    // IsFirstLogin 1, AutoLogin 0), unless one is set; the settings value
    // EnableAutoLogin as given.
    static constexpr const char *kPassword = "Abcdef12";
    void SetClientPassword(bool enableAutoLogin);
    // No client password: the shipped table.
    void RemoveClientPassword();
    // The first column of each row of a query on a database of the folder.
    std::vector<std::string> Query(const std::string &db, const std::string &sql);
    void Execute(const std::string &db, const std::string &sql);

    // Messages of the start-up logger at that level, in order.
    std::vector<std::string> StartUpLines(const std::string &level = "INFO") const;
    int CountLines(const std::string &message) const;
    // Messages at a level from any logger.
    std::vector<std::string> LinesAt(const std::string &level) const;

    std::string m_root, m_dir;
    std::unique_ptr<CTalvixApplication> m_app;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    std::vector<Widgetry::CWarningDlg::Message> m_messages;
    int m_answer = 1; // the answer to every message box
};

// A login window driven by the test: it records what the gate asks of it
// and runs a script when executed.
class CScriptedLoginFrame : public ILoginFrame
{
public:
    CScriptedLoginFrame();
    ~CScriptedLoginFrame() override;
    QDialog *GetDialog() override;
    void SetLoginMode(int nMode) override { modes.push_back(nMode); }
    int GetLoginMode() const override { return modes.empty() ? 0 : modes.back(); }
    void OnHideLoginTip() override { ++hiddenTips; }
    void OnCloseBtnClicked() override;

    std::vector<int> modes;
    int hiddenTips = 0;
    int runs = 0;
    int result = 1;           // what exec answers
    bool changeLanguage = false; // emit SignalLauguageUpdate before answering
    std::function<void()> onRun; // run before answering

private:
    class CDialog;
    CDialog *m_pDialog = nullptr;
};

} // namespace test
} // namespace Talvix
