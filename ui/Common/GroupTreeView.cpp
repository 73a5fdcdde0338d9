/*
 * Lets the user select, drag and drop rows of a two-level tree of groups and their cameras. A
 * press is remembered, a long enough move turns it into a drag, and a drop is reported by signal:
 * this view does not move rows in the model itself. The mime type decides which drags are taken
 * in, and m_bOwnDragRunning tells a drag begun here from one begun elsewhere. Presses with Ctrl or
 * Shift are handled apart, to keep groups and cameras from mixing in a range.
 */
#include "GroupTreeView.h"

#include <algorithm>

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

#include "viewbroker/ModelRoles.h"
#include "widgetry/TreeViewWithRightPixmapDelegate.h"

namespace {

const char kTreePictures[] = ":/Talvix/Tree/Images/Public/Control/Tree/";

// The drag picture of a camera row by its kind; none for a kind that is
// not dragged.
QString CameraDragPicture(unsigned kind)
{
    switch (kind) {
    case 6:
        return QStringLiteral("Camera.png");
    case 7:
        return QStringLiteral("DecodeOutput.png");
    case 8:
    case 9:
        return QStringLiteral("AlarmInputOnline.png");
    case 14:
        return QStringLiteral("RegionOnline.png");
    case 15:
        return QStringLiteral("door.png");
    case 17:
        return QStringLiteral("ChannelController.png");
    // The empty name makes mouseMoveEvent give up the drag, so a further kind needs its own case
    // here before it can be dragged.
    default:
        return QString();
    }
}

// Depth alone decides: a row with a parent counts as a camera and a top-level row as a group,
// whatever node type the model gives it.
bool IsCamera(const QModelIndex &index)
{
    return index.isValid() && index.parent().isValid();
}

bool IsGroup(const QModelIndex &index)
{
    return index.isValid() && !index.parent().isValid();
}

} // namespace

CGroupTreeView::CGroupTreeView(QWidget *pParent) : CExpandTreeView(pParent)
{
    setItemDelegate(new Widgetry::CTreeViewWithRightPixmapDelegate(this));
    header()->hide();
}

CGroupTreeView::~CGroupTreeView() = default;

void CGroupTreeView::SetDragEnabled(bool bEnabled)
{
    setDragEnabled(bEnabled);
    setAcceptDrops(bEnabled);
}

void CGroupTreeView::SetGroupDragEnabled(bool bEnabled)
{
    m_bGroupDrag = bEnabled;
}

