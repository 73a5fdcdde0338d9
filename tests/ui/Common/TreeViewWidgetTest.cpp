// The titled tree panel over the encoding-device model of groups stored in
// the "Entity" database: its form, the model it is given, the current
// camera across the group manager's changes, the double-click rule and the
// context menus as the panel shows them.
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include "EventBound.h"
#include "DelegateFixture.h"
#include "GroupManagerDelegate.h"
#include "TreeViewWidget.h"
#include "viewbroker/ExpandTreeView.h"
#include "viewbroker/LogicModel.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/LocationViewWidget.h"
#include "widgetry/Menu.h"

using namespace talvix;
using ViewBroker::CEncodeLogicModel;
using ViewBroker::CExpandTreeView;

namespace {

// Takes the icon at its first available size, so that it is not scaled and can be compared pixel
// by pixel with the file it came from. An action without an icon gives a null image, which is what
// the expected lists hold for it. Both overloads convert to ARGB32, because images in different
// formats do not compare equal.
QImage Picture(const QIcon &icon)
{
    if (icon.isNull())
        return QImage();
    return icon.pixmap(icon.availableSizes().value(0)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A path that does not load gives a null image, and two null images are equal, so callers have to
// check for null before comparing.
QImage Picture(const char *path)
{
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
}

// What a right click showed: per action its text ("-" a separator), whether
// it was enabled, and its picture.
struct ShownMenu
{
    // Stays false when no popup came up. The three lists below run in parallel, one entry per
    // action, separators included.
    bool shown = false;
    QStringList texts;
    QList<bool> enabled;
    QList<QImage> pictures;
};

// Builds a fresh database, model and panel for each test. The panel starts without a model, so a
// test decides itself when to call SetModel and can watch what that call sends.
class TreeViewWidgetTest : public test::DelegateTest
{
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        // Stored, then read back as at a start: a plain group and two
        // devices' groups with their cameras.
        ASSERT_TRUE(Manager()->CreateGroup("Yard", "", -1));
        ASSERT_TRUE(AddDevice("dev1", "Door", 3));
        ASSERT_TRUE(AddDevice("dev2", "Gate", 2));
        // Notifications from creating the groups have to be delivered before Clear, or they would
        // arrive in the middle of the reload. The second Settle does the same for Load, before a
        // model exists to receive them.
        Settle();
        Manager()->Clear();
        Manager()->Load();
        Settle();
        m_model = std::make_unique<CEncodeLogicModel>(&m_delegate, nullptr, ViewBroker::LogicNodeParam());
        // Door() and DoorCamera() go by position, so the layout is confirmed first: Yard in row 0,
        // Door with its three cameras in row 1, Gate in row 2.
        ASSERT_EQ(m_model->rowCount(), 3);
        ASSERT_EQ(m_model->rowCount(m_model->index(1, 0)), 3);
        m_widget = std::make_unique<CTreeViewWidget>();
        m_tree = m_widget->findChild<CExpandTreeView *>(QStringLiteral("m_pGroupView"));
        // The tests use m_tree without a check of their own; a failure here keeps them from
        // running.
        ASSERT_NE(m_tree, nullptr);
    }
    void TearDown() override
    {
        // The panel goes before the model it shows, and the model before the base class takes down
        // what its groups come from.
        m_widget.reset();
        m_model.reset();
        DelegateTest::TearDown();
    }
    // Brings the model up to date after a change in the group manager. Events are processed last,
    // so that whatever the first two steps posted is delivered too.
    void Settle()
    {
        Pump();
        FlushNotifications();
        QCoreApplication::processEvents();
    }
    // Looked up anew at each call and valid only while Door is in row 1. Once a group is added in
    // front of it, this returns a different group.
    QModelIndex Door() const { return m_model->index(1, 0); }
    QModelIndex DoorCamera(int row) const { return m_model->index(row, 0, Door()); }
    QString Location() const
    {
        return m_widget->findChild<Widgetry::CLocationViewWidget *>()->GetLocationText();
    }
    // Selects exactly these rows.
    void Select(const QModelIndexList &rows)
    {
        // Several rows can be selected only in this mode, and it stays set afterwards. The panel
        // must already have a model, since the tree has no selection model before that.
        m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_tree->selectionModel()->clearSelection();
        for (const QModelIndex &row : rows)
            m_tree->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Opens the context menu, records it and closes it again. The index is taken by value because
    // the slot wants a non-const reference, which a temporary could not bind to.
    ShownMenu RightClick(QModelIndex index)
    {
        ShownMenu menu;
        // Queued before the click because a menu that runs its own event loop holds the call below
        // until it closes. The timer then fires inside that loop, copies the actions and closes
        // the popup, which lets the call return.
        QTimer::singleShot(0, [&menu] {
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (popup == nullptr)
                return;
            menu.shown = true;
            for (QAction *action : popup->actions()) {
                menu.texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
                menu.enabled << action->isEnabled();
                menu.pictures << Picture(action->icon());
            }
            popup->close();
        });
        m_widget->ItemRightClicked(index);
        // The lambda holds a reference to the local menu, so it has to run before this function
        // returns, even if no popup opened and the timer is still waiting.
        QCoreApplication::processEvents(); // the check runs without a menu too
        return menu;
    }

    // Declared before the model, which keeps a pointer to it, so that it is destroyed after the
    // model.
    CGroupManagerDeletage m_delegate;
    std::unique_ptr<CEncodeLogicModel> m_model;
    std::unique_ptr<CTreeViewWidget> m_widget;
    CExpandTreeView *m_tree = nullptr;
};

} // namespace

TEST_F(TreeViewWidgetTest, FormAsDesignedAndNothingAnsweredBeforeAModel)
{
    CTreeViewWidget &w = *m_widget;
    EXPECT_EQ(w.objectName(), "CTreeViewWidgetClass");
    EXPECT_EQ(w.size(), QSize(315, 563));
    EXPECT_EQ(w.windowTitle(), "Form");
    EXPECT_EQ(w.sizePolicy(), QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    EXPECT_EQ(w.styleSheet(),
              "QWidget#CTreeViewWidgetClass\n{\n    border-image:url(:/Talvix/Tree/Images/Public/Control/Tree/"
              "TreeBgExA.png) 34 5 16 5;\n    border-width:34 5 16 5;\n}");
    auto *grid = w.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->horizontalSpacing(), 0);
    EXPECT_EQ(grid->verticalSpacing(), 4);
    EXPECT_EQ(grid->contentsMargins(), QMargins());
    auto *label = w.findChild<QLabel *>(QStringLiteral("m_pLabelName"));
    auto *location = w.findChild<Widgetry::CLocationViewWidget *>(QStringLiteral("m_pLocationViewWidget"));
    ASSERT_TRUE(label && location);
    // Top to bottom as laid out: the title, the location path and the tree, each starting in
    // column 0 and spanning both columns.
    const QWidget *rows[] = {label, location, m_tree};
    for (int row = 0; row < 3; ++row) {
        int r = -1, c = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(const_cast<QWidget *>(rows[row])), &r, &c, &rowSpan, &columnSpan);
        EXPECT_EQ(QList<int>({r, c, columnSpan}), QList<int>({row, 0, 2})) << row;
    }
    EXPECT_EQ(label->minimumHeight(), 30);
    EXPECT_EQ(label->maximumHeight(), 30);
    EXPECT_EQ(label->indent(), 5);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(location->minimumHeight(), 23);
    EXPECT_EQ(m_tree->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(m_tree->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_TRUE(m_tree->isHeaderHidden());

    w.SetLabelName("Camera");
    EXPECT_EQ(label->text(), "Camera");
    // A child of a hidden window never counts as visible, so the panel has to be shown before
    // isVisible() can tell whether SetLabelVisible worked.
    w.show();
    // The frame picture's title band lies behind the label.
    const QImage drawn = w.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(200, 10), QColor(223, 226, 231));
    w.SetLabelVisible(false);
    EXPECT_FALSE(label->isVisible());
    w.SetLabelVisible(true);
    EXPECT_TRUE(label->isVisible());

    // No model yet: no selection model, and empty answers.
    EXPECT_EQ(m_tree->selectionModel(), nullptr);
    EXPECT_EQ(w.GetModel(), nullptr);
    EXPECT_TRUE(w.GetSelectedIndexes().isEmpty());
    EXPECT_FALSE(w.GetCurrentIndex().isValid());
    QSignalSpy doubleClicked(&w, &CTreeViewWidget::SignalItemDoubleClicked);
    // The index is valid and belongs to a real camera, but the panel has not been given its model,
    // so nothing may be reported.
    w.GroupDoubleClicked(DoorCamera(0));
    EXPECT_EQ(doubleClicked.size(), 0);
    // The menus are built on first use.
    EXPECT_TRUE(w.findChildren<Widgetry::CMenu *>().isEmpty());
}

TEST_F(TreeViewWidgetTest, SetModelMakesTheFirstRowCurrentAndFollowsTheSelection)
{
    CTreeViewWidget &w = *m_widget;
    QSignalSpy changed(&w, &CTreeViewWidget::SignalCurrentIndexChanged);
    w.SetModel(m_model.get());
    EXPECT_EQ(w.GetModel(), m_model.get());
    EXPECT_EQ(m_tree->model(), m_model.get());
    EXPECT_EQ(w.GetCurrentIndex(), m_model->index(0, 0));
    EXPECT_EQ(w.GetSelectedIndexes(), QModelIndexList{m_model->index(0, 0)});
    ASSERT_EQ(changed.size(), 1);
    // Taking the entry out also empties the spy, so the next size check counts only what comes
    // after it.
    EXPECT_EQ(changed.takeFirst().at(0).toModelIndex(), m_model->index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Location(), "Yard");

    w.SetCurrentIndex(DoorCamera(1));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toModelIndex(), DoorCamera(1));
    EXPECT_EQ(Location(), "Door > Camera 2");
    // An invalid index is ignored: the current camera stays and no signal goes out.
    w.SetCurrentIndexIfValid(QModelIndex());
    EXPECT_EQ(w.GetCurrentIndex(), DoorCamera(1));
    EXPECT_EQ(changed.size(), 0);
    w.SetExpanded(Door(), true);
    EXPECT_TRUE(m_tree->isExpanded(Door()));
    w.SetExpanded(Door(), false);
    EXPECT_FALSE(m_tree->isExpanded(Door()));

    // A null model is only forgotten: the tree shows the old one, unfollowed.
    w.SetModel(nullptr);
    EXPECT_EQ(w.GetModel(), nullptr);
    EXPECT_EQ(m_tree->model(), m_model.get());
    // The tree still has the old model and its selection model, so the current row does move; what
    // stops is the panel's signal.
    w.SetCurrentIndex(DoorCamera(2));
    EXPECT_EQ(w.GetCurrentIndex(), DoorCamera(2));
    EXPECT_EQ(changed.size(), 0);

    // An empty model has no row to make current.
    QStandardItemModel empty;
    // This model is a local and dies before the panel does, but by then the panel has been
    // switched back to m_model.
    w.SetModel(&empty);
    EXPECT_EQ(m_tree->model(), &empty);
    EXPECT_FALSE(w.GetCurrentIndex().isValid());
    EXPECT_TRUE(w.GetSelectedIndexes().isEmpty());
    EXPECT_EQ(changed.size(), 0);

    // Back again: followed once, not twice.
    w.SetModel(m_model.get());
    // Row 0 becomes current again and is announced once. A connection left over from the first
    // SetModel would show as a second signal, here or after the next change.
    EXPECT_EQ(changed.size(), 1);
    changed.clear();
    w.SetCurrentIndex(Door());
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(TreeViewWidgetTest, CurrentCameraStaysCurrentWhileTheGroupManagerAddsAndRemovesRows)
{
    CTreeViewWidget &w = *m_widget;
    w.SetModel(m_model.get());
    // The IDs are read before anything changes, since the rows are about to shift and only the IDs
    // still tell which group and camera are meant.
    const ID doorID = m_model->index(1, 0).data(ViewBroker::ROLE_GROUP_ID).toUInt();
    const ID cameraID = DoorCamera(1).data(ViewBroker::ROLE_CAMERA_ID).toUInt();
    const ID firstCameraID = DoorCamera(0).data(ViewBroker::ROLE_CAMERA_ID).toUInt();
    w.SetCurrentIndex(DoorCamera(1));

    // A group before it, a device's group after it, a camera above it gone.
    ASSERT_TRUE(Manager()->CreateGroup("Hall", "", 0));
    ASSERT_TRUE(AddDevice("dev3", "Lift", 1));
    ASSERT_TRUE(Manager()->DeleteCamera(firstCameraID));
    // The changes reach the model as notifications, so the rows are not up to date until these
    // have been delivered.
    Settle();

    const QModelIndex current = w.GetCurrentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data(ViewBroker::ROLE_CAMERA_ID).toUInt(), cameraID);
    EXPECT_EQ(current.data().toString(), "Camera 2");
    // Camera 2 was in row 1 and moves to row 0 because the camera above it is gone. Its group
    // moves from row 1 to row 2 because Hall now stands before it.
    EXPECT_EQ(current.row(), 0);
    EXPECT_EQ(current.parent().data(ViewBroker::ROLE_GROUP_ID).toUInt(), doorID);
    EXPECT_EQ(current.parent().row(), 2);
    EXPECT_EQ(Location(), "Door > Camera 2");
    // Yard, Door and Gate, plus Hall and the new device's group.
    EXPECT_EQ(m_model->rowCount(), 5);
}

TEST_F(TreeViewWidgetTest, DoubleClickReportsACameraOnlyWhenItIsTheOneRowSelected)
{
    CTreeViewWidget &w = *m_widget;
    w.SetModel(m_model.get());
    QSignalSpy doubleClicked(&w, &CTreeViewWidget::SignalItemDoubleClicked);
    struct Case
    {
        const char *name;
        // Selection and click are functions and not stored indexes, so they are worked out when
        // the case runs.
        std::function<QModelIndexList()> selected;
        std::function<QModelIndex()> clicked;
        bool reported;
    };
    const Case cases[] = {
        {"one camera", [&] { return QModelIndexList{DoorCamera(1)}; }, [&] { return DoorCamera(1); }, true},
        {"two cameras", [&] { return QModelIndexList{DoorCamera(0), DoorCamera(1)}; }, [&] { return DoorCamera(1); },
         false},
        {"one group", [&] { return QModelIndexList{Door()}; }, [&] { return Door(); }, false},
        {"a group and a camera", [&] { return QModelIndexList{Door(), DoorCamera(2)}; },
         [&] { return DoorCamera(2); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.selected());
        w.GroupDoubleClicked(c.clicked());
        // Stops at the first wrong count, since a stray signal left in the spy would upset the
        // count of each later case.
        ASSERT_EQ(doubleClicked.size(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(doubleClicked.takeFirst().at(0).toModelIndex(), c.clicked());
        }
    }

    // A real double click on a camera row.
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    w.show();
    // A row under a collapsed group has an empty visual rectangle, so the tree is expanded, and
    // the window waited for, before the click position is computed.
    m_tree->expandAll();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, talvix::test::kEventBoundMs));
    // visualRect() answers in viewport coordinates, which is why the clicks below go to the
    // viewport and not to the tree.
    const QPoint point = m_tree->visualRect(DoorCamera(2)).center();
    // The single click selects the camera, which the rule needs before the double click arrives.
    // Together the two may give one report only.
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_EQ(doubleClicked.size(), 1);
    EXPECT_EQ(doubleClicked.takeFirst().at(0).toModelIndex(), DoorCamera(2));
}

TEST_F(TreeViewWidgetTest, ContextMenusByKindOfRowAndSelection)
{
    CTreeViewWidget &w = *m_widget;
    w.SetModel(m_model.get());
    const QImage modify = Picture(":/images/button/Modify.png");
    const QImage remove = Picture(":/images/button/Remove.png");
    const QImage checked = Picture(":/images/public/CheckBox/checkbox.png");
    const QImage unchecked = Picture(":/images/public/CheckBox/uncheckbox.png");
    // Null pictures compare equal to each other, so files that fail to load would let the
    // comparisons below pass without proving anything.
    ASSERT_FALSE(modify.isNull() || remove.isNull() || checked.isNull() || unchecked.isNull());
    ASSERT_NE(checked, unchecked);

    const QStringList cameraMenu{"Modify", "Delete", "Update Camera Name"};
    const QStringList groupMenu{"All Expand", "All Shrink", "-", "Modify", "Delete", "Update Camera Name"};
    struct Case
    {
        const char *name;
        std::function<QModelIndexList()> selected;
        std::function<QModelIndex()> clicked;
        QStringList texts;
        QList<bool> enabled;
    };
    // Modify is enabled only with exactly one row selected; Delete and Update Camera Name stay
    // enabled with one, two or none. The kind of row clicked picks the menu. The last case returns
    // to the camera menu, whose Modify was left disabled by an earlier case and must be enabled
    // again.
    const Case cases[] = {
        {"camera, one row", [&] { return QModelIndexList{DoorCamera(0)}; }, [&] { return DoorCamera(0); },
         cameraMenu, {true, true, true}},
        {"camera, two rows", [&] { return QModelIndexList{DoorCamera(0), DoorCamera(1)}; },
         [&] { return DoorCamera(0); }, cameraMenu, {false, true, true}},
        {"camera, none", [&] { return QModelIndexList{}; }, [&] { return DoorCamera(0); }, cameraMenu,
         {false, true, true}},
        {"group, one row", [&] { return QModelIndexList{Door()}; }, [&] { return Door(); }, groupMenu,
         {true, true, true, true, true, true}},
        {"group, two rows", [&] { return QModelIndexList{Door(), m_model->index(0, 0)}; }, [&] { return Door(); },
         groupMenu, {true, true, true, false, true, true}},
        {"camera after group", [&] { return QModelIndexList{DoorCamera(2)}; }, [&] { return DoorCamera(2); },
         cameraMenu, {true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.selected());
        const ShownMenu menu = RightClick(c.clicked());
        ASSERT_TRUE(menu.shown);
        EXPECT_EQ(menu.texts, c.texts);
        EXPECT_EQ(menu.enabled, c.enabled);
        const bool group = c.texts == groupMenu;
        // The separator and Update Camera Name carry no icon, so a null image is expected in their
        // places.
        const QList<QImage> pictures = group ? QList<QImage>{checked, unchecked, QImage(), modify, remove, QImage()}
                                             : QList<QImage>{modify, remove, QImage()};
        EXPECT_TRUE(menu.pictures == pictures);
    }
    // One menu for cameras and one for groups, reused over all six clicks. Calling InitMenu again
    // must not build a second pair.
    EXPECT_EQ(w.findChildren<Widgetry::CMenu *>().size(), 2);
    w.InitMenu();
    EXPECT_EQ(w.findChildren<Widgetry::CMenu *>().size(), 2);

    // No row, no menu.
    EXPECT_FALSE(RightClick(QModelIndex()).shown);

    // Every entry is wired to a slot that leaves the panel as it is.
    for (Widgetry::CMenu *menu : w.findChildren<Widgetry::CMenu *>())
        for (QAction *action : menu->actions())
            action->trigger();
    EXPECT_EQ(w.GetModel(), m_model.get());
    EXPECT_EQ(m_model->rowCount(), 3);
}

TEST_F(TreeViewWidgetTest, SignalsAndSlotsInTheirDeclaredOrder)
{
    const QMetaObject &meta = CTreeViewWidget::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset() leaves out what QWidget and QObject declare, so the list holds
    // the panel's own methods alone.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    // Qt normalises signatures: a const reference is written as a plain value, while a non-const
    // one keeps its &, as in ItemRightClicked. Adding, removing, reordering or retyping a signal
    // or slot changes this list.
    EXPECT_EQ(methods, (QStringList{"SignalCurrentIndexChanged(QModelIndex)", "SignalItemDoubleClicked(QModelIndex)",
                                    "GroupDoubleClicked(QModelIndex)", "OnDrop(int,int)",
                                    "OnSlotSelectionChanged(QItemSelection,QItemSelection)",
                                    "ItemRightClicked(QModelIndex&)", "OnMenuTriggered()",
                                    "OnModifyGroupBtnClicked()", "OnDelSelectedRows()"}));
}
