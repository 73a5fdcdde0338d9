// The login window driven as the operator would: the first password with
// its grade, rules and messages; the login; automatic login and language;
// closing, Esc and dragging.
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include "EventBound.h"
#include "ClientPasswordStore.h"
#include "LoginFixture.h"
#include "LoginFrame.h"
#include "LoginTip.h"
#include "PasswordHash.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/KeyRules.h"
#include "widgetry/UiSingleton.h"

using namespace Talvix;
using Talvix::test::kRefusal;
using Talvix::test::LoginWindowTest;
using Texts = std::vector<std::string>;

namespace {

const char kGrey[] = ":/Talvix/Icon/Images/Public/Icon/grey.png";
const char kYellow[] = ":/Talvix/Icon/Images/Public/Icon/yellow.png";
const char kPoint[] = ":/Talvix/Login/Images/System/Login/Point.png";
const char kCheckOk[] = ":/Talvix/Login/Images/System/Login/CheckOkIcon.png";

// Finds a child at any depth by its object name. A missing one is recorded as a failure, but the
// null pointer is still returned, as ASSERT cannot be used in a function that returns a value.
template <class T>
T *Child(QWidget *parent, const char *name)
{
    T *child = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, child) << name;
    return child;
}

// The window as the start-up gate shows it.
class LoginFrameTest : public LoginWindowTest
{
protected:
    // Mode 0 is the first start, with a password and its repetition; mode 1 is the login with an
    // existing password. The field pointers belong to the window opened last and are replaced by
    // the next call.
    std::unique_ptr<CLoginFrame> Open(int mode)
    {
        auto frame = std::make_unique<CLoginFrame>();
        frame->SetLoginMode(mode);
        if (mode == 0)
            frame->OnHideLoginTip();
        frame->show();
        frame->activateWindow();
        // Keyboard focus is only meaningful in an active window, and the tests check hasFocus()
        // and send keys to the focused widget.
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get(), talvix::test::kEventBoundMs));
        m_password = Child<QLineEdit>(frame.get(), "pPassword");
        m_verify = Child<QLineEdit>(frame.get(), "pVerPassword");
        m_autoLogin = Child<QCheckBox>(frame.get(), "m_pChkAutoLogin");
        m_login = Child<QPushButton>(frame.get(), "m_LoginOkBtn");
        return frame;
    }

    // On the box's square: the box is wider than what it draws.
    void ClickBox() { QTest::mouseClick(m_autoLogin, Qt::LeftButton, {}, QPoint(6, m_autoLogin->height() / 2)); }

    // Registers the text before typing it, so the log check also covers what the window logs
    // during the typing. An empty text just leaves the field cleared.
    void Type(QLineEdit *field, const QString &text)
    {
        Secret(text.toStdString());
        field->clear();
        QTest::keyClicks(field, text);
    }

public: // the tests name the fields through member pointers
    QLineEdit *m_password = nullptr;
    QLineEdit *m_verify = nullptr;
    QCheckBox *m_autoLogin = nullptr;
    QPushButton *m_login = nullptr;
};

} // namespace

