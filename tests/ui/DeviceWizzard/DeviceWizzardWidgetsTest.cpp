// The wizard's small widgets: the tiles and their shadow, the step
// indicator, the check-box delegate, the result popup and the connection
// result cell with its popup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <functional>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include "CheckboxDelegate.h"
#include "CustomShadowEffect.h"
#include "DeviceWizzardConnectResultIndexWidget.h"
#include "DeviceWizzardInformationDlg.h"
#include "EventBound.h"
#include "GuideStepWidget.h"
#include "LabelWithClickedSignal.h"
#include "PicWithTextWidget.h"
#include "WizzardTimers.h"
#include "widgetry/KeyRules.h"

using namespace DeviceWizzard;

namespace {

// Sends a press with no release, so whatever a test sees after it comes from the press alone.
// sendEvent delivers before it returns, and the caller can check signals on the next line.
void Press(QWidget *target, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), target->mapToGlobal(QPoint(2, 2)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Sends a bare event of the given type straight to the widget, without moving the real pointer. It
// carries no position, which is enough where only the fact of an Enter or a Leave matters.
void Send(QWidget *target, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(target, &event);
}

TEST(PicWithTextWidgetTest, LayoutValuesPlaceTheLabelsAndEitherLabelClicks)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    // Values 0 to 3 put both labels into the grid. Values outside that range, here 4 and -1, still
    // create the grid but leave it empty, so the cast below succeeds for them too.
    const struct
    {
        int layout;
        int items;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 0}, {-1, 0}};
    for (const auto &c : cases) {
        CPicWithTextWidget tile(picture, "IPDomainName", nullptr, c.layout);
        auto *grid = qobject_cast<QGridLayout *>(tile.layout());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->count(), c.items) << c.layout;
    }

    // Value 0 stacks the tile: the picture goes in row 0 and the caption in row 1, which is where
    // the lookups below expect them.
    CPicWithTextWidget tile(picture, "IPDomainName", nullptr, 0);
    QSignalSpy clicked(&tile, &CPicWithTextWidget::SignalClicked);
    const QList<CLabelWithClickedSignal *> labels = tile.findChildren<CLabelWithClickedSignal *>();
    ASSERT_EQ(labels.size(), 2);
    auto *grid = qobject_cast<QGridLayout *>(tile.layout());
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget()->height(), 200) << "the picture above, 200 high";
    EXPECT_EQ(qobject_cast<QLabel *>(grid->itemAtPosition(1, 0)->widget())->text(), "IPDomainName");
    // The picture and the caption both forward clicks, so the loop covers the two labels without
    // depending on the order in which findChildren returns them. Neither the right nor the middle
    // button may reach SignalClicked.
    for (CLabelWithClickedSignal *label : labels) {
        Press(label, Qt::RightButton);
        Press(label, Qt::MiddleButton);
    }
    EXPECT_EQ(clicked.count(), 0);
    // The count rises by exactly one per left press, so a press on either label is reported by the
    // tile once and not twice.
    Press(labels[0], Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    Press(labels[1], Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);

    tile.SetTextFontFamily("DejaVu Serif");
    EXPECT_EQ(qobject_cast<QLabel *>(grid->itemAtPosition(1, 0)->widget())->font().family(), "DejaVu Serif");
    tile.SetShadowEffect();
    // The tile's shadow has its own values, 7, 3 and alpha 25, which differ from the defaults of a
    // plain effect (10, 4 and alpha 18) checked in the next test. Changing those defaults must not
    // change the tiles.
    auto *effect = qobject_cast<CustomShadowEffect *>(tile.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetBlurRadius(), 7.0);
    EXPECT_EQ(effect->GetDistance(), 3.0);
    EXPECT_EQ(effect->GetColor(), QColor(0, 0, 0, 25));
}

