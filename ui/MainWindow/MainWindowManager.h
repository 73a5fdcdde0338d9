#pragma once
// The holder of the main window and the way in for view requests: the
// window registers itself, and the dialogs that must sit on it (the lock
// and unlock bars among them) take it as their parent. A view request names
// a view by (frame ID, plug-in PID): a dialog entry runs modally on the main
// window, any other view is announced to the window that hosts it, and a
// further view of a plug-in opens in a new auxiliary window. Reached through
// Widgetry::CUiSingleton<CMainWindowManager>; GUI thread only.
#include <QPointer>
#include <QString>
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

    // Serves a view request; a view that cannot be found, or no window to
    // host it, ends the request silently.
    void ShowView(const QString &strFrameID, const QString &strPluginPID);
    // Has the plug-in make a further view and opens it in a new auxiliary
    // window, centred on the screen when bCenter is set and a desktop is
    // available, else next to the mouse pointer. A view without widget, or
    // one that is not enabled, opens nothing.
    void ShowAuxiliaryView(const QString &strPluginPID, bool bCenter);
    // Opens a new auxiliary drag frame on the main window, hands it the
    // request for a new frame, places it as ShowAuxiliaryView does and
    // shows it at 1024 x 768. The frame deletes itself when closed.
    void ShowViewInNewFrame(const QString &strFrameID, const QString &strPluginPID, bool bCenter);

private:
    CMainWindowManager() = default;

    QPointer<QWidget> m_pMainWindow;
};

} // namespace Talvix
