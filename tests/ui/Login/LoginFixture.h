#pragma once
// The windows of the client password on a program folder of the test's own
// ("System" from its schema), with the settings loaded as at start-up, a
// cheap hash count, the language of the client configuration, and the log
// captured: whatever a test does, no password it typed and no stored text
// reaches the log. Modal runs are driven by steps posted to the event loop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "ProgramFolder.h"
#include "zezoz/LogCapture.h"

class QLabel;
class QWidget;

namespace Talvix {
namespace test {

// The windows' text for a password that the grade refuses.
constexpr const char *kRefusal =
    "Valid password range [8-16]. You can use a combination of numbers, lowercase, uppercase and special "
    "character for your password with at least two kinds of them contained.";

struct PasswordRow
{
    int id = -1;
    std::string password;
    int isFirstLogin = -1;
    int autoLogin = -1;
};

class LoginWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The rows of ClientPassword.
    std::vector<PasswordRow> Rows();
    // A row made the way the login window makes a first password.
    void CreatePassword(const QString &password, bool autoLogin, int isFirstLogin = 1);
    void Execute(const std::string &sql);
    // EnableAutoLogin as the start-up reads it.
    bool StoredAutoLogin();
    void SetStoredAutoLogin(bool enable);
    // Client configuration item 0, then the languages loaded from it.
    void SetLanguage(int type);

    // A text that must never reach the log (typed password, stored text).
    void Secret(const std::string &text);

    // What the user was shown since the last call, in order, as the call
    // recorder has it: tool tips, the toolkit's notices and the UI data
    // controller's notices.
    std::vector<std::string> TakeShown();
    // The same texts for a tool tip at the top-left corner of a field, and
    // for the two kinds of notice.
    static std::string Tip(const QWidget *field, const QString &text);
    static std::string Notice(const QString &text, const QWidget *parent);
    static std::string Event(const QString &text);

    // Runs the dialog modally; each step runs from the event loop, in turn.
    // A dialog still open after the last step is ended with -1.
    static int RunModal(QDialog &dialog, std::vector<std::function<void()>> steps);
    // The same for a call that runs a modal window of its own and returns;
    // after the last step the modal windows are ended, and the dialog too
    // when given.
    static void RunSteps(const std::function<void()> &run, std::vector<std::function<void()>> steps,
                         QDialog *pDialog = nullptr);
    // Takes out, unrun, the calls queued to the application object (where
    // a window's quit is asked); their count. Run, a quit would end every
    // later event loop of the test process, modal ones included.
    static int TakeApplicationCalls();
    // The picture that a label shows, as an image.
    static QImage Picture(const QLabel *label);
    static QImage Picture(const char *resource);

    talvix::test::ProgramFolder m_folder;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    std::vector<std::string> m_secrets;
};

} // namespace test
} // namespace Talvix