TEST(CustomShadowEffectTest, BoundingRectangleGrowsByDistanceAndBlur)
{
    CustomShadowEffect effect;
    EXPECT_EQ(effect.GetDistance(), 4.0);
    EXPECT_EQ(effect.GetBlurRadius(), 10.0);
    EXPECT_EQ(effect.GetColor(), QColor(0, 0, 0, 18));
    const QRectF source(10, 20, 100, 50);
    effect.SetBlurRadius(7);
    // The margin is distance plus blur, the same on all four sides. With blur 7, distance 4 gives
    // 11 and distance 3 gives 10.
    for (const auto &c : {std::make_pair(4.0, 11.0), std::make_pair(3.0, 10.0)}) {
        effect.SetDistance(c.first);
        EXPECT_EQ(effect.boundingRectFor(source), source.adjusted(-c.second, -c.second, c.second, c.second));
    }
    QWidget widget;
    widget.resize(40, 30);
    // setGraphicsEffect hands the effect to the widget, which deletes it; that is why it is
    // created with new and never deleted here.
    auto *installed = new CustomShadowEffect;
    widget.setGraphicsEffect(installed);
    const QRectF before = installed->boundingRect();
    // The defaults give a margin of 4 + 10 = 14, so a 40 by 30 widget starts at -14 and measures
    // 40 + 28 = 68 by 30 + 28 = 58. The colour set next must leave this rectangle alone.
    EXPECT_EQ(before, QRectF(-14, -14, 68, 58));
    installed->SetColor(QColor(200, 0, 0, 255));
    EXPECT_EQ(installed->boundingRect(), before);
}

// What a window shows with a blue source at (20, 15), shadowed by effect
// (none when null): grabbed from the window as painted.
QImage Render(CustomShadowEffect *effect)
{
    // The window is 80 by 60 and the source 40 by 30, leaving 20 pixels at the sides and 15 above
    // and below for the shadow to show in. The source label takes ownership of the effect and dies
    // with the window at the end of the call, so a caller must pass a new effect each time and not
    // touch it afterwards.
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 80, 60);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    QPixmap blue(40, 30);
    blue.fill(Qt::blue);
    auto *source = new QLabel(&window);
    source->setPixmap(blue);
    source->setGeometry(20, 15, 40, 30);
    if (effect != nullptr)
        source->setGraphicsEffect(effect);
    window.show();
    // The picture is read back from the screen, so the window has to be exposed and painted before
    // the grab. Without the wait and the repaint the grab could catch a window that has not been
    // drawn yet.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, talvix::test::kEventBoundMs));
    window.repaint();
    // Both sides of a comparison are brought to one pixel format, so that equality of two images
    // depends on their pixels.
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

TEST(CustomShadowEffectTest, ZeroDistanceAndBlurDrawTheSourceUnchanged)
{
    const QImage plain = Render(nullptr);
    auto *none = new CustomShadowEffect;
    // With distance and blur both 0 the margin is 0 as well, and the whole window must match the
    // one drawn with no effect.
    none->SetDistance(0);
    none->SetBlurRadius(0);
    EXPECT_EQ(Render(none), plain);
    // Distance and blur keep their defaults here; only the colour becomes opaque black, so that
    // the shadow stands out clearly from the white window.
    auto *shadow = new CustomShadowEffect;
    shadow->SetColor(QColor(0, 0, 0, 255));
    const QImage shadowed = Render(shadow);
    EXPECT_NE(shadowed, plain) << "the shadow shows around the source";
    EXPECT_EQ(plain.pixelColor(40, 30), QColor(Qt::blue));
    // The source stays where it lies, over its shadow.
    EXPECT_EQ(shadowed.pixelColor(40, 30), plain.pixelColor(40, 30));
    // The source begins at (20, 15), so (21, 16) is just inside its corner, where a shifted source
    // would show first. (10, 5) lies within the effect's rectangle, which starts at (6, 1), yet
    // must stay background, while (18, 30) is two pixels left of the source and must be darkened.
    EXPECT_EQ(shadowed.pixelColor(21, 16), plain.pixelColor(21, 16));
    EXPECT_EQ(shadowed.pixelColor(10, 5), plain.pixelColor(10, 5)) << "nothing beyond the shadow";
    EXPECT_NE(shadowed.pixelColor(18, 30), plain.pixelColor(18, 30)) << "the shadow beside it";
}

// ---- Step indicator

