// The group tree: its press rules, drags and drops (from another widget,
// and from the view itself through a drag loop the test runs), drag moves,
// double clicks, context menus and keys, over six groups G0..G5 of three
// cameras each.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "EventBound.h"
#include "GroupTreeView.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/TreeViewWithRightPixmapDelegate.h"

namespace {

// Sends hand-made mouse, drag, context menu and key events to the tree and checks its selection,
// current index and signals. Mouse and drag events go to the viewport, whose coordinates the point
// helpers return. Build() gives each table case a new view over a refilled model, so that nothing
// carries over; points are therefore computed by functions called after it. A drag does not enter
// the system's loop: the overridden ExecDrag records it and runs duringDrag, in which a test drops
// while the view is still the source. Emitted() turns what a spy caught into a value to compare.
const char kType[] = "Group/Stream";

// Takes the view's drag type, so that the tree's own drag-move handling
// can place a drop.
class CTreeModel : public QStandardItemModel
{
public:
    QStringList mimeTypes() const override { return {QString::fromLatin1(kType)}; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
};

// What a drag started by the view carried, and the tree as it was then.
struct StartedDrag
{
    // The fields are copies, because they are compared after ExecDrag has returned and must not
    // depend on the QDrag still being there.
    QStringList formats;
    QByteArray data;
    QImage picture;
    bool anyExpanded = false;
};

// Runs the drag loop itself: records the drag, then lets the test drop.
class CTestGroupTreeView : public CGroupTreeView
{
public:
    using CGroupTreeView::CGroupTreeView;
    // The indicator positions are a protected enum of the item view, so they are passed out as
    // plain ints for the test's table.
    static constexpr int kAbove = AboveItem;
    static constexpr int kBelow = BelowItem;
    int DropPosition() const { return dropIndicatorPosition(); }
    // The view's own handlers: the drag manager hands moves and drops only
    // to a widget that took the drag's entry.
    void DragMove(QDragMoveEvent *pEvent) { dragMoveEvent(pEvent); }
    void DropHere(QDropEvent *pEvent) { dropEvent(pEvent); }

    // Gets one entry for each call of ExecDrag, so an empty list means that no drag was started.
    std::vector<StartedDrag> drags;
    // Called while the drag is still running; left empty, the drag ends without a drop.
    std::function<void()> duringDrag;

protected:
    // Replaces the blocking loop that would wait for a real mouse. The record is taken before
    // duringDrag runs, so it shows the tree as the drag found it and not as a drop left it.
    void ExecDrag(QDrag *pDrag) override
    {
        StartedDrag drag;
        drag.formats = pDrag->mimeData()->formats();
        // first() must not be called on an empty list, so a drag without data is recorded with
        // empty bytes.
        if (!drag.formats.isEmpty())
            drag.data = pDrag->mimeData()->data(drag.formats.first());
        drag.picture = pDrag->pixmap().toImage();
        // Looking at the top-level rows is enough, since the cameras have no children that could
        // be expanded.
        for (int row = 0; row < model()->rowCount(); ++row)
            drag.anyExpanded = drag.anyExpanded || isExpanded(model()->index(row, 0));
        drags.push_back(drag);
        if (duringDrag)
            duringDrag();
    }
};

// Records the keys that its child leaves to it.
class CKeyParent : public QWidget
{
public:
    // Qt offers a key event that a widget ignores to its parent, so a key listed here is one the
    // view did not take.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *pEvent) override { keys << pEvent->key(); }
};

// Gives a null image if the resource does not exist, so callers check for that before they
// compare.
QImage Picture(const QString &name)
{
    return QPixmap(":/Talvix/Tree/Images/Public/Control/Tree/" + name).toImage();
}

class GroupTreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override { Build(); }

