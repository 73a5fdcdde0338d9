/*
 * Lists window sizes as one exclusive group of checkable actions and applies the chosen one to the
 * nearest resizable window above the menu. A click runs the entry's slot, which goes through
 * ShowNormal and KeepWithinArea or maximises, and then OnChangedSize tells the listeners. The mark
 * takes its own path: an event filter on the window calls OnUpdateResolution at each resize, so
 * the entry checked comes from the window's real size and not from what was asked.
 */
#include "ResolutionMenu.h"

#include <QEvent>
#include <QWidget>

#include "ScreenGeometry.h"

#include "widgetry/Action.h"
#include "widgetry/WidgetMaximizeManager.h"
#include "widgetry/WidgetSizeFactory.h"

namespace Talvix {

namespace {
// One menu entry. The width is also the key ActionOfWidth searches by, so no two entries may share
// one.
struct Entry
{
    const char *text;
    int width;
    int height; // 0: "Maximize"
    void (CResolutionMenu::*slot)();
};
// The order here is the menu's order, and the first entry is the one checked at the start.
const Entry kEntries[] = {
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "1024*768"), 1024, 768,
     &CResolutionMenu::OnChangSizeTo1024},
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "1280*1024"), 1280, 1024,
     &CResolutionMenu::OnChangSizeTo1280},
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "1440*900"), 1440, 900,
     &CResolutionMenu::OnChangSizeTo1440},
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "1680*1050"), 1680, 1050,
     &CResolutionMenu::OnChangSizeTo1680},
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "Maximize"), 1681, 0,
     &CResolutionMenu::OnChangSizeToFull},
};
// Must equal the width of the "Maximize" entry above. It is a key only: no window is made 1681
// wide by it.
const int kMaximizeWidth = 1681;
const char kNormalSheet[] =
    "QToolButton{qproperty-icon:url(:/Talvix/Dialog/Images/Public/Control/Dialog/Normal.png);qproperty-iconSize:22px "
    "21px;qproperty-minimumSize:22px 21px;qproperty-maximumSize:22px "
    "21px;border-image:url(:/Talvix/Dialog/Images/Public/Control/Dialog/TitleMiddleBtn.png);}";
const char kFullScreenSheet[] =
    "QToolButton{qproperty-icon:url(:/Talvix/Dialog/Images/Public/Control/Dialog/FullScreen.png); "
    "qproperty-iconSize:22px 21px;qproperty-minimumSize:22px 21px;qproperty-maximumSize:22px "
    "21px;border-image:url(:/Talvix/Dialog/Images/Public/Control/Dialog/TitleMiddleBtn.png);}";
} // namespace

QString CResolutionMenu::SizeButtonStyleSheet(bool bMaximized)
{
    return QLatin1String(bMaximized ? kNormalSheet : kFullScreenSheet);
}

CResolutionMenu::CResolutionMenu(QWidget *pParent) : CMenuBase(pParent), m_pGroup(new QActionGroup(this))
{
    m_pGroup->setExclusive(true);
    for (const Entry &entry : kEntries) {
        auto *action = new Widgetry::CAction(tr(entry.text), this);
        action->setCheckable(true);
        action->setData(entry.width);
        m_pGroup->addAction(action);
        addAction(action);
        connect(action, &QAction::triggered, this, entry.slot);
        // Connected after the entry's own slot, and Qt calls slots in the order of connection:
        // listeners hear of the change when the window already has its new size.
        connect(action, &QAction::triggered, this, &CResolutionMenu::OnChangedSize);
    }
    // setChecked does not emit triggered, so building the menu leaves the window's size alone.
    m_pGroup->actions().first()->setChecked(true);
    connect(this, &QMenu::aboutToShow, this, &CResolutionMenu::EnableFittingSizes);
    FollowWindow();
}