QString Sheet(QWidget *strip, const char *name)
{
    // The name must be that of an existing label in the strip, since the lookup result is used
    // without a check.
    return strip->findChild<QLabel *>(name)->styleSheet();
}

QString Circle(const char *picture)
{
    // Style sheets are compared as whole strings, so the order and spelling of the properties here
    // must match the widget's exactly. A harmless rewording of the widget's sheet needs the same
    // change here.
    return QStringLiteral("background-image:url(:/Talvix/Guide/Images/Guide/AlarmGuide/%1);min-width:25px;"
                          "max-width:25px;max-height:26px;min-height:26px;")
        .arg(picture);
}

QString Line(bool done)
{
    return QStringLiteral("background-image:url(:/Talvix/Guide/Images/Guide/AlarmGuide/%1);max-height:26px;")
        .arg(done ? "StepBgLineComplete.png" : "StepBgLine.png");
}

// Returns the sheets from left to right, with circles and joining lines alternating. The expected
// lists in the tests use this same order, so the two must change together.
QStringList Sheets(QWidget *strip)
{
    QStringList sheets;
    for (const char *name : {"m_pStep1Label", "m_pStep12Label", "m_pStep2Label", "m_pStep23Label", "m_pStep3Label",
                             "m_pStep34Label", "m_pStep4Label"})
        sheets << Sheet(strip, name);
    return sheets;
}

TEST(GuideStepWidgetTest, EachStepHasItsPicturesAndTheStepsStayInRange)
{
    CGuideStepWidget strip;
    EXPECT_EQ(strip.size(), QSize(836, 52));
    strip.AddStep({"Autofind", "Activate Device", "Modify Net info", "Add"});
    EXPECT_EQ(strip.findChild<QLabel *>("m_pStep4Info")->text(), "Add");
    const QStringList expected[] = {
        {Circle("StepCurrent1.png"), Line(false), Circle("StepBg2.png"), Line(false), Circle("StepBg3.png"),
         Line(false), Circle("StepBg4.png")},
        {Circle("StepCurrent1.png"), Line(true), Circle("StepCurrent2.png"), Line(false), Circle("StepBg3.png"),
         Line(false), Circle("StepBg4.png")},
        {Circle("StepCurrent1.png"), Line(true), Circle("StepCurrent2.png"), Line(true), Circle("StepCurrent3.png"),
         Line(false), Circle("StepBg4.png")},
        {Circle("StepCurrent1.png"), Line(true), Circle("StepCurrent2.png"), Line(true), Circle("StepCurrent3.png"),
         Line(true), Circle("StepCurrent4.png")},
    };
    EXPECT_EQ(Sheets(&strip), expected[0]);
    // The order mixes single moves with jumps, back from 3 to 0 and forward from 0 to 2, so a step
    // change that repainted only the neighbouring labels would fail.
    for (int index : {1, 2, 3, 0, 2}) {
        strip.SetCurrentStep(index);
        EXPECT_EQ(strip.GetCurrentStep(), index);
        EXPECT_EQ(Sheets(&strip), expected[index]) << index;
    }
    strip.SetCurrentStep(4);
    EXPECT_EQ(strip.GetCurrentStep(), 2) << "past the last step nothing changes";
    strip.ResetStep();
    EXPECT_EQ(Sheets(&strip), expected[0]);

    // Back from the first step stores -1 and paints nothing; Next repaints step 0.
    strip.SetCurrentStep(1);
    // From step 1 the first call goes to 0 and paints it, and the second stores -1. The sheets
    // therefore still match step 0.
    strip.PreviousStep();
    strip.PreviousStep();
    EXPECT_EQ(strip.GetCurrentStep(), -1);
    EXPECT_EQ(Sheets(&strip), expected[0]);
    strip.SetCurrentStep(3);
    // Starting from step 3 makes the missing repaint visible: the index is -1 while all circles
    // still look reached. NextStep then goes from -1 to 0 and paints the strip afresh.
    strip.SetCurrentStep(-1);
    EXPECT_EQ(Sheets(&strip), expected[3]);
    strip.NextStep();
    EXPECT_EQ(strip.GetCurrentStep(), 0);
    EXPECT_EQ(Sheets(&strip), expected[0]);

    // The first AddStep fixed the captions at four, so a second list, though long enough by
    // itself, is ignored.
    strip.AddStep({"Login", "Add New Device"});
    EXPECT_EQ(strip.GetStepCount(), 4) << "captions are set once";
    strip.SetStepFont("DejaVu Serif");
    EXPECT_EQ(strip.findChild<QLabel *>("m_pStep3Info")->font().family(), "DejaVu Serif");
}

