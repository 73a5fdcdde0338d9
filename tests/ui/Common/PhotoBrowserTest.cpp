// The thumbnail strip: how far it scrolls, which buttons it leaves on, what
// a resize hides, and the pressed thumbnail's frame and caption.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "EventBound.h"
#include "PhotoBrowser.h"
#include "TransparentLabel.h"
#include "widgetry/PushButton.h"

namespace {

const QColor kPhotoColours[] = {Qt::red, Qt::green, Qt::blue};
const int kRow = 60; // a row through every thumbnail

class PhotoBrowserTest : public ::testing::Test
{
protected:
    // A strip of three plain thumbnails (red, green, blue), shown at width.
    void Show(int width, int photos = 3)
    {
        for (int i = 0; i < photos; ++i)
            m_strip.AddPhoto(Plain(kPhotoColours[i]));
        m_strip.resize(width, 121);
        m_strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_strip, talvix::test::kEventBoundMs));
    }
    static QPixmap Plain(const QColor &colour)
    {
        QPixmap photo(60, 30);
        photo.fill(colour);
        return photo;
    }
    QColor At(int x, int y = kRow) { return QColor(m_strip.grab().toImage().pixel(x, y)); }
    // Where the first thumbnail starts, found from the first thumbnail edge
    // in view (its colour tells which one it is).
    int FirstThumbX()
    {
        const QImage image = m_strip.grab().toImage();
        for (int x = 28; x < image.width() - 27; ++x) {
            for (int i = 0; i < 3; ++i) {
                if (QColor(image.pixel(x, kRow)) == kPhotoColours[i] &&
                    QColor(image.pixel(x - 1, kRow)) != kPhotoColours[i])
                    return x - 243 * i;
            }
        }
        return INT_MIN;
    }
    bool LeftOn() { return m_strip.GetLeftButton()->isEnabled(); }
    bool RightOn() { return m_strip.GetRightButton()->isEnabled(); }

    CPhotoBrowser m_strip;
};

TEST_F(PhotoBrowserTest, IsBuiltWithTwoScrollButtonsAndACaptionWindow)
{
    Show(683);
    EXPECT_EQ(m_strip.height(), 121);
    EXPECT_EQ(m_strip.GetLeftButton()->geometry(), QRect(0, 2, 27, 120));
    EXPECT_EQ(m_strip.GetRightButton()->geometry(), QRect(683 - 27, 2, 27, 120));
    EXPECT_FALSE(LeftOn());
    EXPECT_TRUE(RightOn());
    EXPECT_TRUE(m_strip.GetCaption()->isWindow());
    EXPECT_EQ(m_strip.GetCaption()->parent(), &m_strip);
    EXPECT_FALSE(m_strip.GetCaption()->isVisible());
    EXPECT_EQ(m_strip.GetCaption()->font().pointSize(), 10);
    // Thumbnails at 240 x 120 from x = 27, y = 3, 3 apart, clipped at the
    // right button.
    EXPECT_EQ(At(27, 3), QColor(Qt::red));
    EXPECT_EQ(At(266, 122 - 1 - 1), QColor(Qt::red));
    EXPECT_NE(At(267), QColor(Qt::red));
    EXPECT_EQ(At(270), QColor(Qt::green));
    EXPECT_EQ(At(655), QColor(Qt::blue));
    EXPECT_EQ(FirstThumbX(), 27);
}

TEST_F(PhotoBrowserTest, ScrollingLeftWith100HiddenMoves100ThenTheLeftButtonIsOff)
{
    // 3 x 243 = 729 wide behind a window of 683 - 54 = 629: 100 hidden on
    // the right.
    Show(683);
    m_strip.MoveRight();
    EXPECT_EQ(FirstThumbX(), 27 - 100);
    EXPECT_TRUE(LeftOn());
    EXPECT_FALSE(RightOn());
    m_strip.MoveRight();
    EXPECT_EQ(FirstThumbX(), 27 - 100) << "nothing more on the right";

    QTest::mouseClick(m_strip.GetLeftButton(), Qt::LeftButton);
    EXPECT_EQ(FirstThumbX(), 27);
    EXPECT_FALSE(LeftOn());
    EXPECT_TRUE(RightOn());
    m_strip.MoveLeft();
    EXPECT_EQ(FirstThumbX(), 27);
}