void CGroupTreeView::SetMultiSelection(bool bMulti)
{
    setSelectionMode(bMulti ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void CGroupTreeView::SetDragMimeType(const QString &strMimeType)
{
    m_strMimeType = strMimeType;
}

// Both values are used later: the point to measure how far the mouse has moved, the index as the
// row being dragged, up to the drop in DropFromThis.
void CGroupTreeView::Remember(const QPoint &point)
{
    m_ptPress = point;
    m_miPressed = indexAt(point);
}

void CGroupTreeView::SelectRow(const QModelIndex &index, QItemSelectionModel::SelectionFlags flags)
{
    if (selectionModel() != nullptr)
        selectionModel()->select(index, flags | QItemSelectionModel::Rows);
}

void CGroupTreeView::mousePressEvent(QMouseEvent *pEvent)
{
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    if (modifiers == Qt::NoModifier) {
        Remember(pEvent->pos());
        // On empty space the selection stays as it is. The invalid index just remembered also
        // keeps a following move from starting a drag.
        if (!m_miPressed.isValid())
            return;
        if (pEvent->button() == Qt::RightButton) {
            clearSelection();
            SelectRow(currentIndex(), QItemSelectionModel::Select);
        }
        CExpandTreeView::mousePressEvent(pEvent);
        return;
    }
    if (pEvent->button() != Qt::LeftButton)
        return;

    const QModelIndex current = currentIndex();
    const QModelIndex under = indexAt(pEvent->pos());
    if ((modifiers & Qt::ControlModifier) && IsGroup(current)) {
        Remember(pEvent->pos());
        // From a group to a camera, the selection is first cut back to the current group alone;
        // the base class then handles the press.
        if (IsCamera(under)) {
            clearSelection();
            SelectRow(current, QItemSelectionModel::Select);
        }
        CExpandTreeView::mousePressEvent(pEvent);
        return;
    }
    if ((modifiers & Qt::ShiftModifier) && current.isValid()) {
        if (IsGroup(current)) {
            // Groups are taken as a range of groups; cameras not at all.
            Remember(pEvent->pos());
            if (!IsGroup(under))
                return;
            // The order of the two presses does not matter: from current row 4 to row 1 the range
            // is 1 to 4. It is added to the selection, and the current row stays, so the next
            // Shift press measures from the same group.
            const int first = std::min(current.row(), under.row());
            const int last = std::max(current.row(), under.row());
            if (selectionModel() != nullptr)
                selectionModel()->select(QItemSelection(model()->index(first, 0), model()->index(last, 0)),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return;
        }
        // The current row is a camera here, so its parent is valid. Groups and empty space have an
        // invalid parent and never match; a range stays within one group.
        if (under.parent() == current.parent())
            CExpandTreeView::mousePressEvent(pEvent);
        return;
    }
    // With no current row there is nothing to extend from, so the press is handled as a first one.
    if (!current.isValid()) {
        Remember(pEvent->pos());
        CExpandTreeView::mousePressEvent(pEvent);
        return;
    }
    // Ctrl adds or takes away a sibling of the item pressed last.
    if (selectionMode() != QAbstractItemView::ExtendedSelection || !(modifiers & Qt::ControlModifier) ||
        !under.isValid() || under.parent() != m_miPressed.parent() || selectionModel() == nullptr)
        return;
    // NoUpdate moves the current row without touching the selection, so the next line still reads
    // the row's old state and flips it.
    selectionModel()->setCurrentIndex(under, QItemSelectionModel::NoUpdate);
    SelectRow(under, selectionModel()->isSelected(under) ? QItemSelectionModel::Deselect
                                                        : QItemSelectionModel::Select);
}

// The base class is not called on any path, so the item view starts neither a drag of its own nor
// a selection by dragging.
void CGroupTreeView::mouseMoveEvent(QMouseEvent *pEvent)
{
    if (pEvent->modifiers() != Qt::NoModifier || !dragEnabled() || !(pEvent->buttons() & Qt::LeftButton))
        return;
    if ((pEvent->pos() - m_ptPress).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_miPressed.isValid() || !(m_miPressed.flags() & Qt::ItemIsDragEnabled))
        return;
    QString strPicture;
    if (m_miPressed.parent().isValid()) {
        strPicture = CameraDragPicture(m_miPressed.data(ViewBroker::ROLE_NODE_TYPE).toUInt());
        if (strPicture.isEmpty())
            return;
    } else {
        if (!m_bGroupDrag)
            return;
        // Collapsing leaves group rows to point at, and DropFromThis reports the target's row as a
        // place among the groups.
        collapseAll();
        strPicture = QStringLiteral("Group.png");
    }
    auto *pData = new QMimeData;
    // The payload is empty: the format name alone identifies the drag, and the dragged row is
    // known from m_miPressed.
    pData->setData(m_strMimeType, QByteArray());
    auto *pDrag = new QDrag(this);
    pDrag->setMimeData(pData);
    pDrag->setPixmap(QPixmap(QString::fromLatin1(kTreePictures) + strPicture));
    // exec() returns after the drop, so a drop on this view arrives while the flag is set. An
    // ExecDrag that returned earlier would have the drop reported as coming from another source.
    m_bOwnDragRunning = true;
    ExecDrag(pDrag);
    m_bOwnDragRunning = false;
}

void CGroupTreeView::ExecDrag(QDrag *pDrag)
{
    pDrag->exec(Qt::MoveAction);
}

void CGroupTreeView::mouseDoubleClickEvent(QMouseEvent *pEvent)
{
    // No expanding on a double click: the receiver decides.
    const QModelIndex index = indexAt(pEvent->pos());
    if (index.isValid()) {
        emit SignalItemDoubleClicked(index);
        return;
    }
    CExpandTreeView::mouseDoubleClickEvent(pEvent);
}

void CGroupTreeView::dragEnterEvent(QDragEnterEvent *pEvent)
{
    if (pEvent->mimeData()->hasFormat(m_strMimeType))
        pEvent->acceptProposedAction();
}

bool CGroupTreeView::InUpperHalf(const QModelIndex &index, const QPoint &point) const
{
    const QRect rect = visualRect(index);
    // The middle line belongs to the upper half: for a row with top 40 and height 20, a y of 50 is
    // still upper and 51 is lower.
    return point.y() <= rect.top() + rect.height() / 2;
}

void CGroupTreeView::dragMoveEvent(QDragMoveEvent *pEvent)
{
    if (m_strMimeType.isEmpty() || !pEvent->mimeData()->hasFormat(m_strMimeType))
        return;
    // Against the item's top or bottom edge the drop goes between rows,
    // never onto the item.
    QPoint point = pEvent->pos();
    const QModelIndex target = indexAt(point);
    if (target.isValid()) {
        const QRect rect = visualRect(target);
        point.setY(InUpperHalf(target, point) ? rect.top() : rect.bottom());
    }
    // The base class gets a copy of the event at the shifted point. Its answer, the action and
    // whether it accepts, has to be copied back, since Qt reads the original event.
    QDragMoveEvent moved(point, pEvent->possibleActions(), pEvent->mimeData(), pEvent->mouseButtons(),
                         pEvent->keyboardModifiers());
    moved.setDropAction(pEvent->dropAction());
    CExpandTreeView::dragMoveEvent(&moved);
    pEvent->setDropAction(moved.dropAction());
    pEvent->setAccepted(moved.isAccepted());
}

int CGroupTreeView::GroupInsertRow(const QModelIndex &group) const
{
    // An open group takes the camera right below its own row, as the first one; a closed group
    // takes it at the end.
    return isExpanded(group) ? 0 : model()->rowCount(group);
}

void CGroupTreeView::DropFromOther(const QModelIndex &target, int add)
{
    if (IsCamera(target)) {
        // The signal carries the row within the group, then the group's row: the lower half of
        // camera 2 in group 1 gives (3, 1).
        emit SignalDragDropFromOther(target.row() + add, target.parent().row());
        return;
    }
    if (add == 0) {
        // Onto a group's upper half: the end of the group above it.
        const QModelIndex above = model()->index(target.row() - 1, 0);
        // On the upper half of group 2, with 5 cameras in group 1, this sends (5, 1). Above the
        // first group the index is invalid and nothing is sent.
        if (above.isValid())
            emit SignalDragDropFromOther(model()->rowCount(above), above.row());
        return;
    }
    emit SignalDragDropFromOther(GroupInsertRow(target), target.row());
}

void CGroupTreeView::DropFromThis(const QModelIndex &target, int add)
{
    const QModelIndex dragged = m_miPressed;
    if (!dragged.isValid())
        return;
    if (IsGroup(dragged)) {
        // -1 in place of a group row marks a move of a group. The row is counted with the dragged
        // group still in place: group 0 dropped on the lower half of group 2 gives 3.
        emit SignalDrop(target.row() + add, -1);
        return;
    }
    // For a camera dropped on a group the half does not matter, unlike in DropFromOther: it goes
    // into that group.
    if (IsCamera(target))
        emit SignalDrop(target.row() + add, target.parent().row());
    else
        emit SignalDrop(GroupInsertRow(target), target.row());
}

void CGroupTreeView::dropEvent(QDropEvent *pEvent)
{
    if (!pEvent->mimeData()->hasFormat(m_strMimeType)) {
        pEvent->ignore();
        return;
    }
    const QModelIndex target = indexAt(pEvent->pos());
    if (!target.isValid())
        return;
    // The halves are tested against the real pointer position, as the shifted point of
    // dragMoveEvent lived only in its copy.
    const int add = InUpperHalf(target, pEvent->pos()) ? 0 : 1;
    if (m_bOwnDragRunning)
        DropFromThis(target, add);
    else
        DropFromOther(target, add);
}

void CGroupTreeView::contextMenuEvent(QContextMenuEvent *pEvent)
{
    // From the menu key, for the current row, as a right click on it.
    const QModelIndex index =
        pEvent->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(pEvent->pos());
    if (index.isValid())
        emit SignalItemRightClicked(index);
}

void CGroupTreeView::keyPressEvent(QKeyEvent *pEvent)
{
    // Shift with these keys would extend the selection past the limits mousePressEvent sets, so
    // the event is left to the parent widget.
    if (pEvent->modifiers() & Qt::ShiftModifier) {
        switch (pEvent->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            pEvent->ignore();
            return;
        default:
            break;
        }
    }
    CExpandTreeView::keyPressEvent(pEvent);
}
