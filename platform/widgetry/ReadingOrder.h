#pragma once
// Reading order of a window's controls, as Tab goes through them: the parts
// of each widget line by line from the top, each line from the left.
#include <QList>

class QWidget;

namespace Widgetry {

// The controls under pPage that Tab stops at now (shown, enabled, taking the
// focus by Tab; not a part that hands its focus to the control it belongs
// to), in reading order: the parts of each widget line by line from the
// top, each line from the left, and each part's own controls in turn (a
// column of buttons beside a form is read before the form). The widgets of
// a scene in a graphics view are the view's.
QList<QWidget *> TabStopsAsRead(QWidget *pPage);

// Tab goes through pPage's stops in reading order (TabStopsAsRead), one
// after the other, before it leaves the page for the rest of its window.
// The page decides again whenever what it shows changes (a step, a form put
// in). GUI thread only.
void OrderTabsAsRead(QWidget *pPage);

} // namespace Widgetry
