// The first-login tips: what hides them and what asks for the wizard, the
// wizard tip's drawn bubble, the menu tip's wizard offer, and presses that
// stop at the tip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "EventBound.h"
#include "FirstLoginTipWidget.h"
#include "LabelWithClickedSignal.h"
#include "widgetry/Label.h"
#include "widgetry/PushButton.h"

using Talvix::CFirstLoginTipWidgetForDeviceWizzard;
using Talvix::CMenuFirstLoginTipWidget;

namespace {

// A window that counts the presses that reach it.
class CPressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Searches the tip's children by type, at any depth, and gives nullptr when there is none; the
// menu tip without the offer is tested by that.
DeviceWizzard::CLabelWithClickedSignal *CloseLabel(QWidget *tip)
{
    return tip->findChild<DeviceWizzard::CLabelWithClickedSignal *>();
}

// Both kinds of tip name their button pushButton, so one lookup serves them.
Widgetry::CPushButton *Button(QWidget *tip)
{
    return tip->findChild<Widgetry::CPushButton *>(QStringLiteral("pushButton"));
}

TEST(FirstLoginTipTest, WizardTipIsBuiltAsTheMainWindowShowsIt)
{
    CPressCounter window;
    auto *tip = new CFirstLoginTipWidgetForDeviceWizzard(&window);
    EXPECT_EQ(tip->size(), QSize(214, 100));
    // With a parent and no window type the flags are the frameless hint alone, which leaves the
    // tip a child widget; hence isWindow() is false below.
    EXPECT_EQ(tip->windowFlags(), Qt::WindowFlags(Qt::FramelessWindowHint));
    EXPECT_FALSE(tip->isWindow());
    // The x is the middle of the 214 pixel width. The drawing test finds the top edge at y = 5 and
    // the point at y = 0, so -5 fits a distance from that edge.
    EXPECT_EQ(tip->ArrowPoint(), QPoint(107, -5));
    EXPECT_EQ(Button(tip)->text(), QStringLiteral("Open"));
    EXPECT_EQ(Button(tip)->geometry(), QRect(125, 65, 75, 23));
    auto *label = tip->findChild<Widgetry::CLabel *>(QStringLiteral("label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Would you open the device wizzard?"));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(label->styleSheet(), QStringLiteral("font:bold;color: rgb(150, 85, 15);background: transparent;"));
    ASSERT_NE(CloseLabel(tip), nullptr);
    EXPECT_EQ(CloseLabel(tip)->parentWidget()->objectName(), QStringLiteral("horizontalLayoutWidget"));
    EXPECT_FALSE(CloseLabel(tip)->pixmap(Qt::ReturnByValue).isNull());
}

TEST(FirstLoginTipTest, OpenAsksForTheWizardOnceAndTheCloseLabelOnlyHides)
{
    CPressCounter window;
    window.resize(400, 300);
    auto *tip = new CFirstLoginTipWidgetForDeviceWizzard(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, talvix::test::kEventBoundMs));
    // The spy is kept through both clicks, so its count adds up: 1 after Open, and still 1 after
    // the close label.
    QSignalSpy wizard(tip, &CFirstLoginTipWidgetForDeviceWizzard::SignalEnterWizzard);

    QTest::mouseClick(Button(tip), Qt::LeftButton);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(wizard.count(), 1);

    // Open has hidden the tip, so it must be shown again before the close label can be tried.
    tip->show();
    QTest::mouseClick(CloseLabel(tip), Qt::LeftButton);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(wizard.count(), 1);
}