    // A fresh model and view, all groups expanded, shown.
    void Build()
    {
        // The old view goes before the model is emptied, so it does not have to follow the removal
        // of its rows.
        m_view.reset();
        m_model.clear();
        for (int g = 0; g < 6; ++g) {
            auto *group = new QStandardItem(QString("G%1").arg(g));
            // Group rows get node type 1 and camera rows 6; the view's press, drag and drop rules
            // are tested against these roles.
            group->setData(1, ViewBroker::ROLE_NODE_TYPE);
            for (int c = 0; c < 3; ++c) {
                auto *camera = new QStandardItem(QString("G%1/C%2").arg(g).arg(c));
                camera->setData(6, ViewBroker::ROLE_NODE_TYPE);
                group->appendRow(camera);
            }
            m_model.appendRow(group);
        }
        m_view = std::make_unique<CTestGroupTreeView>(&m_parent);
        m_view->setModel(&m_model);
        m_view->SetMultiSelection(true);
        m_view->SetDragEnabled(true);
        m_view->expandAll();
        m_parent.resize(300, 600);
        m_view->resize(300, 600);
        // Needed from the second Build() on: a child added to a parent that is already visible
        // stays hidden until it is shown itself.
        m_view->show();
        m_parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent, talvix::test::kEventBoundMs));
        // With everything expanded there are 6 groups and 18 cameras, 24 rows in 600 pixels. If a
        // style's rows were too tall for that, the point for "no item" would hit a row, so the
        // test stops here.
        ASSERT_FALSE(m_view->indexAt(Empty()).isValid());
    }

    // Reads the row numbers out of the path: "G2/C1" gives row 1 under the group in row 2, and
    // "G2" alone gives the group. The path must name an existing row.
    QModelIndex At(const QString &path) const
    {
        const QStringList parts = path.split('/');
        const QModelIndex group = m_model.index(parts[0].mid(1).toInt(), 0);
        return parts.size() == 1 ? group : m_model.index(parts[1].mid(1).toInt(), 0, group);
    }
    // The item texts were built in the form that At() reads, so the text is the path. An invalid
    // index gives an empty string.
    static QString Path(const QModelIndex &index)
    {
        return index.isValid() ? index.data().toString() : QString();
    }
    // Sorted, because the selection model promises no order. Expected lists must therefore be
    // written in sorted order too, as in G0, G1/C0.
    QStringList Selected() const
    {
        QStringList rows;
        for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
            rows << Path(index);
        rows.sort();
        return rows;
    }
    QPoint Centre(const QString &path) const { return m_view->visualRect(At(path)).center(); }
    // The lowest point of an item's upper half, and the highest of its lower.
    QPoint Middle(const QString &path) const
    {
        // A row with top 40 and height 20 gives y = 50 here and 51 in BelowMiddle(), two
        // neighbouring pixels that must fall into different halves. QRect::center() would give 49,
        // one pixel short of the border.
        const QRect rect = m_view->visualRect(At(path));
        return QPoint(rect.center().x(), rect.top() + rect.height() / 2);
    }
    // One pixel lower is enough to change the half, which pins the border exactly.
    QPoint BelowMiddle(const QString &path) const { return Middle(path) + QPoint(0, 1); }
    // Five pixels above the viewport's lower end; Build() checks that no row reaches there while
    // the tree is expanded.
    QPoint Empty() const { return QPoint(20, m_view->viewport()->height() - 5); }

    // Sent to the viewport, since a scroll area receives its mouse events there and visualRect()
    // uses the same coordinates.
    void Mouse(QEvent::Type type, const QPoint &point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, point, m_view->viewport()->mapToGlobal(point), button, buttons, modifiers);
        QApplication::sendEvent(m_view->viewport(), &event);
    }
    // Leaves the button down: no release follows, so the state right after the press can be
    // checked or a move can be added.
    void Press(const QPoint &point, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, point, button, button, modifiers);
    }
    void Click(const QString &path)
    {
        Press(Centre(path));
        // The button that went up is named, but the set of buttons still held is already empty, as
        // in a real release.
        Mouse(QEvent::MouseButtonRelease, Centre(path), Qt::LeftButton, Qt::NoButton);
    }
    // A press, then a move down, far enough to start a drag.
    void PressAndDrag(const QPoint &point, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int distance = 40)
    {
        // The press carries no modifiers even if some are given. They go with the move alone, so a
        // case with Shift tests the start of the drag and not the press rules.
        Press(point);
        Mouse(QEvent::MouseMove, point + QPoint(0, distance), Qt::NoButton, Qt::LeftButton, modifiers);
    }
    // Brings data of that type in at the point and drops it there. The drop
    // reaches the widget that took the drag's entry.
    bool Drop(const QPoint &point, const QString &type = QString::fromLatin1(kType))
    {
        // The bytes are empty and only the type is set, so a drop has to be judged by its type and
        // its position.
        QMimeData data;
        data.setData(type, QByteArray());
        QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &enter);
        QDropEvent drop(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &drop);
        // Tells whether the view took the entry, whatever became of the drop.
        return enter.isAccepted();
    }
    void Current(const QString &path)
    {
        // NoUpdate moves the current index without touching the selection, so that a case can set
        // the two apart.
        m_view->selectionModel()->setCurrentIndex(At(path), QItemSelectionModel::NoUpdate);
    }
    void Select(const QStringList &paths)
    {
        // clearSelection() leaves the current index where it is, unlike clear(), so Select() can
        // follow Click() or Current().
        m_view->selectionModel()->clearSelection();
        for (const QString &path : paths)
            m_view->selectionModel()->select(At(path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    CTreeModel m_model;
    CKeyParent m_parent;
    std::unique_ptr<CTestGroupTreeView> m_view;
};

using Signal = std::optional<std::pair<int, int>>;

// Gives the two ints of the one signal caught, or nullopt if there was none. More than one is a
// failure. The signal is taken out of the spy, so a second call would report nothing.
Signal Emitted(QSignalSpy &spy)
{
    if (spy.isEmpty())
        return std::nullopt;
    EXPECT_EQ(spy.size(), 1);
    const QList<QVariant> args = spy.takeFirst();
    return std::make_pair(args.at(0).toInt(), args.at(1).toInt());
}

} // namespace

TEST_F(GroupTreeViewTest, BuiltWithThePictureDelegateAndNoHeader)
{
    CGroupTreeView view;
    EXPECT_NE(qobject_cast<Widgetry::CTreeViewWithRightPixmapDelegate *>(view.itemDelegate()), nullptr);
    EXPECT_TRUE(view.header()->isHidden());
    view.SetMultiSelection(true);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    view.SetMultiSelection(false);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::SingleSelection);

    const QMetaObject &meta = CGroupTreeView::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset() leaves out what the base classes declare, so the list holds just
    // this class's own signals, slots and invokables.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    // Compared as a list, so order, spelling and argument types all count: renaming, adding or
    // moving one of these methods in the class breaks the check.
    EXPECT_EQ(methods, (QStringList{"SignalItemRightClicked(QModelIndex)", "SignalItemDoubleClicked(QModelIndex)",
                                    "SignalDrop(int,int)", "SignalDragDropFromOther(int,int)",
                                    "SiganlItemRightOneClicked(QModelIndex)",
                                    "SiganlItemRightTwoClicked(QModelIndex)"}));
}

