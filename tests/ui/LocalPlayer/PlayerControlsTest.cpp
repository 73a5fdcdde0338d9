// The player's controls: the video frame's drag-to-zoom mapping and its
// rubber band, and the speed button with its popup slider.
#include <gtest/gtest.h>

#include <tuple>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "PlayButton.h"
#include "PlaySlider.h"
#include "PlayWndFrame.h"
#include "SliderFrame.h"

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

} // namespace