TEST_F(LoginFrameTest, FirstStartGradesWhatIsTypedAndEnablesLoginOnlyAboveLevelZero)
{
    auto frame = Open(0);
    auto *tip = frame->findChild<CLoginTip *>();
    ASSERT_NE(nullptr, tip);
    // The two rules are separate: "Aa" has two kinds but only two characters, and "abcdefgh" has
    // the length but one kind. Login needs both. The last text is 15 letters and a digit, 16 in
    // all, the upper end of the permitted range.
    const struct
    {
        const char *text;
        bool kindsMet, rangeMet, enabled;
    } cases[] = {
        {"", false, false, false},
        {"abcdefgh", false, true, false}, // eight characters of one kind: refused
        {"Aa", true, false, false},
        {"abcdefg1", true, true, true}, // weak
        {"Abcdef1!", true, true, true}, // strong
        {"abcdefghijklmno1", true, true, true},
    };
    EXPECT_FALSE(m_login->isEnabled());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Type(m_password, c.text);
        EXPECT_EQ(c.enabled, m_login->isEnabled());
        EXPECT_EQ(Picture(c.kindsMet ? kCheckOk : kPoint), Picture(Child<QLabel>(tip, "m_Icon1")));
        EXPECT_EQ(Picture(c.rangeMet ? kCheckOk : kPoint), Picture(Child<QLabel>(tip, "m_Icon2")));
        // The second rule's label carries this grey in its style sheet just when the range is met,
        // so the colour has to go away again when a later text breaks the rule.
        EXPECT_EQ(c.rangeMet, Child<QLabel>(tip, "m_Label2")->styleSheet().contains("rgb(153, 153, 153)"));
    }

    // Level 0 paints three grey bars, level 2 exactly two yellow ones.
    QLabel *bars[] = {Child<QLabel>(frame.get(), "m_pLabelLevel1"), Child<QLabel>(frame.get(), "m_pLabelLevel2"),
                      Child<QLabel>(frame.get(), "m_pLabelLevel3")};
    // Upper case, lower case and digits together make level 2. The weaker text typed afterwards
    // shows that the bars also go back, not just up.
    Type(m_password, "Abcdef12");
    EXPECT_EQ(Picture(kYellow), Picture(bars[0]));
    EXPECT_EQ(Picture(kYellow), Picture(bars[1]));
    EXPECT_EQ(Picture(kGrey), Picture(bars[2]));
    Type(m_password, "abcdefgh");
    for (QLabel *bar : bars)
        EXPECT_EQ(Picture(kGrey), Picture(bar));
    // Typing alone, however good the password, must write nothing to the table.
    EXPECT_TRUE(Rows().empty());
}

TEST_F(LoginFrameTest, FirstStartMessagesComeInOrderAndLeaveTheTableEmpty)
{
    auto frame = Open(0);
    // The cases pin the order of the checks: an empty password is reported even when the
    // repetition is filled, and a refused password even when the repetition is empty. The last
    // case differs in one capital letter, so the comparison must respect case.
    const struct
    {
        const char *password, *verify;
        QLineEdit *LoginFrameTest::*field;
        const char *message;
    } cases[] = {
        {"", "", &LoginFrameTest::m_password, "Password cannot be empty."},
        {"", "Abcdef12", &LoginFrameTest::m_password, "Password cannot be empty."},
        {"abcdefgh", "", &LoginFrameTest::m_password, kRefusal},
        {"Abcdef12", "", &LoginFrameTest::m_verify, "Verify Password cannot be empty."},
        {"Abcdef12", "Abcdef13", &LoginFrameTest::m_verify, "Password you typed do not match."},
        {"Abcdef12", "abcdef12", &LoginFrameTest::m_verify, "Password you typed do not match."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.verify);
        Type(m_password, c.password);
        Type(m_verify, c.verify);
        // Discards anything shown while typing, so that the comparison below sees one tip, the one
        // from the slot.
        TakeShown();
        // The button is disabled while the grade refuses: the slot is what
        // the window runs for a login.
        ASSERT_TRUE(QMetaObject::invokeMethod(frame.get(), "OnLoginBtnOkClicked"));
        EXPECT_EQ(Texts{Tip(this->*c.field, c.message)}, TakeShown());
        if (std::string(c.message) != kRefusal) {
            EXPECT_TRUE((this->*c.field)->hasFocus());
        }
        // The window is shown without a modal run here, so staying visible is the sign that the
        // slot neither accepted nor rejected it.
        EXPECT_TRUE(frame->isVisible());
    }
    EXPECT_TRUE(Rows().empty());
}

