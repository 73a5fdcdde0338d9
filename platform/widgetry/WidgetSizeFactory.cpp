/*
 * Switches a window between normal, maximised and full-screen geometry by setting its rectangle
 * directly and keeping the state in m_eState. Changes of geometry go through SetArea, which also
 * copes with fixed-size windows. Fill saves the normal geometry only when it leaves the normal
 * state, and ShowNormal and RestoreNormal go back to it.
 */
#include "widgetry/WidgetSizeFactory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Widgetry {

namespace {

QScreen *ScreenOf(const QWidget *pWidget)
{
    // Null when the centre lies on no screen; if there is no primary screen either, the area
    // functions return an empty rectangle.
    QScreen *screen = QGuiApplication::screenAt(pWidget->geometry().center());
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

bool IsFixedSize(const QWidget *pWidget)
{
    return pWidget->minimumSize() == pWidget->maximumSize();
}

} // namespace

CWidgetSizeFactory::CWidgetSizeFactory(QWidget *pWidget) : m_pSizeWidget(pWidget) {}

CWidgetSizeFactory::~CWidgetSizeFactory() = default;

QRect CWidgetSizeFactory::AvailableAreaOf(const QWidget *pWidget)
{
    const QScreen *screen = ScreenOf(pWidget);
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect CWidgetSizeFactory::ScreenAreaOf(const QWidget *pWidget)
{
    const QScreen *screen = ScreenOf(pWidget);
    return screen != nullptr ? screen->geometry() : QRect();
}

void CWidgetSizeFactory::SetArea(const QRect &area)
{
    // A fixed-size window takes the new size as its fixed size.
    if (IsFixedSize(m_pSizeWidget))
        m_pSizeWidget->setFixedSize(area.size());
    // Comes after setFixedSize, since the old minimum and maximum would otherwise hold the window
    // to its old size.
    m_pSizeWidget->setGeometry(area);
}

void CWidgetSizeFactory::ShowNormal(int nWidth, int nHeight)
{
    const QPoint topLeft = m_eState == kNormal ? m_pSizeWidget->geometry().topLeft() : m_normalGeometry.topLeft();
    m_eState = kNormal;
    SetArea(QRect(topLeft, QSize(nWidth, nHeight)));
    // Read back from the window, whose size limits may have altered the requested size.
    m_normalGeometry = m_pSizeWidget->geometry();
}

void CWidgetSizeFactory::RestoreNormal()
{
    if (m_eState == kNormal)
        return;
    m_eState = kNormal;
    if (m_normalGeometry.isValid())
        SetArea(m_normalGeometry);
}

void CWidgetSizeFactory::Fill(EState eState, const QRect &area)
{
    // Going from maximised to full screen must not replace the saved geometry with the maximised
    // one.
    if (m_eState == kNormal)
        m_normalGeometry = m_pSizeWidget->geometry();
    m_eState = eState;
    if (area.isValid())
        SetArea(area);
}

void CWidgetSizeFactory::FillAgain(const QRect &available, const QRect &screen)
{
    // The normal state gives an invalid rectangle, so the test below leaves the window alone.
    const QRect area = m_eState == kMaximized    ? available
                       : m_eState == kFullScreen ? screen
                                                 : QRect();
    if (area.isValid() && m_pSizeWidget->geometry() != area)
        SetArea(area);
}

void CWidgetSizeFactory::ShowMaximized()
{
    Fill(kMaximized, AvailableAreaOf(m_pSizeWidget));
}

void CWidgetSizeFactory::ShowFullScreen()
{
    Fill(kFullScreen, ScreenAreaOf(m_pSizeWidget));
}

} // namespace Widgetry
