#pragma once
// The toolkit's menu class that the window's menus derive from and create:
// a plain QMenu until Widgetry::CMenu (a QMenu) is here, when this alias
// names it instead.
#include <QMenu>

namespace Talvix {

using CMenuBase = QMenu;

} // namespace Talvix
