// The section navigator and the device and system management page.
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "CfgTopWidget.h"
#include "ControlsInReach.h"
#include "DeviceAndSystemMgr.h"
#include "EventBound.h"
#include "FocusSeen.h"
#include "InView.h"
#include "OptionsFixture.h"
#include "SectionsInReach.h"

using namespace Talvix;
using Talvix::test::OptionsTest;

namespace {

struct Navigator
{
    Navigator()
    {
        for (int height : {300, 300, 100}) {
            auto *section = new QWidget;
            section->setFixedSize(500, height);
            sections.push_back(section);
        }
        top.AddSection(sections[0], "First");
        top.AddSection(sections[1], "Second");
        top.AddSection(sections[2], "Third");
        top.resize(1300, 400);
        top.show();
        QApplication::processEvents();
    }
    // The scene y shown at the top of the view.
    int TopY() const
    {
        CCfgLeftTopWidget *view = top.GetSectionView();
        return static_cast<int>(view->mapToScene(QPoint(0, 0)).y());
    }
    void Wheel(int delta)
    {
        CCfgLeftTopWidget *view = top.GetSectionView();
        const QPointF at(10, 10);
        QWheelEvent event(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }

    CCfgTopWidget top;
    std::vector<QWidget *> sections;
};

} // namespace

TEST(NavigatorTest, TitlesScrollTheirSectionUpAndTheHighlightedOneIgnoresClicks)
{
    Navigator n;
    CCfgRightTopWidget *list = n.top.GetNavigator();
    EXPECT_EQ(0, list->GetCurrentRow());
    EXPECT_TRUE(list->GetTitle(0)->IsSelected());
    EXPECT_TRUE(list->GetMarker(0)->IsSelected());
    int clicked = -1;
    QObject::connect(list, &CCfgRightTopWidget::SignalRowClicked, [&clicked](int row) { clicked = row; });
    QTest::mouseClick(list->GetTitle(0), Qt::LeftButton);
    EXPECT_EQ(-1, clicked) << "the highlighted title does not signal";

    QTest::mouseClick(list->GetTitle(2), Qt::LeftButton);
    EXPECT_EQ(2, clicked);
    EXPECT_EQ(2, list->GetCurrentRow());
    EXPECT_FALSE(list->GetTitle(0)->IsSelected());
    EXPECT_TRUE(list->GetTitle(2)->IsSelected());
    // The last, shorter than the view, still reaches the top.
    const int lastTop = static_cast<int>(n.top.GetSectionView()->GetItem(2)->pos().y());
    EXPECT_NEAR(lastTop, n.TopY(), 1);
}

TEST(NavigatorTest, AWheelStepLeavingMostOfTheViewOnTheSectionAboveKeepsItHighlighted)
{
    Navigator n;
    CCfgRightTopWidget *list = n.top.GetNavigator();
    std::vector<int> reached;
    QObject::connect(n.top.GetSectionView(), &CCfgLeftTopWidget::SignalReachNewRow,
                     [&reached](int row) { reached.push_back(row); });
    // Section 1's top just inside the view, most of the view on section 0.
    n.top.GetSectionView()->OnUpdate(0);
    n.Wheel(-40);
    for (int row : reached)
        EXPECT_NE(1, row);
    EXPECT_EQ(0, list->GetCurrentRow());
    // Far enough that section 1 fills most of the view.
    n.top.GetSectionView()->OnUpdate(1);
    n.Wheel(120);
    EXPECT_EQ(1, list->GetCurrentRow());
}

// A section brought to the top never shows a later section's title cut by
// the view's bottom edge: the title lies wholly inside the view or wholly
// below it, whatever the view's height (the sections of the options window
// and heights around a section's own).
TEST(NavigatorTest, ASectionAtTheTopShowsNoTitleCutAtTheBottom)
{
    CCfgTopWidget top;
    for (const auto &s : {std::make_pair(350, "General"), std::make_pair(570, "Preview"), std::make_pair(211, "File"),
                          std::make_pair(600, "Toolbar")}) {
        auto *section = new QWidget;
        section->setFixedSize(500, s.first);
        top.AddSection(section, QLatin1String(s.second));
    }
    CCfgLeftTopWidget *view = top.GetSectionView();
    top.show();
    for (int height = 400; height <= 1000; height += 7) {
        SCOPED_TRACE(height);
        top.resize(1300, height);
        QApplication::processEvents();
        const QRect shown = view->viewport()->rect();
        for (int row = 0; row < view->GetItemCount(); ++row) {
            view->OnUpdate(row);
            for (int other = row + 1; other < view->GetItemCount(); ++other) {
                auto *title = view->GetItem(other)->widget()->findChild<QLabel *>();
                ASSERT_NE(nullptr, title);
                const QRectF inScene = view->GetItem(other)->mapRectToScene(QRectF(title->geometry()));
                const QRect inView = view->mapFromScene(inScene).boundingRect();
                EXPECT_FALSE(inView.top() < shown.bottom() && inView.bottom() > shown.bottom())
                    << "section " << row << " at the top: " << title->text().toStdString() << " at " << inView.top()
                    << ".." << inView.bottom() << " cut by the view's bottom " << shown.bottom();
            }
        }
    }
}

// The section brought to the top stays there when the view takes another
// height (its window resized, its screen changed), smaller or larger: the
// sections placed again for the new height, the view shows the same one.
TEST(NavigatorTest, TheSectionAtTheTopStaysThereWhenTheViewIsResized)
{
    CCfgTopWidget top;
    for (const auto &s : {std::make_pair(350, "General"), std::make_pair(570, "Preview"),
                          std::make_pair(211, "File"), std::make_pair(600, "Toolbar")}) {
        auto *section = new QWidget;
        section->setFixedSize(500, s.first);
        top.AddSection(section, QLatin1String(s.second));
    }
    CCfgLeftTopWidget *view = top.GetSectionView();
    CCfgRightTopWidget *list = top.GetNavigator();
    top.resize(1300, 700);
    top.show();
    QApplication::processEvents();
    for (int row = view->GetItemCount() - 1; row >= 0; --row) {
        QTest::mouseClick(list->GetTitle(row), Qt::LeftButton);
        for (int height : {450, 980, 620}) {
            SCOPED_TRACE(std::to_string(row) + " at the top, the view made " +
                         std::to_string(height) + " high");
            top.resize(1300, height);
            QApplication::processEvents();
            EXPECT_EQ(row, Talvix::test::SectionSeenAt(view, 1));
            EXPECT_NEAR(0, view->mapFromScene(view->GetItem(row)->pos()).y(), 1);
        }
    }
}

// Tab onto a control out of view brings it whole into view, whichever
// place scrolls it and wherever the focus came from: through the sections
// of the options (the last taller than the view, a box at its end), the
// side list marking the section Tab went into; and into a scrolled page
// from outside it, backwards onto the control at its end.
TEST(NavigatorTest, TabOntoAControlOutOfViewBringsItWholeIntoView)
{
    const std::unique_ptr<QObject> follower = Talvix::FollowTheFocusIntoView();
    CCfgTopWidget top;
    std::vector<QCheckBox *> boxes;
    for (int height : {300, 300, 700}) {
        auto *section = new QWidget;
        auto *layout = new QVBoxLayout(section);
        boxes.push_back(new QCheckBox(QStringLiteral("first of %1").arg(boxes.size() / 2)));
        layout->addWidget(boxes.back());
        layout->addStretch();
        boxes.push_back(new QCheckBox(QStringLiteral("last of %1").arg(boxes.size() / 2)));
        layout->addWidget(boxes.back());
        section->setFixedSize(500, height);
        top.AddSection(section, QStringLiteral("Section %1").arg(boxes.size() / 2));
    }
    top.resize(1300, 400);
    top.show();
    top.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top, talvix::test::kEventBoundMs));
    // Tab from the window goes into the first section first.
    for (int i = 0; i < 5 && std::none_of(boxes.begin(), boxes.end(), [](QWidget *w) { return w->hasFocus(); }); ++i)
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &top, Qt::Key_Tab);
    ASSERT_TRUE(boxes.front()->hasFocus());
    for (size_t next = 1; next < boxes.size(); ++next) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(boxes[next]->hasFocus()) << boxes[next]->text().toStdString();
        EXPECT_EQ(Talvix::test::GlobalRect(boxes[next]), Talvix::test::ShownInViews(boxes[next]))
            << boxes[next]->text().toStdString() << " out of view";
    }
    EXPECT_EQ(2, top.GetNavigator()->GetCurrentRow()) << "the side list marks the section Tab went into";

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    layout->addWidget(before);
    auto *scroll = new QScrollArea;
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    auto *pageFirst = new QLineEdit;
    pageLayout->addWidget(pageFirst);
    pageLayout->addSpacing(900);
    auto *pageLast = new QPushButton(QStringLiteral("At the end"));
    pageLayout->addWidget(pageLast);
    scroll->setWidget(page);
    layout->addWidget(scroll);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, talvix::test::kEventBoundMs));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Backtab);
    ASSERT_TRUE(pageLast->hasFocus());
    EXPECT_EQ(Talvix::test::GlobalRect(pageLast), Talvix::test::ShownInViews(pageLast)) << "out of view";
}

