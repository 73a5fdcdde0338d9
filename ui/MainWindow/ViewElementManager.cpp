/*
 * Collects copies of what menus and panels show about pages. Init fills three separate lists: page
 * records from the view registry, main views from the plug-ins, and screen entries from the
 * plug-ins. The registry must be filled before Init runs, since the first step copies what it
 * holds at that moment. The lookups then scan these lists, except for the dialogs, which are read
 * from the registry on each call.
 */
#include "ViewElementManager.h"

#include <algorithm>

#include "AppPluginList.h"
#include "PluginViewProvider.h"
#include "ViewStoregeManager.h"

namespace Talvix {

namespace {

// The entry's record, its slots asked from the menu picture back to the name.
ViewElementInfo MakeElement(talvix::IAbstractWidget *pWidget, const QString &strPluginName)
{
    // Texts and pictures are copied now; a later change in the entry does not reach a record
    // already made.
    ViewElementInfo info;
    info.menuIcon = pWidget->GetMenuIcon();
    info.menuText = pWidget->GetMenuText();
    info.navigateIcon = pWidget->GetNavigateIcon();
    info.navigateText = pWidget->GetNavigateText();
    info.panelIcon = pWidget->GetPanelIcon();
    info.description = pWidget->GetDescription();
    info.title = pWidget->GetTitle();
    info.name = pWidget->GetName();
    info.pluginName = strPluginName;
    return info;
}

// Counted from 0: with ten records "AlarmEvent" lands at index 7 and the former index 7 moves to
// 8; with three it lands at index 3, the end.
constexpr size_t kAlarmEventPlace = 7;

} // namespace

void CViewElementManager::Init()
{
    AddRegisteredWidgets();
    LoadPluginViews();
    LoadScreenMenus();
}

const ViewElementInfo *CViewElementManager::FindElement(const QString &strName, const QString &strPluginName) const
{
    for (const ViewElementInfo &info : m_elements)
        if (info.name == strName && info.pluginName == strPluginName)
            return &info;
    return nullptr;
}

bool CViewElementManager::GetViewElements(int nKind, std::vector<ViewElementInfo> &elements) const
{
    if (nKind == 0) {
        // Matched on the view name alone, so a plug-in's page with one of these names is left out
        // too.
        static const QStringList kLeftOut = {
            QStringLiteral("ResourceManagement"), QStringLiteral("EventManagement"),
            QStringLiteral("RecordSchedule"),     QStringLiteral("AccountManagement"),
            QStringLiteral("LocalLog"),           QStringLiteral("SystemOption"),
            QStringLiteral("ControlPanel")};
        for (const ViewElementInfo &info : m_elements)
            if (!kLeftOut.contains(info.name))
                elements.push_back(info);
        return true;
    }
    if (nKind == 1) {
        elements.clear();
        std::vector<RegisteredView> dialogs;
        CViewStoregeManager::Instance()->GetDialogs(dialogs);
        // Built straight from the live entries, so unlike kind 0 this does not depend on Init
        // having run.
        for (const RegisteredView &dialog : dialogs)
            if (dialog.widget != nullptr)
                elements.push_back(MakeElement(dialog.widget, dialog.pluginName));
        return true;
    }
    return false;
}

bool CViewElementManager::IsPluginViewFixed(const QString &strViewName, const QString &strPluginName) const
{
    for (const PluginViewInfo &view : m_pluginViews)
        if (view.viewName == strViewName && view.pluginName == strPluginName)
            return view.fixed;
    // An unknown pair counts as not fixed.
    return false;
}

void CViewElementManager::AddWidgetElement(talvix::IAbstractWidget *pWidget, const QString &strPluginName)
{
    // The registry may hold null entries, because a plug-in's missing main view is filed as well;
    // they stop here. The first record of a pair wins.
    if (pWidget == nullptr || ContainsElement(pWidget->GetName(), strPluginName))
        return;
    ViewElementInfo info = MakeElement(pWidget, strPluginName);
    if (info.name == QLatin1String("AlarmEvent"))
        m_elements.insert(m_elements.begin() + static_cast<std::ptrdiff_t>(std::min(kAlarmEventPlace, m_elements.size())),
                          std::move(info));
    else
        m_elements.push_back(std::move(info));
}

void CViewElementManager::AddRegisteredWidgets()
{
    std::vector<RegisteredView> all;
    CViewStoregeManager::Instance()->GetAllViews(all);
    for (const RegisteredView &view : all)
        AddWidgetElement(view.widget, view.pluginName);
}

void CViewElementManager::LoadPluginViews()
{
    std::vector<talvix::IClientAppPluginAPI *> plugins;
    std::vector<talvix::PluginAppParam> params;
    GetApplicationPlugins(plugins, params);
    for (size_t i = 0; i < plugins.size(); ++i) {
        talvix::IPluginViewProvider *provider = plugins[i] != nullptr ? plugins[i]->GetViewProvider() : nullptr;
        talvix::IAbstractWidget *view = provider != nullptr ? provider->GetMainView() : nullptr;
        if (view == nullptr)
            continue;
        // Parameters belong to plug-ins by index. A plug-in without a parameter record gets drag
        // false and is therefore fixed.
        const bool drag = i < params.size() && params[i].bDrag;
        m_pluginViews.push_back(
            PluginViewInfo{view->GetName(), QString::fromStdString(plugins[i]->GetPluginName()), !drag});
    }
    // Inserted after the loop so that it stands before every plug-in view.
    m_pluginViews.insert(m_pluginViews.begin(), PluginViewInfo{QStringLiteral("ControlPanel"), QString(), true});
}

void CViewElementManager::LoadScreenMenus()
{
    std::vector<talvix::IClientAppPluginAPI *> plugins;
    GetApplicationPlugins(plugins);
    for (talvix::IClientAppPluginAPI *plugin : plugins) {
        talvix::IPluginViewProvider *provider = plugin != nullptr ? plugin->GetViewProvider() : nullptr;
        if (provider == nullptr)
            continue;
        const QString text = provider->GetScreenMenuText();
        const QPixmap icon = provider->GetScreenMenuIcon();
        // The text decides: a plug-in that gives only an icon gets no entry.
        if (!text.isEmpty())
            m_screenMenus.push_back(ScreenMenuInfo{QString::fromStdString(plugin->GetPluginName()), text, icon});
    }
}

} // namespace Talvix
