#pragma once
// Where the toolkit places new windows on the desktop.
#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace Widgetry {

// Whether there is a desktop to place windows on (a screen at least).
// Tests may switch the answer off.
bool IsAvailableDesktop();
void SetAvailableDesktopForTest(bool bAvailable);

// Moves the window to the centre of the available area of the screen under
// the mouse pointer (the primary screen when none is).
void MoveToScreenCenter(QWidget *pWidget);

// The point, kept inside the available area of the screen it lies on (of
// the nearest screen when it lies on none).
QPoint GetAvailablePoint(const QPoint &point);

// The index of the rectangle that holds the point, else of the nearest one;
// -1 for an empty list.
int NearestRectIndex(const QList<QRect> &rects, const QPoint &point);

} // namespace Widgetry
