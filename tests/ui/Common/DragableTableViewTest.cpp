// The table whose rows are dragged out: what a drag carries, when one
// starts, and the table's own handling of every move.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>

#include "EventBound.h"
#include "DragableTableView.h"

namespace {

// Records the drags instead of running them.
class CTestTableView : public CDragableTableView
{
public:
    using CDragableTableView::CDragableTableView;

    QStringList formats;
    QByteArray data;
    QImage picture;
    int drags = 0;

protected:
    // Takes the place of the real drag, which would run its own event loop until a drop. The
    // contents are copied as plain values, so the assertions do not need the drag object
    // afterwards.
    void ExecDrag(QDrag *pDrag) override
    {
        ++drags;
        formats = pDrag->mimeData()->formats();
        data = pDrag->mimeData()->data(QString::fromLatin1(kDragMimeType));
        picture = pDrag->pixmap().toImage();
    }
};

// Shows a real view of four rows and two columns and feeds it mouse events at chosen cells.
class DragableTableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_model.setColumnCount(2);
        for (int row = 0; row < 4; ++row)
            m_model.appendRow({new QStandardItem(QString("r%1").arg(row)), new QStandardItem("x")});
        m_view.setModel(&m_model);
        m_view.resize(300, 400);
        m_view.show();
        // Cell positions are taken from the laid-out view, so it must be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, talvix::test::kEventBoundMs));
    }
    QPoint Cell(int row) const { return m_view.visualRect(m_model.index(row, 0)).center(); }
    // A point 5 pixels above the viewport's lower edge, meant to lie below the last row; the first
    // test confirms that before using it.
    QPoint Empty() const { return QPoint(20, m_view.viewport()->height() - 5); }
    void Mouse(QEvent::Type type, const QPoint &point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, point, m_view.viewport()->mapToGlobal(point), button, buttons, modifiers);
        // The viewport receives an item view's mouse events. sendEvent returns after they were
        // handled, so the results can be checked at once.
        QApplication::sendEvent(m_view.viewport(), &event);
    }
    // A press at from, a move with the button held to to, and the release.
    void PressAndMove(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      Qt::MouseButton button = Qt::LeftButton)
    {
        // The press carries no modifiers; just the move and the release do. A modifier given here
        // is therefore tested at the moment a drag would start.
        Mouse(QEvent::MouseButtonPress, from, button, button);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
    }
    // The rows with a selected cell.
    QList<int> SelectedRows() const
    {
        QList<int> rows;
        // A row with both cells selected is listed twice and in no promised order, hence the check
        // for duplicates and the sort.
        for (const QModelIndex &index : m_view.selectionModel()->selectedIndexes())
            if (!rows.contains(index.row()))
                rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Declared before the view, so it is destroyed after it.
    QStandardItemModel m_model;
    CTestTableView m_view;
};

} // namespace

TEST_F(DragableTableViewTest, DragCarriesTheRowPressed)
{
    EXPECT_FALSE(m_view.isSortingEnabled());
    PressAndMove(Cell(2), Cell(3));
    ASSERT_EQ(m_view.drags, 1);
    EXPECT_EQ(m_view.formats, QStringList{"application/x-qtablestandarditemmodeldatalist"});
    // The row is the one pressed, 2, not row 3 under the pointer when the drag began.
    EXPECT_EQ(m_view.data, "2");
    const QImage camera(":/Talvix/Tree/Images/Public/Control/Tree/Camera.png");
    ASSERT_FALSE(camera.isNull());
    // Brought to the recorded picture's format, as going through a pixmap may change it.
    EXPECT_EQ(m_view.picture, camera.convertToFormat(m_view.picture.format()));
    // The move was the table's too: the rows passed over are selected.
    EXPECT_EQ(SelectedRows(), (QList<int>{2, 3}));

    ASSERT_FALSE(m_view.indexAt(Empty()).isValid());
    PressAndMove(Empty(), Empty() - QPoint(0, 40));
    ASSERT_EQ(m_view.drags, 2);
    // A press below the rows still starts a drag; it carries -1, the row of an invalid index.
    EXPECT_EQ(m_view.data, "-1");
}

TEST_F(DragableTableViewTest, NoDragWithoutTheLeftButtonFarEnoughAndUnmodified)
{
    const int distance = QApplication::startDragDistance();
    // Each of the three attempts breaks a single condition. With a drag distance of 10, this move
    // is 9 pixels long.
    PressAndMove(Cell(1), Cell(1) + QPoint(distance - 1, 0));
    PressAndMove(Cell(1), Cell(3), Qt::ControlModifier);
    PressAndMove(Cell(1), Cell(3), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(m_view.drags, 0);

    m_view.SetDragEnabled(false);
    PressAndMove(Cell(0), Cell(2));
    EXPECT_EQ(m_view.drags, 0);
    // With dragging switched off, the same movement still selects the rows passed over.
    EXPECT_EQ(SelectedRows(), (QList<int>{0, 1, 2}));
    m_view.SetDragEnabled(true);
    // The move ends in row 1, but the data is again that of the pressed row, 0.
    PressAndMove(Cell(0), Cell(1) + QPoint(distance, 0));
    EXPECT_EQ(m_view.drags, 1);
    EXPECT_EQ(m_view.data, "0");
}
