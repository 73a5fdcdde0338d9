// The software lock: the bars sit on the main window, Escape and close
// events leave the software locked, and only the client password unlocks.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "EventBound.h"
#include "FocusSeen.h"
#include "LockWidget.h"
#include "LoginFixture.h"
#include "MainWindowManager.h"

using namespace Talvix;
using Talvix::test::LoginWindowTest;
using Texts = std::vector<std::string>;

namespace {

// Each test starts with a stored client password and a shown main window registered with the
// manager. The helpers find the unlock bar through the application's active modal widget, so they
// work only while a modal loop is running.
class LockWidgetTest : public LoginWindowTest
{
protected:
    void SetUp() override
    {
        LoginWindowTest::SetUp();
        // The only password that unlocks in these tests; the refusal cases type variants of it,
        // such as "abcdef12", which differs only in the case of its first letter.
        CreatePassword("Abcdef12", false, 0);
        m_main.resize(800, 600);
        m_main.show();
        // The bars take their parent from the manager when they are built, so this must come
        // before a test constructs one.
        CMainWindowManager::Instance()->SetMainWindow(&m_main);
    }
    void TearDown() override
    {
        // The main window is the fixture's: it goes with it, not with the test.
        m_main.hide();
        LoginWindowTest::TearDown();
    }

    static CunLockWidget *OpenUnlockBar()
    {
        // The cast gives null when no modal widget is active and also when the active one is the
        // lock bar itself, so null means that the unlock bar is not in front.
        return qobject_cast<CunLockWidget *>(QApplication::activeModalWidget());
    }

    // Found by object name: a renamed button gives null here, and the callers use the result
    // unchecked.
    static QPushButton *UnlockButton(CLockWidget &lock) { return lock.findChild<QPushButton *>("m_DeclockBtn"); }

    // Whether the lock bar shows its picture, text and button.
    static bool ShowsLocked(CLockWidget &lock)
    {
        // isVisible() also needs every ancestor visible, so this is false as soon as one of the
        // three is hidden or the bar itself is.
        return lock.findChild<QLabel *>("m_LockIcon_2")->isVisible() &&
               lock.findChild<QLabel *>("m_EnterPasswordTip")->isVisible() && UnlockButton(lock)->isVisible();
    }

    // Types into the open unlock bar and confirms with Enter.
    void Enter(const QString &text)
    {
        CunLockWidget *bar = OpenUnlockBar();
        // A failed ASSERT leaves only this helper; the step that called it runs on.
        ASSERT_NE(nullptr, bar);
        Secret(text.toStdString());
        // The keys are added to what the field already holds, so calling this several times in a
        // row relies on the bar emptying the field after each refusal.
        QTest::keyClicks(bar->GetPasswordLineEdit(), text);
        QTest::keyClick(bar->GetPasswordLineEdit(), Qt::Key_Return);
    }

    // The bars are locals of the tests but children of this window. They are destroyed when the
    // test body ends, before this member goes, so it never deletes them as its children.
    QWidget m_main;
};

} // namespace