TEST_F(PhotoBrowserTest, ScrollingStepsAtMostOneThumbnail)
{
    Show(300); // 729 - 246: 483 hidden on the right
    QTest::mouseClick(m_strip.GetRightButton(), Qt::LeftButton);
    EXPECT_EQ(FirstThumbX(), 27 - 243);
    m_strip.MoveRight();
    EXPECT_EQ(FirstThumbX(), 27 - 483);
    EXPECT_FALSE(RightOn());
    m_strip.MoveLeft();
    EXPECT_EQ(FirstThumbX(), 27 - 240);
}

TEST_F(PhotoBrowserTest, GrowingShowsWhatWasHidden)
{
    Show(683); // 100 hidden on the right
    m_strip.resize(733, 121);
    m_strip.MoveRight();
    EXPECT_EQ(FirstThumbX(), 27 - 50) << "growing by 50 left 50 on the right";
    // Growing with nothing hidden on the right takes the growth from the
    // left: 50 hidden there, grow by 30.
    m_strip.resize(763, 121);
    EXPECT_EQ(FirstThumbX(), 27 - 20);
    m_strip.resize(900, 121);
    EXPECT_EQ(FirstThumbX(), 27);
    EXPECT_EQ(m_strip.GetRightButton()->pos(), QPoint(900 - 27, 2));
}

// Resized while hidden, the strip shows as one resized in view: grown, what
// was scrolled off on the left comes back, with nothing hidden there; made
// narrower, what no longer fits is reached on the right.
TEST_F(PhotoBrowserTest, AStripResizedWhileHiddenShowsAsOneResizedInView)
{
    Show(683);
    m_strip.MoveRight(); // 100 hidden on the left
    ASSERT_EQ(FirstThumbX(), 27 - 100);
    m_strip.hide();
    m_strip.resize(900, 121);
    m_strip.show();
    EXPECT_EQ(FirstThumbX(), 27);
    EXPECT_FALSE(LeftOn());
    EXPECT_FALSE(RightOn());
    m_strip.hide();
    m_strip.resize(300, 121);
    m_strip.show();
    EXPECT_TRUE(RightOn());
    m_strip.MoveRight();
    m_strip.MoveRight();
    EXPECT_EQ(FirstThumbX(), 27 - 483) << "the whole strip reached";
}

TEST_F(PhotoBrowserTest, APressFramesItsThumbnailAndShowsTheCaptionBelowIt)
{
    Show(683);
    m_strip.SetText(QStringLiteral("Gate 10:00"));
    QTest::mousePress(&m_strip, Qt::LeftButton, Qt::NoModifier, QPoint(300, 60));
    CTransparentLabel *caption = m_strip.GetCaption();
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), QStringLiteral("Gate 10:00"));
    // The second thumbnail runs from x = 270: the caption sits 5 below its
    // bottom-left corner.
    EXPECT_EQ(caption->pos(), m_strip.mapToGlobal(QPoint(270, 123)) + QPoint(0, 5));
    EXPECT_EQ(At(270, 60), QColor(Qt::yellow));
    EXPECT_EQ(At(300, 3), QColor(Qt::yellow));
    EXPECT_EQ(At(300, 60), QColor(Qt::green));
    EXPECT_NE(At(27, 3), QColor(Qt::yellow)) << "only the pressed one";
    QTest::mouseRelease(&m_strip, Qt::LeftButton, Qt::NoModifier, QPoint(300, 60));
    EXPECT_FALSE(caption->isVisible());

    // The frame follows its thumbnail when the strip scrolls.
    m_strip.MoveRight();
    EXPECT_EQ(At(170, 60), QColor(Qt::yellow));
}

TEST_F(PhotoBrowserTest, ClearLeavesNothingToScroll)
{
    Show(683);
    m_strip.MoveRight();
    m_strip.Clear();
    EXPECT_FALSE(LeftOn());
    EXPECT_NE(At(30), QColor(Qt::red));
    m_strip.AddPhoto(Plain(Qt::green));
    m_strip.resize(684, 121);
    m_strip.MoveRight();
    m_strip.MoveLeft();
    // One thumbnail from x = 27, as in a new strip.
    EXPECT_EQ(At(30), QColor(Qt::green));
    EXPECT_EQ(At(260), QColor(Qt::green));
    EXPECT_NE(At(300), QColor(Qt::green));
}

} // namespace
