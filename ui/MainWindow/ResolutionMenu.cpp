#include "ResolutionMenu.h"

#include "widgetry/Action.h"
#include "widgetry/WidgetMaximizeManager.h"
#include "widgetry/WidgetSizeFactory.h"

namespace Talvix {

namespace {
struct Entry
{
    const char *text;
    int width;
    void (CResolutionMenu::*slot)();
};
const Entry kEntries[] = {
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "1024*768"), 1024, &CResolutionMenu::OnChangSizeTo1024},
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "1280*1024"), 1280, &CResolutionMenu::OnChangSizeTo1280},
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "1440*900"), 1440, &CResolutionMenu::OnChangSizeTo1440},
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "1680*1050"), 1680, &CResolutionMenu::OnChangSizeTo1680},
    {QT_TRANSLATE_NOOP("Talvix::CResolutionMenu", "Maximize"), 1681, &CResolutionMenu::OnChangSizeToFull},
};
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
        connect(action, &QAction::triggered, this, &CResolutionMenu::OnChangedSize);
        m_pMaximize = action;
    }
    m_pGroup->actions().first()->setChecked(true);
}

Widgetry::CWidgetSizeFactory *CResolutionMenu::Window() const
{
    for (QWidget *w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        w = w->window();
        if (qobject_cast<QMenu *>(w) != nullptr)
            continue;
        if (auto *sizes = dynamic_cast<Widgetry::CWidgetSizeFactory *>(w))
            return sizes;
    }
    return nullptr;
}

QAction *CResolutionMenu::ActionOfWidth(int nWidth) const
{
    for (QAction *action : m_pGroup->actions())
        if (action->data().toInt() == nWidth)
            return action;
    return nullptr;
}

void CResolutionMenu::SelectResolution(int nWidth)
{
    if (QAction *action = ActionOfWidth(nWidth))
        action->setChecked(true);
}

void CResolutionMenu::OnUpdateResolution()
{
    Widgetry::CWidgetSizeFactory *sizes = Window();
    if (sizes == nullptr)
        return;
    if (sizes->IsMaximized() || sizes->IsFullScreen()) {
        m_pMaximize->setChecked(true);
        return;
    }
    const QWidget *window = dynamic_cast<QWidget *>(sizes);
    for (const Entry &entry : kEntries)
        if (window != nullptr && entry.width != 1681 && window->width() == entry.width)
            SelectResolution(entry.width);
}

void CResolutionMenu::OnShowResolution(int nWidth, int nHeight)
{
    if (nWidth == -1 && nHeight == -1) {
        OnChangSizeToFull();
        m_pMaximize->setChecked(true);
        return;
    }
    const QSize sizes[] = {{1024, 768}, {1280, 1024}, {1440, 900}, {1680, 1050}};
    for (const QSize &size : sizes) {
        if (size == QSize(nWidth, nHeight)) {
            ShowNormal(nWidth, nHeight);
            SelectResolution(nWidth);
            return;
        }
    }
}

void CResolutionMenu::OnChangedSize()
{
    emit SignalSizeChanged();
}

void CResolutionMenu::ShowNormal(int nWidth, int nHeight)
{
    if (Widgetry::CWidgetSizeFactory *sizes = Window())
        sizes->ShowNormal(nWidth, nHeight);
}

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
    if (Widgetry::CWidgetMaximizeManager::GetWidgetMaximizeMode() == 1) {
        sizes->ShowFullScreen();
        m_pMaximize->setChecked(true);
    } else {
        sizes->ShowMaximized();
    }
}

} // namespace Talvix