TEST_F(LockWidgetTest, BothBarsSitOnTheMainWindowWhateverParentTheyAreGiven)
{
    // A parent the bars must ignore: passing it shows that the registered main window wins.
    QWidget other;
    CLockWidget lock(&other);
    CunLockWidget unlock(&other);
    EXPECT_EQ(&m_main, lock.parentWidget());
    EXPECT_EQ(&m_main, unlock.parentWidget());
    for (QDialog *bar : std::initializer_list<QDialog *>{&lock, &unlock}) {
        EXPECT_TRUE(bar->windowFlags() & Qt::FramelessWindowHint);
        // A widget with a parent is normally embedded in it; the bars must stay top-level windows
        // all the same.
        EXPECT_TRUE(bar->isWindow());
        EXPECT_TRUE(bar->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_EQ(33, bar->height());
        EXPECT_GE(bar->width(), 350) << "wider only where its texts need it";
        EXPECT_GE(bar->width(), bar->sizeHint().width());
    }
    // With no main window registered the bar has no parent at all; it does not fall back to the
    // one it was given.
    CMainWindowManager::Instance()->SetMainWindow(nullptr);
    CLockWidget alone(&other);
    EXPECT_EQ(nullptr, alone.parentWidget());
}

TEST_F(LockWidgetTest, EscapeAndCloseEventsLeaveTheSoftwareLocked)
{
    CLockWidget lock(nullptr);
    // Stays false if the last step never runs, so a chain that breaks off early fails the test
    // too.
    bool backOnTheLockBar = false;
    const int result = RunModal(lock, {[&] {
                                           lock.SetDefaultFocus();
                                           EXPECT_TRUE(UnlockButton(lock)->hasFocus());
                                           QTest::keyClick(&lock, Qt::Key_Escape);
                                           // close() returns false when the close event is
                                           // refused, and the bar must then still be showing.
                                           EXPECT_FALSE(lock.close());
                                           EXPECT_TRUE(lock.isVisible());
                                           QTest::mouseClick(UnlockButton(lock), Qt::LeftButton);
                                       },
                                       [&] {
                                           // The unlock bar's Escape is its cancel: back to the
                                           // lock bar, still locked.
                                           CunLockWidget *bar = OpenUnlockBar();
                                           // Leaves only this step's lambda, not the test.
                                           ASSERT_NE(nullptr, bar);
                                           EXPECT_FALSE(bar->close());
                                           QTest::keyClick(bar->GetPasswordLineEdit(), Qt::Key_Escape);
                                       },
                                       [&] {
                                           backOnTheLockBar = OpenUnlockBar() == nullptr &&
                                                              QApplication::activeModalWidget() == &lock &&
                                                              ShowsLocked(lock) && UnlockButton(lock)->hasFocus();
                                           // Escape and close cannot end this dialog, so the step
                                           // ends it. The -1 is neither Accepted (1) nor Rejected
                                           // (0), so the result can only be told apart as this
                                           // ending.
                                           lock.done(-1);
                                       }});
    EXPECT_EQ(-1, result);
    EXPECT_TRUE(backOnTheLockBar);
}

// The bars' buttons show the focus as a dark box's do: an edge that stands
// out 3:1 from their red face and from the bar's dark panel.
TEST_F(LockWidgetTest, TheBarsButtonsShowTheFocusOnTheirDarkPanel)
{
    CLockWidget lock(nullptr);
    CunLockWidget unlock(nullptr);
    const struct
    {
        QDialog *bar;
        const char *button;
    } rows[] = {{&lock, "m_DeclockBtn"}, {&unlock, "m_unConfirmBtn"}, {&unlock, "m_unCancelBtn"}};
    // One bar is shown at a time and hidden again at the end of its row; the unlock bar is shown
    // twice, once for each of its buttons.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button);
        row.bar->show();
        // The offscreen platform does not always hand a window shown the
        // activation: the test does.
        QApplication::setActiveWindow(row.bar);
        // hasFocus() is true only in the active window, so the focus check below would fail
        // without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(row.bar, talvix::test::kEventBoundMs));
        auto *button = row.bar->findChild<QPushButton *>(row.button);
        ASSERT_NE(nullptr, button);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        // The same button is pictured with the focus and then without it, so that the two pictures
        // differ by how the focus is drawn.
        const QImage with = button->grab().toImage();
        button->clearFocus();
        const QImage without = button->grab().toImage();
        EXPECT_EQ("", Talvix::test::FocusUnseen(button, without, with, Talvix::test::PanelAround(button)));
        row.bar->hide();
    }
}

