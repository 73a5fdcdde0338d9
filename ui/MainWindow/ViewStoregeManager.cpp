/*
 * Finds, creates and registers view entries and runs single operations over all of them. Three
 * lists hold the entries, and GetAllViews joins them into the copy that searches and bulk calls
 * work on. GetView turns to the plug-ins' providers when the lists have no match and files what it
 * gets, so the views list can grow during use. InitAll and UninitAll reach only what is registered
 * when they run, so registration comes before them and ReleaseAll, which empties the lists, comes
 * last.
 */
#include "ViewStoregeManager.h"

#include <algorithm>
#include <string>

#include "AppPluginList.h"
#include "BuiltInViews.h"
#include "ControlPanel.h"
#include "PluginViewProvider.h"

namespace Talvix {

namespace {

// The provider of every plug-in named name, in load order.
std::vector<talvix::IPluginViewProvider *> ProvidersOf(const QString &strPluginName, bool bFirstOnly)
{
    std::vector<talvix::IClientAppPluginAPI *> plugins;
    GetApplicationPlugins(plugins);
    const std::string name = strPluginName.toStdString();
    std::vector<talvix::IPluginViewProvider *> providers;
    for (talvix::IClientAppPluginAPI *plugin : plugins) {
        if (plugin == nullptr || plugin->GetPluginName() != name)
            continue;
        // A null provider is kept, so callers must check. With bFirstOnly the first plug-in of the
        // name counts even if it has no provider; a later namesake is not tried.
        providers.push_back(plugin->GetViewProvider());
        if (bFirstOnly)
            break;
    }
    return providers;
}

} // namespace

talvix::IAbstractWidget *CViewStoregeManager::GetView(const QString &strViewName, const QString &strPluginName)
{
    std::vector<RegisteredView> all;
    GetAllViews(all);
    for (const RegisteredView &view : all)
        if (view.widget != nullptr && view.pluginName == strPluginName && view.widget->GetName() == strViewName)
            return view.widget;
    // An empty name marks the shell's own entries, which no provider can make, so the search ends
    // here.
    if (strPluginName.isEmpty())
        return nullptr;

    for (talvix::IPluginViewProvider *provider : ProvidersOf(strPluginName, false)) {
        if (provider == nullptr)
            continue;
        talvix::IAbstractWidget *view = provider->GetMainView();
        // The main view is reused when its name fits; only otherwise is the provider asked to
        // create one.
        if (view == nullptr || view->GetName() != strViewName)
            view = provider->CreateView(strViewName.toStdString());
        if (view == nullptr)
            continue;
        // InitAll does not cover a view that is registered after it ran, so the view gets its Init
        // here. The next request finds it in the list if its GetName equals the requested name;
        // otherwise the providers are asked again.
        view->Init();
        m_views.push_back(RegisteredView{view, strPluginName});
        return view;
    }
    return nullptr;
}

void CViewStoregeManager::SaveMainViewState()
{
    for (talvix::IPluginViewProvider *provider : ProvidersOf(QLatin1String(kMainViewPlugin), true))
        if (provider != nullptr)
            provider->SaveState();
}

void CViewStoregeManager::NotifyWindowsRestored(const QString &strPluginName)
{
    for (talvix::IPluginViewProvider *provider : ProvidersOf(strPluginName, true))
        if (provider != nullptr)
            provider->OnWindowsRestored();
}

void CViewStoregeManager::NotifyWindowsRestoredAll()
{
    std::vector<talvix::IClientAppPluginAPI *> plugins;
    GetApplicationPlugins(plugins);
    for (talvix::IClientAppPluginAPI *plugin : plugins)
        if (talvix::IPluginViewProvider *provider = plugin != nullptr ? plugin->GetViewProvider() : nullptr)
            provider->OnWindowsRestored();
}

void CViewStoregeManager::GetAllViews(std::vector<RegisteredView> &views) const
{
    // The order views, dialogs, panels also decides which entry GetView finds first and the order
    // of InitAll and UninitAll.
    views = m_views;
    views.insert(views.end(), m_dialogs.begin(), m_dialogs.end());
    views.insert(views.end(), m_panels.begin(), m_panels.end());
}

void CViewStoregeManager::GetAllWidgets(std::vector<talvix::IAbstractWidget *> &widgets) const
{
    std::vector<RegisteredView> all;
    GetAllViews(all);
    widgets.clear();
    for (const RegisteredView &view : all)
        widgets.push_back(view.widget);
}

void CViewStoregeManager::RegisterBuiltInViews()
{
    // The empty plug-in name is what makes ReleaseAll delete an entry, so only objects created
    // here may be filed with it.
    m_dialogs.push_back(RegisteredView{new CSystemOptionInterface, QString()});
    m_panels.push_back(RegisteredView{new CControlPanelFrame, QString()});
    std::vector<talvix::IClientAppPluginAPI *> plugins;
    GetApplicationPlugins(plugins);
    for (talvix::IClientAppPluginAPI *plugin : plugins)
        if (talvix::IPluginViewProvider *provider = plugin != nullptr ? plugin->GetViewProvider() : nullptr)
            m_views.push_back(RegisteredView{provider->GetMainView(), QString::fromStdString(plugin->GetPluginName())});
    m_views.push_back(RegisteredView{new CEditFunctionInterface, QString()});
}

void CViewStoregeManager::CallOnAll(void (talvix::IAbstractWidget::*operation)()) const
{
    // The loop runs over a copy, so an operation that calls GetView may add to the lists without
    // disturbing it. A view added that way is not visited in this pass.
    std::vector<talvix::IAbstractWidget *> widgets;
    GetAllWidgets(widgets);
    for (talvix::IAbstractWidget *widget : widgets)
        if (widget != nullptr)
            (widget->*operation)();
}

void CViewStoregeManager::InitAll()
{
    CallOnAll(&talvix::IAbstractWidget::Init);
}

void CViewStoregeManager::UninitAll()
{
    CallOnAll(&talvix::IAbstractWidget::Uninit);
}

void CViewStoregeManager::RunStartupActionAll()
{
    // The registered entries and every plug-in's main view: what the GUI
    // initialisation's registration would file, whether it ran or not.
    std::vector<talvix::IAbstractWidget *> widgets;
    GetAllWidgets(widgets);
    std::vector<talvix::IClientAppPluginAPI *> plugins;
    GetApplicationPlugins(plugins);
    for (talvix::IClientAppPluginAPI *plugin : plugins)
        if (talvix::IPluginViewProvider *provider = plugin != nullptr ? plugin->GetViewProvider() : nullptr)
            widgets.push_back(provider->GetMainView());
    // A registered main view turns up twice, once from the registry and once from its plug-in;
    // this list of finished pointers keeps its action from running again.
    std::vector<talvix::IAbstractWidget *> done;
    bool options = false;
    for (talvix::IAbstractWidget *widget : widgets) {
        if (widget == nullptr || std::find(done.begin(), done.end(), widget) != done.end())
            continue;
        done.push_back(widget);
        // Recognised by class, not by name, and remembered for the fallback after the loop.
        options = options || dynamic_cast<CSystemOptionInterface *>(widget) != nullptr;
        widget->RunStartupAction();
    }
    // A temporary object does the work and is gone at the end of the statement; nothing is
    // registered.
    if (!options)
        CSystemOptionInterface().RunStartupAction();
}

void CViewStoregeManager::ReleaseAll()
{
    std::vector<RegisteredView> all;
    GetAllViews(all);
    // The lists are emptied before the deletes, so a destructor that looks into the registry finds
    // no entry that is being destroyed. Plug-in entries are just forgotten.
    m_views.clear();
    m_dialogs.clear();
    m_panels.clear();
    for (const RegisteredView &view : all)
        if (view.pluginName.isEmpty())
            delete view.widget;
}

} // namespace Talvix
