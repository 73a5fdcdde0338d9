// The expanding tree view: double clicks, a row's box ticking the rows below
// it through the view's own (filtered) model, and the header's box.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include "EventBound.h"
#include "viewbroker/ExpandTreeView.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/Combination_Model.h"
#include "widgetry/SortFilterModel.h"

using ViewBroker::CExpandTreeView;

namespace {

// Groups get the id -1 and cameras their number. The filter reads the same role, so it tests
// groups and cameras alike.
QStandardItem *Checkable(const QString &text, int id)
{
    auto *item = new QStandardItem(text);
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    item->setData(id, ViewBroker::ROLE_CAMERA_ID);
    return item;
}

// Two groups with cameras 1, 2 and 3; camera 2 filtered out.
class ExpandTreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStandardItem *door = Checkable("Door", -1);
        door->appendRow(Checkable("Cam 1", 1));
        door->appendRow(Checkable("Cam 2", 2));
        m_items.appendRow(door);
        QStandardItem *gate = Checkable("Gate", -1);
        gate->appendRow(Checkable("Cam 3", 3));
        m_items.appendRow(gate);
        // The data passes from the items through the combined model and the filter to the view.
        // Ticks made in the view have to travel back the same way to reach the items.
        m_combined.AddModel(&m_items);
        m_filter.setSourceModel(&m_combined);
        m_filter.SetFilterMode(1);
        m_filter.setFilterRole(ViewBroker::ROLE_CAMERA_ID);
        // What matches is hidden here. The anchors limit that to the id 2, so the groups with -1
        // and cameras 1 and 3 stay.
        m_filter.setFilterRegularExpression(QRegularExpression("^2$"));
        m_view.setModel(&m_filter);
        // A row inside a collapsed group has no rectangle to click on, so the groups are opened
        // first.
        m_view.expandAll();
        m_view.resize(400, 300);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, talvix::test::kEventBoundMs));
    }
    // Reads the source items and not the view, so the hidden camera can be checked too. An unknown
    // text gives PartiallyChecked, which no test expects, so a misspelt name fails.
    Qt::CheckState State(const QString &text) const
    {
        const QList<QStandardItem *> found = m_items.findItems(text, Qt::MatchRecursive);
        return found.isEmpty() ? Qt::PartiallyChecked : found[0]->checkState();
    }
    // Asks the current style where it draws the box instead of assuming an offset. Without the
    // HasCheckIndicator feature the style would lay out no box and return an empty rectangle.
    QPoint CheckPoint(const QModelIndex &index)
    {
        QStyleOptionViewItem option;
        option.initFrom(&m_view);
        option.rect = m_view.visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return m_view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &m_view).center();
    }

    // Members are destroyed in reverse order: the view goes first, then the filter, the combined
    // model and the items, so none outlives the model it reads from. Keep this order.
    QStandardItemModel m_items;
    Widgetry::CCombination_Model m_combined;
    Widgetry::CSortFilterModel m_filter;
    CExpandTreeView m_view;
};

} // namespace

TEST_F(ExpandTreeViewTest, TickingARowTicksTheRowsBelowThatTheViewShows)
{
    const QModelIndex door = m_filter.index(0, 0);
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, CheckPoint(door));
    EXPECT_EQ(State("Door"), Qt::Checked);
    EXPECT_EQ(State("Cam 1"), Qt::Checked);
    EXPECT_EQ(State("Cam 2"), Qt::Unchecked); // filtered out
    EXPECT_EQ(State("Cam 3"), Qt::Unchecked);

    // The keyboard does the same; a camera's own box touches nothing else.
    m_view.setCurrentIndex(door);
    QTest::keyClick(&m_view, Qt::Key_Space);
    EXPECT_EQ(State("Door"), Qt::Unchecked);
    EXPECT_EQ(State("Cam 1"), Qt::Unchecked);
    // Cam 3 is the first row below the second group, by the filter's row numbers.
    const QModelIndex cam3 = m_filter.index(0, 0, m_filter.index(1, 0));
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, CheckPoint(cam3));
    EXPECT_EQ(State("Cam 3"), Qt::Checked);
    // Ticks go down and not up: Gate stays clear although its only camera is now ticked.
    EXPECT_EQ(State("Gate"), Qt::Unchecked);

    // A click beside the box selects, and ticks nothing.
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, m_view.visualRect(door).center());
    EXPECT_EQ(State("Door"), Qt::Unchecked);
    EXPECT_EQ(State("Cam 1"), Qt::Unchecked);

    QSignalSpy doubleClicked(&m_view, &CExpandTreeView::SignalDoubleClicked);
    // A double click follows a press on the same row.
    QTest::mousePress(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, m_view.visualRect(cam3).center());
    QTest::mouseDClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, m_view.visualRect(cam3).center());
    ASSERT_EQ(doubleClicked.size(), 1);
    // The signal carries an index of the view's own model, the filter, not one of the source
    // items.
    EXPECT_EQ(doubleClicked[0][0].value<QModelIndex>(), cam3);
}

