#pragma once
// Hands out the four layout objects: those of the layout plug-in named by
// client configuration item 8 once Load found it in "plugins/layouts/",
// else the built-in defaults (made on first request, gone at exit). The
// plug-in's objects are its own. Reached through
// Widgetry::CUiSingleton<CLayoutManager>; GUI thread only.
#include <QString>

#include "LayoutInterfaces.h"
#include "widgetry/UiSingleton.h"

class QMenuBar;

namespace Talvix {

class CLayoutManager : public Widgetry::CUiSingleton<CLayoutManager>
{
    friend class Widgetry::CUiSingleton<CLayoutManager>;

public:
    // Looks for the layout plug-in once (until Unload).
    void Load();
    // Only forgets that Load ran: the plug-in and its objects stay in use.
    void Unload() { m_bLoaded = false; }
    bool IsLoaded() const { return m_bLoaded; }

    virtual IClientMainWindowAPI *GetMainWindowAPI();
    virtual IClientTitleAPI *GetTitleAPI();
    virtual IClientTabSceneAPI *GetTabSceneAPI();
    virtual IClientControlPanelAPI *GetControlPanelAPI();

    // The default title layout's menu bar; null when a plug-in lays out titles.
    QMenuBar *GetDefaultMenuBar();

    // The first library of the folder (by name, ignoring case) that is a
    // layout plug-in listing strName among its keys; it stays loaded.
    // Libraries tried and refused are unloaded again, unless they were loaded
    // before. Null for a null name or when none answers.
    static ILayoutPlugin *FindLayoutPlugin(const QString &strName, const QString &strFolder);

protected:
    CLayoutManager() = default;

private:
    bool m_bLoaded = false;
    IClientMainWindowAPI *m_pMainWindowAPI = nullptr;
    IClientTitleAPI *m_pTitleAPI = nullptr;
    IClientTabSceneAPI *m_pTabSceneAPI = nullptr;
    IClientControlPanelAPI *m_pControlPanelAPI = nullptr;
};

} // namespace Talvix