TEST_F(LockWidgetTest, EnterOpensTheUnlockBarWhichRefusesEmptyAndWrongPasswords)
{
    CLockWidget lock(nullptr);
    Texts shown;
    // Holds two answers despite its name: first whether the field is empty, then whether it has
    // the focus.
    std::vector<bool> fieldEmpty;
    const int result = RunModal(lock, {[&] {
                                           lock.SetDefaultFocus();
                                           QTest::keyClick(&lock, Qt::Key_Return);
                                       },
                                       [&] {
                                           EXPECT_FALSE(ShowsLocked(lock));
                                           // Takes away what was shown before, so that the list
                                           // taken at the end holds just the notices of the three
                                           // attempts.
                                           TakeShown();
                                           Enter("");
                                           Enter("abcdef12");
                                           Enter("Wrong#pass1");
                                           // Using the bar here also relies on it still being open
                                           // after three refusals.
                                           fieldEmpty.push_back(OpenUnlockBar()->GetPasswordLineEdit()->text().isEmpty());
                                           fieldEmpty.push_back(OpenUnlockBar()->GetPasswordLineEdit()->hasFocus());
                                           shown = TakeShown();
                                       }});
    EXPECT_EQ(-1, result);
    const QString bar = "unLockWidget";
    // Stands in for the bar by carrying its object name, so the expected notices can be built
    // after the modal run is over.
    QWidget named;
    named.setObjectName(bar);
    EXPECT_EQ((Texts{Notice("Password cannot be empty!", &named), Notice("Password is unMatch.", &named),
                     Notice("Password is unMatch.", &named)}),
              shown);
    EXPECT_EQ((std::vector<bool>{true, true}), fieldEmpty);
}

TEST_F(LockWidgetTest, CancelReturnsToTheLockedBarAndTheRightPasswordUnlocksBoth)
{
    CLockWidget lock(nullptr);
    // A value no dialog result here uses: it stays -2 if the unlock bar never reports that it
    // finished.
    int unlockResult = -2;
    const int result = RunModal(lock, {[&] { QTest::mouseClick(UnlockButton(lock), Qt::LeftButton); },
                                       [&] { QTest::mouseClick(OpenUnlockBar()->findChild<QPushButton *>("m_unCancelBtn"), Qt::LeftButton); },
                                       [&] {
                                           EXPECT_EQ(&lock, QApplication::activeModalWidget());
                                           EXPECT_TRUE(ShowsLocked(lock));
                                           EXPECT_TRUE(UnlockButton(lock)->hasFocus());
                                           QTest::mouseClick(UnlockButton(lock), Qt::LeftButton);
                                       },
                                       [&] {
                                           CunLockWidget *bar = OpenUnlockBar();
                                           ASSERT_NE(nullptr, bar);
                                           // It lies exactly over the lock bar's frame.
                                           EXPECT_EQ(lock.mapToGlobal(lock.findChild<QWidget *>("m_LockFrame")->pos()),
                                                     bar->pos());
                                           EXPECT_TRUE(bar->GetPasswordLineEdit()->hasFocus());
                                           // The bar is opened by the lock bar, not by the test,
                                           // so its result is caught from its signal. The captured
                                           // local outlives the bar's run because RunModal returns
                                           // first.
                                           QObject::connect(bar, &QDialog::finished, [&](int r) { unlockResult = r; });
                                           Secret("Abcdef12");
                                           QTest::keyClicks(bar->GetPasswordLineEdit(), "Abcdef12");
                                           QTest::mouseClick(bar->findChild<QPushButton *>("m_unConfirmBtn"), Qt::LeftButton);
                                       }});
    EXPECT_EQ(QDialog::Accepted, unlockResult);
    // No step ends the lock bar itself: the unlock bar's acceptance carries over to it.
    EXPECT_EQ(QDialog::Accepted, result);
}

TEST_F(LockWidgetTest, AnUnreadableTableKeepsTheSoftwareLocked)
{
    // Dropped after SetUp has stored the password, so even the right one can no longer be checked
    // and must be refused.
    Execute("DROP TABLE ClientPassword");
    CLockWidget lock(nullptr);
    Texts shown;
    const int result = RunModal(lock, {[&] { QTest::mouseClick(UnlockButton(lock), Qt::LeftButton); },
                                       [&] {
                                           TakeShown();
                                           Enter("Abcdef12");
                                           shown = TakeShown();
                                           EXPECT_NE(nullptr, OpenUnlockBar());
                                       }});
    EXPECT_EQ(-1, result);
    QWidget named;
    named.setObjectName("unLockWidget");
    // A failed lookup gives the same notice as a wrong password, once for the single attempt.
    EXPECT_EQ(Texts{Notice("Password is unMatch.", &named)}, shown);
}
