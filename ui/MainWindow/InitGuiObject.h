#pragma once
// The GUI initialisation: the control-panel model, the layout plug-in, the
// built-in views, the view element records and every view's Init, and the
// model handed to the control panel; undone in reverse by Uninit (also run
// by the destructor while initialised). GUI thread only.
#include <QObject>
#include <QPointer>

namespace Talvix {

class CControlPanelManager;

class CInitGuiObject : public QObject
{
    Q_OBJECT

public:
    explicit CInitGuiObject(QObject *pParent = nullptr) : QObject(pParent) {}
    ~CInitGuiObject() override;

    // Once; later calls do nothing until Uninit.
    void Init();
    void Uninit();
    bool IsInited() const { return m_bInited; }

    // The control-panel model while initialised; null otherwise.
    static CControlPanelManager *GetControlPanelManager();

private:
    bool m_bInited = false;
};

} // namespace Talvix