TEST(NavigatorTest, ASectionWithoutTitleHasNoLabel)
{
    CCfgLeftTopWidget view;
    auto *titled = new QWidget;
    auto *bare = new QWidget;
    view.AddPage(titled, "Titled");
    view.AddPage(bare, QString());
    EXPECT_NE(titled, view.GetItem(0)->widget());
    EXPECT_EQ(1, view.GetItem(0)->widget()->findChildren<QLabel *>().size());
    EXPECT_EQ(bare, view.GetItem(1)->widget());
    EXPECT_TRUE(bare->findChildren<QLabel *>().isEmpty());
    EXPECT_GE(view.GetItem(1)->pos().y(), view.GetItem(0)->sceneBoundingRect().bottom() - 0.5);
}

TEST_F(OptionsTest, TheManagementPageSwitchesThroughTheOptionsWindow)
{
    auto *device = new QWidget;
    {
        CDeviceAndSystemMgr page(device, &Window());
        int reloads = 0;
        QObject::connect(&page, &CDeviceAndSystemMgr::SysOptReload, [&reloads] { ++reloads; });
        page.show();
        EXPECT_EQ(2, page.GetCurrentPage());
        page.OnShowSystemWidget();
        EXPECT_EQ(3, page.GetCurrentPage());
        EXPECT_EQ(1, reloads);
        page.OnShowSystemWidget();
        EXPECT_EQ(1, reloads) << "System while shown does not reload";

        // Unsaved changes: asked; no leaves them unsaved, the next entry reloads.
        Form().m_pChkRule->setChecked(!Form().m_pChkRule->isChecked());
        m_answer = 0;
        page.OnShowDeviceWidget();
        EXPECT_EQ(2, page.GetCurrentPage());
        EXPECT_EQ(1u, m_messages.size());
        EXPECT_TRUE(Page(2)->IsModified());
        page.ShowPage(3);
        EXPECT_FALSE(Page(2)->IsModified()) << "reloaded from the store";

        // A refusing page keeps the operator on the system page.
        m_answer = 1;
        Form().m_pLineEditUpgradeServerPort->setText("0");
        page.OnShowDeviceWidget();
        EXPECT_EQ(3, page.GetCurrentPage());
        Window().Reload();
        page.ShowPage(2);
        EXPECT_EQ(2, page.GetCurrentPage());
        for (int value : {3, 0, 7, -1}) {
            page.ShowPage(2);
            page.ShowPage(value);
            EXPECT_EQ(3, page.GetCurrentPage()) << value;
        }
        EXPECT_NE(std::string::npos,
                  page.GetForm().m_SystemMgrWidgetBtn->styleSheet().toStdString().find("rgb(200, 40, 48)"));
        page.OnShowOrHidenGuid();
        EXPECT_TRUE(page.GetForm().m_GuidWidget->isHidden());
        // The options window outlives the page here.
        page.GetForm().m_Systemwidget->layout()->removeWidget(&Window());
        Window().setParent(nullptr);
    }
    // The device page is the plug-in's: handed back, not deleted.
    EXPECT_EQ(nullptr, device->parentWidget());
    delete device;
}