TEST_F(LoginFrameTest, AValidFirstPasswordMakesOneRowAndSetsAutomaticLoginAsChosen)
{
    for (const bool autoLogin : {true, false}) {
        SCOPED_TRACE(autoLogin);
        TearDown();
        SetUp();
        // Starts from the opposite of the choice, so the final check proves that the login wrote
        // the setting. With autoLogin false the setting starts as true and the box is not touched:
        // the window must open with the box clear and turn the setting off.
        SetStoredAutoLogin(!autoLogin);
        auto frame = Open(0);
        const int result = RunModal(*frame, {[&] {
                                        Type(m_password, "Abcdef12");
                                        Type(m_verify, "Abcdef12");
                                        if (autoLogin)
                                            ClickBox();
                                        QTest::mouseClick(m_login, Qt::LeftButton);
                                    }});
        EXPECT_EQ(QDialog::Accepted, result);
        const auto rows = Rows();
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(0, rows[0].id);
        PasswordHash::CStoredForm form;
        EXPECT_TRUE(PasswordHash::ParseStoredForm(rows[0].password, form));
        // Making the password does not count as the first login: the flag stays 1 here and goes to
        // 0 at a login in mode 1.
        EXPECT_EQ(1, rows[0].isFirstLogin);
        EXPECT_EQ(autoLogin ? 1 : 0, rows[0].autoLogin);
        EXPECT_EQ(autoLogin, StoredAutoLogin());
        EXPECT_TRUE(CClientPasswordStore().VerifyPassword("Abcdef12"));
        // Nothing has been taken since SetUp cleared the recorder, so this covers the typing as
        // well as the click.
        EXPECT_TRUE(TakeShown().empty());
    }
}

TEST_F(LoginFrameTest, AFirstPasswordThatCannotBeStoredKeepsTheWindowOpen)
{
    // Aborts every insert into the table, so the window gets as far as storing the password and
    // fails there.
    Execute("CREATE TRIGGER RefuseInsert BEFORE INSERT ON ClientPassword BEGIN SELECT RAISE(ABORT, 'refused'); END");
    SetStoredAutoLogin(false);
    auto frame = Open(0);
    std::vector<std::string> shown;
    const int result = RunModal(*frame, {[&] {
                                    Type(m_password, "Abcdef12");
                                    Type(m_verify, "Abcdef12");
                                    // The box is ticked although the store fails: if the window
                                    // saved the setting in spite of that, the last check would
                                    // find it true.
                                    ClickBox();
                                    TakeShown();
                                    QTest::mouseClick(m_login, Qt::LeftButton);
                                    shown = TakeShown();
                                },
                                [&] { EXPECT_TRUE(frame->isVisible()); }});
    EXPECT_EQ(-1, result);
    EXPECT_EQ(Texts{Tip(m_password, "Failed to save the password.")}, shown);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(StoredAutoLogin());
}

TEST_F(LoginFrameTest, LoginTakesOnlyTheRightPasswordAndRecordsTheChoice)
{
    // The row starts with IsFirstLogin 1, the default, and AutoLogin 0, the opposite of what a
    // login with the box ticked must leave.
    CreatePassword("Abcdef12", false);
    SetStoredAutoLogin(false);
    auto frame = Open(1);
    EXPECT_EQ(nullptr, frame->findChild<CLoginTip *>());
    EXPECT_FALSE(m_verify->isVisible());
    EXPECT_TRUE(m_password->hasFocus());
    // Collects the tips of both wrong attempts with "--" between them, so the comparison shows one
    // tip for each attempt and not two for one of them.
    std::vector<std::string> wrong;
    const int result = RunModal(*frame, {[&] {
                                             // Typing changes no tip and never disables Login.
                                             Type(m_password, "a");
                                             // "a" would be refused as a new password, but in this
                                             // mode the grade must not touch the button.
                                             EXPECT_TRUE(m_login->isEnabled());
                                             QTest::mouseClick(m_login, Qt::LeftButton);
                                             wrong = TakeShown();
                                             EXPECT_TRUE(m_password->text().isEmpty());
                                             EXPECT_TRUE(m_password->hasFocus());
                                             // Differs from the right password in the first
                                             // letter's case alone.
                                             Type(m_password, "abcdef12");
                                             QTest::mouseClick(m_login, Qt::LeftButton);
                                             wrong.push_back("--");
                                             for (const std::string &s : TakeShown())
                                                 wrong.push_back(s);
                                             EXPECT_TRUE(m_password->text().isEmpty());
                                         },
                                         [&] {
                                             // Still the same modal run: two wrong attempts must
                                             // not have closed the window or blocked the right
                                             // password.
                                             Type(m_password, "Abcdef12");
                                             ClickBox();
                                             QTest::mouseClick(m_login, Qt::LeftButton);
                                         }});
    EXPECT_EQ(QDialog::Accepted, result);
    const Texts expected = {Tip(m_password, "Password is incorrect."), "--",
                            Tip(m_password, "Password is incorrect.")};
    EXPECT_EQ(expected, wrong);
    const auto rows = Rows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(0, rows[0].isFirstLogin);
    EXPECT_EQ(1, rows[0].autoLogin);
    EXPECT_TRUE(StoredAutoLogin());
    EXPECT_TRUE(CClientPasswordStore().VerifyPassword("Abcdef12"));

    // Without the box: AutoLogin 0 in the row and in the settings.
    frame = Open(1);
    // The login above left AutoLogin at 1 in both places, so the zeros below can only come from
    // this login with the box left alone.
    EXPECT_EQ(QDialog::Accepted, RunModal(*frame, {[&] {
                                               Type(m_password, "Abcdef12");
                                               QTest::mouseClick(m_login, Qt::LeftButton);
                                           }}));
    EXPECT_EQ(0, Rows()[0].autoLogin);
    EXPECT_FALSE(StoredAutoLogin());
}

