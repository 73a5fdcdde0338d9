// The full-screen lock bar and the lock windows, headless on a program
// folder of the test's own with a client password: the bar's buttons in
// each lock state and page cycle, its keys, timer and exit button; the
// unlock window's check (empty, wrong and right passwords, an empty or
// unreadable table), keys and close; and the software-locked notice.
#include <fstream>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include "FullScreenLockWidget.h"
#include "LockDlg.h"
#include "LockWnd.h"
#include "LoginFixture.h"
#include "ScreenGeometry.h"
#include "TalvixApplicationManager.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/RegExpValidator.h"

using namespace Talvix;
using Talvix::test::LoginWindowTest;
using Texts = std::vector<std::string>;

namespace {

const char kPassword[] = "Abcdef12";
const char kLockCursor[] = ":/Talvix/Toolbar/Images/Public/Control/Toolbar/LockCursor.png";
// The two screens stand side by side and differ in size, so a centre taken from the wrong one
// shows: (639, 511) on the first, (2239, 539) on the second.
const QRect kFirstScreen(0, 0, 1280, 1024);
const QRect kSecondScreen(1280, 0, 1920, 1080);

CTalvixApplicationManager *Manager()
{
    return CTalvixApplicationManager::Instance();
}

// The picture of the override cursor on top; null without one.
QImage TopCursor()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? cursor->pixmap().toImage() : QImage();
}

// Qt reports only the cursor on top, so this counts by popping. It leaves the stack empty: a
// second call gives 0, and TearDown uses it to clean up.
int OverrideCursors()
{
    int n = 0;
    for (; QGuiApplication::overrideCursor() != nullptr; ++n)
        QGuiApplication::restoreOverrideCursor();
    return n;
}

// Null when nothing modal is open, and also when the modal window is of another class, such as the
// locked notice.
CLockWnd *OpenLockWnd()
{
    return qobject_cast<CLockWnd *>(QApplication::activeModalWidget());
}

QLineEdit *PasswordField(QWidget *wnd)
{
    return wnd->findChild<QLineEdit *>("pPassword");
}

// Where the unlock window shows its tool tips.
std::string LockTip(CLockWnd *wnd, const QString &text)
{
    // A point 42 pixels below the field's top left corner, in screen coordinates. pos() is
    // relative to the field's parent, here taken to be the window. The result holds for where the
    // window stands at the time of the call.
    const QPoint at = wnd->mapToGlobal(PasswordField(wnd)->pos()) + QPoint(0, 42);
    return "Widgetry CToolTip::ShowText(" + CallRecorder::Quote(text.toStdString()) + ", " +
           CallRecorder::Args(at.x(), at.y()) + ")";
}

// Counts calls equal to the whole text, arguments included, over all that is recorded at the
// moment.
int CountCalls(const std::string &text)
{
    const Texts calls = CallRecorder::Texts();
    return static_cast<int>(std::count(calls.begin(), calls.end(), text));
}

const std::string kExitFullScreen = "ViewBroker CPublicClientController::MWExitFullScreen()";

// Gives each test a client password, two made-up screens and a controller whose signals the tests
// emit themselves. The lock state and the override cursors are shared by the whole process, so
// TearDown has to reset both.
class LockTest : public LoginWindowTest
{
protected:
    void SetUp() override
    {
        // The base class comes first here and last in TearDown, so what this class adds lives
        // within what the base provides.
        LoginWindowTest::SetUp();
        CreatePassword(kPassword, false, 0);
        SetScreenGeometriesForTest({kFirstScreen, kSecondScreen});
        m_controller = ViewBroker::CPublicClientController::CreateInstance(nullptr);
    }
    void TearDown() override
    {
        // The bar goes before the manager and the controller that it works with.
        m_bar.reset();
        OverrideCursors();
        // The lock state is kept in this instance; a test that ends locked must not hand it on to
        // the next.
        CTalvixApplicationManager::DestroyInstanceForTest();
        ViewBroker::CPublicClientController::DeleteInstance();
        SetScreenGeometriesForTest({});
        LoginWindowTest::TearDown();
    }

