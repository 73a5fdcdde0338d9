// The small self-drawn widgets: the usage monitor with its gauge and curve,
// the framed picture label, the two-line title, the tile button, the image
// frame, the caption window and the semicolon-free edit, checked on their
// grabbed pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "EventBound.h"
#include "CurveLabel.h"
#include "DrawButton.h"
#include "DrawLabel.h"
#include "EmailEdit.h"
#include "GraphicLabel.h"
#include "GuideFrame.h"
#include "PCWatcher.h"
#include "PicLabel.h"
#include "TransparentLabel.h"

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

// Building a QColor from a pixel value ignores alpha, so the result is opaque and compares equal
// to the plain constants above.
QColor At(const QImage &image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// Whether any pixel of the rectangle has the colour.
bool Shows(const QImage &image, const QRect &area, const QColor &colour)
{
    // QRect's bottom() and right() are the last row and column inside it, hence <=. QRect(199, 74,
    // 2, 3) covers x 199 to 200 and y 74 to 76. The area has to lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (At(image, x, y) == colour)
                return true;
    return false;
}

// Lit bars of a gauge picture, counted from the bottom: each bar is read
// one pixel above its anchor.
std::vector<QColor> Bars(const QImage &image)
{
    // The division rounds down, so the lowest row read, kBarCount * step - 1, stays inside the
    // image even when the height is not a multiple of the bar count.
    const int step = image.height() / CGraphicLabel::kBarCount;
    std::vector<QColor> bars;
    for (int i = 0; i < CGraphicLabel::kBarCount; ++i)
        bars.push_back(At(image, image.width() / 2, (CGraphicLabel::kBarCount - i) * step - 1));
    return bars;
}

// The colour expected where a pen covers half of a pixel: the plain average of pen and background,
// channel by channel.
QColor Half(const QColor &a, const QColor &b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Antialiased blending rounds in its own way, so each channel may be off by up to 3 from the
// computed average.
bool Near(const QColor &c, const QColor &expected)
{
    return qAbs(c.red() - expected.red()) <= 3 && qAbs(c.green() - expected.green()) <= 3 &&
           qAbs(c.blue() - expected.blue()) <= 3;
}

TEST(PCWatcherTest, ShowsTheValueAndLightsAtMostTenBars)
{
    CPCWatcher watcher;
    EXPECT_EQ(watcher.windowType(), Qt::ToolTip);
    watcher.SetInfo(QStringLiteral("CPU"));
    watcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&watcher, talvix::test::kEventBoundMs));
    EXPECT_EQ(watcher.findChild<QLabel *>(QStringLiteral("pInfo"))->text(), QStringLiteral("CPU"));
    auto *gauge = watcher.findChild<CGraphicLabel *>(QStringLiteral("pLblGraphic"));
    auto *value = watcher.findChild<QLabel *>(QStringLiteral("pLblValue"));
    ASSERT_TRUE(gauge != nullptr && value != nullptr);
    // Bars() reads one row per bar, which tells neighbours apart only if the bars are a few rows
    // high. A flatter gauge stops the test here.
    ASSERT_GE(gauge->height() / CGraphicLabel::kBarCount, 3);

    struct Case
    {
        int value;
        const char *shown;
        int lit;
    };
    // The counts follow value / 10 + 1, held at ten: 42 gives 4 + 1 = 5 and 150 gives 16, cut to
    // 10. Division truncates toward zero, so -5 still lights one bar (0 + 1) while -15 lights none
    // (-1 + 1). The number is padded to three characters.
    const Case cases[] = {{5, "  5 %", 1},    {0, "  0 %", 1},    {42, " 42 %", 5},   {89, " 89 %", 9},
                          {90, " 90 %", 10},  {99, " 99 %", 10},  {100, "100 %", 10}, {150, "150 %", 10},
                          {-5, " -5 %", 1},   {-15, "-15 %", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // The same watcher serves all cases, so bars must go out again as well as light up: 150 is
        // followed by -5, which takes ten bars down to one.
        watcher.SetValue(c.value);
        EXPECT_EQ(value->text(), QString::fromLatin1(c.shown));
        const std::vector<QColor> bars = Bars(gauge->grab().toImage());
        for (int i = 0; i < CGraphicLabel::kBarCount; ++i)
            EXPECT_EQ(bars[i], i < c.lit ? kRed : kGreen) << "bar " << i;
    }
}

TEST(CurveLabelTest, ANegativeValueAddsAPointOnTheBottomEdge)
{
    // Each call starts a fresh curve, so no earlier point carries over and two pictures differ
    // only by the values passed in.
    auto picture = [](std::initializer_list<int> values) {
        CCurveLabel curve;
        for (int v : values)
            curve.AddValue(v);
        return curve.grab().toImage();
    };
    const QImage zero = picture({30, 0});
    EXPECT_EQ(zero.size(), QSize(209, 77));
    EXPECT_EQ(picture({30, -7}), zero);
    EXPECT_EQ(picture({30, -1000}), zero);
    // Shows that the last value does change the picture; without this, the equalities above would
    // also hold for a curve that ignored it.
    EXPECT_NE(picture({30, 5}), zero);
    // The last point is at x = 200, the value in pixels above the bottom.
    EXPECT_TRUE(Shows(zero, QRect(199, 74, 2, 3), kRed));
    // In a picture 77 rows high, 10 above the bottom is about row 67. The bottom seven rows around
    // the last point must therefore be free of red, and rows 66 to 67 must have some.
    EXPECT_FALSE(Shows(picture({30, 10}), QRect(198, 70, 11, 7), kRed));
    EXPECT_TRUE(Shows(picture({30, 10}), QRect(199, 66, 2, 2), kRed));
    // Grid lines in dark green.
    EXPECT_EQ(At(zero, 100, 70), QColor(0, 91, 0));
    EXPECT_EQ(At(zero, 20, 30), QColor(0, 91, 0));
}

TEST(PicLabelTest, FrameLightensWhileSelectedOrUnderTheMouse)
{
    Talvix::CPicLabel label;
    label.resize(40, 30);
    // Reads the left edge at half height and grabs the label again at each call, so it reports the
    // state at that moment.
    auto frame = [&] { return At(label.grab().toImage(), 0, 15); };
    EXPECT_EQ(frame(), QColor(210, 210, 210));
    label.SetSelected(true);
    EXPECT_EQ(frame(), QColor(254, 254, 254));
    label.SetSelected(false);

    // Sending the event directly keeps the test independent of where the real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(frame(), QColor(254, 254, 254));
    // The last pixel of a 40 x 30 label: the frame reaches the right and bottom edges too.
    EXPECT_EQ(At(label.grab().toImage(), 39, 29), QColor(254, 254, 254));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(frame(), QColor(210, 210, 210));
}

TEST(DrawLabelTest, DrawsTheTitleAboveTheSubtitle)
{
    const QColor title(10, 80, 200);
    const QColor grey(143, 143, 143);
    Talvix::CDrawLabel label;
    label.resize(300, 140);
    // Setting an undeclared name would merely add a dynamic property, so GetColor is asked to
    // confirm that the colour reached the label.
    label.setProperty("m_qColor", title);
    EXPECT_EQ(label.GetColor(), title);
    label.SetTitle(QStringLiteral("WWWW"));
    label.SetSubtitle(QStringLiteral("WWWWWW"));
    // Inside the 2-pixel margin: the title takes the top (136 * 3 - 60) / 7
    // = 49 rows, bottom-aligned; the subtitle starts 20 rows below them.
    const QImage both = label.grab().toImage();
    // The height of 140 less two margins leaves 136. The title's 49 rows are 2 to 50, and the
    // subtitle starts at 51 + 20 = 71. Each colour is also looked for in the other's rows, where
    // it must be absent.
    EXPECT_TRUE(Shows(both, QRect(2, 2, 200, 49), title));
    EXPECT_FALSE(Shows(both, QRect(2, 2, 200, 20), title)) << "bottom-aligned";
    EXPECT_FALSE(Shows(both, QRect(2, 51, 296, 87), title));
    EXPECT_TRUE(Shows(both, QRect(2, 71, 200, 30), grey));
    EXPECT_FALSE(Shows(both, QRect(2, 2, 296, 69), grey));

    // Alone, each is centred over the whole height.
    label.SetSubtitle(QString());
    const QImage titleOnly = label.grab().toImage();
    // The middle of the height is row 70, so centred text has to cross rows 60 to 79 and stay out
    // of the top 40 rows.
    EXPECT_TRUE(Shows(titleOnly, QRect(2, 60, 200, 20), title));
    EXPECT_FALSE(Shows(titleOnly, QRect(2, 2, 296, 40), title));
    EXPECT_FALSE(Shows(titleOnly, QRect(0, 0, 300, 140), grey));
    label.SetTitle(QString());
    label.SetSubtitle(QStringLiteral("WWWWWW"));
    const QImage subtitleOnly = label.grab().toImage();
    EXPECT_TRUE(Shows(subtitleOnly, QRect(2, 60, 200, 20), grey));
    EXPECT_FALSE(Shows(subtitleOnly, QRect(2, 2, 296, 40), grey));
}

TEST(DrawButtonTest, DrawsOutlinePictureAndCaption)
{
    Talvix::CDrawButton button;
    button.resize(120, 100);
    const QImage bare = button.grab().toImage();
    // The half-pixel pens cover their pixels by half.
    const QColor background = At(bare, 10, 50);
    // At 120 x 100 the outline runs along x = 1, x = 119 and y = 99. Column 0 lies outside it and
    // keeps the background.
    EXPECT_TRUE(Near(At(bare, 1, 50), Half(QColor(201, 202, 202), background)));
    EXPECT_TRUE(Near(At(bare, 60, 99), Half(QColor(201, 202, 202), background)));
    EXPECT_TRUE(Near(At(bare, 119, 50), Half(QColor(201, 202, 202), background)));
    EXPECT_EQ(At(bare, 0, 50), background);
    EXPECT_FALSE(Shows(bare, QRect(3, 3, 114, 94), Qt::black)) << "no picture, no caption";

    QPixmap picture(20, 30);
    picture.fill(kRed);
    button.SetPixmap(picture);
    button.SetText(QStringLiteral("Device"));
    const QImage drawn = button.grab().toImage();
    // A picture 20 wide is centred in 120, so it covers x 50 to 69, and its 30 rows run from y 24
    // to 53. Two opposite corners are checked, then the pixels just past the left, top and right
    // edges.
    EXPECT_EQ(At(drawn, 50, 24), kRed);
    EXPECT_EQ(At(drawn, 69, 53), kRed);
    EXPECT_NE(At(drawn, 49, 24), kRed);
    EXPECT_NE(At(drawn, 50, 23), kRed);
    EXPECT_NE(At(drawn, 70, 24), kRed);
    // The caption in black from y = 64, roughly centred.
    const QSize text = button.fontMetrics().size(Qt::TextSingleLine, QStringLiteral("Device"));
    const QRect box(QPoint((120 - text.width()) / 2, 64), text);
    EXPECT_TRUE(Shows(drawn, box, Qt::black));
    EXPECT_FALSE(Shows(drawn, QRect(3, 3, 114, 60), Qt::black));

    // Under the mouse: the reddish outline over the glow picture.
    button.setAttribute(Qt::WA_UnderMouse);
    const QImage hover = button.grab().toImage();
    const QColor glow = At(hover, 0, 50);
    EXPECT_NE(glow, background) << "the glow picture under the outline";
    // The glow lies behind the outline here, so the blend is computed from the neighbouring pixel
    // at x = 2 and not from the plain background.
    EXPECT_TRUE(Near(At(hover, 1, 50), Half(QColor(229, 134, 134), At(hover, 2, 50)))) << At(hover, 1, 50).name().toStdString();
}

TEST(GuideFrameTest, FillsItselfWithTheStretchedImage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One red and one blue pixel: stretched to 100 wide, each takes half. The samples at x 5, 20,
    // 80 and 94 stay clear of the middle, where smooth scaling may mix the two.
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    const QString path = dir.filePath(QStringLiteral("guide.png"));
    ASSERT_TRUE(image.save(path));

    Talvix::CGuideFrame frame;
    frame.resize(100, 60);
    const QImage plain = frame.grab().toImage();
    // A path that cannot be loaded must leave the frame looking as it did before any image was
    // set.
    frame.SetImagePath(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_EQ(frame.grab().toImage(), plain);
    frame.SetImagePath(path);
    const QImage filled = frame.grab().toImage();
    EXPECT_EQ(At(filled, 5, 5), kRed);
    EXPECT_EQ(At(filled, 20, 55), kRed);
    EXPECT_EQ(At(filled, 94, 5), QColor(0, 0, 255));
    EXPECT_EQ(At(filled, 80, 55), QColor(0, 0, 255));
}

TEST(TransparentLabelTest, ShowsOnlyItsTextAndPicture)
{
    // The owner is declared first so that the caption is destroyed before it. In the other order
    // the owner would delete a child that lives on the stack.
    QWidget owner;
    CTransparentLabel caption(&owner);
    EXPECT_TRUE(caption.isWindow());
    EXPECT_TRUE(caption.windowFlags() & Qt::FramelessWindowHint);
    caption.setAlignment(Qt::AlignCenter);
    caption.setText(QStringLiteral("Gate camera"));
    caption.resize(200, 24);
    caption.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&caption, talvix::test::kEventBoundMs));
    // The mask is the window's visible shape in its own coordinates. An empty region would mean
    // that no mask is set and the whole rectangle shows.
    const QRegion shape = caption.mask();
    ASSERT_FALSE(shape.isEmpty());
    // The camera picture at the top left and the text beside it; nothing at
    // the far right or the bottom right corner.
    EXPECT_TRUE(shape.contains(QPoint(10, 10)));
    EXPECT_TRUE(QRect(0, 0, 200, 24).contains(shape.boundingRect()));
    // A right edge past 60 proves that the text, and not just the picture, is part of the shape.
    EXPECT_GT(shape.boundingRect().right(), 60);
    EXPECT_FALSE(shape.contains(QPoint(199, 23)));
    EXPECT_FALSE(shape.contains(QPoint(34, 0)));
    const QImage image = caption.grab().toImage();
    EXPECT_TRUE(Shows(image, QRect(35, 0, 165, 24), QColor(88, 166, 220)));
}

TEST(EmailEditTest, DropsTypedSemicolonsOnly)
{
    Talvix::CEmailEdit edit;
    QTest::keyClicks(&edit, QStringLiteral("a;b@c.d;"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab@c.d"));
    // Pasting inserts at the cursor, so the typed text has to go first or it would stay in front
    // of the pasted addresses.
    edit.clear();
    QApplication::clipboard()->setText(QStringLiteral("x@y.z;u@v.w"));
    edit.paste();
    EXPECT_EQ(edit.text(), QStringLiteral("x@y.z;u@v.w"));
}

} // namespace