TEST_F(OptionsTest, TheManagementRowsShowTheirPictureAndTextAndNothingElse)
{
    auto *device = new QWidget;
    {
        CDeviceAndSystemMgr page(device, &Window());
        page.resize(800, 600);
        page.show();
        QApplication::processEvents();
        // The joints between a row's picture and its text are plain colour:
        // no sliver of a text shows in them.
        for (QPushButton *joint : {page.GetForm().m_DevBtnSpace1, page.GetForm().m_DevBtnSpace2}) {
            const QImage image = joint->grab().toImage();
            ASSERT_FALSE(image.isNull());
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ASSERT_EQ(image.pixel(0, 0), image.pixel(x, y))
                        << joint->objectName().toStdString() << " at " << x << "," << y;
        }
        for (QPushButton *picture : {page.GetForm().m_DeviceMgrWidgetBtnIcon, page.GetForm().m_SystemMgrWidgetBtnIcon,
                                     page.GetForm().m_MgrLabel})
            EXPECT_FALSE(picture->icon().pixmap(22, 22).isNull()) << picture->objectName().toStdString();
        page.GetForm().m_Systemwidget->layout()->removeWidget(&Window());
        Window().setParent(nullptr);
    }
    delete device;
}

// Tab goes through the options as they are read: from the first section's
// first control, each section in turn to the end of the last, then the side
// list beside them, then on to Default and Save, and round again from the
// first section, wherever the focus was left in the sections before.
TEST_F(OptionsTest, TabGoesThroughEverySectionAndOnToTheButtons)
{
    Window().resize(900, 560);
    Window().show();
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window(), talvix::test::kEventBoundMs));
    // As the main window's pages order what they show.
    Talvix::OrderTabsAsRead(&Window());
    const auto tab = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return Talvix::test::FocusedControl();
    };
    for (QWidget *left : {static_cast<QWidget *>(Form().m_pSaveBtn), static_cast<QWidget *>(Form().m_pCmbVideoSavePath)}) {
        SCOPED_TRACE("the focus left on " + left->objectName().toStdString());
        left->setFocus(Qt::MouseFocusReason);
        Form().m_pSaveBtn->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(Form().m_pChkAutoLogin, tab());
        QWidget *lastButOne = nullptr;
        QWidget *before = nullptr;
        for (int stops = 0; stops < 100 && Talvix::test::FocusedControl() != Form().m_pDefaultBtn; ++stops) {
            lastButOne = before;
            before = Talvix::test::FocusedControl();
            tab();
        }
        EXPECT_EQ(Form().m_pListWidgetPlayback, lastButOne) << "the last section's last control before the side list";
        EXPECT_EQ(Window().GetNavigator(), before) << "the side list before the buttons";
        EXPECT_EQ(Form().m_pSaveBtn, tab());
    }

    // A widget of a section that a click gave the focus and Tab passes by
    // stands where it lies among the section's controls, both ways: at the
    // top of a section (before its first control) and between two lists.
    CCfgLeftTopWidget *view = Window().GetSectionView();
    const int toolbar = view->GetItemCount() - 1;
    const QList<QWidget *> before = Talvix::TabStopsAsRead(view->GetItem(toolbar - 1)->widget());
    ASSERT_FALSE(before.isEmpty());
    QLabel *top = nullptr;
    QLabel *between = nullptr;
    for (QLabel *label : view->GetItem(toolbar)->widget()->findChildren<QLabel *>()) {
        if (label->text() == "Preview Toolbar:")
            top = label;
        if (label->text() == "Playback Toolbar:")
            between = label;
    }
    ASSERT_TRUE(top != nullptr && between != nullptr);
    const struct {
        QLabel *label;
        Qt::Key key;
        QWidget *expected;
    } cases[] = {
        {top, Qt::Key_Tab, Form().m_pListWidgetPreview},
        {top, Qt::Key_Backtab, before.last()},
        {between, Qt::Key_Tab, Form().m_pListWidgetPlayback},
        {between, Qt::Key_Backtab, Form().m_pListWidgetPreview},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label->text().toStdString() + (c.key == Qt::Key_Tab ? " Tab" : " Backtab"));
        c.label->setFocusPolicy(Qt::ClickFocus);
        Talvix::BringIntoView(c.label);
        const QPoint at = view->mapFromScene(
            view->GetItem(toolbar)->mapToScene(QPointF(c.label->mapTo(view->GetItem(toolbar)->widget(),
                                                                       c.label->rect().center()))));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(c.label, Talvix::test::FocusedControl());
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(c.expected, Talvix::test::FocusedControl())
            << Talvix::test::ControlName(Talvix::test::FocusedControl()) << ", not "
            << Talvix::test::ControlName(c.expected);
    }
}