void CResolutionMenu::FollowWindow()
{
    // Window() gives the size interface; the cast across to QWidget gives the object that can be
    // filtered. A null result stays null and ends the following.
    QWidget *window = dynamic_cast<QWidget *>(Window());
    if (window == m_pFollowed.data())
        return;
    if (!m_pFollowed.isNull())
        m_pFollowed->removeEventFilter(this);
    m_pFollowed = window;
    if (window != nullptr)
        window->installEventFilter(this);
}

bool CResolutionMenu::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // Whatever sized it (an entry, its own button, a restore, a screen that
    // changed): the mark follows the size it has.
    if (pWatched == m_pFollowed.data() && pEvent->type() == QEvent::Resize)
        OnUpdateResolution();
    return CMenuBase::eventFilter(pWatched, pEvent);
}

QRect CResolutionMenu::WindowArea() const
{
    const auto *window = dynamic_cast<const QWidget *>(Window());
    // The callers read an empty area as "no limit known", not as a screen without room.
    if (window == nullptr)
        return QRect();
    return GetAvailableScreenGeometry(GetScreenNumber(window->geometry()));
}

void CResolutionMenu::EnableFittingSizes()
{
    // With an area of 1920 x 1040, 1280*1024 stays enabled, but 1680*1050 is disabled: its width
    // fits, its height of 1050 does not.
    const QRect area = WindowArea();
    const QSize sizes[] = {{1024, 768}, {1280, 1024}, {1440, 900}, {1680, 1050}};
    for (const QSize &size : sizes)
        if (QAction *action = ActionOfWidth(size.width()))
            action->setEnabled(area.isEmpty() || (size.width() <= area.width() && size.height() <= area.height()));
}

void CResolutionMenu::KeepWithinArea(QWidget *pWindow, Widgetry::CWidgetSizeFactory *pSizes, const QRect &area)
{
    const QRect fitted = FitIntoArea(pWindow->geometry(), area);
    // The size is settled before the place. A window that fits but lies partly outside skips this
    // and is only moved.
    if (fitted.size() != pWindow->size())
        pSizes->ShowNormal(fitted.width(), fitted.height());
    if (fitted.topLeft() == pWindow->pos())
        return;
    pWindow->move(fitted.topLeft());
    // The place to go back to after a maximise is the new one.
    if (!pSizes->IsMaximized() && !pSizes->IsFullScreen())
        pSizes->ShowNormal(fitted.width(), fitted.height());
}

Widgetry::CWidgetSizeFactory *CResolutionMenu::Window() const
{
    for (QWidget *w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        // Each round jumps to the top-level widget and then goes on from that one's parent, so a
        // menu opened from other menus climbs out of them to the window that owns them all.
        w = w->window();
        if (qobject_cast<QMenu *>(w) != nullptr)
            continue;
        if (auto *sizes = dynamic_cast<Widgetry::CWidgetSizeFactory *>(w))
            return sizes;
    }
    return nullptr;
}

// Finds the entry by the width kept in its data; null for a width without an entry, which callers
// must check.
QAction *CResolutionMenu::ActionOfWidth(int nWidth) const
{
    for (QAction *action : m_pGroup->actions())
        if (action->data().toInt() == nWidth)
            return action;
    return nullptr;
}

void CResolutionMenu::SelectResolution(int nWidth)
{
    // Emits toggled but not triggered, so marking an entry never resizes the window. The exclusive
    // group unchecks the entry marked before.
    if (QAction *action = ActionOfWidth(nWidth))
        action->setChecked(true);
}

