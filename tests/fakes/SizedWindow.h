#pragma once
// A frameless top-level window with the toolkit's size states, made as the
// program's own windows are, for tests of what sizes and moves it; and a
// drag as the window system delivers one.
#include <QApplication>
#include <QMouseEvent>
#include <QRect>
#include <QTest>
#include <QWidget>

#include "EventBound.h"
#include "widgetry/WidgetSizeFactory.h"

namespace talvix {
namespace test {

class CSizedWindow : public QWidget, public Widgetry::CWidgetSizeFactory
{
public:
    CSizedWindow() : Widgetry::CWidgetSizeFactory(this) { setWindowFlags(Qt::FramelessWindowHint); }

    // False when the window never became exposed.
    bool ShowAt(const QRect &geometry)
    {
        setGeometry(geometry);
        show();
        return QTest::qWaitForWindowExposed(this, talvix::test::kEventBoundMs);
    }
};

// The left button pressed at `at` on widget and moved by `by` while held;
// the move's global position is what a window follows.
inline void PressAndDrag(QWidget *widget, const QPoint &at, const QPoint &by)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent move(QEvent::MouseMove, at + by, widget->mapToGlobal(at) + by, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace test
} // namespace talvix