// The gate makes the window at every start, automatic ones included: making
// it writes no setting, so a start killed meanwhile finds them as they were.
TEST_F(LoginFrameTest, OpeningTheWindowWritesNoSetting)
{
    for (const bool autoLogin : {true, false}) {
        SCOPED_TRACE(autoLogin);
        TearDown();
        SetUp();
        SetStoredAutoLogin(autoLogin);
        // The table and its triggers are made after SetStoredAutoLogin, whose own write would
        // otherwise be noted. Each trigger adds a row for its kind of statement on System, so even
        // a write that leaves the value unchanged is seen.
        Execute("CREATE TABLE Writes (What TEXT)");
        for (const char *what : {"INSERT", "UPDATE", "DELETE"})
            Execute(std::string("CREATE TRIGGER Note") + what + " AFTER " + what + " ON System BEGIN INSERT INTO Writes "
                    "VALUES ('" + what + "'); END");
        auto frame = std::make_unique<CLoginFrame>();
        // The window is destroyed before the count, so a write made by its destructor would show
        // as well.
        frame.reset();
        TableStore::CSQRuda3Conn conn;
        conn.Open(m_folder.Dir() + "System", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        conn.Execute("SELECT COUNT(*) FROM Writes", rs);
        // COUNT(*) gives one row even for an empty table, so the first row can be read without
        // asking for the end.
        EXPECT_EQ(0, rs.GetInt(0)) << "rows of System written";
        EXPECT_EQ(autoLogin, StoredAutoLogin());
    }
}

TEST_F(LoginFrameTest, ALoginThatCannotBeRecordedIsLoggedAndGoesOn)
{
    CreatePassword("Abcdef12", false);
    const std::string stored = Rows()[0].password;
    // Has to come after CreatePassword, which itself updates the row to set IsFirstLogin and would
    // be refused.
    Execute("CREATE TRIGGER RefuseUpdate BEFORE UPDATE ON ClientPassword BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto frame = Open(1);
    EXPECT_EQ(QDialog::Accepted, RunModal(*frame, {[&] {
                                               Type(m_password, "Abcdef12");
                                               QTest::mouseClick(m_login, Qt::LeftButton);
                                           }}));
    EXPECT_EQ(stored, Rows()[0].password);
    // Together with the unchanged stored text this shows that the login was accepted although
    // nothing was recorded in the row.
    EXPECT_EQ(1, Rows()[0].isFirstLogin);
    // Each matching event adds 1, so the failure must be logged exactly once, at level ERROR.
    int errors = 0;
    for (const auto &e : m_capture->Events())
        errors += e.level == "ERROR" && e.message == "Failed to record the login in the client password table.";
    EXPECT_EQ(1, errors);
}

TEST_F(LoginFrameTest, TheRuleBubbleFollowsThePasswordFieldsFocus)
{
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        // Set before Open, so that the window and its bubble are built in that language.
        SetLanguage(language);
        auto frame = Open(0);
        auto *tip = frame->findChild<CLoginTip *>();
        ASSERT_NE(nullptr, tip);
        EXPECT_FALSE(tip->isVisible()); // hidden by the gate
        // The field must not have the focus yet: setFocus on a widget that already has it sends no
        // focus event, and the bubble would have nothing to follow.
        EXPECT_FALSE(m_password->hasFocus());
        // Its width; as high as its rules' lines need, at the least its
        // picture's height.
        EXPECT_EQ(language == 1 ? 210 : 345, tip->width());
        EXPECT_GE(tip->height(), language == 1 ? 85 : 98);
        m_password->setFocus();
        EXPECT_TRUE(tip->isVisible());
        // Within the window, and clear of what the operator reads while
        // typing (the caption, the field and its strength bars) and of the
        // field to click next.
        EXPECT_TRUE(frame->rect().contains(tip->geometry()));
        for (const char *name : {"m_pPwdLabel", "pPassword", "m_pLabelLevel1", "m_pLabelLevel2", "m_pLabelLevel3",
                                 "pVerPassword"}) {
            auto *widget = Child<QWidget>(frame.get(), name);
            // A widget's own geometry is relative to its direct parent, so each one is mapped to
            // the window's coordinates before it is compared with the bubble.
            const QRect shown(widget->mapTo(frame.get(), QPoint(0, 0)), widget->size());
            EXPECT_FALSE(tip->geometry().intersects(shown)) << name;
        }
        m_verify->setFocus();
        EXPECT_FALSE(tip->isVisible());
    }
}

TEST_F(LoginFrameTest, TheLanguageIsSavedOnlyWhenChangedAndItsFailureDoesNotStopTheLogin)
{
    // The combo's index is not the language type: index 16 is type 19 and index 28 is type 32.
    // Type 12 has no entry, so the combo falls back to index 0, and the login saves 0 and signals
    // an update although nobody chose anything. With type 1 the combo is hidden and empty, and
    // nothing is saved.
    const struct
    {
        const char *name;
        int atOpen;
        int chooseIndex; // -1: leave the combo as it opened
        int shownIndex;  // the combo's index at open; -1: hidden
        bool saveFails;
        int saved; // the language item afterwards
        int updates;
        bool failureShown;
    } cases[] = {
        {"Chinese", 1, -1, -1, false, 1, 0, false},
        {"English kept", 0, 0, 0, false, 0, 0, false},
        {"German kept", 19, -1, 16, false, 19, 0, false},
        {"type without entry", 12, -1, 0, false, 0, 1, false},
        {"English to German", 0, 16, 0, false, 19, 1, false},
        {"English to Lithuanian", 0, 28, 0, false, 32, 1, false},
        {"failed save", 0, 16, 0, true, 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SetLanguage(c.atOpen);
        CreatePassword("Abcdef12", false);
        // Set after SetLanguage, which saves through the same manager and would fail in the last
        // case. TearDown removes it before the next case sets its language.
        ViewBroker::CClientConfigManager::SetSaveHookForTest([&c](int, const QString &) { return !c.saveFails; });
        auto frame = Open(1);
        auto *combo = Child<QComboBox>(frame.get(), "pLanguageComboBox");
        EXPECT_EQ(c.shownIndex >= 0, combo->isVisible());
        if (c.shownIndex >= 0) {
            EXPECT_EQ(29, combo->count());
            EXPECT_EQ(c.shownIndex, combo->currentIndex());
        } else {
            EXPECT_EQ(0, combo->count());
        }
        // The signal is looked up by this text at run time, so the spelling must match the
        // declaration; a wrong name compiles, but the spy would count 0.
        QSignalSpy updates(frame.get(), SIGNAL(SignalLauguageUpdate()));
        if (c.chooseIndex >= 0)
            combo->setCurrentIndex(c.chooseIndex);
        EXPECT_EQ(QDialog::Accepted, RunModal(*frame, {[&] {
                                                   Type(m_password, "Abcdef12");
                                                   QTest::mouseClick(m_login, Qt::LeftButton);
                                               }}));
        // A failed save must send no update: the last case expects 0 here, the old type kept and
        // one notice, while the login is still accepted.
        EXPECT_EQ(c.updates, updates.count());
        EXPECT_EQ(c.saved, Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientLanguage());
        EXPECT_EQ(c.failureShown ? Texts{Event("Switch Language failed!")} : Texts{}, TakeShown());
    }
}

TEST_F(LoginFrameTest, EscRejectsAndTheCloseButtonRejectsAndQuits)
{
    CreatePassword("Abcdef12", false);
    auto frame = Open(1);
    EXPECT_EQ(QDialog::Rejected, RunModal(*frame, {[&] { QTest::keyClick(m_password, Qt::Key_Escape); }}));
    // Counts the calls queued to the application and removes them, so what the close button queues
    // below is its own.
    EXPECT_EQ(0, TakeApplicationCalls()) << "Esc asks for no quit";

    frame = Open(1);
    EXPECT_EQ(QDialog::Rejected,
              RunModal(*frame, {[&] { QTest::mouseClick(Child<QPushButton>(frame.get(), "m_CloseBtn"), Qt::LeftButton); }}));
    // The quit is queued: the application's main loop ends with it. (Run
    // in a loop of the test's own, it would end every later loop of the
    // process, modal ones included; the main loop takes it back.)
    QTimer bound;
    // A bound for the loop below: if no quit was queued, the timer ends it with 1 and the check
    // fails, where it would otherwise wait for ever.
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(talvix::test::kEventBoundMs);
    // Running the main loop also uses up the queued quit, so TearDown finds no application call
    // left over.
    EXPECT_EQ(0, QCoreApplication::exec());
    // Neither way out counts as a login, so the first login flag is untouched.
    EXPECT_EQ(1, Rows()[0].isFirstLogin);
}

// By keys alone: Tab from where the first start puts the focus (the
// minimise button) past the window's buttons into the fields; Return there
// logs in and never presses a window button Tab went past (that closed the
// program), and Return on a focused window button presses that button.
TEST_F(LoginFrameTest, ReturnInAFieldPressesNoWindowButtonTabWentPastAndReturnOnOnePressesIt)
{
    // Declared before the window, so it is destroyed after it and is there for every key sent
    // below.
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    auto frame = Open(0);
    // Asked again for each key, because Tab moves the focus between them.
    const auto focused = [] { return QApplication::focusWidget(); };
    const int result = RunModal(*frame, {[&] {
                                    // At most eight Tabs, so a password field that cannot be
                                    // reached ends in a failed check and not in an endless loop.
                                    for (int i = 0; i < 8 && focused() != m_password; ++i)
                                        QTest::keyClick(focused(), Qt::Key_Tab);
                                    // Inside a lambda ASSERT leaves just this step. The window is
                                    // then ended with -1, so the check of the result fails as
                                    // well.
                                    ASSERT_EQ(m_password, focused());
                                    QTest::keyClicks(focused(), "Abcdef12");
                                    QTest::keyClick(focused(), Qt::Key_Tab);
                                    ASSERT_EQ(m_verify, focused());
                                    QTest::keyClicks(focused(), "Abcdef12");
                                    QTest::keyClick(focused(), Qt::Key_Return);
                                }});
    EXPECT_EQ(QDialog::Accepted, result) << "Return in a field logs in, as Login does";
    EXPECT_TRUE(CClientPasswordStore().VerifyPassword("Abcdef12"));

    // Return on the focused close button closes, as its click does.
    TearDown();
    SetUp();
    CreatePassword("Abcdef12", false);
    // The first window has accepted and is replaced by a login window on the new folder.
    frame = Open(1);
    auto *close = Child<QPushButton>(frame.get(), "m_CloseBtn");
    EXPECT_EQ(QDialog::Rejected, RunModal(*frame, {[&] {
                                              for (int i = 0; i < 8 && focused() != close; ++i)
                                                  QTest::keyClick(focused(), Qt::Key_Tab);
                                              ASSERT_EQ(close, focused());
                                              QTest::keyClick(focused(), Qt::Key_Return);
                                          }}));
    QTimer bound;
    // As in the close button's test, the timer ends the loop with 1 if Return queued no quit.
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(talvix::test::kEventBoundMs);
    EXPECT_EQ(0, QCoreApplication::exec()) << "the close button's quit";
}

// The language is a stop of Tab's, read after the window's buttons above it
// in both modes (the first start's focus stays on the minimise button), and
// the keys choose it as they choose in any drop-down.
TEST_F(LoginFrameTest, TheLanguageIsAStopOfTabAsReadAndTheKeysChooseIt)
{
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    // In the first start the Login button is missing from the round: with no password typed it is
    // disabled, and Tab passes over disabled widgets. In login mode it is enabled and a stop,
    // while the hidden repetition field is not.
    const struct
    {
        const char *name;
        int mode;
        std::vector<std::string> round; // from where the window opens with the focus
    } cases[] = {
        {"first start", 0,
         {"m_MiniBtn", "m_CloseBtn", "pLanguageComboBox", "pPassword", "pVerPassword", "m_pChkAutoLogin"}},
        {"login", 1, {"pPassword", "m_pChkAutoLogin", "m_LoginOkBtn", "m_MiniBtn", "m_CloseBtn", "pLanguageComboBox"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CreatePassword("Abcdef12", false);
        auto frame = Open(c.mode);
        std::vector<std::string> round;
        // Records one stop more than the round has, so six stops give seven names and the last
        // must be the first again. It ends early if nothing has the focus, since a key needs a
        // widget to go to.
        for (size_t i = 0; i <= c.round.size() && QApplication::focusWidget() != nullptr; ++i) {
            round.push_back(QApplication::focusWidget()->objectName().toStdString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        std::vector<std::string> expected = c.round;
        expected.push_back(c.round.front()); // and round again
        EXPECT_EQ(expected, round);

        auto *combo = Child<QComboBox>(frame.get(), "pLanguageComboBox");
        combo->setFocus(Qt::TabFocusReason);
        // The checks are relative to the entry the combo opened with: Down moves one on, and Up
        // must return to it.
        const int at = combo->currentIndex();
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(at + 1, combo->currentIndex());
        QTest::keyClick(combo, Qt::Key_Up);
        EXPECT_EQ(at, combo->currentIndex());
        QTest::keyClick(combo, Qt::Key_Space);
        // Waits for the list with a bound, as it need not be on the screen the moment the key has
        // been handled.
        EXPECT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }, talvix::test::kEventBoundMs))
            << "Space does not open the list";
        // The list is a popup that takes keyboard and mouse input while open, so it is closed
        // before the next case.
        combo->hidePopup();
    }
}

TEST_F(LoginFrameTest, ADragMovesTheWindowUnlessItStartsOnTheLanguageCombo)
{
    auto frame = Open(1);
    const auto drag = [&](QWidget *on) {
        // The global start is taken once, before the press: the window moves during the drag, and
        // mapping the point again afterwards would give another place.
        const QPoint start = on->mapToGlobal(QPoint(5, 5));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &press);
        // A move event names no button of its own; the one held down is given in the buttons
        // argument. The local and the global position both go 30 right and 20 down.
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 25), start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(on, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(35, 25), start + QPoint(30, 20), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(on, &release);
    };
    const QPoint before = frame->pos();
    drag(Child<QLabel>(frame.get(), "m_WelcomeLabel"));
    EXPECT_EQ(before + QPoint(30, 20), frame->pos());
    auto *combo = Child<QComboBox>(frame.get(), "pLanguageComboBox");
    drag(combo);
    // A press on the combo can open its list, which would otherwise stay open over the window.
    combo->hidePopup();
    // The expected place is still the one after the first drag; had the combo moved the window
    // too, it would stand at 60 and 40 from where it began.
    EXPECT_EQ(before + QPoint(30, 20), frame->pos());
}
