// The password dialog: its checks in order, a change, the ways out that
// change nothing, and a change that cannot be stored.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "ClientPasswordStore.h"
#include "LogWidget.h"
#include "LoginFixture.h"
#include "PasswordHash.h"
#include "widgetry/PushButton.h"

using namespace Talvix;
using Talvix::test::kRefusal;
using Talvix::test::LoginWindowTest;
using Texts = std::vector<std::string>;

namespace {

// Starts with one row whose IsFirstLogin and AutoLogin are both 1, and with the automatic login
// setting on as well. A change that clears the flags is then visible, and so is a way out that
// wrongly touches them.
class LogWidgetTest : public LoginWindowTest
{
protected:
    void SetUp() override
    {
        LoginWindowTest::SetUp();
        CreatePassword("Old#pass1", true, 1);
        SetStoredAutoLogin(true);
    }

    // The dialog as the main window opens it.
    std::unique_ptr<CLogWidget> Open()
    {
        // The dialog owns the three fields, so the pointers hold only as long as the returned
        // dialog lives, and the next call replaces them. The check is an EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        auto dialog = std::make_unique<CLogWidget>();
        dialog->SetLogMode(2);
        m_old = dialog->findChild<QLineEdit *>("m_pOldPasswordEdit");
        m_new = dialog->findChild<QLineEdit *>("pPassword");
        m_verify = dialog->findChild<QLineEdit *>("pVerPassword");
        EXPECT_TRUE(m_old && m_new && m_verify);
        return dialog;
    }

    void Fill(const char *oldText, const char *newText, const char *verifyText)
    {
        // The table is built on every call because the pointers change with each Open. Each text
        // is registered as a secret before it is typed, and the field is cleared first, as key
        // clicks add to what is already there.
        const std::pair<QLineEdit *, const char *> fields[] = {{m_old, oldText}, {m_new, newText}, {m_verify, verifyText}};
        for (const auto &f : fields) {
            Secret(f.second);
            f.first->clear();
            QTest::keyClicks(f.first, f.second);
        }
    }

public: // the tests name the fields through member pointers
    QLineEdit *m_old = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_verify = nullptr;
};

} // namespace

TEST_F(LogWidgetTest, ModifyModeShowsItsTextsAndEmptiesTheFields)
{
    auto dialog = Open();
    Fill("a", "b", "c");
    // Open has already set this mode once. The second call, on filled fields, is what must empty
    // them.
    dialog->SetLogMode(2);
    EXPECT_TRUE(m_old->text().isEmpty() && m_new->text().isEmpty() && m_verify->text().isEmpty());
    dialog->show();
    EXPECT_EQ(2, dialog->GetLogMode());
    EXPECT_EQ(QSize(380, 250), dialog->size());
    EXPECT_EQ(QString("TalvixRuda"), dialog->windowTitle());
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(QString("modify"), dialog->GetConfirmBtn()->text());
    EXPECT_EQ(QString("Cancel"), dialog->GetCancelBtn()->text());
    EXPECT_EQ(QString("Please modify a password for login."), dialog->findChild<QLabel *>("m_pLabelTip")->text());
    EXPECT_FALSE(dialog->findChild<QWidget *>("m_pChkAutoLogin")->isVisible());
    EXPECT_FALSE(dialog->findChild<QWidget *>("pUserComboBox")->isVisible());
    EXPECT_TRUE(m_old->isVisible());
    // findChildren returns hidden labels too, so a label counts only if it is visible and has the
    // text. The sum must be exactly 1: neither missing nor shown twice.
    int titles = 0;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        titles += label->text() == "Modify Password" && label->isVisible();
    EXPECT_EQ(1, titles);
}

// Several cases break more than one rule at once, which pins the order: "Wrong#pass1" with an
// empty new password must complain about the old password, not the empty one.
TEST_F(LogWidgetTest, ChecksRunInOrderAndTheFirstFailureKeepsTheDialogOpen)
{
    const std::string stored = Rows()[0].password;
    const struct
    {
        const char *oldText, *newText, *verifyText;
        // A member pointer, because the table is built before Open has set the fields;
        // this->*c.field looks up the field when the case runs.
        QLineEdit *LogWidgetTest::*field;
        const char *message;
        bool oldCleared;
    } cases[] = {
        {"", "", "", &LogWidgetTest::m_old, "The old password cannot be empty.", false},
        {"Wrong#pass1", "", "", &LogWidgetTest::m_old, "Incorrect old password.", true},
        {"old#pass1", "New#pass2", "New#pass2", &LogWidgetTest::m_old, "Incorrect old password.", true},
        {"Old#pass1", "", "", &LogWidgetTest::m_new, "New Password cannot be empty.", false},
        {"Old#pass1", "abcdefgh", "abcdefgh", &LogWidgetTest::m_new, kRefusal, false},
        {"Old#pass1", "New#pass2", "", &LogWidgetTest::m_verify, "Verify Password cannot be empty.", false},
        {"Old#pass1", "New#pass2", "New#pass3", &LogWidgetTest::m_verify, "Password you typed do not match.", false},
    };
    auto dialog = Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.oldText) + " / " + c.newText + " / " + c.verifyText);
        Texts shown;
        const int result = RunModal(*dialog, {[&] {
                                        Fill(c.oldText, c.newText, c.verifyText);
                                        // Drops whatever the typing showed, so that shown holds
                                        // just the texts of the click.
                                        TakeShown();
                                        QTest::mouseClick(dialog->GetConfirmBtn(), Qt::LeftButton);
                                        shown = TakeShown();
                                        if (std::string(c.message) != kRefusal) {
                                            EXPECT_TRUE((this->*c.field)->hasFocus());
                                        }
                                        // The test of *c.oldText leaves out the first case, where
                                        // the field is empty because nothing was typed: isEmpty()
                                        // is true, but the first character is 0, so the result is
                                        // false as expected.
                                        EXPECT_EQ(c.oldCleared, m_old->text().isEmpty() && *c.oldText);
                                    }});
        // -1 comes from the end of RunModal's steps, so the click itself ended nothing. The same
        // dialog is then run again for the next case.
        EXPECT_EQ(-1, result);
        EXPECT_EQ(Texts{Tip(this->*c.field, c.message)}, shown);
        EXPECT_EQ(stored, Rows()[0].password);
    }
}