// Stroke over a fill or a background, half each: the line lies on a pixel
// edge and is drawn antialiased.
QColor Half(const QColor &a, const QColor &b)
{
    // Integer halves: the stroke (183, 107, 26) over black gives (91, 53, 13), and over the fill
    // (255, 252, 224) it gives (219, 179, 125).
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Four steps of slack in each channel absorb the rounding of the antialiased blend; the colours
// told apart here differ by far more than that.
bool Near(QRgb pixel, const QColor &expected)
{
    const QColor c(pixel);
    return qAbs(c.red() - expected.red()) <= 4 && qAbs(c.green() - expected.green()) <= 4 &&
           qAbs(c.blue() - expected.blue()) <= 4;
}

TEST(FirstLoginTipTest, WizardTipDrawsABubbleWithItsArrowOnTheTopEdge)
{
    const QColor stroke(183, 107, 26);
    const QColor fill(255, 252, 224);
    const QColor background(Qt::black);
    CFirstLoginTipWidgetForDeviceWizzard tip;
    QPalette palette = tip.palette();
    // A known black window colour makes the pixels outside the bubble predictable, whatever the
    // style's own palette is.
    palette.setColor(QPalette::Window, background);
    tip.setPalette(palette);
    // Children hidden: only the bubble.
    for (QWidget *child : tip.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    // Taken after the children are hidden, because grab() renders visible children along with the
    // widget.
    const QImage image = tip.grab().toImage();
    ASSERT_EQ(image.size(), QSize(214, 100));

    EXPECT_TRUE(Near(image.pixel(50, 50), fill));
    // The top edge at y = 5, away from the arrow: stroke over the
    // background above, over the fill below.
    for (int x : {20, 60, 100, 114, 150}) {
        // 100 and 114 lie just outside the arrow's base of 102 to 112, so they also bound its
        // width.
        SCOPED_TRACE(x);
        EXPECT_TRUE(Near(image.pixel(x, 4), Half(stroke, background)));
        EXPECT_TRUE(Near(image.pixel(x, 5), Half(stroke, fill)));
    }
    // The arrow's base, from 102 to 112, is open: fill on both rows.
    for (int x : {104, 107, 110}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(Near(image.pixel(x, 4), fill));
        EXPECT_TRUE(Near(image.pixel(x, 5), fill));
    }
    // Its point at (107, 0); nothing else above the edge.
    EXPECT_FALSE(Near(image.pixel(107, 0), background));
    // The columns leave out the arrow, and the rows 0 to 3 stop short of row 4, which the edge's
    // line half covers.
    for (int x : {0, 50, 100, 114, 150, 213})
        for (int y = 0; y < 4; ++y)
            EXPECT_TRUE(Near(image.pixel(x, y), background)) << x << "," << y;
    // Three pixels to either side of the point's column are still bare at y = 1, though the same
    // columns hold fill at y = 4: the arrow widens downwards.
    EXPECT_TRUE(Near(image.pixel(104, 1), background));
    EXPECT_TRUE(Near(image.pixel(110, 1), background));
    // The other edges: left at x = 5, bottom at y = 95.
    EXPECT_TRUE(Near(image.pixel(4, 50), Half(stroke, background)));
    // A line at y = 95 covers half of row 94 and half of row 95. Row 95 is the outer one, so it
    // blends with the background and not with the fill.
    EXPECT_TRUE(Near(image.pixel(50, 95), Half(stroke, background)));
}

TEST(FirstLoginTipTest, PressesStopAtTheTip)
{
    CPressCounter window;
    window.resize(400, 300);
    auto *tip = new CFirstLoginTipWidgetForDeviceWizzard(&window);
    // The tips must not overlap each other or the point of the first click. This one covers x 10
    // to 223 and y 27 to 126, the menu tip x 10 to 335 and y 140 to 284, so (300, 10) hits the
    // bare window.
    tip->move(10, 27);
    auto *menuTip = new CMenuFirstLoginTipWidget(&window, false);
    menuTip->move(10, 140);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, talvix::test::kEventBoundMs));

    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    // Shows first that the counter works; otherwise an unchanged count after the presses on the
    // tips would prove nothing.
    ASSERT_EQ(window.presses, 1) << "the window takes presses of its own";
    QTest::mouseClick(tip, Qt::LeftButton, Qt::NoModifier, QPoint(40, 80));
    QTest::mouseClick(menuTip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(window.presses, 1);

    // A press given with a global point outside the tip is not replayed.
    EXPECT_FALSE(tip->testAttribute(Qt::WA_NoMouseReplay));
    // Both events use the same local point (40, 80), so the global point alone makes the
    // difference. Here it is the centre of the tip's geometry, (116, 76).
    QMouseEvent inside(QEvent::MouseButtonPress, QPoint(40, 80), tip->geometry().center(), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tip, &inside);
    EXPECT_FALSE(tip->testAttribute(Qt::WA_NoMouseReplay));
    // (390, 290) lies beyond the tip's right and bottom edges at 223 and 126. The attribute must
    // change with this event and not with the one before.
    QMouseEvent outside(QEvent::MouseButtonPress, QPoint(40, 80), QPoint(390, 290), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tip, &outside);
    EXPECT_TRUE(tip->testAttribute(Qt::WA_NoMouseReplay));
}

TEST(FirstLoginTipTest, MenuTipWithoutTheOfferOnlyHides)
{
    CPressCounter window;
    auto *tip = new CMenuFirstLoginTipWidget(&window, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, talvix::test::kEventBoundMs));
    EXPECT_EQ(tip->size(), QSize(326, 145));
    EXPECT_EQ(tip->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(Button(tip)->text(), QStringLiteral("Got it"));
    // The tip was made with false, so asking for the offer has to leave the button's text alone
    // and add no close label.
    tip->InitWizardOffer();
    EXPECT_EQ(Button(tip)->text(), QStringLiteral("Got it"));
    EXPECT_EQ(CloseLabel(tip), nullptr);

    QSignalSpy wizard(tip, &CMenuFirstLoginTipWidget::SignalEnterWizzard);
    QTest::mouseClick(Button(tip), Qt::LeftButton);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(wizard.count(), 0);
}

TEST(FirstLoginTipTest, MenuTipOffersTheWizardInItsContentGrid)
{
    CPressCounter window;
    auto *tip = new CMenuFirstLoginTipWidget(&window, true);
    tip->InitWizardOffer();
    tip->InitWizardOffer(); // once only
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, talvix::test::kEventBoundMs));

    auto *content = tip->findChild<QWidget *>(QStringLiteral("m_ContentWidget"));
    auto *grid = qobject_cast<QGridLayout *>(content->layout());
    ASSERT_NE(grid, nullptr);
    // Two spacers, the close label and the text. A second InitWizardOffer() that was not ignored
    // would raise the count.
    EXPECT_EQ(grid->count(), 4);
    EXPECT_EQ(grid->contentsMargins(), QMargins());
    ASSERT_NE(CloseLabel(tip), nullptr);
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), CloseLabel(tip));
    QSpacerItem *wide = grid->itemAtPosition(0, 0)->spacerItem();
    QSpacerItem *narrow = grid->itemAtPosition(0, 2)->spacerItem();
    ASSERT_TRUE(wide != nullptr && narrow != nullptr);
    EXPECT_EQ(wide->sizeHint(), QSize(130, 10));
    EXPECT_EQ(wide->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(narrow->sizeHint(), QSize(8, 10));
    EXPECT_EQ(narrow->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    auto *text = tip->findChild<Widgetry::CLabel *>(QStringLiteral("labelText"));
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(text), &row, &column, &rowSpan, &columnSpan);
    // Packs the four numbers into one comparison: column 0, row 1, two columns wide, one row high.
    // The text thus runs under the wide spacer and the close label, but not under the narrow
    // spacer in column 2.
    EXPECT_EQ(QRect(column, row, columnSpan, rowSpan), QRect(0, 1, 2, 1));
    EXPECT_EQ(text->text(), QStringLiteral("Would you open the device wizzard?"));
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(Button(tip)->text(), QStringLiteral("Open"));
    EXPECT_TRUE(Button(tip)->isVisible());

    QSignalSpy wizard(tip, &CMenuFirstLoginTipWidget::SignalEnterWizzard);
    QTest::mouseClick(CloseLabel(tip), Qt::LeftButton);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(wizard.count(), 0);
    // The close label has hidden the tip without a signal, so it is shown again and the same spy
    // must now go from 0 to 1.
    tip->show();
    QTest::mouseClick(Button(tip), Qt::LeftButton);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(wizard.count(), 1);
}

TEST(FirstLoginTipTest, MenuTipTakesContentWidgetsButNoNullOne)
{
    CMenuFirstLoginTipWidget tip(nullptr, false);
    auto *content = tip.findChild<QWidget *>(QStringLiteral("m_ContentWidget"));
    tip.AddContentWidget(nullptr);
    EXPECT_EQ(content->layout()->count(), 0);
    auto *mine = new QLabel(QStringLiteral("mine"));
    tip.AddContentWidget(mine);
    EXPECT_EQ(content->layout()->count(), 1);
    // The layout gives the label the content widget as parent, so it is deleted with the tip and
    // the test need not delete it.
    EXPECT_EQ(mine->parentWidget(), content);
}

} // namespace
