#pragma once
// The toolkit's tab widget.
#include <QTabBar>
#include <QTabWidget>

#include "widgetry/FocusEdge.h"

namespace Widgetry {

class CTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    // The bar, a stop of Tab's whose arrows choose the tab, shows the focus
    // by the edge the program's other controls show it by: the style's own
    // mark there is a pale tint.
    explicit CTabWidget(QWidget *pParent = nullptr) : QTabWidget(pParent) { CFocusEdge::Attach(tabBar()); }
};

} // namespace Widgetry