    // A bar where the event filter puts it over a view on the second screen.
    CFullScreenLockWidget *MakeBar()
    {
        m_bar.reset(new CFullScreenLockWidget);
        m_bar->setGeometry(kSecondScreen.x(), 0, kSecondScreen.width(), 45);
        return m_bar.get();
    }
    QPushButton *Button(const char *name) const { return m_bar->findChild<QPushButton *>(name); }
    // Which of the lock, exit, previous and next buttons the bar shows.
    std::vector<bool> Shown() const
    {
        std::vector<bool> shown;
        // isVisibleTo tells whether a button would show if the bar did. Many tests never show the
        // bar, and isVisible would then be false for all four.
        for (const char *name : {"m_pLockBtn", "m_pExitFullScreenBtn", "m_pPrevPageBtn", "m_pNextPageBtn"})
            shown.push_back(Button(name)->isVisibleTo(m_bar.get()));
        return shown;
    }

    // Types into the open unlock window and confirms with a key.
    void Enter(const QString &text, Qt::Key key = Qt::Key_Return)
    {
        // Looked up on each call, as the window exists only while the steps run. A failed ASSERT
        // leaves this function alone; the step that called it goes on.
        CLockWnd *wnd = OpenLockWnd();
        ASSERT_NE(nullptr, wnd);
        Secret(text.toStdString());
        // Typed key by key, so that the field's validator sees the input; setText would not
        // consult it.
        QTest::keyClicks(PasswordField(wnd), text);
        // With no text: QTest has none for Select, and the windows read the key.
        QTest::sendKeyEvent(QTest::Click, PasswordField(wnd), key, QString(), Qt::NoModifier);
    }

    // Unlocks through the bar's button: the steps run in the unlock window.
    void UnlockThroughBar(std::vector<std::function<void()>> steps)
    {
        // Needs the locked state: while unlocked, the same button locks at once and opens no
        // window. The steps are handed over beforehand because the click does not return until the
        // modal window has closed.
        RunSteps([this] { QTest::mouseClick(Button("m_pLockBtn"), Qt::LeftButton); }, std::move(steps));
    }

    ViewBroker::CPublicClientController *m_controller = nullptr;
    std::unique_ptr<CFullScreenLockWidget> m_bar;
};

} // namespace

TEST_F(LockTest, AFreshBarOffersLockAndExitFullScreenInTheMiddleOfTheBar)
{
    MakeBar();
    EXPECT_EQ(Qt::ToolTip, m_bar->windowType());
    EXPECT_EQ("_quillon_FullScreenLockWidget", m_bar->objectName());
    EXPECT_EQ(1, Manager()->IsUnlocked());
    EXPECT_EQ((std::vector<bool>{true, true, false, false}), Shown());

    // The buttons take columns 1 to 4; the expanding spacers in columns 0 and 5, checked below,
    // share the remaining width and so keep them in the middle.
    const struct {
        const char *name;
        const char *text;
        QSize size;
        int column;
    } buttons[] = {{"m_pLockBtn", "Lock", {80, 30}, 1},
                   {"m_pExitFullScreenBtn", "Exit Full Screen", {120, 30}, 2},
                   {"m_pPrevPageBtn", "Previous", {100, 30}, 3},
                   {"m_pNextPageBtn", "Next", {100, 30}, 4}};
    auto *grid = qobject_cast<QGridLayout *>(m_bar->layout());
    ASSERT_NE(nullptr, grid);
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.name);
        QPushButton *button = Button(b.name);
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(b.text, button->text());
        // Equal minimum and maximum sizes fix the button's size whatever the layout has to give.
        EXPECT_EQ(b.size, button->minimumSize());
        EXPECT_EQ(b.size, button->maximumSize());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ("border-image:url(:/Widgetry/Button/Images/Button/ButtonSelected.png) 4;border-width:4px;",
                  button->styleSheet());
        int row, column, rows, columns;
        grid->getItemPosition(grid->indexOf(button), &row, &column, &rows, &columns);
        EXPECT_EQ(b.column, column);
    }
    EXPECT_EQ(QSize(16, 32), Button("m_pNextPageBtn")->iconSize());
    EXPECT_EQ(QSize(16, 32), Button("m_pPrevPageBtn")->iconSize());
    for (int column : {0, 5}) {
        QLayoutItem *spacer = grid->itemAtPosition(0, column);
        ASSERT_NE(nullptr, spacer);
        ASSERT_NE(nullptr, spacer->spacerItem());
        EXPECT_EQ(QSizePolicy::Expanding, spacer->spacerItem()->sizePolicy().horizontalPolicy());
    }
    // A style sheet only names its image, and the text comparison above would pass with a path
    // that leads nowhere, so the resource is checked apart.
    EXPECT_FALSE(QPixmap(":/Widgetry/Button/Images/Button/ButtonSelected.png").isNull());
    // The timer already runs in a bar that was never shown.
    QTimer *timer = m_bar->findChild<QTimer *>();
    ASSERT_NE(nullptr, timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(3000, timer->interval());
}