TEST(GuideStepWidgetTest, FewCaptionsAreRefusedAndTwoStepsHideTheRest)
{
    CGuideStepWidget empty;
    // A single caption is too few: the list is refused whole, so the count stays 0 and the first
    // caption stays empty. NextStep then leaves the index at 0 and sets no sheet.
    empty.AddStep({"Only"});
    EXPECT_EQ(empty.GetStepCount(), 0);
    EXPECT_EQ(empty.findChild<QLabel *>("m_pStep1Info")->text(), "");
    empty.NextStep();
    EXPECT_EQ(empty.GetCurrentStep(), 0);
    EXPECT_EQ(Sheet(&empty, "m_pStep1Label"), "");

    CGuideStepWidget two;
    // The strip is shown because isVisible, used at the end of this block, is true only when the
    // parents are shown too. The isHidden checks look at the label's own state.
    two.show();
    two.AddStep({"Login DuzedE2R", "Add New Device"});
    two.NextStep();
    EXPECT_EQ(Sheet(&two, "m_pStep12Label"), Line(true));
    const QStringList atStep1 = Sheets(&two);
    // With two steps the last index is 1, so this second call must change neither the index nor
    // any sheet, although the strip has labels for four.
    two.NextStep();
    EXPECT_EQ(two.GetCurrentStep(), 1);
    EXPECT_EQ(Sheets(&two), atStep1);
    for (const char *name : {"m_pStep3Info", "m_pStep3Label", "m_pStep23Label", "m_pStep4Info", "m_pStep4Label",
                             "m_pStep34Label"})
        EXPECT_TRUE(two.findChild<QLabel *>(name)->isHidden()) << name;
    EXPECT_TRUE(two.findChild<QLabel *>("m_pStep12Label")->isVisible());

    CGuideStepWidget three;
    three.AddStep({"Login DuzedE2R", "Add New Device", "Domain Decode"});
    EXPECT_FALSE(three.findChild<QLabel *>("m_pStep3Label")->isHidden());
    EXPECT_TRUE(three.findChild<QLabel *>("m_pStep4Label")->isHidden());
}

TEST(GuideStepWidgetTest, SideSpacersFollowTheStepCount)
{
    const struct
    {
        QStringList steps;
        // Fewer steps make a shorter row, and the spacers at its ends widen to make up for it: 150
        // for two steps, 105 for three and 79 for four.
        int width;
    } cases[] = {{{"a", "b"}, 150}, {{"a", "b", "c"}, 105}, {{"a", "b", "c", "d"}, 79}};
    for (const auto &c : cases) {
        CGuideStepWidget strip;
        strip.AddStep(c.steps);
        strip.UpdateSpacing();
        auto *row = strip.findChild<QHBoxLayout *>("horizontalLayout");
        // The spacers must be the first and last items of the row. spacerItem returns null for any
        // other kind of item, so a widget added outside them stops the test here.
        for (int i : {0, row->count() - 1}) {
            QSpacerItem *spacer = row->itemAt(i)->spacerItem();
            ASSERT_NE(spacer, nullptr);
            EXPECT_EQ(spacer->sizeHint(), QSize(c.width, 20)) << c.steps.size();
            EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        }
    }
}