TEST_F(ExpandTreeViewTest, HeaderBoxTicksEveryRowWhenTheModelAsksForIt)
{
    // header() returns the base class and the cast is unchecked, so this holds only while the view
    // installs a CExpandHeaderView.
    auto *header = static_cast<ViewBroker::CExpandHeaderView *>(m_view.header());
    const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
    // Worked out before the section has a box, so the same spot is clicked with and without one.
    const QPoint box = header->CheckBoxRect(section).center();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(State("Door"), Qt::Unchecked); // no box without role 386

    m_combined.setHeaderData(0, Qt::Horizontal, "All");
    // The header data is set on the combined model, and the view sees it through the filter. The
    // text, the state and the role that asks for the box are separate entries.
    m_combined.setHeaderData(0, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
    m_combined.setHeaderData(0, Qt::Horizontal, true, ViewBroker::ROLE_HEADER_CHECKABLE);
    EXPECT_TRUE(header->HasCheckBox(0));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    for (const char *text : {"Door", "Cam 1", "Gate", "Cam 3"})
        EXPECT_EQ(State(text), Qt::Checked) << text;
    EXPECT_EQ(State("Cam 2"), Qt::Unchecked);
    // The new state is stored in the model's header data, where another reader of the model finds
    // it too.
    EXPECT_EQ(m_combined.headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), Qt::Checked);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    for (const char *text : {"Door", "Cam 1", "Gate", "Cam 3"})
        EXPECT_EQ(State(text), Qt::Unchecked) << text;
}

// The explorers' tree of groups and cameras has no boxes: what the mouse
// does on a row is its double click (a group opens or closes, and the view
// tells it). Space and Return on the current row do the same.
TEST(ExpandTreeViewKeysTest, SpaceAndReturnOnARowWithoutABoxDoWhatItsDoubleClickDoes)
{
    QStandardItemModel items;
    auto *door = new QStandardItem("Door");
    auto *cam = new QStandardItem("Cam 1");
    // Standard items are editable by default, and a double click would then open an editor instead
    // of the group.
    for (QStandardItem *item : {door, cam})
        item->setEditable(false);
    door->appendRow(cam);
    items.appendRow(door);
    CExpandTreeView view;
    view.setModel(&items);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, talvix::test::kEventBoundMs));
    QSignalSpy told(&view, &CExpandTreeView::SignalDoubleClicked);
    const QModelIndex group = items.index(0, 0);
    const QModelIndex camera = items.index(0, 0, group);
    // Each way does the same thing to a given row, so a single sequence of checks serves all
    // three. The keys act on the current row, which is why those two set it first.
    const struct
    {
        const char *name;
        std::function<void(const QModelIndex &)> act;
    } ways[] = {
        {"a double click",
         [&view](const QModelIndex &row) {
             const QPoint at = view.visualRect(row).center();
             QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
             QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
         }},
        {"Space",
         [&view](const QModelIndex &row) {
             view.setCurrentIndex(row);
             QTest::keyClick(&view, Qt::Key_Space);
         }},
        {"Return",
         [&view](const QModelIndex &row) {
             view.setCurrentIndex(row);
             QTest::keyClick(&view, Qt::Key_Return);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // Every way starts with the group closed and no signals counted; otherwise the first
        // action would close what the way before had left open.
        view.collapseAll();
        told.clear();
        way.act(group);
        EXPECT_TRUE(view.isExpanded(group)) << "the group does not open";
        // The group has to be open by now, as the mouse needs the camera's rectangle. A camera has
        // nothing to open, so the signal is the only effect.
        way.act(camera);
        EXPECT_TRUE(view.isExpanded(group));
        way.act(group);
        EXPECT_FALSE(view.isExpanded(group)) << "the group does not close";
        // One signal for each action: group, camera, group.
        ASSERT_EQ(told.size(), 3);
        EXPECT_EQ(told[0][0].value<QModelIndex>(), group);
        EXPECT_EQ(told[1][0].value<QModelIndex>(), camera);
    }
}