TEST_F(LockTest, ThePageButtonsFollowTheCycleAndLockingHidesAllButUnlock)
{
    MakeBar();
    emit m_controller->SingalCycleToFullScreen(true);
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), Shown());
    // The name is matched as text at run time, so it must repeat the signal's spelling exactly;
    // with another one the spy would count nothing.
    QSignalSpy previous(m_controller, SIGNAL(SingalCyclePrevPage()));
    QSignalSpy next(m_controller, SIGNAL(SingalCycleNextPage()));
    // One click against two, so that swapped buttons would show in the counts.
    QTest::mouseClick(Button("m_pPrevPageBtn"), Qt::LeftButton);
    QTest::mouseClick(Button("m_pNextPageBtn"), Qt::LeftButton);
    QTest::mouseClick(Button("m_pNextPageBtn"), Qt::LeftButton);
    EXPECT_EQ(1, previous.count());
    EXPECT_EQ(2, next.count());

    // Locking asks nothing and records the screen under the mouse.
    QCursor::setPos(kSecondScreen.center());
    QTest::mouseClick(Button("m_pLockBtn"), Qt::LeftButton);
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
    EXPECT_EQ(0, Manager()->IsUnlocked());
    // Screens count from 0 in the order given in SetUp; the mouse is at (2239, 539), which lies on
    // the second.
    EXPECT_EQ(1, Manager()->GetLockScreen());
    EXPECT_EQ("UnLock", Button("m_pLockBtn")->text());
    EXPECT_EQ((std::vector<bool>{true, false, false, false}), Shown());
    EXPECT_EQ(Picture(kLockCursor), TopCursor());

    // The controller's word shows them whatever the lock state.
    emit m_controller->SingalCycleToFullScreen(false);
    emit m_controller->SingalCycleToFullScreen(true);
    // The exit button stays hidden, as the software is still locked; only the page buttons follow
    // the signal.
    EXPECT_EQ((std::vector<bool>{true, false, true, true}), Shown());

    // 1 unlocks and 0 locks, and neither asks for a password: the question belongs to the button's
    // click.
    m_bar->SetLockState(1);
    EXPECT_EQ(1, Manager()->IsUnlocked());
    EXPECT_EQ(0, Manager()->GetLockScreen());
    EXPECT_EQ("Lock", Button("m_pLockBtn")->text());
    // The page buttons come back because the cycle was last reported as on.
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), Shown());
    EXPECT_EQ(0, OverrideCursors()) << "unlocking pops the lock cursor";

    // With the cycle off, a round of locking and unlocking must not bring the page buttons back.
    emit m_controller->SingalCycleToFullScreen(false);
    m_bar->SetLockState(0);
    m_bar->SetLockState(1);
    EXPECT_EQ((std::vector<bool>{true, true, false, false}), Shown());
}

