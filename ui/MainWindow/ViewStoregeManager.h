#pragma once
// The registry of the module entries the shell has obtained, each filed
// under the application plug-in that supplied it. Every request for a view
// by (view name, plug-in name) goes through GetView, which answers the
// registered entry or has the plug-in's view provider make it. It also
// relays the live-view plug-in's two state calls. Entries with a plug-in
// name belong to their plug-in and are never deleted here. Reached through
// Widgetry::CUiSingleton<CViewStoregeManager>; GUI thread only.
#include <vector>

#include <QString>

#include "AbstractWidget.h"
#include "widgetry/UiSingleton.h"

namespace Talvix {

struct RegisteredView
{
    talvix::IAbstractWidget *widget = nullptr;
    QString pluginName; // empty for an entry the shell made itself
};

class CViewStoregeManager : public Widgetry::CUiSingleton<CViewStoregeManager>
{
    friend class Widgetry::CUiSingleton<CViewStoregeManager>;

public:
    static constexpr const char *kMainViewPlugin = "MainViewPlugin";

    // The registered entry whose GetName is the view name, filed under the
    // plug-in name; else the first plug-in of that name whose provider
    // gives one (its main view when the names match, else CreateView with
    // the view name), which is initialised and registered. Null when none
    // does, and always for an empty plug-in name unless an entry is filed
    // under it.
    talvix::IAbstractWidget *GetView(const QString &strViewName, const QString &strPluginName);

    // SaveState on the provider of the first plug-in named "MainViewPlugin".
    void SaveMainViewState();
    // OnWindowsRestored on the provider of the first plug-in of that name;
    // the All form on every plug-in's provider.
    void NotifyWindowsRestored(const QString &strPluginName);
    void NotifyWindowsRestoredAll();

    // Copies of the lists (the caller's vector is cleared first): views,
    // dialogs, panels; all three in that order; and their entries alone.
    void GetViews(std::vector<RegisteredView> &views) const { views = m_views; }
    void GetDialogs(std::vector<RegisteredView> &views) const { views = m_dialogs; }
    void GetPanels(std::vector<RegisteredView> &views) const { views = m_panels; }
    void GetAllViews(std::vector<RegisteredView> &views) const;
    void GetAllWidgets(std::vector<talvix::IAbstractWidget *> &widgets) const;

    // The GUI initialisation's bulk steps. Registration appends the
    // "SystemOption" dialog, the "ControlPanel" panel, each plug-in's main
    // view (null ones too) and the "EditFunction" view; InitAll and UninitAll
    // call Init and Uninit on every entry in GetAllViews order; ReleaseAll
    // deletes the entries made here (empty plug-in name) and forgets all.
    void RegisterBuiltInViews();
    void InitAll();
    void UninitAll();
    void ReleaseAll();

    // The start-up action of every registered entry and of every plug-in's
    // main view, each once, for the start to run once the main window is
    // up. The "SystemOption" entry's (the daily clock synchronisation) runs
    // also where the GUI initialisation did not register it, as the
    // program's start does not.
    void RunStartupActionAll();

private:
    CViewStoregeManager() = default;
    // The entries made here are freed by ReleaseAll alone.
    ~CViewStoregeManager() override = default;
    void CallOnAll(void (talvix::IAbstractWidget::*operation)()) const;

    std::vector<RegisteredView> m_views;
    std::vector<RegisteredView> m_dialogs;
    std::vector<RegisteredView> m_panels;
};

} // namespace Talvix
