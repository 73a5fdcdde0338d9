#pragma once
// A tree of groups (top-level rows) and their cameras with type pictures.
// Its selection rules keep a multiple selection among siblings, and its drag
// and drop reports where a dragged group or camera was dropped: in
// SignalDrop and SignalDragDropFromOther, iChild is the row at which to
// insert and iParent the row of the receiving group, or -1 for a group moved
// among groups. The view moves nothing itself. GUI thread only.
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>

#include "viewbroker/ExpandTreeView.h"

class QDrag;

class CGroupTreeView : public ViewBroker::CExpandTreeView
{
    Q_OBJECT

public:
    explicit CGroupTreeView(QWidget *pParent = nullptr);
    ~CGroupTreeView() override;

    // Dragging items out of the view and dropping onto it.
    void SetDragEnabled(bool bEnabled);
    // Whether groups, not only cameras, can be dragged (at first they can).
    void SetGroupDragEnabled(bool bEnabled);
    // Extended selection, else single selection.
    void SetMultiSelection(bool bMulti);
    // The data type that drags carry and drops must carry.
    void SetDragMimeType(const QString &strMimeType);

signals:
    void SignalItemRightClicked(QModelIndex miItem);
    void SignalItemDoubleClicked(QModelIndex miItem);
    void SignalDrop(int iChild, int iParent);
    void SignalDragDropFromOther(int iChild, int iParent);
    void SiganlItemRightOneClicked(QModelIndex miIndex);
    void SiganlItemRightTwoClicked(QModelIndex miIndex);

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *pEvent) override;
    void dragEnterEvent(QDragEnterEvent *pEvent) override;
    void dragMoveEvent(QDragMoveEvent *pEvent) override;
    void dropEvent(QDropEvent *pEvent) override;
    void contextMenuEvent(QContextMenuEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    // Runs the drag started here with the move action; tests run the drag
    // loop themselves.
    virtual void ExecDrag(QDrag *pDrag);

private:
    void Remember(const QPoint &point);
    // Whether point lies at or above the middle of the item's rectangle.
    bool InUpperHalf(const QModelIndex &index, const QPoint &point) const;
    void SelectRow(const QModelIndex &index, QItemSelectionModel::SelectionFlags flags);
    void DropFromOther(const QModelIndex &target, int add);
    void DropFromThis(const QModelIndex &target, int add);
    // Where the dragged item goes when dropped onto a group.
    int GroupInsertRow(const QModelIndex &group) const;

    QPoint m_ptPress;
    // Persistent: a group drag collapses the tree, after which the press
    // point lies over another row or none.
    QPersistentModelIndex m_miPressed;
    bool m_bGroupDrag = true;
    // While a drag started here runs, every drop is that drag's.
    bool m_bOwnDragRunning = false;
    QString m_strMimeType = QStringLiteral("Group/Stream");
};
