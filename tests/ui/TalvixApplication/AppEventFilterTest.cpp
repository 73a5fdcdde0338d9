// The application's event filters with synthesized events on the offscreen
// platform: Alt+F4 and the close guard, tool tips from texts, font and
// palette changes, the locked full-screen view and the lock bar, Ctrl+Print
// Screen, the lock cursor and a throwing handler.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include "AppFixture.h"
#include "FullScreenLockWidget.h"
#include "ScreenGeometry.h"
#include "TalvixApplicationManager.h"
#include "TalvixEventFilter.h"
#include "widgetry/FullScreenWidget.h"

using Talvix::CTalvixApplication;
using Talvix::CTalvixApplicationManager;
using Talvix::CTalvixEventFilter;
using Talvix::test::AppTest;

namespace {

// A widget that records every event it is given.
class CRecorder : public QWidget
{
public:
    // Qt hands a widget mouse moves without buttons only while it tracks them.
    explicit CRecorder(QWidget *pParent = nullptr) : QWidget(pParent) { setMouseTracking(true); }
    // Counts deliveries since the last Clear(). Zero means the event was stopped before it reached
    // the widget.
    int Count(QEvent::Type type) const { return static_cast<int>(std::count(seen.begin(), seen.end(), type)); }
    void Clear() { seen.clear(); }
    // Makes only QEvent::User throw, so the same widget still handles other events normally.
    bool throwOnUser = false;
    std::vector<QEvent::Type> seen;

protected:
    // The type is noted before anything can throw, so an event whose handler fails still counts as
    // delivered.
    bool event(QEvent *e) override
    {
        seen.push_back(e->type());
        if (throwOnUser && e->type() == QEvent::User)
            throw std::runtime_error("a handler failed");
        return QWidget::event(e);
    }
};

// The result is what sendEvent returns. It is true both when a filter swallows the event and when
// the widget handles it, so the tests also look at the recorder's counts to tell the two apart.
bool Key(QObject *to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent e(type, key, modifiers);
    return QApplication::sendEvent(to, &e);
}

// The local position is fixed at (5, 5) and only the global one varies, so tests of screens and
// heights rest on the global position. Moves carry no button, and the other types use the left
// one.
bool Mouse(QObject *to, QEvent::Type type, QPoint global, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(5, 5), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, modifiers);
    return QApplication::sendEvent(to, &e);
}

// Turns the wheel by 120, one notch of a usual mouse wheel in Qt's units.
bool Wheel(QObject *to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                  false);
    return QApplication::sendEvent(to, &e);
}

// For events that need nothing but their type, such as Enter, Hide or User.
bool Plain(QObject *to, QEvent::Type type)
{
    QEvent e(type);
    return QApplication::sendEvent(to, &e);
}

class AppFilterTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        MakeApp();
    }
    void TearDown() override
    {
        // Override cursors form a stack shared by the whole application. A test that ends while
        // locked leaves entries on it, so all are popped before the next test.
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
        // The manager holds the lock state, so removing it lets the next test begin unlocked. This
        // comes before the base class takes down its part, in the reverse order of SetUp.
        CTalvixApplicationManager::DestroyInstanceForTest();
        AppTest::TearDown();
    }
    // The flag says unlocked, so 0 locks and 1 unlocks.
    void Lock() { CTalvixApplicationManager::Instance()->SetUnlocked(0); }
    void Unlock() { CTalvixApplicationManager::Instance()->SetUnlocked(1); }
};

