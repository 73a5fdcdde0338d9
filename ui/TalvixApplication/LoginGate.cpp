// The start-up gate: automatic login, or the login window; and what it
// reads and writes of the client password through the password store.
#include "TalvixApplication.h"

#include <QDialog>

#include "ClientPasswordStore.h"
#include "ClientPropertyMgr.h"
#include "LoginFrameSeam.h"
#include "RunAid.h"
#include "SettingsInterface.h"
#include "StartUpLog.h"
#include "SystemManager.h"
#include "endpointgate/EndpointGate.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/Singleton.h"

namespace Talvix {

#define kSource "ui/TalvixApplication/LoginGate"

// Gets its answer in stages: automatic login first, then the refusal for an unreadable password
// table, then the login window, whose mode depends on m_bNoClientPassword. The window is made
// before the automatic login is tried, and is not run when that succeeds.
bool CTalvixApplication::ShowLogin()
{
    m_pLoginFrame = CreateLoginFrame();
    if (m_pLoginFrame)
        connect(m_pLoginFrame->GetDialog(), SIGNAL(SignalLauguageUpdate()), this, SLOT(OnUpdateLauauge()));

    // This call also sets m_bClientPasswordUnreadable and m_bNoClientPassword through
    // IsClientPasswordEmpty(), so it must come before the tests below.
    if (TryAutoLogin())
        return true;
    if (m_bClientPasswordUnreadable) {
        // Never taken as "no password yet": the gate stays closed.
        Widgetry::CWarningDlg::ShowMessageInfo(GetProductName(), tr("The client password could not be read."));
        return false;
    }
    // Tested only after the automatic login, which can therefore succeed even when the factory
    // made no window.
    if (!m_pLoginFrame)
        return false;
    if (m_bNoClientPassword) {
        m_pLoginFrame->SetLoginMode(0);
        m_pLoginFrame->OnHideLoginTip();
    } else {
        m_pLoginFrame->SetLoginMode(1);
    }
    // The lambdas keep these raw pointers, so m_pLoginFrame must not be replaced while the dialog
    // runs.
    ILoginFrame *frame = m_pLoginFrame.get();
    QDialog *dialog = frame->GetDialog();
    CRunAid::CloseAfterFirstPaint(
        dialog,
        [frame, dialog] {
            return dialog->windowTitle() + QStringLiteral("\nLogin mode: %1 (%2)")
                                               .arg(frame->GetLoginMode())
                                               .arg(frame->GetLoginMode() == 0 ? QStringLiteral("first start")
                                                                               : QStringLiteral("login"));
        },
        [frame] { frame->OnCloseBtnClicked(); });
    if (dialog->exec() != QDialog::Accepted)
        return false;
    // Either condition alone skips the reload: with m_nLanguageType at 1 the start goes on at once
    // even if m_bLanguageUpdated is set.
    if (m_nLanguageType == 1 || !m_bLanguageUpdated)
        return true;

    // The language was changed in the login window.
    LoadConfigFile();
    CClientPropertyMgr::Instance()->LoadLanguage();
    dal::EndpointGateInitParam param;
    param.language = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientLanguage();
    dal::EndpointGateInit(param);
    InitGuiToolKit();
    return true;
}

// A count read as 0 gives true and a count read as 1 gives false. A failed read gives false as
// well, with m_bClientPasswordUnreadable set, so a caller must check that flag before it takes
// false to mean that a password exists.
bool CTalvixApplication::IsClientPasswordEmpty()
{
    const CClientPasswordValue<int> count = CClientPasswordStore().GetRowCount();
    m_bClientPasswordUnreadable = !count.IsRead();
    m_bNoClientPassword = count.IsRead() && count.value == 0;
    if (m_bClientPasswordUnreadable)
        StartUpError("Failed to read the client password table.",
                     ZEZOZ_LOCATION(kSource, "bool Talvix::CTalvixApplication::IsClientPasswordEmpty(void)"));
    return m_bNoClientPassword;
}

bool CTalvixApplication::TryAutoLogin()
{
    // The order matters: the call on the left sets the flag tested on the right.
    if (IsClientPasswordEmpty() || m_bClientPasswordUnreadable)
        return false;
    talvix::ISystemConfig *settings = Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
    if (settings == nullptr || !settings->GetAutoLoginFromDB())
        return false;
    // The stored password stays as it is: only the two flags change.
    if (!CClientPasswordStore().RecordAutoLogin()) {
        // Without the record there is no automatic login; ShowLogin() goes on to the login window.
        StartUpError("Failed to record the automatic login.",
                     ZEZOZ_LOCATION(kSource, "bool Talvix::CTalvixApplication::TryAutoLogin(void)"));
        return false;
    }
    return true;
}

} // namespace Talvix
