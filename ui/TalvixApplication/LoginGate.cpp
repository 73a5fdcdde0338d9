// The start-up gate: automatic login, or the login window; and what it
// reads of table ClientPassword in "System".
#include "TalvixApplication.h"

#include <QDialog>

#include "ClientPropertyMgr.h"
#include "LoginFrameSeam.h"
#include "SettingsInterface.h"
#include "StartUpLog.h"
#include "SystemManager.h"
#include "endpointgate/EndpointGate.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Singleton.h"

namespace Talvix {

#define kSource "ui/TalvixApplication/TalvixApplication"
#define kShowLoginSignature "bool Talvix::CTalvixApplication::ShowLogin(void)"

namespace {

// A connection of its own to "System", closed on every way out.
class CSystemConnection
{
public:
    CSystemConnection() { m_conn.Open(Zezoz::FileUtil::GetCurExeDirUtf8() + "System", true, std::string()); }
    ~CSystemConnection() { m_conn.Close(); }
    TableStore::CSQRuda3Conn &operator*() { return m_conn; }
    TableStore::CSQRuda3Conn *operator->() { return &m_conn; }

private:
    TableStore::CSQRuda3Conn m_conn;
};

std::string DatabaseError(const char *what, const TableStore::CSQlite3Error &e)
{
    return Zezoz::FormatLogText("%s: error code: %d, error message: %s", what, e.GetErrorCode(),
                                e.GetErrorMessage());
}

} // namespace

bool CTalvixApplication::ShowLogin()
{
    m_pLoginFrame = CreateLoginFrame();
    if (m_pLoginFrame)
        connect(m_pLoginFrame->GetDialog(), SIGNAL(SignalLauguageUpdate()), this, SLOT(OnUpdateLauauge()));

    if (TryAutoLogin())
        return true;
    if (m_bClientPasswordUnreadable) {
        // Never taken as "no password yet": the gate stays closed.
        Widgetry::CWarningDlg::ShowMessageInfo(GetProductName(), tr("The client password could not be read."));
        return false;
    }
    if (!m_pLoginFrame) {
        if (!m_bNoClientPassword)
            return false;
        StartUpWarn("No client password is set yet and no login window is built; the start-up goes on.",
                    ZEZOZ_LOCATION(kSource, kShowLoginSignature));
        return true;
    }
    if (m_bNoClientPassword) {
        m_pLoginFrame->SetLoginMode(0);
        m_pLoginFrame->OnHideLoginTip();
    } else {
        m_pLoginFrame->SetLoginMode(1);
    }
    if (m_pLoginFrame->GetDialog()->exec() != QDialog::Accepted)
        return false;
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

bool CTalvixApplication::IsClientPasswordEmpty()
{
    int count = 0;
    bool read = false;
    try {
        CSystemConnection conn;
        TableStore::CSQRuda3Recordset rs;
        conn->Execute("SELECT COUNT(*) FROM ClientPassword", rs);
        read = !rs.IsEOF();
        count = rs.GetInt(0);
    } catch (const TableStore::CSQlite3Error &e) {
        StartUpError(DatabaseError("Failed to read the client password", e),
                     ZEZOZ_LOCATION(kSource, "bool Talvix::CTalvixApplication::IsClientPasswordEmpty(void)"));
    }
    m_bClientPasswordUnreadable = !read;
    m_bNoClientPassword = read && count == 0;
    return m_bNoClientPassword;
}

bool CTalvixApplication::TryAutoLogin()
{
    if (IsClientPasswordEmpty() || m_bClientPasswordUnreadable)
        return false;
    talvix::ISystemConfig *settings = Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
    if (settings == nullptr || !settings->GetAutoLoginFromDB())
        return false;
    // The stored password stays as it is: only the two flags change.
    try {
        CSystemConnection conn;
        conn->Execute("UPDATE ClientPassword SET IsFirstLogin = ?, AutoLogin = ?", TableStore::CBindings{0, 1});
    } catch (const TableStore::CSQlite3Error &e) {
        StartUpError(DatabaseError("Failed to record the automatic login", e),
                     ZEZOZ_LOCATION(kSource, "bool Talvix::CTalvixApplication::TryAutoLogin(void)"));
        return false;
    }
    return true;
}

} // namespace Talvix