TEST_F(GroupTreeViewTest, PressRules)
{
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        // A function and not a point, because the table is built before Build() makes the view in
        // which the row's position is measured.
        std::function<QPoint()> point;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QStringList selected;
        QString current;
    };
    const Case cases[] = {
        {"plain press on a camera", [] {}, [&] { return Centre("G1/C0"); }, Qt::LeftButton, Qt::NoModifier,
         {"G1/C0"}, "G1/C0"},
        {"plain press on no item", [&] { Click("G0"); }, [&] { return Empty(); }, Qt::LeftButton, Qt::NoModifier,
         {"G0"}, "G0"},
        {"right press: the current row alone, then as usual",
         [&] {
             // The pressed row is the current one and is selected with both siblings. The siblings
             // must go, so the right press reduces the selection and does not keep it.
             Current("G1/C1");
             Select({"G1/C0", "G1/C1", "G1/C2"});
         },
         [&] { return Centre("G1/C1"); }, Qt::RightButton, Qt::NoModifier, {"G1/C1"}, "G1/C1"},
        {"modified right press", [&] { Click("G0"); }, [&] { return Centre("G2"); }, Qt::RightButton,
         Qt::ControlModifier, {"G0"}, "G0"},
        {"Ctrl on a camera, a group current",
         [&] {
             // Sets up two selected groups with G0 current. Ctrl on a camera then keeps G0 and
             // adds G1/C0, but G2 loses its selection.
             Click("G0");
             Select({"G0", "G2"});
         },
         [&] { return Centre("G1/C0"); }, Qt::LeftButton, Qt::ControlModifier, {"G0", "G1/C0"}, "G1/C0"},
        {"Ctrl on a group, a group current", [&] { Click("G0"); }, [&] { return Centre("G3"); }, Qt::LeftButton,
         Qt::ControlModifier, {"G0", "G3"}, "G3"},
        {"Shift on a group row 2, the current group at row 5",
         [&] {
             // Selecting from the pressed row 2 to the current row 5 adds G2 to G5. G0 stays
             // although it is outside the range, the cameras shown between the groups are not
             // selected, and G5 remains current.
             Current("G5");
             Select({"G0"});
         },
         [&] { return Centre("G2"); }, Qt::LeftButton, Qt::ShiftModifier, {"G0", "G2", "G3", "G4", "G5"}, "G5"},
        {"Shift on a camera, a group current", [&] { Click("G1"); }, [&] { return Centre("G3/C0"); },
         Qt::LeftButton, Qt::ShiftModifier, {"G1"}, "G1"},
        {"Shift on a sibling camera", [&] { Click("G1/C0"); }, [&] { return Centre("G1/C2"); }, Qt::LeftButton,
         Qt::ShiftModifier, {"G1/C0", "G1/C1", "G1/C2"}, "G1/C2"},
        {"Shift on a camera of another group", [&] { Click("G1/C0"); }, [&] { return Centre("G2/C0"); },
         Qt::LeftButton, Qt::ShiftModifier, {"G1/C0"}, "G1/C0"},
        {"Ctrl with no current item", [] {}, [&] { return Centre("G3"); }, Qt::LeftButton, Qt::ControlModifier,
         {"G3"}, "G3"},
        {"Ctrl adds a sibling of the camera pressed last", [&] { Click("G1/C0"); },
         [&] { return Centre("G1/C2"); }, Qt::LeftButton, Qt::ControlModifier, {"G1/C0", "G1/C2"}, "G1/C2"},
        {"Ctrl takes a selected sibling away",
         [&] {
             // After these two presses C0 and C2 are selected. The tested press takes C0 out again
             // yet makes it the current item, so current and selected differ at the end.
             Click("G1/C0");
             Press(Centre("G1/C2"), Qt::LeftButton, Qt::ControlModifier);
         },
         [&] { return Centre("G1/C0"); }, Qt::LeftButton, Qt::ControlModifier, {"G1/C2"}, "G1/C0"},
        {"Ctrl on a camera of another group", [&] { Click("G1/C0"); }, [&] { return Centre("G2/C0"); },
         Qt::LeftButton, Qt::ControlModifier, {"G1/C0"}, "G1/C0"},
        {"Ctrl on no item", [&] { Click("G1/C0"); }, [&] { return Empty(); }, Qt::LeftButton, Qt::ControlModifier,
         {"G1/C0"}, "G1/C0"},
        {"Ctrl on a sibling in single selection",
         [&] {
             // Switched after Build(), which turns multiple selection on. The Ctrl press must then
             // change neither the selection nor the current item.
             m_view->SetMultiSelection(false);
             Click("G1/C0");
         },
         [&] { return Centre("G1/C2"); }, Qt::LeftButton, Qt::ControlModifier, {"G1/C0"}, "G1/C0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        // A case with an empty prepare starts from here, with no current item.
        ASSERT_FALSE(m_view->currentIndex().isValid());
        c.prepare();
        // A press without a release, so these results are due to the press alone.
        Press(c.point(), c.button, c.modifiers);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(Path(m_view->currentIndex()), c.current);
    }
}

