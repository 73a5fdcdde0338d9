// The player's controls: the video frame's drag-to-zoom mapping and its
// rubber band, the speed button with its popup slider, and the window's
// controls by keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "BasePlayWnd.h"
#include "EventBound.h"
#include "PlayButton.h"
#include "PlaySlider.h"
#include "PlayWndFrame.h"
#include "SliderFrame.h"
#include "callrecorder/CallRecorder.h"
#include "widgetry/FocusEdge.h"
#include "widgetry/PushButton.h"
#include "widgetry/ToolButton.h"

namespace {

void Send(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Drag(QWidget *w, QPoint from, QPoint to)
{
    Send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

struct ZoomCase
{
    const char *name;
    QSize zoomSize; // the region shown before the drag, from (0, 0)
    QPoint from;
    QPoint to;
    QRect region; // what the frame shows afterwards
    float expected[4];
};

class PlayWndFrameTest : public ::testing::TestWithParam<ZoomCase>
{
};

TEST_P(PlayWndFrameTest, DragMapsIntoTheRegionShown)
{
    const ZoomCase &c = GetParam();
    CPlayWndFrame frame;
    frame.resize(400, 300);
    frame.SetZoomRect(c.zoomSize);
    QSignalSpy spy(&frame, &CPlayWndFrame::SignalEZoomCtrl);
    Drag(&frame, c.from, c.to);
    ASSERT_EQ(spy.count(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(spy.at(0).at(i).toFloat(), c.expected[i]) << "value " << i;
    EXPECT_EQ(frame.GetZoomRect(), c.region);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayWndFrameTest,
    ::testing::Values(
        ZoomCase{"Quarter", {400, 300}, {100, 60}, {300, 210}, {100, 60, 200, 150}, {0.25f, 0.2f, 0.75f, 0.7f}},
        ZoomCase{"ReverseDrag", {400, 300}, {300, 200}, {100, 50}, {0, 0, 400, 300}, {1, 1, 0, 0}},
        ZoomCase{"Click", {200, 100}, {50, 50}, {50, 50}, {0, 0, 400, 300}, {1, 1, 0, 0}},
        // Mapped narrower than 4 pixels: the region stays and is sent again.
        ZoomCase{"TooNarrow", {200, 150}, {100, 50}, {105, 200}, {0, 0, 200, 150}, {0, 0, 0.5f, 0.5f}},
        // Released beyond the right and bottom edges: the last column and row.
        ZoomCase{"BeyondEdges", {400, 300}, {100, 60}, {500, 400}, {100, 60, 299, 239},
                 {0.25f, 0.2f, 0.9975f, 299.0f / 300}},
        // A left or top edge mapped past 4 pixels before the frame's edge starts there.
        ZoomCase{"Inset", {800, 600}, {250, 200}, {300, 260}, {396, 296, 100, 120},
                 {0.99f, 296.0f / 300, 1.24f, 416.0f / 300}}),
    [](const ::testing::TestParamInfo<ZoomCase> &info) { return std::string(info.param.name); });

TEST(PlayWndFrameZoomTest, DragsNestAndResetGivesTheWholeFrame)
{
    CPlayWndFrame frame;
    frame.resize(400, 300);
    frame.SetZoomRect(frame.size());
    QSignalSpy spy(&frame, &CPlayWndFrame::SignalEZoomCtrl);
    Drag(&frame, {0, 0}, {200, 150});
    Drag(&frame, {200, 150}, {399, 299});
    EXPECT_EQ(frame.GetZoomRect(), QRect(100, 75, 99, 74));
    frame.ResetZoom();
    EXPECT_EQ(frame.GetZoomRect(), QRect(0, 0, 400, 300));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2), (QList<QVariant>{1.0f, 1.0f, 0.0f, 0.0f}));
    // A release of another button without a drag asks for nothing.
    Send(&frame, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(spy.count(), 3);
}

TEST(PlayWndFrameZoomTest, RubberBandIsDrawnOnTheDeviceContextWhileDragging)
{
    CPlayWndFrame frame;
    frame.resize(200, 100);
    QImage picture(200, 100, QImage::Format_RGB32);
    auto draw = [&] {
        picture.fill(Qt::black);
        QPainter painter(&picture);
        frame.DrawZoomRect(&painter);
    };
    draw();
    EXPECT_EQ(picture.pixel(20, 10), qRgb(0, 0, 0)) << "nothing without a drag";

    Send(&frame, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton, Qt::LeftButton);
    Send(&frame, QEvent::MouseMove, {250, 150}, Qt::NoButton, Qt::LeftButton);
    draw();
    const QRgb pen = qRgb(172, 168, 168);
    EXPECT_EQ(picture.pixel(20, 10), pen);
    EXPECT_EQ(picture.pixel(20, 60), pen);
    EXPECT_EQ(picture.pixel(100, 10), pen);
    // The far sides stop 2 pixels inside the picture.
    EXPECT_EQ(picture.pixel(198, 60), pen);
    EXPECT_EQ(picture.pixel(100, 98), pen);
    EXPECT_EQ(picture.pixel(199, 60), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(100, 50), qRgb(0, 0, 0));

    Send(&frame, QEvent::MouseButtonRelease, {250, 150}, Qt::LeftButton, Qt::NoButton);
    draw();
    EXPECT_EQ(picture.pixel(20, 10), qRgb(0, 0, 0)) << "the band goes with the release";
}

TEST(PlayButtonTest, SliderMovesGiveSpeedTextsAndSteps)
{
    QWidget row;
    auto *button = new CPlayButton(&row);
    QSignalSpy fast(button, &CPlayButton::SignalFast);
    QSignalSpy slow(button, &CPlayButton::SignalSlow);
    button->ResetPopup();
    EXPECT_EQ(button->text(), "1x");
    CPlaySlider *slider = button->GetPopup()->GetSlider();
    EXPECT_EQ(slider->GetTickStrings(),
              (QStringList{"1/8", "1/4", "1/2", "1", "2", "4", "8"}));

    slider->setValue(5);
    EXPECT_EQ(button->text(), "4x");
    ASSERT_EQ(fast.count(), 1);
    EXPECT_EQ(fast.at(0).at(0).toInt(), 2);
    slider->setValue(2);
    EXPECT_EQ(button->text(), "1/2x");
    ASSERT_EQ(slow.count(), 1);
    EXPECT_EQ(slow.at(0).at(0).toInt(), 3);

    // A reset tells no step and shows normal speed.
    button->ResetPopup();
    EXPECT_EQ(button->text(), "1x");
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(fast.count() + slow.count(), 2);
    slider->setValue(6);
    EXPECT_EQ(button->text(), "8x");
    EXPECT_EQ(fast.at(1).at(0).toInt(), 3);
    EXPECT_EQ(CPlayButton::SpeedText(0), "1/8x");
    EXPECT_EQ(CPlayButton::SpeedText(7), "");
}

TEST(PlayButtonTest, ClickOpensThePopupAboveAndASecondClickHidesIt)
{
    QWidget row;
    row.setGeometry(100, 300, 300, 40);
    auto *button = new CPlayButton(&row);
    button->setGeometry(100, 5, 35, 24);
    row.show();
    CSliderFrame *popup = button->GetPopup();
    EXPECT_TRUE(popup->windowFlags() & Qt::Popup);
    EXPECT_EQ(popup->size(), QSize(155, 36));

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    const QPoint buttonTop = button->mapToGlobal(QPoint(0, 0));
    // Centred above the button (the platform may add its window frame).
    EXPECT_NEAR(popup->geometry().left(), buttonTop.x() + (35 - 155) / 2, 2);
    EXPECT_NEAR(popup->geometry().top(), buttonTop.y() - 36, 2);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
}

// The player window shown and active, in a state a case asks for.
struct ShownPlayer
{
    std::unique_ptr<CBasePlayWnd> window{new CBasePlayWnd(nullptr, true)};

    bool Show()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get(), talvix::test::kEventBoundMs);
    }
};

// Tab from where the focus is, at most as many times as the window has
// widgets, until control has it.
bool TabTo(QWidget *window, QWidget *control)
{
    const int limit = window->findChildren<QWidget *>().size();
    for (int i = 0; i < limit && QApplication::focusWidget() != control; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == control;
}

// What the window did: what it asked of the media library, its size, zoom
// and maximised state, whether it shows, whether the speed popup shows, and
// the file choices it opened.
class CWindowEffects : public QObject
{
public:
    explicit CWindowEffects(CBasePlayWnd *pWindow) : m_pWindow(pWindow)
    {
        qApp->installEventFilter(this);
        CallRecorder::Clear();
    }
    ~CWindowEffects() override { qApp->removeEventFilter(this); }

    std::string Text() const
    {
        std::string text;
        // Drawing the picture again is no effect of a click.
        for (const CallRecorder::Call &call : CallRecorder::Calls("Avstage"))
            if (call.operation != "RefreshPlay")
                text += call.operation + "(" + call.arguments + ") ";
        text += "size " + std::to_string(m_pWindow->GetSizeMode());
        text += m_pWindow->IsDialogMaximized() ? ", maximised" : "";
        text += m_pWindow->IsZoomEnabled() ? ", zoom" : "";
        text += m_pWindow->isVisible() ? ", shown" : ", hidden";
        text += m_pWindow->GetUi().m_pBtnSpeed->GetPopup()->isVisible() ? ", speed popup" : "";
        text += ", file choices " + std::to_string(m_nChoices);
        return text;
    }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        // The file choice is counted and put away at once.
        auto *chooser = qobject_cast<QFileDialog *>(pWatched);
        if (chooser != nullptr && pEvent->type() == QEvent::Show) {
            ++m_nChoices;
            QTimer::singleShot(0, chooser, [chooser] { chooser->reject(); });
        }
        return false;
    }

private:
    CBasePlayWnd *m_pWindow;
    int m_nChoices = 0;
};

struct ControlCase
{
    const char *name;
    // Brings the window to the state where the control shows.
    std::function<void(CBasePlayWnd &)> state;
    std::function<QWidget *(CBasePlayWnd &)> control;
    // The window hears the button's clicked signal (the speed button's
    // click opens its popup instead).
    bool heardByClicked = true;
};

void PrintTo(const ControlCase &c, std::ostream *pOut)
{
    *pOut << c.name;
}

void Playing(CBasePlayWnd &window)
{
    window.OnStateChanged(Avstage::STATE_PLAY);
}

#define PLAYER_CONTROL(expression) [](CBasePlayWnd &w) -> QWidget * { return w.expression; }

// Every control a click works, in the state where it shows.
const ControlCase kControlCases[] = {
    {"Cif", [](CBasePlayWnd &w) { w.On4CifBtnClicked(); }, PLAYER_CONTROL(GetCifBtn())},
    {"FourCif", Playing, PLAYER_CONTROL(Get4CifBtn())},
    {"Maximise", Playing, PLAYER_CONTROL(GetMaxBtn())},
    {"Restore", [](CBasePlayWnd &w) { w.OnShowMax(); }, PLAYER_CONTROL(GetNormalBtn())},
    {"Close", Playing, PLAYER_CONTROL(GetCloseBtn())},
    {"Play", [](CBasePlayWnd &) {}, PLAYER_CONTROL(GetUi().m_pBtnPlay)},
    {"Resume",
     [](CBasePlayWnd &w) {
         Playing(w);
         w.OnStateChanged(Avstage::STATE_PAUSE);
     },
     PLAYER_CONTROL(GetUi().m_pBtnNormal)},
    {"Pause", Playing, PLAYER_CONTROL(GetUi().m_pBtnPause)},
    {"Stop", Playing, PLAYER_CONTROL(GetUi().m_pBtnStop)},
    {"Speed", Playing, PLAYER_CONTROL(GetUi().m_pBtnSpeed), false},
    {"Frame", Playing, PLAYER_CONTROL(GetUi().m_pBtnFrame)},
    {"Zoom", Playing, PLAYER_CONTROL(GetUi().m_pBtnZoom)},
    {"Sound", Playing, PLAYER_CONTROL(GetUi().m_pBtnVolumnCtrl)},
    {"Snapshot", Playing, PLAYER_CONTROL(GetUi().m_pBtnSnapshot)},
    {"OpenFile", Playing, PLAYER_CONTROL(GetUi().m_pBtnPath)},
};

// What one way of working the control (a click, or Tab to it and a key)
// made the window do, in a window of its own; also what the control told
// of its click.
struct Worked
{
    bool reached = false;
    std::string before;
    std::string after;
    int clicks = 0;
};

Worked Work(const ControlCase &c, int key)
{
    Worked worked;
    ShownPlayer player;
    CBasePlayWnd &window = *player.window;
    if (!player.Show())
        return worked;
    c.state(window);
    QWidget *control = c.control(window);
    if (control == nullptr || !control->isVisible() || !control->isEnabled())
        return worked;
    auto *button = qobject_cast<QAbstractButton *>(control);
    std::unique_ptr<QSignalSpy> clicked(button != nullptr && c.heardByClicked
                                            ? new QSignalSpy(button, &QAbstractButton::clicked)
                                            : nullptr);
    CWindowEffects effects(&window);
    if (key == 0) {
        worked.reached = true;
        worked.before = effects.Text();
        QTest::mouseClick(control, Qt::LeftButton);
    } else {
        worked.reached = TabTo(&window, control);
        worked.before = effects.Text();
        if (worked.reached)
            QTest::keyClick(control, Qt::Key(key));
    }
    // The file choice is put away by the event loop.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; },
                                talvix::test::kEventBoundMs));
    worked.after = effects.Text();
    worked.clicks = clicked != nullptr ? clicked->count() : 0;
    window.GetUi().m_pBtnSpeed->HidePopup();
    return worked;
}