TEST(CheckboxDelegateTest, TheEditorShowsTheCellAndWritesNothingBack)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "Front Gate", Qt::EditRole);
    CCheckboxDelegate delegate;
    QWidget parent;
    QStyleOptionViewItem option;
    // The rectangle has a position away from the origin and a size of its own, so a match at the
    // end shows that the geometry really was taken from the option.
    option.rect = QRect(5, 6, 70, 20);
    QWidget *editor = delegate.createEditor(&parent, option, model.index(0, 0));
    auto *box = qobject_cast<QCheckBox *>(editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parent(), &parent);
    delegate.setEditorData(box, model.index(0, 0));
    EXPECT_EQ(box->text(), "Front Gate");
    // The text is changed first so that a write-back would be noticed; the model must still hold
    // the original after setModelData.
    box->setText("Changed");
    delegate.setModelData(box, &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Front Gate");
    delegate.updateEditorGeometry(box, option, model.index(0, 0));
    EXPECT_EQ(box->geometry(), option.rect);
}

// ---- Popups, their timers divided by 100.

class WizzardPopupTest : public ::testing::Test
{
protected:
    // The divisor is shared state and not a setting of one popup, so TearDown restores 1 for the
    // tests that follow. At 100, the 3 s of the result popup become 30 ms and the 5 s of the
    // reason popup 50 ms.
    void SetUp() override { SetWizzardTimeDivisorForTest(100); }
    void TearDown() override { SetWizzardTimeDivisorForTest(1); }
};

