#pragma once
// The built-in layout objects, used where no layout plug-in supplies one.
// Each is made on the first request for its kind and deleted at exit; the
// widgets they made are held by guarded pointers and deleted only while the
// application object lives (a title may have taken the menu bar along).
#include <QMap>
#include <QPointer>

#include "LayoutInterfaces.h"
#include "widgetry/UiSingleton.h"

class QGridLayout;
class QMenu;

namespace Widgetry {
class CMenuBar;
}

namespace Talvix {

class CPanelFrame;

class CDefaultClientMainWindowAPI : public IClientMainWindowAPI,
                                    public Widgetry::CUiSingleton<CDefaultClientMainWindowAPI>
{
    friend class Widgetry::CUiSingleton<CDefaultClientMainWindowAPI>;

public:
    // Flag clear: the frame's grid (made on the first call: title at row 0,
    // column 1; content at row 2 over two columns), enabled. Flag set: the
    // grid disabled, the title placed at (1, 0, width - 2, 30) and the
    // content hidden.
    void LayoutMainFrame(QWidget *pFrame, QMap<int, QWidget *> parts, bool bFlag) override;
    // A vertical box: title, then content.
    void LayoutAuxiliaryFrame(QWidget *pFrame, QMap<int, QWidget *> parts) override;

private:
    CDefaultClientMainWindowAPI() = default;
    QPointer<QGridLayout> m_pGrid;
};

class CDefaultClientTitleAPI : public IClientTitleAPI, public Widgetry::CUiSingleton<CDefaultClientTitleAPI>
{
    friend class Widgetry::CUiSingleton<CDefaultClientTitleAPI>;

public:
    ~CDefaultClientTitleAPI() override;

    // The map becomes the given menus (keys 6, 1 to 5, null ones left out),
    // each appended to the bar in that key order.
    void SetMenus(QMap<int, QMenu *> menus) override;
    // The bar holds the known menus of the order, in that order.
    void SortMenus(QList<int> order) override;
    // Menu bar, logo (centred, stretch 1), the three middle widgets with
    // 5-pixel gaps, the button group.
    void LayoutMainTitle(QWidget *pTitle, QMap<int, QWidget *> parts) override;
    // Logo (centred, stretch 1), then a gap and the button group.
    void LayoutAuxiliaryTitle(QWidget *pTitle, QMap<int, QWidget *> parts) override;

    Widgetry::CMenuBar *GetMenuBar() const;

private:
    CDefaultClientTitleAPI();
    QPointer<Widgetry::CMenuBar> m_pMenuBar;
    QMap<int, QMenu *> m_menus;
};

class CDefaultClientTabSceneAPI : public IClientTabSceneAPI, public Widgetry::CUiSingleton<CDefaultClientTabSceneAPI>
{
    friend class Widgetry::CUiSingleton<CDefaultClientTabSceneAPI>;

public:
    int GetTabSceneMode() override { return 2; }
    int GetDefaultTabIndex() override { return 0; }

private:
    CDefaultClientTabSceneAPI() = default;
};

class CDefaultClientControlPanelAPI : public IClientControlPanelAPI,
                                      public Widgetry::CUiSingleton<CDefaultClientControlPanelAPI>
{
    friend class Widgetry::CUiSingleton<CDefaultClientControlPanelAPI>;

public:
    ~CDefaultClientControlPanelAPI() override;

    QWidget *GetPanel() override;
    void InitPanel() override {}
    // Deletes the panel frame; GetPanel answers null afterwards.
    void ReleasePanel() override;
    void SetControlPanelManager(IControlPanelManager *pManager) override;

private:
    CDefaultClientControlPanelAPI();
    QPointer<CPanelFrame> m_pPanel;
};

} // namespace Talvix
