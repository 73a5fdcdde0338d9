// The public controller's side of the main window.
#include "viewbroker/PublicClientController.h"

#include "callrecorder/CallRecorder.h"

namespace ViewBroker {

// Null is accepted and forgets the window. SettleZoduDevice hands the pointer kept here to the
// failure message.
void CPublicClientController::SetMainWindowPtr(QWidget *pMainWindow)
{
    CallRecorder::Record("ViewBroker", "CPublicClientController::SetMainWindowPtr",
                         pMainWindow != nullptr ? "set" : "null");
    m_pMainWindow = pMainWindow;
}

// Leaves nothing behind but the recorded call; no state of the controller changes.
void CPublicClientController::UninitAlarmListener()
{
    CallRecorder::Record("ViewBroker", "CPublicClientController::UninitAlarmListener");
}

// The index is kept exactly as given, with no range enforced, and the call itself changes no
// window.
void CPublicClientController::SetPlayWindowScaleTypeFromOptImage(int nIndex)
{
    CallRecorder::Record("ViewBroker", "CPublicClientController::SetPlayWindowScaleTypeFromOptImage",
                         CallRecorder::Args(nIndex));
    m_nPlayWindowScaleType.store(nIndex);
}

} // namespace ViewBroker