TEST_F(LogWidgetTest, AChangeStoresTheNewPasswordAndClearsBothFlags)
{
    // The same password again passes too.
    for (const char *newPassword : {"New#pass2", "Old#pass1"}) {
        SCOPED_TRACE(newPassword);
        // The second password needs a fresh folder and row. The test framework has already called
        // SetUp and will call TearDown at the end, so this order keeps the calls paired.
        TearDown();
        SetUp();
        auto dialog = Open();
        Texts shown;
        const int result = RunModal(*dialog, {[&] {
                                        Fill("Old#pass1", newPassword, newPassword);
                                        TakeShown();
                                        QTest::mouseClick(dialog->GetConfirmBtn(), Qt::LeftButton);
                                        shown = TakeShown();
                                    }});
        EXPECT_EQ(QDialog::Accepted, result);
        EXPECT_EQ(Texts{Notice("Modifying Password succeed.", dialog.get())}, shown);
        const auto rows = Rows();
        ASSERT_EQ(1u, rows.size());
        // The column must hold a text that parses as a stored form; that it belongs to the new
        // password is checked below with VerifyPassword.
        PasswordHash::CStoredForm form;
        EXPECT_TRUE(PasswordHash::ParseStoredForm(rows[0].password, form));
        EXPECT_EQ(0, rows[0].isFirstLogin);
        EXPECT_EQ(0, rows[0].autoLogin);
        EXPECT_TRUE(StoredAutoLogin()) << "the settings are not the dialog's";
        CClientPasswordStore store;
        EXPECT_TRUE(store.VerifyPassword(newPassword));
        // After "New#pass2" the old password must fail; when "Old#pass1" was chosen again it must
        // still pass. The comparison gives false and true for these two.
        EXPECT_EQ(std::string(newPassword) == "Old#pass1", store.VerifyPassword("Old#pass1"));
    }
}

TEST_F(LogWidgetTest, CancelCloseAndEscLeaveTheRow)
{
    const auto before = Rows();
    const struct
    {
        const char *name;
        // Takes the dialog and a field as arguments, since each case opens a dialog of its own
        // after this table is built.
        std::function<void(CLogWidget &, QLineEdit *)> leave;
    } cases[] = {
        {"cancel", [](CLogWidget &d, QLineEdit *) { QTest::mouseClick(d.GetCancelBtn(), Qt::LeftButton); }},
        {"close", [](CLogWidget &d, QLineEdit *) { QTest::mouseClick(d.GetCloseBtn(), Qt::LeftButton); }},
        {"Esc", [](CLogWidget &, QLineEdit *field) { QTest::keyClick(field, Qt::Key_Escape); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Open();
        // Rejected is 0 while a dialog left open ends with -1, so this also shows that the way out
        // closed the dialog by itself.
        EXPECT_EQ(QDialog::Rejected, RunModal(*dialog, {[&] {
                                                  Fill("Old#pass1", "New#pass2", "New#pass2");
                                                  c.leave(*dialog, m_verify);
                                              }}));
        const auto after = Rows();
        ASSERT_EQ(1u, after.size());
        EXPECT_EQ(before[0].password, after[0].password);
        EXPECT_EQ(1, after[0].isFirstLogin);
        EXPECT_EQ(1, after[0].autoLogin);
        // The next opening starts empty.
        dialog->SetLogMode(2);
        EXPECT_TRUE(m_old->text().isEmpty() && m_new->text().isEmpty() && m_verify->text().isEmpty());
    }
}

TEST_F(LogWidgetTest, AChangeThatCannotBeStoredSaysSoAndTheOldPasswordStillWorks)
{
    // SQLite aborts any UPDATE that sets the Password column, while updates of other columns still
    // pass. It is created after SetUp has made the row.
    Execute("CREATE TRIGGER RefuseChange BEFORE UPDATE OF Password ON ClientPassword "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto dialog = Open();
    Texts shown;
    // The second step runs once the click has been handled, and finds the dialog still open after
    // the failure.
    const int result = RunModal(*dialog, {[&] {
                                              Fill("Old#pass1", "New#pass2", "New#pass2");
                                              TakeShown();
                                              QTest::mouseClick(dialog->GetConfirmBtn(), Qt::LeftButton);
                                              shown = TakeShown();
                                          },
                                          [&] { EXPECT_TRUE(dialog->isVisible()); }});
    EXPECT_EQ(-1, result);
    EXPECT_EQ(Texts{Notice("Modifying Password failed.", dialog.get())}, shown);
    CClientPasswordStore store;
    EXPECT_TRUE(store.VerifyPassword("Old#pass1"));
    EXPECT_FALSE(store.VerifyPassword("New#pass2"));
    // The failed change must leave the automatic login flag as it was too, not just the password.
    EXPECT_EQ(1, Rows()[0].autoLogin);
}