TEST_F(GroupTreeViewTest, DragsStartFromThePressedItemWithItsKindsPicture)
{
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString pressed;
        Qt::KeyboardModifiers modifiers;
        // Pixels the mouse moves down after the press. 40 is meant to exceed the start distance,
        // while the last case stays one pixel below it.
        int distance;
        QString picture; // empty: no drag
        bool collapsed;
    };
    // Returns a prepare function that gives the pressed camera another node type. The number is
    // captured by value because the function runs long after this call has returned.
    auto kind = [this](int k) { return [this, k] { m_model.setData(At("G1/C1"), k, ViewBroker::ROLE_NODE_TYPE); }; };
    const Case cases[] = {
        {"camera", [] {}, "G1/C1", Qt::NoModifier, 40, "Camera.png", false},
        {"decoder output", kind(7), "G1/C1", Qt::NoModifier, 40, "DecodeOutput.png", false},
        {"alarm input 8", kind(8), "G1/C1", Qt::NoModifier, 40, "AlarmInputOnline.png", false},
        {"alarm input 9", kind(9), "G1/C1", Qt::NoModifier, 40, "AlarmInputOnline.png", false},
        {"region", kind(14), "G1/C1", Qt::NoModifier, 40, "RegionOnline.png", false},
        {"door", kind(15), "G1/C1", Qt::NoModifier, 40, "door.png", false},
        {"channel controller", kind(17), "G1/C1", Qt::NoModifier, 40, "ChannelController.png", false},
        {"kind without a picture", kind(3), "G1/C1", Qt::NoModifier, 40, "", false},
        {"group: the tree collapses", [] {}, "G2", Qt::NoModifier, 40, "Group.png", true},
        {"group drags off", [&] { m_view->SetGroupDragEnabled(false); }, "G2", Qt::NoModifier, 40, "", false},
        {"item not draggable",
         [&] { m_model.itemFromIndex(At("G1/C1"))->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable); },
         "G1/C1", Qt::NoModifier, 40, "", false},
        {"dragging off", [&] { m_view->SetDragEnabled(false); }, "G1/C1", Qt::NoModifier, 40, "", false},
        {"a modifier", [] {}, "G1/C1", Qt::ShiftModifier, 40, "", false},
        {"too short a move", [] {}, "G1/C1", Qt::NoModifier, QApplication::startDragDistance() - 1, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        c.prepare();
        // Runs the whole drag, ExecDrag included, before it returns, so the record can be read on
        // the next line.
        PressAndDrag(Centre(c.pressed), c.modifiers, c.distance);
        if (c.picture.isEmpty()) {
            EXPECT_TRUE(m_view->drags.empty());
        } else {
            // Fatal, because front() on an empty vector is undefined.
            ASSERT_EQ(m_view->drags.size(), 1u);
            const StartedDrag &drag = m_view->drags.front();
            EXPECT_EQ(drag.formats, QStringList{kType});
            EXPECT_TRUE(drag.data.isEmpty());
            // Two null images compare equal, so without this a missing resource could make the
            // comparison below pass.
            ASSERT_FALSE(Picture(c.picture).isNull());
            EXPECT_EQ(drag.picture, Picture(c.picture));
            // Dragging a group must have collapsed the tree before ExecDrag was called; a camera
            // or another leaf must have left it expanded.
            EXPECT_EQ(drag.anyExpanded, !c.collapsed);
        }
        // Moves are never the tree's own: a held button selects nothing more.
        EXPECT_EQ(Selected(), QStringList{c.pressed});
    }

    Build();
    // Set on a view that Build() has just made, so the default type is known to be replaced and
    // not merely added to: the list of formats has one entry.
    m_view->SetDragMimeType("application/x-camera");
    PressAndDrag(Centre("G0/C0"));
    ASSERT_EQ(m_view->drags.size(), 1u);
    EXPECT_EQ(m_view->drags.front().formats, QStringList{"application/x-camera"});
}