// A full-screen lockable view on the second of two screens, a child in it,
// and the lock bar (the application's) with a child.
class LockViewTest : public AppFilterTest
{
protected:
    void SetUp() override
    {
        AppFilterTest::SetUp();
        // The second screen begins at x 1280, so the view placed at x 1400 lies on it, and so does
        // a mouse position with x 1500. A position with x 100 is on the first.
        Talvix::SetScreenGeometriesForTest({QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)});
        m_view.reset(new Widgetry::CFullScreenWidget);
        m_view->setObjectName("_quillon_MainView_Lock");
        m_view->setGeometry(1400, 100, 400, 300);
        m_view->SetFullScreen(true);
        child = new CRecorder(m_view.get());
        m_bar = new Talvix::CFullScreenLockWidget;
        barChild = new CRecorder(m_bar);
        // The bar is handed to the application, so the fixture keeps a plain pointer and does not
        // delete it.
        m_app->SetFullScreenLockWidgetForTest(m_bar);
    }
    void TearDown() override
    {
        // Widgets have to go before the application object does. Left to the member's destructor,
        // the view would be deleted only after TearDown had finished. Its child recorder goes with
        // it.
        m_view.reset();
        AppFilterTest::TearDown();
    }
    std::unique_ptr<Widgetry::CFullScreenWidget> m_view;
    Talvix::CFullScreenLockWidget *m_bar = nullptr; // the application's
    CRecorder *child = nullptr;
    CRecorder *barChild = nullptr;
};

} // namespace

TEST_F(AppFilterTest, AltF4NeverReachesAWindowAndTheWindowManagerCannotCloseAFramelessOne)
{
    CRecorder window;
    EXPECT_TRUE(Key(&window, QEvent::ShortcutOverride, Qt::Key_F4, Qt::AltModifier));
    EXPECT_TRUE(Key(&window, QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier));
    // Both sends returned true, yet the window saw neither event, so they were swallowed and not
    // handled.
    EXPECT_EQ(0, window.Count(QEvent::KeyPress) + window.Count(QEvent::ShortcutOverride));
    // F4 without Alt and Alt with another key both arrive, so it is the combination that is
    // stopped.
    Key(&window, QEvent::KeyPress, Qt::Key_F4);
    Key(&window, QEvent::KeyPress, Qt::Key_F5, Qt::AltModifier);
    EXPECT_EQ(2, window.Count(QEvent::KeyPress));

    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QWidget framed;
    for (QWidget *w : {&frameless, &framed}) {
        w->show();
        // A widget has no window handle until its native window is created, which show() does
        // here.
        ASSERT_NE(nullptr, w->windowHandle());
        w->windowHandle()->close(); // a close from the window system: spontaneous
    }
    EXPECT_TRUE(frameless.isVisible());
    EXPECT_FALSE(framed.isVisible());
    EXPECT_TRUE(frameless.close()) << "the program itself still closes it";
    EXPECT_FALSE(frameless.isVisible());
}

TEST_F(AppFilterTest, ButtonsLabelsAndComboBoxesShowTheirTextAsToolTip)
{
    QLineEdit edit("typed");
    QPushButton button("Press me");
    QLabel label("Label text");
    QComboBox combo;
    combo.addItems({"One", "Two"});
    combo.setCurrentIndex(1);
    QPushButton own("Own text");
    own.setToolTip("Own tip");
    // Qt keeps one tool tip text for the whole program, so the text read back is whatever the
    // event just sent has left there.
    auto tip = [](QWidget *w) {
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), QPoint(20, 20));
        QApplication::sendEvent(w, &e);
        return QToolTip::text();
    };
    // Asked first, before any other widget here has shown a tip that could be mistaken for this
    // one's.
    EXPECT_NE(QString("typed"), tip(&edit)) << "a line edit never shows its text";
    EXPECT_EQ(QString("Press me"), tip(&button));
    EXPECT_EQ(QString("Label text"), tip(&label));
    // The combo box shows its current entry: index 1 of One and Two.
    EXPECT_EQ(QString("Two"), tip(&combo));
    // A tip set on the widget goes before its text.
    EXPECT_EQ(QString("Own tip"), tip(&own));
    QToolTip::hideText();
}