TEST_F(LockTest, EscapeAndTheExitButtonLeaveFullScreenOnlyWhileUnlocked)
{
    MakeBar()->show();
    QTest::keyClick(m_bar.get(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(m_bar->isVisible()) << "Shift+Escape is not the bar's";
    EXPECT_EQ(0, CountCalls(kExitFullScreen));
    QTest::keyClick(m_bar.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_bar->isVisible());
    EXPECT_EQ(1, CountCalls(kExitFullScreen));

    m_bar->show();
    QTest::mouseClick(Button("m_pExitFullScreenBtn"), Qt::LeftButton);
    EXPECT_FALSE(m_bar->isVisible());
    // The recorder is not cleared in between, so this is the total: one from Escape and one from
    // the button.
    EXPECT_EQ(2, CountCalls(kExitFullScreen));

    m_bar->SetLockState(0);
    m_bar->show();
    QTest::keyClick(m_bar.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_EQ(2, CountCalls(kExitFullScreen));
    EXPECT_EQ(0, Manager()->IsUnlocked());
}

TEST_F(LockTest, TheBarStaysWhileTheMouseRestsOnItAndHidesAtTheFirstTickAfter)
{
    MakeBar();
    QTimer *timer = m_bar->findChild<QTimer *>();
    ASSERT_NE(nullptr, timer);
    // Stopped by hand so that the check after show() proves that showing the bar starts it. The
    // ticks are then played by calling OnTimeOut directly, without waiting three seconds.
    timer->stop();
    m_bar->show();
    EXPECT_TRUE(timer->isActive()) << "each show restarts the timer";

    QCursor::setPos(kSecondScreen.x() + 300, 20);
    m_bar->OnTimeOut();
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_TRUE(timer->isActive());

    // The first row below the bar: it is 45 pixels high from y = 0 and so covers 0 to 44.
    QCursor::setPos(kSecondScreen.x() + 300, 45);
    m_bar->OnTimeOut();
    EXPECT_FALSE(m_bar->isVisible());
    // A hidden bar needs no ticks; the next show starts the timer again.
    EXPECT_FALSE(timer->isActive());
}

TEST_F(LockTest, UnlockingFromTheBarTakesOnlyTheClientPassword)
{
    MakeBar()->show();
    emit m_controller->SingalCycleToFullScreen(true);
    QTest::mouseClick(Button("m_pLockBtn"), Qt::LeftButton);
    ASSERT_EQ(0, Manager()->IsUnlocked());
    // Drops what the set-up and the locking recorded, so that only the unlock window's calls
    // remain.
    CallRecorder::Clear();

    // Filled inside the step, where the window is open and in place, since the expected tips
    // contain its position. The comparison waits until the window is gone.
    Texts shown, expected;
    bool openedRight = false;
    UnlockThroughBar({[&] {
                          CLockWnd *wnd = OpenLockWnd();
                          ASSERT_NE(nullptr, wnd);
                          // On the bar, in the middle of the bar's screen.
                          QRect centred(QPoint(), wnd->size());
                          centred.moveCenter(kSecondScreen.center());
                          openedRight = wnd->parentWidget() == m_bar.get() && wnd->geometry() == centred;
                          // An empty field has a tip of its own; the two attempts after it share
                          // the one for a wrong password.
                          Enter("");
                          Enter("Wrong#pass1");
                          EXPECT_TRUE(PasswordField(wnd)->text().isEmpty());
                          EXPECT_TRUE(PasswordField(wnd)->hasFocus());
                          // Differs from the password only in the case of its first letter, so the
                          // comparison must heed case.
                          Enter("abcdef12");
                          QTest::keyClick(PasswordField(wnd), Qt::Key_Escape);
                          EXPECT_FALSE(wnd->close());
                          EXPECT_EQ(wnd, OpenLockWnd()) << "Escape and close leave it open";
                          EXPECT_EQ(0, Manager()->IsUnlocked());
                          shown = TakeShown();
                          expected = {LockTip(wnd, "The password cannot be empty."),
                                      LockTip(wnd, "Incorrect old password."),
                                      LockTip(wnd, "Incorrect old password.")};
                      },
                      [&] { Enter(kPassword); }});
    EXPECT_TRUE(openedRight);
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(nullptr, OpenLockWnd());
    EXPECT_EQ(1, Manager()->IsUnlocked());
    // The page cycle was switched on before the locking, so all four buttons return.
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), Shown());
    EXPECT_EQ(0, OverrideCursors());
}

TEST_F(LockTest, TheCloseButtonCancelsAndTheSoftwareStaysLocked)
{
    MakeBar();
    m_bar->SetLockState(0);
    UnlockThroughBar({[&] {
        CLockWnd *wnd = OpenLockWnd();
        ASSERT_NE(nullptr, wnd);
        // The one way out without a password: Escape and close() leave the window open, as the
        // test above shows.
        QTest::mouseClick(wnd->GetCloseBtn(), Qt::LeftButton);
    }});
    EXPECT_EQ(nullptr, OpenLockWnd());
    EXPECT_EQ(0, Manager()->IsUnlocked());
    EXPECT_EQ("UnLock", Button("m_pLockBtn")->text());
}

TEST_F(LockTest, AnEmptyOrUnreadableTableKeepsTheSoftwareLocked)
{
    // A statement on the table, or none: "System" is no database.
    for (const char *spoil : {"DELETE FROM ClientPassword", "DROP TABLE ClientPassword", ""}) {
        SCOPED_TRACE(*spoil ? spoil : "no database");
        // Run by hand so that each round starts with a new set-up and an intact table; the
        // framework's own TearDown then ends the last round.
        TearDown();
        SetUp();
        if (*spoil)
            Execute(spoil);
        else
            std::ofstream(m_folder.Dir() + "System", std::ios::trunc) << "not a database";
        MakeBar();
        m_bar->SetLockState(0);
        Texts shown, expected;
        UnlockThroughBar({[&] {
            // Throws away what was shown up to now, so that only the two attempts below are
            // compared.
            TakeShown();
            // The password that was right before the table was spoilt is refused now like any
            // other: with nothing to compare against, the window must not open the lock.
            Enter(kPassword);
            Enter("Other#pass2");
            shown = TakeShown();
            CLockWnd *wnd = OpenLockWnd();
            ASSERT_NE(nullptr, wnd);
            expected = {LockTip(wnd, "Incorrect old password."), LockTip(wnd, "Incorrect old password.")};
        }});
        EXPECT_EQ(expected, shown);
        EXPECT_EQ(0, Manager()->IsUnlocked());
    }
}

TEST_F(LockTest, TheUnlockWindowTakesReturnEnterAndSelectAlike)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
        SCOPED_TRACE(key);
        CLockWnd wnd(nullptr);
        Texts shown;
        // The wrong password must leave this very window open, or the second Enter would find none
        // to type into.
        const int result = RunModal(wnd, {[&] {
                                              Enter("Wrong#pass1", key);
                                              shown = TakeShown();
                                              EXPECT_EQ(&wnd, OpenLockWnd());
                                              Enter(kPassword, key);
                                          }});
        // 1 is the value of QDialog::Accepted.
        EXPECT_EQ(1, result);
        // The window is closed but still exists at the same place, so the position of its tip can
        // be worked out afterwards.
        EXPECT_EQ(Texts{LockTip(&wnd, "Incorrect old password.")}, shown);
    }
}

