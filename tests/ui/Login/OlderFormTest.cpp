// A password stored in the older unsalted form: each window that checks the
// password accepts it, and the row holds the current form afterwards.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "ClientPasswordStore.h"
#include "LockWidget.h"
#include "LogWidget.h"
#include "LoginFixture.h"
#include "LoginFrame.h"
#include "PasswordHash.h"
#include "zezoz/Encrypt.h"

using namespace Talvix;
using Talvix::test::LoginWindowTest;

TEST_F(LoginWindowTest, EveryWindowTakesAnOlderFormPasswordAndStoresTheCurrentForm)
{
    const struct
    {
        const char *window;
        std::function<int()> check; // runs the window with the right password
    } cases[] = {
        {"login",
         [] {
             CLoginFrame frame;
             frame.SetLoginMode(1);
             return RunModal(frame, {[&] {
                                 QTest::keyClicks(frame.findChild<QLineEdit *>("pPassword"), "Abcdef12");
                                 QTest::mouseClick(frame.findChild<QPushButton *>("m_LoginOkBtn"), Qt::LeftButton);
                             }});
         }},
        {"unlock",
         [] {
             CunLockWidget bar(nullptr);
             return RunModal(bar, {[&] { bar.CheckUnlockPassword("Abcdef12"); }});
         }},
        {"old password of the password dialog",
         [] {
             CLogWidget dialog;
             dialog.SetLogMode(2);
             // A new password that the check of the old one stops short of.
             return RunModal(dialog, {[&] {
                                 QTest::keyClicks(dialog.findChild<QLineEdit *>("m_pOldPasswordEdit"), "Abcdef12");
                                 QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
                             }});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        TearDown();
        SetUp();
        Secret("Abcdef12");
        std::string older;
        Zezoz::Encrypt::Sha256AndBase64(older, "Abcdef12", 100);
        Secret(older);
        Execute("INSERT INTO ClientPassword (ID, Password, IsFirstLogin, AutoLogin) VALUES (0, '" + older + "', 0, 1)");
        // A wrong password or another case leaves it alone.
        for (const char *wrong : {"abcdef12", "Abcdef13"})
            EXPECT_FALSE(CClientPasswordStore().VerifyPassword(wrong));
        ASSERT_EQ(older, Rows()[0].password);

        const int result = c.check();
        const std::string stored = Rows()[0].password;
        PasswordHash::CStoredForm form;
        EXPECT_TRUE(PasswordHash::ParseStoredForm(stored, form)) << "still the older form";
        EXPECT_TRUE(CClientPasswordStore().VerifyPassword("Abcdef12"));
        if (std::string(c.window) == "old password of the password dialog") {
            // Past the old password: the empty new one is what stopped it.
            EXPECT_EQ(-1, result);
            bool newEmptyShown = false;
            for (const std::string &s : TakeShown())
                newEmptyShown = newEmptyShown || s.find("New Password cannot be empty.") != std::string::npos;
            EXPECT_TRUE(newEmptyShown);
        } else {
            EXPECT_EQ(QDialog::Accepted, result);
        }
    }
}