TEST_F(AppFilterTest, FontAndPaletteChangesAreNotDelivered)
{
    CRecorder widget;
    const QString family = widget.font().family();
    // The palette belongs to the whole application and is put back at the end of the test, so that
    // the red one does not stay.
    const QPalette palette = QApplication::palette();
    QApplication::setFont(QFont("Tahoma", 15));
    QApplication::setPalette(QPalette(Qt::red));
    EXPECT_EQ(0, widget.Count(QEvent::ApplicationFontChange) + widget.Count(QEvent::FontChange));
    EXPECT_EQ(0, widget.Count(QEvent::ApplicationPaletteChange) + widget.Count(QEvent::PaletteChange));
    EXPECT_EQ(family, widget.font().family());
    // Sent straight to the widget, the event is reported as handled although the widget never
    // records it.
    EXPECT_TRUE(Plain(&widget, QEvent::ApplicationFontChange));
    EXPECT_EQ(0, widget.Count(QEvent::ApplicationFontChange));
    QApplication::setPalette(palette);
}

TEST_F(LockViewTest, WhileLockedInputIsKeptFromTheViewAndTheLockWidgets)
{
    CRecorder outside;
    QWidget scrollArea;
    CRecorder *viewport = new CRecorder(&scrollArea);
    // The parent is a plain widget, so this recorder resembles a scroll area's viewport only by
    // the object name that Qt gives to real ones.
    viewport->setObjectName("qt_scrollarea_viewport");
    Lock();
    // Four receivers are covered: a child of the view, the viewport, a child of the bar and an
    // unrelated widget. The same input can fare differently on each: a double click is kept from
    // the view but reaches the bar.
    const struct {
        const char *what;
        CRecorder *to;
        std::function<bool(QObject *)> send;
        QEvent::Type type;
        bool delivered;
    } cases[] = {
        {"wheel in view", child, [](QObject *o) { return Wheel(o); }, QEvent::Wheel, false},
        {"Ctrl+A in view", child, [](QObject *o) { return Key(o, QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier); },
         QEvent::KeyRelease, false},
        {"double click in view", child, [](QObject *o) { return Mouse(o, QEvent::MouseButtonDblClick, {1500, 200}); },
         QEvent::MouseButtonDblClick, false},
        {"enter in view", child, [](QObject *o) { return Plain(o, QEvent::Enter); }, QEvent::Enter, false},
        {"key release in view", child, [](QObject *o) { return Key(o, QEvent::KeyRelease, Qt::Key_A); },
         QEvent::KeyRelease, true},
        {"move low in view", child, [](QObject *o) { return Mouse(o, QEvent::MouseMove, {1500, 200}); },
         QEvent::MouseMove, true},
        {"move in viewport", viewport, [](QObject *o) { return Mouse(o, QEvent::MouseMove, {600, 600}); },
         QEvent::MouseMove, false},
        {"press in viewport", viewport, [](QObject *o) { return Mouse(o, QEvent::MouseButtonPress, {600, 600}); },
         QEvent::MouseButtonPress, false},
        {"update in viewport", viewport, [](QObject *o) { return Plain(o, QEvent::UpdateRequest); },
         QEvent::UpdateRequest, false},
        {"key in viewport", viewport, [](QObject *o) { return Key(o, QEvent::KeyPress, Qt::Key_A); },
         QEvent::KeyPress, true},
        {"wheel on bar", barChild, [](QObject *o) { return Wheel(o); }, QEvent::Wheel, false},
        {"Ctrl+A on bar", barChild, [](QObject *o) { return Key(o, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier); },
         QEvent::KeyPress, false},
        {"key on bar", barChild, [](QObject *o) { return Key(o, QEvent::KeyPress, Qt::Key_A); }, QEvent::KeyPress, true},
        {"double click on bar", barChild,
         [](QObject *o) { return Mouse(o, QEvent::MouseButtonDblClick, {600, 10}); }, QEvent::MouseButtonDblClick, true},
        {"wheel outside", &outside, [](QObject *o) { return Wheel(o); }, QEvent::Wheel, true},
        {"Ctrl+A outside", &outside, [](QObject *o) { return Key(o, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier); },
         QEvent::KeyPress, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases share one recorder, so each starts from an empty list.
        c.to->Clear();
        c.send(c.to);
        // The return value of the send is ignored and delivery is judged by the count: exactly one
        // event of the type, or none.
        EXPECT_EQ(c.delivered ? 1 : 0, c.to->Count(c.type));
    }
    EXPECT_FALSE(m_bar->isVisible()) << "none of these brings the bar";

    // The wheel event that the first case saw stopped now arrives at the same child, so the lock
    // caused it.
    Unlock();
    child->Clear();
    Wheel(child);
    EXPECT_EQ(1, child->Count(QEvent::Wheel));
}

TEST_F(LockViewTest, WhileLockedAClickOrKeyOnTheViewBringsTheBarInsteadOfReachingIt)
{
    Lock();
    EXPECT_TRUE(Mouse(child, QEvent::MouseButtonPress, {1500, 200}));
    EXPECT_EQ(0, child->Count(QEvent::MouseButtonPress));
    EXPECT_TRUE(m_bar->isVisible());
    // The view is 400 wide and starts at x 1400, but the bar takes the left edge and width of the
    // whole second screen, 1280 and 1920, with a height of 45.
    EXPECT_EQ(QRect(1280, 0, 1920, 45), m_bar->geometry()) << "across the top of the view's screen";

    // Hidden again before each step, so that a visible bar can only come from the event that
    // follows.
    m_bar->hide();
    EXPECT_TRUE(Key(child, QEvent::KeyPress, Qt::Key_B));
    EXPECT_EQ(0, child->Count(QEvent::KeyPress));
    EXPECT_TRUE(m_bar->isVisible());

    m_bar->hide();
    // A move at height 19 brings the bar and is swallowed, unlike the move at height 200 in the
    // table above. With x 100 the bar goes to the first screen, although the view is on the
    // second.
    EXPECT_TRUE(Mouse(child, QEvent::MouseMove, {100, 19}));
    EXPECT_EQ(0, child->Count(QEvent::MouseMove));
    EXPECT_EQ(QRect(0, 0, 1280, 45), m_bar->geometry()) << "the screen under the mouse";

    // Events inside the bar never move it.
    m_bar->hide();
    // A press at height 5 inside the bar reaches its child and does not bring the hidden bar back,
    // whereas a press on the view does.
    Mouse(barChild, QEvent::MouseButtonPress, {1500, 5});
    EXPECT_FALSE(m_bar->isVisible());
    EXPECT_EQ(1, barChild->Count(QEvent::MouseButtonPress));
}

TEST_F(LockViewTest, WhileUnlockedTheTopTwentyPixelsBringTheBarAndEscapeHidesItBothReachingTheView)
{
    // The strip covers heights 0 to 19, so 20 is the first that does nothing and 19 is the last
    // that brings the bar.
    Mouse(child, QEvent::MouseMove, {1500, 20});
    EXPECT_FALSE(m_bar->isVisible());
    Mouse(child, QEvent::MouseMove, {1500, 19});
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_EQ(QRect(1280, 0, 1920, 45), m_bar->geometry());
    // Both moves arrive, also the one that brought the bar: while unlocked the view loses no input
    // to it.
    EXPECT_EQ(2, child->Count(QEvent::MouseMove));

    Key(child, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(m_bar->isVisible());
    EXPECT_EQ(1, child->Count(QEvent::KeyPress));

    // The same kind of move, well inside the strip, has no effect once the view has left full
    // screen.
    m_view->SetFullScreen(false);
    Mouse(child, QEvent::MouseMove, {1500, 5});
    EXPECT_FALSE(m_bar->isVisible()) << "only a view in full screen";
}

TEST_F(AppFilterTest, CtrlPrintScreenIsSwallowedOnlyWhileLocked)
{
    CRecorder widget;
    // Sent before locking to show that the key release normally arrives. The count of 1 must then
    // stay the same for the locked one.
    Key(&widget, QEvent::KeyRelease, Qt::Key_Print, Qt::ControlModifier);
    EXPECT_EQ(1, widget.Count(QEvent::KeyRelease));
    Lock();
    EXPECT_TRUE(Key(&widget, QEvent::KeyRelease, Qt::Key_Print, Qt::ControlModifier));
    EXPECT_EQ(1, widget.Count(QEvent::KeyRelease));
    // Print Screen without Ctrl still arrives while locked and raises the count to 2.
    Key(&widget, QEvent::KeyRelease, Qt::Key_Print);
    EXPECT_EQ(2, widget.Count(QEvent::KeyRelease));
}

TEST_F(AppFilterTest, LockingPushesTheLockCursorAndUnlockingPopsIt)
{
    CTalvixApplicationManager *manager = CTalvixApplicationManager::Instance();
    EXPECT_EQ(1, manager->IsUnlocked());
    EXPECT_EQ(0, manager->GetLockScreen());
    manager->SetLockScreen(1);
    EXPECT_EQ(1, manager->GetLockScreen());

    // A cursor already lies on the stack, so the test can tell popping one entry from clearing
    // them all: after unlocking, the wait cursor must be back.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Lock();
    EXPECT_EQ(0, manager->IsUnlocked());
    const QCursor *cursor = QGuiApplication::overrideCursor();
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(Qt::BitmapCursor, cursor->shape());
    EXPECT_FALSE(cursor->pixmap().isNull()) << "the lock cursor's picture is in the resources";
    EXPECT_EQ(QPoint(0, 0), cursor->hotSpot());
    Unlock();
    ASSERT_NE(nullptr, QGuiApplication::overrideCursor());
    EXPECT_EQ(Qt::WaitCursor, QGuiApplication::overrideCursor()->shape());
}

TEST_F(LockViewTest, AThrowingHandlerMakesThatEventFalseAndTheProgramGoesOn)
{
    CRecorder widget;
    widget.throwOnUser = true;
    child->throwOnUser = true;
    // The throw inside the handler must not leave sendEvent, which would end the test here. It
    // comes out as false.
    EXPECT_FALSE(Plain(&widget, QEvent::User));
    EXPECT_TRUE(Plain(&widget, QEvent::Hide));
    // The same failure is tried again on a child of the locked view, where the lock's own rules
    // also apply.
    Lock();
    EXPECT_FALSE(Plain(child, QEvent::User));
    // The count of 1 shows that the event did reach the handler, so the false comes from the throw
    // and not from a filter.
    EXPECT_EQ(1, child->Count(QEvent::User));
}

TEST_F(AppFilterTest, TheNativeFilterAnswersFalseForMessagesItDoesNotKnow)
{
    CTalvixEventFilter filter;
    int asked = 0;
    bool answer = true;
    // The connection is direct, so the value the lambda returns goes back to the filter that
    // emitted the signal and becomes its answer.
    QObject::connect(&filter, &CTalvixEventFilter::SignalEventFilter, [&](void *, long *) {
        ++asked;
        return answer;
    });
    int message = 0;
    long result = 0;
    // For this message type the signal is not even emitted: the counter stays at 0 although the
    // lambda would have answered true.
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", &message, &result));
    EXPECT_EQ(0, asked);
    EXPECT_TRUE(filter.nativeEventFilter("windows_generic_MSG", &message, &result));
    EXPECT_EQ(1, asked);
    EXPECT_FALSE(m_app->OnCurEvent(&message, &result));
}

TEST_F(AppFilterTest, TheStartUpObjectAnswersWhetherTheSettingsExist)
{
    // Init comes first and UnInit last. If Init fails, the test ends here and the steps that build
    // on it are not run.
    ASSERT_TRUE(m_app->Init());
    EXPECT_TRUE(m_app->CreateStartUpObject());
    m_app->UnInit();
}