class PlayWndKeysTest : public ::testing::TestWithParam<ControlCase>
{
};

// Each control Tab reaches from the window, and Space, Return and Enter on
// it do what a click on it does.
TEST_P(PlayWndKeysTest, KeysDoWhatTheClickDoes)
{
    const ControlCase &c = GetParam();
    const Worked click = Work(c, 0);
    ASSERT_TRUE(click.reached) << "the control does not show, enabled, in its state";
    ASSERT_TRUE(click.after != click.before || click.clicks == 1) << "a click does nothing to tell apart";
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        const Worked keys = Work(c, key);
        const std::string named = QKeySequence(key).toString().toStdString();
        ASSERT_TRUE(keys.reached) << "Tab does not reach it";
        EXPECT_EQ(keys.after, click.after) << named << " does not do what the click does";
        EXPECT_EQ(keys.clicks, click.clicks) << named;
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, PlayWndKeysTest, ::testing::ValuesIn(kControlCases),
                         [](const ::testing::TestParamInfo<ControlCase> &info) { return std::string(info.param.name); });

// Tab goes round the playing window as it is read, the title row, the
// position, the control row, and back to where it started; Backtab the
// other way.
TEST(PlayWndTabTest, TabGoesRoundAsTheWindowIsRead)
{
    ShownPlayer player;
    ASSERT_TRUE(player.Show());
    CBasePlayWnd &window = *player.window;
    Playing(window);
    const Ui::CBasePlayerClass &ui = window.GetUi();
    const std::vector<QWidget *> asRead = {window.Get4CifBtn(), window.GetMaxBtn(),  window.GetCloseBtn(),
                                           ui.m_pSlider,        ui.m_pBtnPause,     ui.m_pBtnStop,
                                           ui.m_pBtnSpeed,      ui.m_pBtnFrame,     ui.m_pBtnZoom,
                                           ui.m_pBtnVolumnCtrl, ui.m_pBtnSnapshot,  ui.m_pBtnPath};
    for (const int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
        ASSERT_TRUE(TabTo(&window, asRead.front()));
        std::vector<QWidget *> round = {asRead.front()};
        for (size_t i = 0; i < asRead.size() * 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            if (QApplication::focusWidget() == round.front())
                break;
            round.push_back(QApplication::focusWidget());
        }
        ASSERT_EQ(QApplication::focusWidget(), asRead.front()) << "Tab does not come round";
        std::vector<QWidget *> expected = asRead;
        if (key == Qt::Key_Backtab)
            std::reverse(expected.begin() + 1, expected.end());
        auto names = [](const std::vector<QWidget *> &widgets) {
            std::vector<std::string> named;
            for (const QWidget *w : widgets)
                named.push_back(w != nullptr ? w->objectName().toStdString() : "none");
            return named;
        };
        EXPECT_EQ(names(round), names(expected)) << (key == Qt::Key_Tab ? "Tab" : "Backtab");
    }
}