TEST_F(WizzardPopupTest, TheResultPopupShowsItsKindAndClosesByItself)
{
    const struct
    {
        int kind;
        const char *text;
        const char *shown;
    } cases[] = {{0, "", "Operate Succeed"}, {1, "", "Operate Failed"}, {1, "Device offline", "Device offline"}};
    // An empty text falls back to the wording for the kind, success for 0 and failure for 1. A
    // text that is given replaces that wording entirely.
    for (const auto &c : cases) {
        CDeviceWizzardInformationDlg popup(c.kind, c.text);
        EXPECT_EQ(popup.GetText(), c.shown);
        EXPECT_FALSE(popup.findChild<QLabel *>("labelPic")->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(popup.size(), QSize(308, 122));
    }

    // Untouched: it ends its modal run at the (scaled) 3 s mark.
    CDeviceWizzardInformationDlg untouched(0, QString());
    // exec returns only once the popup has closed, and nothing but its own timer can close it
    // here. If the timer were not running, the test would hang at this line.
    untouched.exec();
    EXPECT_FALSE(untouched.isVisible());
}

// A refusal's reason, however long, is read whole: it wraps in the room
// left of the close cross, and the popup grows downwards as far as it needs.
TEST_F(WizzardPopupTest, ALongReasonShowsWholeInAPopupGrownToHoldIt)
{
    const QString reason = "Operate Failed\n192.0.2.99: Failed to connect to the device. The device is offline or "
                           "the connection timed out.";
    CDeviceWizzardInformationDlg popup(1, reason);
    popup.show();
    // Pending layout and resize events have to be handled before the sizes below are measured.
    QApplication::processEvents();
    auto *text = popup.findChild<QLabel *>("labelText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(popup.GetText(), reason);
    EXPECT_EQ(popup.width(), 308);
    EXPECT_GT(popup.height(), 122);
    // heightForWidth gives the height the wrapped text needs at the label's present width, so a
    // smaller label would cut lines off.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text is cut";
    // The label's rectangle is converted to the popup's coordinates, so it can be compared with
    // the popup and the other labels even if their parents differ.
    const QRect textArea(text->mapTo(&popup, QPoint()), text->size());
    EXPECT_TRUE(popup.rect().contains(textArea));
    for (QLabel *label : popup.findChildren<QLabel *>())
        if (label != text && label->objectName() != "labelPic")
            EXPECT_FALSE(QRect(label->mapTo(&popup, QPoint()), label->size()).intersects(textArea))
                << "the text runs under the close cross";
}

TEST_F(WizzardPopupTest, HoveredItStaysOpenUntilTheMouseLeaves)
{
    CDeviceWizzardInformationDlg popup(0, QString());
    bool stillOpenAfterExpiry = false;
    // Enter is sent before the modal run begins, so the popup already counts as hovered when its
    // time runs out.
    Send(&popup, QEvent::Enter);
    QTimer::singleShot(0, &popup, [&] { popup.show(); });
    // Past the 30 ms mark it is still open while hovered; then the mouse leaves.
    QTimer::singleShot(120, &popup, [&] {
        stillOpenAfterExpiry = popup.isVisible();
        Send(&popup, QEvent::Leave);
    });
    popup.exec();
    EXPECT_TRUE(stillOpenAfterExpiry);
}

TEST_F(WizzardPopupTest, TheCloseCrossEndsTheModalRunAndCentringUsesTheTarget)
{
    // Back to full time, so that the popup's own 3 s timer cannot close it before the cross is
    // pressed. This comes before the popup is built.
    SetWizzardTimeDivisorForTest(1);
    CDeviceWizzardInformationDlg popup(1, QString());
    QWidget target;
    target.setGeometry(100, 50, 400, 300);
    target.show();
    popup.CenterOverWidget(&target);
    const QPoint origin = target.mapToGlobal(QPoint(0, 0));
    // The offsets work out at (400 - 308) / 2 = 46 across and (300 - 122) / 2 = 89 down, from the
    // target's corner in screen coordinates.
    EXPECT_EQ(popup.pos(), origin + QPoint((400 - 308) / 2, (300 - 122) / 2));
    auto *cross = popup.findChild<CLabelWithClickedSignal *>();
    ASSERT_NE(cross, nullptr);
    // exec blocks, so the press is queued beforehand and runs inside the modal loop.
    QTimer::singleShot(0, &popup, [cross] { Press(cross, Qt::LeftButton); });
    EXPECT_EQ(popup.exec(), QDialog::Rejected);
    EXPECT_FALSE(popup.isVisible());
}

// The reason popup is a window of its own. Active (clicked into after the
// pointer showed it, or shown by the keys), Tab stays on Reconnect, its one
// stop; as it goes (the pointer leaving the one it showed, Escape, or
// Reconnect) the keys go back to its cell in the window behind, never
// nowhere. The one the keys showed stays while the pointer leaves.
TEST_F(WizzardPopupTest, TheReasonPopupKeepsTabOnReconnectAndGivesTheKeysBackToItsCell)
{
    // Held for the whole test, and declared before the window so that it is destroyed after it.
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *field = new QLineEdit(&window); // the step's user name, before the table
    auto *failed = new CDeviceWizzardConnectResultIndexWidget(1, QStringLiteral("The device did not answer."), 2);
    layout->addWidget(field);
    layout->addWidget(failed);
    QSignalSpy reconnect(failed, &CDeviceWizzardConnectResultIndexWidget::SignalReconnect);
    CDeviceWizzardConnectResultInformationDlg *popup = failed->GetDetailPopup();
    QPushButton *button = popup->GetReconnectButton();
    window.show();
    window.activateWindow();
    // Window activation is up to the platform and may come late, so the test waits for it here and
    // after each change of window below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, talvix::test::kEventBoundMs));
    const struct
    {
        const char *name;
        std::function<void()> show;
        std::function<void()> away;
        int reconnects;
    } cases[] = {
        {"shown by the pointer, clicked into, left",
         [&] {
             Send(failed, QEvent::Enter);
             popup->activateWindow();
         },
         [&] { Send(popup, QEvent::Leave); }, 0},
        {"shown by the keys, Escape",
         [&] { QTest::keyClick(failed, Qt::Key_Space); },
         [&] {
             Send(popup, QEvent::Leave);
             EXPECT_TRUE(popup->isVisible()) << "the pointer leaving took it from under the keys";
             QTest::keyClick(button, Qt::Key_Escape);
         },
         0},
        {"shown by the keys, Reconnect", [&] { QTest::keyClick(failed, Qt::Key_Return); },
         [&] { QTest::keyClick(button, Qt::Key_Return); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Focus starts on the line edit in every case. keyClick delivers to the cell directly
        // without needing it to have focus, so finding focus on the cell afterwards shows that the
        // popup put it there.
        field->setFocus(Qt::OtherFocusReason);
        // The spy keeps counting across the cases, so each one compares with the count at its own
        // start. Only the Reconnect case adds one.
        const int before = reconnect.count();
        c.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isActiveWindow() && button->hasFocus(); },
                                    talvix::test::kEventBoundMs));
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
            // The key goes to whichever widget has focus at that moment, so a Tab that moved away
            // would be caught by the next line.
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_EQ(button, QApplication::focusWidget()) << "Tab leaves the popup";
        }
        c.away();
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(before + c.reconnects, reconnect.count());
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow() && failed->hasFocus(); },
                                    talvix::test::kEventBoundMs))
            << "the keys are not back on the cell";
    }
}

