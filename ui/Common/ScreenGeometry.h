#pragma once
// The screens of the desktop, for every window that looks at their sizes.
// Tests may put fake screens in place of the real ones.
#include <QList>
#include <QRect>

class QWidget;

namespace Talvix {

// The geometry of each screen in virtual-desktop coordinates.
QList<QRect> GetScreenGeometries();

// The number of the screen holding the point; the first screen when none
// does.
int GetScreenNumber(const QPoint &point);
// The number of the screen holding the widget's centre.
int GetScreenNumber(const QWidget *pWidget);

// Test aid: these screens from now on; an empty list returns to the real
// screens.
void SetScreenGeometriesForTest(const QList<QRect> &screens);

} // namespace Talvix
