#pragma once
// Descriptions that menus and panels need to offer the program's pages
// without creating them: a record of texts and pictures for each module
// entry, the main view of each application plug-in, and the "open on
// another screen" entries of the plug-ins that offer one. Filled by Init
// (the GUI initialisation step). Reached through
// Widgetry::CUiSingleton<CViewElementManager>; GUI thread only.
#include <vector>

#include <QPixmap>
#include <QString>

#include "AbstractWidget.h"
#include "widgetry/UiSingleton.h"

namespace Talvix {

struct ViewElementInfo
{
    QString name;
    QString pluginName;
    QString title;
    QString description;
    QPixmap panelIcon;
    QString navigateText;
    QPixmap navigateIcon;
    QString menuText;
    QPixmap menuIcon;
};

struct PluginViewInfo
{
    QString viewName;
    QString pluginName;
    bool fixed = false; // the plug-in's pages may not be dragged out
};

struct ScreenMenuInfo
{
    QString pluginName;
    QString text;
    QPixmap icon;
};

class CViewElementManager : public Widgetry::CUiSingleton<CViewElementManager>
{
    friend class Widgetry::CUiSingleton<CViewElementManager>;

public:
    // The registered entries' records, the plug-ins' main views ("ControlPanel"
    // first) and their screen entries; each appends.
    void Init();
    void Uninit() {}

    // The first record of that view and plug-in (exact), or null; valid
    // until the records change.
    const ViewElementInfo *FindElement(const QString &strName, const QString &strPluginName) const;
    bool ContainsElement(const QString &strName, const QString &strPluginName) const
    {
        return FindElement(strName, strPluginName) != nullptr;
    }
    // Kind 0: appends the records of every page that is no management or
    // option page; kind 1: the caller's list becomes fresh records of the
    // registered dialogs; any other kind: false, the list untouched.
    bool GetViewElements(int nKind, std::vector<ViewElementInfo> &elements) const;
    void GetElements(std::vector<ViewElementInfo> &elements) const { elements = m_elements; }
    void GetPluginViews(std::vector<PluginViewInfo> &views) const { views = m_pluginViews; }
    void GetScreenMenus(std::vector<ScreenMenuInfo> &menus) const { menus = m_screenMenus; }
    bool IsPluginViewFixed(const QString &strViewName, const QString &strPluginName) const;
    // One record per (name, plug-in); "AlarmEvent" goes to the eighth place
    // (the end while there are fewer records).
    void AddWidgetElement(talvix::IAbstractWidget *pWidget, const QString &strPluginName);

private:
    CViewElementManager() = default;
    void AddRegisteredWidgets();
    void LoadPluginViews();
    void LoadScreenMenus();

    std::vector<ViewElementInfo> m_elements;
    std::vector<PluginViewInfo> m_pluginViews;
    std::vector<ScreenMenuInfo> m_screenMenus;
};

} // namespace Talvix