TEST_F(WizzardPopupTest, AFailureCellShowsItsPopupWhoseReconnectNamesTheRow)
{
    // Kind 1 with an empty reason still gets a popup, whose error label stays empty. The 7 is the
    // row that SignalReconnect must carry.
    CDeviceWizzardConnectResultIndexWidget failed(1, QString(), 7);
    EXPECT_EQ(failed.height(), 32);
    CDeviceWizzardConnectResultInformationDlg *popup = failed.GetDetailPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetArrowPoint(), QPoint(130, -5));
    EXPECT_EQ(popup->findChild<QLabel *>("labelError")->text(), "");
    QSignalSpy reconnect(&failed, &CDeviceWizzardConnectResultIndexWidget::SignalReconnect);
    failed.show();
    Send(&failed, QEvent::Enter);
    EXPECT_TRUE(popup->isVisible());
    auto *button = popup->findChild<QPushButton *>("BtnReconnect");
    EXPECT_EQ(button->text(), "Reconnect");
    button->click();
    // The second click shows that the button stays usable after the first: each click emits the
    // signal again.
    button->click();
    ASSERT_EQ(reconnect.count(), 2);
    EXPECT_EQ(reconnect.at(0).at(0).toInt(), 7);
    EXPECT_TRUE(popup->isVisible()) << "Reconnect leaves it open";
    // The reason picture is recognised by what it shows: a label visible within the cell that has
    // no text but does have a picture.
    QLabel *reason = nullptr;
    for (QLabel *label : failed.findChildren<QLabel *>())
        if (label->isVisibleTo(&failed) && label->text().isEmpty() && !label->pixmap(Qt::ReturnByValue).isNull())
            reason = label;
    ASSERT_NE(reason, nullptr);
    // The arrow tip at (130, -5) in the popup must meet the middle of the picture's lower edge.
    // Subtracting it puts the popup's corner 130 pixels left of that point and 5 below it.
    EXPECT_EQ(popup->pos(), reason->mapToGlobal(QPoint(reason->width() / 2, reason->height())) - QPoint(130, -5));

    Send(popup, QEvent::Leave);
    EXPECT_FALSE(popup->isVisible()) << "leaving the popup hides it at once";
    // This time no Leave follows, so only the popup's own timer can hide it. It must also be gone
    // before the scan of top-level windows below, which would otherwise find it.
    Send(&failed, QEvent::Enter);
    EXPECT_TRUE(QTest::qWaitFor([popup] { return !popup->isVisible(); }, talvix::test::kEventBoundMs)) << "hidden after (scaled) 5 s";

    // These kinds have no reason to show, so even with a text given there is no popup, and
    // entering the cell must open none. All top-level windows are searched, in case one were
    // opened without GetDetailPopup reporting it.
    for (int kind : {0, 3}) {
        CDeviceWizzardConnectResultIndexWidget cell(kind, "ignored", 1);
        EXPECT_EQ(cell.GetDetailPopup(), nullptr);
        cell.show();
        Send(&cell, QEvent::Enter);
        for (QWidget *window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible() && qobject_cast<CDeviceWizzardConnectResultInformationDlg *>(window));
    }
    QStringList texts;
    for (int kind : {0, 1, 2, 3}) {
        CDeviceWizzardConnectResultIndexWidget cell(kind, "x", 0);
        // Only direct children are read, so labels nested deeper do not add to the list. Each kind
        // must give exactly one caption, and the reason "x" must not appear among them.
        for (QLabel *label : cell.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (!label->text().isEmpty())
                texts << label->text();
    }
    EXPECT_EQ(texts, QStringList({"Connect Succeed", "Connect Failed", "Parse Failed", "Unconnected"}));
}

} // namespace
