// The toolkit's tool push button, full-screen widget and window helpers.
#include "widgetry/FullScreenWidget.h"
#include "widgetry/ToolPushButton.h"
#include "widgetry/WindowUtil.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

namespace Widgetry {

CToolPushButton::CToolPushButton(QWidget *pParent) : QPushButton(pParent) {}

CFullScreenWidget::CFullScreenWidget(QWidget *pParent) : QWidget(pParent) {}

void CFullScreenWidget::SetFullScreen(bool bFullScreen)
{
    m_bFullScreen = bFullScreen;
    // An embedded widget only records the flag. For a window the masks change the full-screen bit
    // alone, so a maximised bit survives.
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
    // The search starts at the parent, so a window never finds itself. Each pass jumps to the
    // enclosing window, and the loop step then goes to that window's parent.
    for (QWidget *w = pWidget != nullptr ? pWidget->parentWidget() : nullptr; w != nullptr; w = w->parentWidget()) {
        w = w->window();
        if (strName.isEmpty() || w->objectName() == strName)
            return w;
    }
    return nullptr;
}

QRect GetAvailableGeometry(const QRect &rect, const QWidget *pWidget)
{
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (screen == nullptr && pWidget != nullptr)
        screen = pWidget->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return rect;
    const QRect area = screen->availableGeometry();
    // The size is cut to the area first, so the moves below cannot push one edge out while
    // bringing the opposite one in. With an area 1920 wide from 0, a rectangle at left 1800 and
    // 400 wide has its right edge at 2199; moved to 1919, its left becomes 1520.
    QRect result(rect.topLeft(), rect.size().boundedTo(area.size()));
    if (result.right() > area.right())
        result.moveRight(area.right());
    if (result.bottom() > area.bottom())
        result.moveBottom(area.bottom());
    if (result.left() < area.left())
        result.moveLeft(area.left());
    if (result.top() < area.top())
        result.moveTop(area.top());
    return result;
}

void CenterOverWindow(QWidget *pWindow, const QWidget *pOver)
{
    if (pWindow == nullptr || pOver == nullptr)
        return;
    const QWidget *owner = pOver->window();
    // The frame rectangle is used because move() places a window by the corner of its frame, not
    // of its contents.
    QRect frame = pWindow->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    pWindow->move(GetAvailableGeometry(frame, owner).topLeft());
}

bool IsOverLightPanel(QWidget *pOver)
{
    if (pOver == nullptr || !pOver->isVisible())
        return false;
    const QImage picture = pOver->window()->grab().toImage();
    // Measured on the image, which on a high-density screen has more pixels than the widget's own
    // size.
    const QRect middle(picture.width() / 4, picture.height() / 4, picture.width() / 2, picture.height() / 2);
    int light = 0, all = 0;
    // Samples every eighth pixel both ways. An 800 by 600 image has a middle of 400 by 300, hence
    // 50 by 38 samples, 1900 in all, of which at least 951 must be light.
    for (int y = middle.top(); y <= middle.bottom(); y += 8)
        for (int x = middle.left(); x <= middle.right(); x += 8, ++all)
            light += qGray(picture.pixel(x, y)) > 160 ? 1 : 0;
    return all > 0 && light * 2 > all;
}

} // namespace Widgetry
