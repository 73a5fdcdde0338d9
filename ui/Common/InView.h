#pragma once
// What the keyboard's focus lands on is seen: every scrolling place that
// holds a widget (a scroll area, a list, the graphics view of a scene it is
// embedded in) can be scrolled to show it whole.
#include <memory>

#include <QList>

#include "widgetry/ReadingOrder.h"

class QObject;
class QWidget;

namespace Talvix {

// Scrolls each place that holds the widget, the innermost first, as far as
// it scrolls, so that the widget lies whole in its view; a widget larger
// than a view shows from its top-left there. Places that scroll by rows
// rather than by pixels keep their own rule (a list shows its current row).
// GUI thread only.
void BringIntoView(QWidget *pWidget);

// The reading order of Tab's stops is the toolkit's (widgetry/ReadingOrder.h).
using Widgetry::OrderTabsAsRead;
using Widgetry::TabStopsAsRead;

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