void CResolutionMenu::OnUpdateResolution()
{
    FollowWindow();
    Widgetry::CWidgetSizeFactory *sizes = Window();
    const auto *window = dynamic_cast<const QWidget *>(sizes);
    if (window == nullptr)
        return;
    // Asked before the sizes are compared: a window maximised to exactly 1280 x 1024 must be
    // marked "Maximize", not "1280*1024".
    if (sizes->IsMaximized() || sizes->IsFullScreen()) {
        SelectResolution(kMaximizeWidth);
        return;
    }
    for (const Entry &entry : kEntries) {
        if (window->size() == QSize(entry.width, entry.height)) {
            SelectResolution(entry.width);
            return;
        }
    }
    // A window that takes all its screen leaves it (the one a panel holds
    // below the screen's size) is as large as a maximised one.
    const QRect area = WindowArea();
    // Comes after the exact sizes, so a normal window of 1024 x 768 that fills an area just as
    // large is still marked "1024*768".
    if (!area.isEmpty() && window->frameGeometry().contains(area)) {
        SelectResolution(kMaximizeWidth);
        return;
    }
    // Any other size has no entry: none is marked, "Maximize" would claim a
    // window its button still offers to maximise.
    ClearMark();
}

void CResolutionMenu::ClearMark()
{
    QAction *checked = m_pGroup->checkedAction();
    if (checked == nullptr)
        return;
    // An exclusive group promises one checked entry; the operator's click on
    // the checked one must not clear it, so the group is exclusive again
    // once it is cleared.
    m_pGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    checked->setChecked(false);
    m_pGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
}

// The width asked for counts only when there is no window to measure; otherwise the window's own
// size decides.
void CResolutionMenu::MarkSize(int nAskedWidth)
{
    if (Window() == nullptr)
        SelectResolution(nAskedWidth);
    else
        OnUpdateResolution();
}

// Calls the sizing methods directly, not through the actions, so SignalSizeChanged is not emitted
// for a size set this way.
void CResolutionMenu::OnShowResolution(int nWidth, int nHeight)
{
    if (nWidth == -1 && nHeight == -1) {
        OnChangSizeToFull();
        MarkSize(kMaximizeWidth);
        return;
    }
    for (const Entry &entry : kEntries) {
        // The height test keeps the pair 1681 x 0 from matching the "Maximize" entry, whose height
        // is only a marker.
        if (entry.height > 0 && QSize(entry.width, entry.height) == QSize(nWidth, nHeight)) {
            ShowNormal(nWidth, nHeight);
            // Held smaller by its screen, the window is marked by the size
            // it has.
            MarkSize(nWidth);
            return;
        }
    }
    // Any other pair changes nothing, and the mark is the window's size's.
    if (Window() != nullptr)
        OnUpdateResolution();
}

void CResolutionMenu::OnChangedSize()
{
    emit SignalSizeChanged();
}

void CResolutionMenu::ShowNormal(int nWidth, int nHeight)
{
    Widgetry::CWidgetSizeFactory *sizes = Window();
    if (sizes == nullptr)
        return;
    // The area of the screen it is on before it grows.
    const QRect area = WindowArea();
    sizes->ShowNormal(nWidth, nHeight);
    if (auto *window = dynamic_cast<QWidget *>(sizes))
        KeepWithinArea(window, sizes, area);
}

// Like the other fixed sizes, sets no mark itself: a resize that follows reaches eventFilter,
// which marks the size the window really got.
void CResolutionMenu::OnChangSizeTo1024()
{
    ShowNormal(1024, 768);
}

void CResolutionMenu::OnChangSizeTo1280()
{
    ShowNormal(1280, 1024);
}

void CResolutionMenu::OnChangSizeTo1440()
{
    ShowNormal(1440, 900);
}

void CResolutionMenu::OnChangSizeTo1680()
{
    ShowNormal(1680, 1050);
}

void CResolutionMenu::OnChangSizeToFull()
{
    Widgetry::CWidgetSizeFactory *sizes = Window();
    if (sizes == nullptr)
        return;
    if (Widgetry::CWidgetMaximizeManager::GetWidgetMaximizeMode() == 1)
        sizes->ShowFullScreen();
    else
        sizes->ShowMaximized();
    // Called here too because a window already maximised may get no resize event, and the click
    // has just changed the mark.
    OnUpdateResolution();
}

} // namespace Talvix