TEST_F(GroupTreeViewTest, DropsFromAnotherWidgetAndFromThisView)
{
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        // Also decides which of the two signals is expected: SignalDragDropFromOther if empty,
        // SignalDrop if not.
        QString dragged; // empty: dragged from another widget
        std::function<QPoint()> dropAt; // once the drag has started
        Signal expected; // of SignalDragDropFromOther, or SignalDrop from this view
    };
    // A pair is the row to insert at and the group's row. On G1/C1 the upper half gives (1, 1) and
    // the lower half (2, 1). The upper half of G2 means the end of G1, after its three cameras:
    // (3, 1). For a dragged group the second number is -1 and the first counts groups, so the
    // lower half of G1 gives (2, -1).
    const Case cases[] = {
        // From another widget.
        {"camera, upper half", [] {}, "", [&] { return Middle("G1/C1"); }, std::make_pair(1, 1)},
        {"camera, lower half", [] {}, "", [&] { return BelowMiddle("G1/C1"); }, std::make_pair(2, 1)},
        {"group, upper half: the end of the group above", [] {}, "", [&] { return Middle("G2"); },
         std::make_pair(3, 1)},
        {"first group, upper half", [] {}, "", [&] { return Middle("G0"); }, std::nullopt},
        {"expanded group, lower half", [] {}, "", [&] { return BelowMiddle("G2"); }, std::make_pair(0, 2)},
        {"collapsed group, lower half", [&] { m_view->collapse(At("G2")); }, "", [&] { return BelowMiddle("G2"); },
         std::make_pair(3, 2)},
        {"upper half below a collapsed group", [&] { m_view->collapse(At("G1")); }, "",
         [&] { return Middle("G2"); }, std::make_pair(3, 1)},
        {"no item", [] {}, "", [&] { return Empty(); }, std::nullopt},
        // From this view.
        {"camera onto a camera, upper half", [] {}, "G1/C1", [&] { return Middle("G2/C0"); }, std::make_pair(0, 2)},
        {"camera onto a camera, lower half", [] {}, "G1/C1", [&] { return BelowMiddle("G2/C2"); },
         std::make_pair(3, 2)},
        {"camera onto an expanded group", [] {}, "G1/C1", [&] { return BelowMiddle("G3"); }, std::make_pair(0, 3)},
        {"camera onto a collapsed group", [&] { m_view->collapse(At("G3")); }, "G1/C1",
         [&] { return Middle("G3"); }, std::make_pair(3, 3)},
        // The groups above it collapse as the drag starts: the press point
        // then lies below every row.
        {"group from below expanded groups, lower half", [] {}, "G5", [&] { return BelowMiddle("G1"); },
         std::make_pair(2, -1)},
        {"group, upper half", [] {}, "G4", [&] { return Middle("G0"); }, std::make_pair(0, -1)},
        {"group onto no item", [] {}, "G4", [&] { return Empty(); }, std::nullopt},
        {"camera onto no item", [] {}, "G1/C1", [&] { return Empty(); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        // Both spies are attached to the view of this case, so they must be made after Build() and
        // before anything is dropped.
        QSignalSpy fromOther(m_view.get(), &CGroupTreeView::SignalDragDropFromOther);
        QSignalSpy drop(m_view.get(), &CGroupTreeView::SignalDrop);
        c.prepare();
        if (c.dragged.isEmpty()) {
            Drop(c.dropAt());
        } else {
            // The point is computed inside the drag, after a dragged group has collapsed the tree
            // and moved the rows up. Computed earlier, it would aim at places where those rows no
            // longer are.
            m_view->duringDrag = [&] { Drop(c.dropAt()); };
            PressAndDrag(Centre(c.dragged));
            // Without a drag duringDrag would not have run, and a case that expects no signal
            // would pass for the wrong reason.
            ASSERT_EQ(m_view->drags.size(), 1u);
        }
        EXPECT_EQ(Emitted(c.dragged.isEmpty() ? fromOther : drop), c.expected);
        // The other signal must stay silent, or the receiver would take a move within the tree for
        // a drop from outside, or the reverse.
        EXPECT_TRUE((c.dragged.isEmpty() ? drop : fromOther).isEmpty());
    }

    // Data of another type is refused.
    Build();
    QSignalSpy fromOther(m_view.get(), &CGroupTreeView::SignalDragDropFromOther);
    EXPECT_FALSE(Drop(Centre("G1/C1"), "text/plain"));
    QMimeData other;
    other.setData("text/plain", QByteArray());
    QDropEvent drop(Centre("G1/C1"), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    // The entry was refused, so Qt would not pass a drop on to the view. Calling the handler
    // directly shows that it checks the type itself.
    m_view->DropHere(&drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(fromOther.isEmpty());
}

TEST_F(GroupTreeViewTest, DragMovesAimBetweenRows)
{
    struct Case
    {
        const char *name;
        std::function<QPoint()> point;
        QString type;
        bool accepted;
        // Otherwise the indicator position expected after the move; the base class's enum has no
        // -1 to confuse it with.
        int position; // -1: as before
    };
    const Case cases[] = {
        {"upper half", [&] { return Middle("G2/C1"); }, kType, true, CTestGroupTreeView::kAbove},
        {"lower half", [&] { return BelowMiddle("G2/C1"); }, kType, true, CTestGroupTreeView::kBelow},
        {"other data", [&] { return Middle("G2/C1"); }, "text/plain", false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        QMimeData data;
        data.setData(c.type, QByteArray());
        QDragEnterEvent enter(c.point(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts the event as refused, so that isAccepted() can be true only through the view. The
        // move below is treated the same way.
        enter.ignore();
        QApplication::sendEvent(m_view->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // Read after the entry and just before the move, so that any change can come from the move
        // alone.
        const int before = m_view->DropPosition();
        QDragMoveEvent move(c.point(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        move.ignore();
        m_view->DragMove(&move);
        EXPECT_EQ(move.isAccepted(), c.accepted);
        // Refused data must leave the indicator where it was, so the value read before the move is
        // the expected one.
        EXPECT_EQ(m_view->DropPosition(), c.position == -1 ? before : c.position);
        // The drag leaves, so that the drag manager forgets the view before
        // it goes.
        QDragLeaveEvent leave;
        // Sent even after a refused entry, so each round ends the same way before the next Build()
        // deletes the view.
        QApplication::sendEvent(m_view->viewport(), &leave);
    }
}

TEST_F(GroupTreeViewTest, DoubleClicksContextMenusAndShiftWithNavigationKeys)
{
    // A collapsed group shows the effect best: a plain tree view would expand it on a double
    // click, and here it must stay collapsed.
    m_view->collapseAll();
    QSignalSpy doubleClicked(m_view.get(), &CGroupTreeView::SignalItemDoubleClicked);
    // The signal of the base class, watched to show that the double click is not handed on to it
    // as well.
    QSignalSpy treeDoubleClicked(m_view.get(), &ViewBroker::CExpandTreeView::SignalDoubleClicked);
    Mouse(QEvent::MouseButtonDblClick, Centre("G1"), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(doubleClicked.size(), 1);
    EXPECT_EQ(doubleClicked.takeFirst().at(0).toModelIndex(), At("G1"));
    EXPECT_FALSE(m_view->isExpanded(At("G1")));
    // Receivers of the base signal would otherwise react to a double click that the view has
    // already reported through its own.
    EXPECT_TRUE(treeDoubleClicked.isEmpty());

    QSignalSpy rightClicked(m_view.get(), &CGroupTreeView::SignalItemRightClicked);
    QContextMenuEvent onItem(QContextMenuEvent::Mouse, Centre("G2"));
    QApplication::sendEvent(m_view->viewport(), &onItem);
    ASSERT_EQ(rightClicked.size(), 1);
    EXPECT_EQ(rightClicked.takeFirst().at(0).toModelIndex(), At("G2"));
    // takeFirst() has emptied the spy, so the check below concerns this second event alone.
    QContextMenuEvent onNothing(QContextMenuEvent::Mouse, Empty());
    QApplication::sendEvent(m_view->viewport(), &onNothing);
    EXPECT_TRUE(rightClicked.isEmpty());

    // G2 must be expanded for the loop: Left would then collapse it and Down would enter it, so an
    // unfiltered key shows.
    m_view->expandAll();
    m_view->setFocus();
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down,
                        Qt::Key_PageUp, Qt::Key_PageDown}) {
        SCOPED_TRACE(key);
        // Set again for each key, so that one key that did move the current item does not spoil
        // the checks of those after it.
        m_view->setCurrentIndex(At("G2"));
        m_parent.keys.clear();
        QTest::keyClick(m_view.get(), key, Qt::ShiftModifier);
        EXPECT_EQ(m_view->currentIndex(), At("G2"));
        EXPECT_TRUE(m_view->isExpanded(At("G2")));
        // contains() and not equality, because QTest also sends the press of Shift itself, which
        // can reach the parent too.
        EXPECT_TRUE(m_parent.keys.contains(key));
    }
    // Without Shift, and other keys with it, as a tree takes them.
    m_parent.keys.clear();
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    // The current item is still G2 from the loop. Without Shift the key steps into the expanded
    // group, to its first camera.
    EXPECT_EQ(m_view->currentIndex(), At("G2/C0"));
    // Down has moved the current item to a camera, and Minus collapses the current item, so the
    // group must be current again.
    m_view->setCurrentIndex(At("G2"));
    QTest::keyClick(m_view.get(), Qt::Key_Minus, Qt::ShiftModifier);
    EXPECT_FALSE(m_view->isExpanded(At("G2")));
    // The list was cleared once before both keys, so these two checks cover both presses: the tree
    // took them and passed neither on.
    EXPECT_FALSE(m_parent.keys.contains(Qt::Key_Down));
    EXPECT_FALSE(m_parent.keys.contains(Qt::Key_Minus));
}
