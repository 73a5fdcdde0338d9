#pragma once
// What the keyboard's focus lands on is seen: every scrolling place that
// holds a widget (a scroll area, a list, the graphics view of a scene it is
// embedded in) can be scrolled to show it whole.
#include <memory>

#include <QList>

class QObject;
class QWidget;

namespace Talvix {

// Scrolls each place that holds the widget, the innermost first, as far as
// it scrolls, so that the widget lies whole in its view; a widget larger
// than a view shows from its top-left there. Places that scroll by rows
// rather than by pixels keep their own rule (a list shows its current row).
// GUI thread only.
void BringIntoView(QWidget *pWidget);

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

// Tab in the window of pPages (a window's stack of pages) goes through the
// page it shows in reading order (OrderTabsAsRead), as that page shows at
// the time of each Tab (a step, a form put in), while the follower below
// lives. GUI thread only.
void TabThroughAsRead(QWidget *pPages);

// While the object returned lives, a widget that takes the focus by Tab or
// Backtab is brought into view (BringIntoView), wherever the focus came
// from, and Tab goes through the pages given to TabThroughAsRead in reading
// order. Installed on the application object; the application holds one.
// GUI thread only.
std::unique_ptr<QObject> FollowTheFocusIntoView();

} // namespace Talvix
