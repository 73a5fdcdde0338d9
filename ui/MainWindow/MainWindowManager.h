#pragma once
// The holder of the main window: the window registers itself, and the
// dialogs that must sit on it (the lock and unlock bars among them) take it
// as their parent. Reached through Widgetry::CUiSingleton<CMainWindowManager>;
// GUI thread only.
#include <QPointer>
#include <QWidget>

#include "widgetry/UiSingleton.h"

namespace Talvix {

class CMainWindowManager : public Widgetry::CUiSingleton<CMainWindowManager>
{
    friend class Widgetry::CUiSingleton<CMainWindowManager>;

public:
    // The window is not owned: it is forgotten when it is destroyed.
    void SetMainWindow(QWidget *pMainWindow) { m_pMainWindow = pMainWindow; }
    // Null until a window registers, and after it is gone.
    QWidget *GetMainWindow() const { return m_pMainWindow.data(); }

private:
    CMainWindowManager() = default;

    QPointer<QWidget> m_pMainWindow;
};

} // namespace Talvix
