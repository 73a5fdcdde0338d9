#pragma once
// The toolkit's title strip of a frameless window: dragging it moves the
// window (unless maximised or full screen); with double-click enabled, a
// double click toggles the window between maximised and normal and then
// signals the change. The window must be a CWidgetSizeFactory for the
// toggle; otherwise the toggle does nothing.
#include <QPoint>
#include <QWidget>

namespace Widgetry {

class CFancyTitle : public QWidget
{
    Q_OBJECT

public:
    explicit CFancyTitle(QWidget *pParent = nullptr);

    void SetOpenDoubleClickEnable(bool bEnable);
    bool IsOpenDoubleClickEnable() const { return m_bDoubleClick; }

signals:
    // After each toggle of the window's size.
    void SignalWndSizeStatusChanged();
    // A left click on the title that did not move the window.
    void SignalClicked();

public slots:
    // What a double click does, whether double-click is enabled or not.
    void OnImitateDoubleClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_bDoubleClick = false;
    bool m_bDragging = false;
    bool m_bMoved = false;
    QPoint m_dragOffset;
};

} // namespace Widgetry