// The position by keys: Tab onto the slider asks for no position; an arrow
// moves it a hundredth of the clip and asks for that position as the
// release of the mouse does; Page Up a tenth.
TEST(PlayWndTabTest, ArrowsMoveThePosition)
{
    ShownPlayer player;
    ASSERT_TRUE(player.Show());
    CBasePlayWnd &window = *player.window;
    Playing(window);
    Widgetry::CSlider *slider = window.GetUi().m_pSlider;
    QSignalSpy asked(slider, &Widgetry::CSlider::SignalValueChangedReleased);
    ASSERT_TRUE(TabTo(&window, slider));
    // The window system gives Tab's release to where the focus went.
    QTest::keyRelease(slider, Qt::Key_Tab);
    EXPECT_TRUE(Widgetry::CFocusEdge::Of(slider) != nullptr) << "its focus shows";
    EXPECT_EQ(asked.count(), 0) << "Tab's release onto it asks for a position";
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), Avstage::kPositionRange / 100);
    QTest::keyClick(slider, Qt::Key_PageUp);
    ASSERT_EQ(asked.count(), 2);
    EXPECT_EQ(asked.at(1).at(0).toInt(), Avstage::kPositionRange / 100 + Avstage::kPositionRange / 10);
    QTest::keyClick(slider, Qt::Key_Left);
    ASSERT_EQ(asked.count(), 3);
    EXPECT_EQ(asked.at(2).at(0).toInt(), Avstage::kPositionRange / 10);
    // A key that moves nothing asks for nothing.
    QTest::keyClick(slider, Qt::Key_Shift);
    EXPECT_EQ(asked.count(), 3);
}

} // namespace
