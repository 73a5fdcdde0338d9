#pragma once
// The control panel: its model (CControlPanelManager, offering
// IControlPanelManager), the panel frame widget that shows it, and the
// "ControlPanel" module entry, which forwards to the layout manager's
// control panel object. Only the GUI initialisation step makes the model.
#include <QFrame>

#include "AbstractWidget.h"
#include "BuiltInViews.h"
#include "LayoutInterfaces.h"

namespace Talvix {

class CControlPanelManager : public QObject, public IControlPanelManager
{
    Q_OBJECT

public:
    CControlPanelManager() = default;
};

class CPanelFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CPanelFrame(QWidget *pParent);
    ~CPanelFrame() override = default;

    // Nothing when it is the manager already bound; else binds it and
    // rebuilds the panel from it.
    void SetControlPanelManager(IControlPanelManager *pManager);
    IControlPanelManager *GetControlPanelManager() const { return m_pManager; }
    // How many times the panel was rebuilt.
    int GetRebuildCount() const { return m_nRebuilds; }

private:
    IControlPanelManager *m_pManager = nullptr;
    int m_nRebuilds = 0;
};

class CControlPanelFrame : public CBuiltInEntry<talvix::IAbstractWidget>
{
public:
    CControlPanelFrame();
    // The layout manager's control panel: its panel, InitPanel, ReleasePanel.
    QWidget *GetWidget() override;
    void Init() override;
    void Uninit() override;
};

} // namespace Talvix
