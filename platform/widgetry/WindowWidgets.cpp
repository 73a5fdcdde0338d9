// The toolkit's tool push button, full-screen widget and window helpers.
#include "widgetry/FullScreenWidget.h"
#include "widgetry/ToolPushButton.h"
#include "widgetry/WindowUtil.h"

namespace Widgetry {

CToolPushButton::CToolPushButton(QWidget *pParent) : QPushButton(pParent) {}

CFullScreenWidget::CFullScreenWidget(QWidget *pParent) : QWidget(pParent) {}

void CFullScreenWidget::SetFullScreen(bool bFullScreen)
{
    m_bFullScreen = bFullScreen;
    if (isWindow())
        setWindowState(bFullScreen ? (windowState() | Qt::WindowFullScreen) : (windowState() & ~Qt::WindowFullScreen));
}

QWidget *GetParentWindow(QObject *pObject)
{
    QWidget *widget = qobject_cast<QWidget *>(pObject);
    return widget != nullptr ? widget->window() : nullptr;
}

QWidget *GetIndependentWindow(QWidget *pWidget, const QString &strName)
{
    for (QWidget *w = pWidget != nullptr ? pWidget->parentWidget() : nullptr; w != nullptr; w = w->parentWidget()) {
        w = w->window();
        if (strName.isEmpty() || w->objectName() == strName)
            return w;
    }
    return nullptr;
}

} // namespace Widgetry
