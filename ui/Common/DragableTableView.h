#pragma once
// A table view whose rows can be dragged out: the drag carries the row
// number as decimal text under kDragMimeType. GUI thread only.
#include <QPoint>

#include "widgetry/TableView.h"

class QDrag;

class CDragableTableView : public Widgetry::CTableView
{
    Q_OBJECT

public:
    static constexpr const char *kDragMimeType = "application/x-qtablestandarditemmodeldatalist";

    explicit CDragableTableView(QWidget *pParent = nullptr);
    ~CDragableTableView() override;

    // Dragging rows out (on at first).
    void SetDragEnabled(bool bEnabled);

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    // Runs the drag started here with the move action; tests run the drag
    // loop themselves.
    virtual void ExecDrag(QDrag *pDrag);

private:
    QPoint m_ptPress;
    // The view's own flag, not the item view's: the item view would start a
    // second drag, of the model's data, from the same moves.
    bool m_bDragEnabled = true;
};