TEST_F(LockTest, TheUnlockWindowsForm)
{
    CLockWnd wnd(nullptr);
    EXPECT_EQ("UnLock", wnd.GetTitle());
    EXPECT_EQ(QSize(300, 160), wnd.minimumSize());
    EXPECT_EQ(QSize(300, 160), wnd.maximumSize());
    // Without this, Qt could end the program when the unlock window closes as the last visible
    // one.
    EXPECT_FALSE(wnd.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_TRUE(wnd.GetCloseBtn()->isVisibleTo(&wnd));
    QLineEdit *field = PasswordField(&wnd);
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(QLineEdit::Password, field->echoMode());
    EXPECT_TRUE(field->placeholderText().isEmpty());
    auto *validator = qobject_cast<const Widgetry::CRegExpValidator *>(field->validator());
    ASSERT_NE(nullptr, validator);
    EXPECT_EQ(Widgetry::CRegExpValidator::kPassword, validator->GetKind());
    // The window owns the validator and deletes it with itself.
    EXPECT_EQ(&wnd, validator->parent());
    EXPECT_EQ("Please enter the password.", wnd.findChild<QLabel *>("m_InputPasswordTip")->text());
    EXPECT_EQ("Password:", wnd.findChild<QLabel *>("label_2")->text());
    EXPECT_EQ("UnLock", wnd.findChild<QPushButton *>("pUnLockBtn")->text());

    // The helpers nothing calls yet.
    EXPECT_TRUE(wnd.CheckPasswordEmpty());
    // This tip stands at the field's own corner, without the 42 pixels of LockTip, and its wording
    // differs from the one shown on confirming an empty field.
    const QPoint at = wnd.mapToGlobal(field->pos());
    EXPECT_EQ(Texts{"Widgetry CToolTip::ShowText(\"Password cannot be empty.\", " + CallRecorder::Args(at.x(), at.y()) +
                    ")"},
              TakeShown());
    field->setText("Abc");
    EXPECT_FALSE(wnd.CheckPasswordEmpty());
    wnd.ClearPassword();
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(LockTest, TheLockedNoticeLocksAndOnlyTheRightPasswordEndsIt)
{
    // The unlock window is 300 by 160. Centred on the first window it starts at (350, 320) and
    // fits. Centred on the second it would start at (1230, -30), left of and above its screen, so
    // the screen's centre is used and it starts at (2090, 460).
    const struct {
        const char *what;
        QRect window;
        QRect screen; // the unlock window is centred on the window, or on this
    } cases[] = {
        {"inside its screen", QRect(100, 100, 800, 600), QRect()},
        {"at the edge of its screen", QRect(1280, 0, 200, 100), kSecondScreen},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the notice so that it is destroyed after it: a parent deletes the
        // children it still has, and the notice is on the stack.
        QWidget window;
        window.setGeometry(c.window);
        CLockDlg notice(&window);
        EXPECT_EQ("_quillon_lockwnd", notice.objectName());
        EXPECT_EQ(Qt::Dialog, notice.windowType());
        EXPECT_TRUE(notice.windowFlags() & Qt::FramelessWindowHint);
        QLabel *info = notice.findChild<QLabel *>("pInfoLbl");
        ASSERT_NE(nullptr, info);
        EXPECT_EQ("Software currently be locked.", info->text());
        EXPECT_EQ(QSize(info->sizeHint().width() + 130, 70), notice.maximumSize());
        // Making the notice is enough to lock; it has not been shown yet.
        EXPECT_EQ(0, Manager()->IsUnlocked());
        EXPECT_EQ(Picture(kLockCursor), TopCursor());

        QPoint placed;
        QRect expected(QPoint(), QSize(300, 160));
        expected.moveCenter(c.screen.isNull() ? c.window.center() : c.screen.center());
        // The click on the unlock button opens a second modal window above the notice, so the next
        // step runs while both are open.
        const int result =
            RunModal(notice, {[&] {
                                  QTest::keyClick(&notice, Qt::Key_Escape);
                                  EXPECT_FALSE(notice.close());
                                  EXPECT_EQ(&notice, QApplication::activeModalWidget());
                                  QTest::mouseClick(notice.findChild<QPushButton *>("pBtnUnlock"), Qt::LeftButton);
                              },
                              [&] {
                                  CLockWnd *wnd = OpenLockWnd();
                                  ASSERT_NE(nullptr, wnd);
                                  EXPECT_EQ(&notice, wnd->parentWidget());
                                  // Copied while the window is there; the comparison comes after
                                  // both have closed.
                                  placed = wnd->pos();
                                  Enter("Wrong#pass1");
                                  EXPECT_EQ(0, Manager()->IsUnlocked());
                                  Enter(kPassword);
                              }});
        // One right password ends both windows: the unlock window first, then the notice beneath
        // it.
        EXPECT_EQ(QDialog::Accepted, result);
        EXPECT_EQ(expected.topLeft(), placed);
        EXPECT_EQ(1, Manager()->IsUnlocked());
        // The lock pushed one cursor and the unlocking took it off, so nothing carries over to the
        // next case.
        EXPECT_EQ(0, OverrideCursors());
    }
}

TEST_F(LockTest, ANoticeWithoutAWindowAboveItCannotOpenTheUnlockWindow)
{
    CLockDlg notice(nullptr);
    // The second step finds the notice itself still on top, so the key opened no unlock window.
    const int result = RunModal(notice, {[&] { QTest::keyClick(&notice, Qt::Key_Return); },
                                         [&] { EXPECT_EQ(&notice, QApplication::activeModalWidget()); }});
    // Neither Accepted (1) nor Rejected (0): the notice was not ended by an unlocking, and the
    // software stays locked.
    EXPECT_EQ(-1, result);
    EXPECT_EQ(0, Manager()->IsUnlocked());
}
