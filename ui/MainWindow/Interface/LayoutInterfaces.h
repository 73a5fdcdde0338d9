#pragma once
// The layout interfaces: a layout plug-in (a Qt plug-in in "plugins/layouts/"
// implementing ILayoutPlugin) may arrange the window frames, the title bars,
// the tab scene and the control panel. Layout plug-ins compile against this
// header; the declaration order is binding. Maps and lists are passed by
// value. Part keys: frame 1 title bar, 3 content; title 2 logo, 3 to 5 the
// middle widgets, 6 the button group; menus 1 file, 3 view, 4 tool, 5 help.
#include <QList>
#include <QMap>
#include <QStringList>
#include <QtPlugin>

class QMenu;
class QWidget;

namespace Talvix {

// The control-panel model; the shell only passes it on.
class IControlPanelManager
{
public:
    virtual ~IControlPanelManager() = default;
};

class IClientMainWindowAPI
{
public:
    virtual ~IClientMainWindowAPI() = default;                                                        // [0]
    virtual void LayoutMainFrame(QWidget *pFrame, QMap<int, QWidget *> parts, bool bFlag) = 0;        // [1]
    virtual void LayoutAuxiliaryFrame(QWidget *pFrame, QMap<int, QWidget *> parts) = 0;               // [2]
};

class IClientTitleAPI
{
public:
    virtual ~IClientTitleAPI() = default;                                  // [0]
    virtual void SetMenus(QMap<int, QMenu *> menus) = 0;                   // [1]
    virtual void SortMenus(QList<int> order) = 0;                          // [2]
    virtual void LayoutMainTitle(QWidget *pTitle, QMap<int, QWidget *> parts) = 0;      // [3]
    virtual void LayoutAuxiliaryTitle(QWidget *pTitle, QMap<int, QWidget *> parts) = 0; // [4]
};

class IClientTabSceneAPI
{
public:
    virtual ~IClientTabSceneAPI() = default; // [0]
    virtual int GetTabSceneMode() = 0;       // [1]
    virtual int GetDefaultTabIndex() = 0;    // [2]
};

class IClientControlPanelAPI
{
public:
    virtual ~IClientControlPanelAPI() = default;                                // [0]
    virtual QWidget *GetPanel() = 0;                                            // [1]
    virtual void InitPanel() = 0;                                               // [2]
    virtual void ReleasePanel() = 0;                                            // [3]
    virtual void SetControlPanelManager(IControlPanelManager *pManager) = 0;    // [4]
};

class ILayoutPlugin
{
public:
    virtual ~ILayoutPlugin() = default;                          // [0]
    // [1] the layout names the plug-in answers to.
    virtual QStringList Keys() = 0;
    // [2] to [5]: null leaves that kind to the built-in default.
    virtual IClientMainWindowAPI *GetMainWindowAPI() = 0;
    virtual IClientTitleAPI *GetTitleAPI() = 0;
    virtual IClientTabSceneAPI *GetTabSceneAPI() = 0;
    virtual IClientControlPanelAPI *GetControlPanelAPI() = 0;
};

} // namespace Talvix

#define TALVIX_LAYOUT_PLUGIN_IID "com.ILayoutPlugin/1.0"
Q_DECLARE_INTERFACE(Talvix::ILayoutPlugin, TALVIX_LAYOUT_PLUGIN_IID)
