/*
 * Carries out the cloud login step by step, waits for the device list that follows it, and loads
 * the list of regions. The login sets its parameters, obtains a token and platform address, reads
 * the user information and only then hands the account to the device manager; each step needs the
 * one before it. The device list comes later through an account event, so the wait merely polls a
 * flag owned by the caller. Account objects are borrowed from the device manager and given back
 * after use.
 */
#include "SkyvaneLogin.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <QCoreApplication>

#include "endpointgate/EndpointGate.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/ComboBox.h"
#include "widgetry/TextConvert.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/Wait.h"
#include "widgetry/WaitWatcher.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/Error.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

const char kLoadingPicture[] = ":/Talvix/Dialog/Images/Public/Control/Dialog/Loading.gif";
// Zero stands for the default limit. Atomic because the task body reads it through LimitMs,
// possibly on another thread than the one setting it.
std::atomic<int> g_limitMs{0};

Zezoz::CLog *Log()
{
    return Zezoz::CSingleton<Zezoz::CLog>::Instance();
}

ViewBroker::CPublicClientController *Controller()
{
    return ViewBroker::CPublicClientController::Instance();
}

QString Processing()
{
    return QCoreApplication::translate("Talvix::CNLAccountLogin", "Processing...");
}

// The wait's task body: polls the flag until it is set or the bound passes.
class CListWaitTask
{
public:
    // Keeps a reference, so the flag has to outlive the task.
    explicit CListWaitTask(std::atomic<bool> &flag) : m_flag(flag) {}
    void Run()
    {
        // The steady clock is not moved by changes of the system time, which would otherwise
        // shorten or stretch the wait.
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::milliseconds(CDeviceListWait::LimitMs());
        // The flag is tested before the time, so a list that came during the last pause does not
        // count as timed out. With the defaults of 30000 and 200 ms that is about 150 polls, and
        // the end can come up to one pause late.
        while (!m_flag.load()) {
            if (std::chrono::steady_clock::now() - start >= limit) {
                m_timedOut = true;
                return;
            }
            Widgetry::qWait(CDeviceListWait::kPollMs);
        }
    }
    bool TimedOut() const { return m_timedOut; }

private:
    std::atomic<bool> &m_flag;
    bool m_timedOut = false;
};

} // namespace

talvix::IAbstractDeviceManager *ZoduDeviceManager()
{
    ViewBroker::CPublicClientController *controller = Controller();
    return controller ? controller->GetZoduDeviceManager() : nullptr;
}

bool ObserveSkyvaneAccount(talvix::IAbstractSkyvaneAccountObserver *pObserver, bool bAdd, std::string *pName)
{
    talvix::IAbstractDeviceManager *manager = ZoduDeviceManager();
    talvix::IAbstractSkyvaneAccount *account = manager ? manager->AcquireCloudAccount() : nullptr;
    if (account == nullptr)
        return false;
    if (bAdd) {
        // The name is read before the observer is added: it gives the state at the start, and the
        // observer reports what changes afterwards.
        const std::string name = account->GetAccountName();
        if (pName != nullptr)
            *pName = name;
        account->AddObserver(pObserver);
    } else {
        account->RemoveObserver(pObserver);
    }
    // Both branches come through here, so every account acquired above is released.
    manager->ReleaseCloudAccount(account);
    return true;
}

bool IsChineseClient()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientLanguage() ==
           kChineseLanguage;
}

bool RunSkyvaneLogin(const QString *pAreaId, QWidget *pNoticeOwner, std::string &strUserName)
{
#define kSignatureLogin "bool Talvix::RunSkyvaneLogin(const QString *, QWidget *, std::string &)"
    // Cleared first, so each false return leaves an empty name.
    strUserName.clear();
    const bool chinese = IsChineseClient();
    talvix::IAbstractDeviceManager *manager = ZoduDeviceManager();
    if (manager == nullptr)
        return false;
    if (!chinese && pAreaId != nullptr)
        NetSkyvaneSetLoginParams(SKYVANE_PARAM_AREA, pAreaId->toStdString());
    const int versionType = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetVersionType();
    // The condition groups as (versionType != 0 || chinese). Version type 0 gives "TalvixStandard"
    // on a non-Chinese client but "Talvix" on a Chinese one.
    NetSkyvaneSetLoginParams(SKYVANE_PARAM_FLAVOUR, versionType != 0 || chinese ? "Talvix" : "TalvixStandard");

    dal::CSkyvaneOpenSdkDataComm *comm = Zezoz::CSingleton<dal::CSkyvaneOpenSdkDataComm>::Instance();
    std::string token;
    comm->Mid_Login(token);
    if (token.empty()) {
        // The account dialog keeps a wrong password to itself (it says so
        // and asks again): without a token the operator closed it.
        Log()->Info("[Skyvane]", "Cloud login cancelled by the operator.",
                    ZEZOZ_LOCATION("ui/MainWindow/ZoduLink/SkyvaneLogin", kSignatureLogin));
        return false;
    }
    const std::string platform = NetSkyvaneGetLoginRspParams(SKYVANE_RSP_PLATFORM);
    if (platform.empty()) {
        // From here on every exit overwrites the local token first.
        std::fill(token.begin(), token.end(), '\0');
        Log()->Error("[Skyvane]", "Failed to get area domain.",
                     ZEZOZ_LOCATION("ui/MainWindow/ZoduLink/SkyvaneLogin", kSignatureLogin));
        return false;
    }
    // Address and token are set before the user information is asked for, which is the first
    // request made with them.
    NetSkyvaneSetPlatformAddr(platform);
    NetSkyvaneSetAccessToken(token);

    tagSkyvaneUserInfo info;
    if (!comm->GetUserInfo(info)) {
        std::fill(token.begin(), token.end(), '\0');
        // The text, with the controller's error information, is put together before the logout, so
        // that a call made there cannot replace the error being reported.
        const QString text =
            QCoreApplication::translate("Talvix::CNLAccountLogin", "Geting %1 user information failed.")
                .arg(Controller()->GetSkyvaneTrans()) +
            Controller()->GetErrorInfo();
        ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(text, pNoticeOwner);
        LogoutSkyvaneAccount();
        return false;
    }
    // The record holds a second copy of the token, which is why two strings are overwritten: the
    // local one now, the record's once SetCloudAccount has returned.
    talvix::CloudAccountRecord record{platform, info.strUserName, token};
    std::fill(token.begin(), token.end(), '\0');
    manager->SetCloudAccount(record);
    std::fill(record.strAccessToken.begin(), record.strAccessToken.end(), '\0');
    strUserName = info.strUserName;
    return true;
}

void LogoutSkyvaneAccount()
{
    talvix::IAbstractDeviceManager *manager = ZoduDeviceManager();
    if (manager == nullptr)
        return;
    talvix::IAbstractSkyvaneAccount *account = manager->AcquireCloudAccount();
    if (account == nullptr)
        return;
    account->Logout();
    manager->ReleaseCloudAccount(account);
}

void CDeviceListWait::SetLimitForTest(int nLimitMs)
{
    g_limitMs.store(nLimitMs);
}

// Negative limits fall back to the default just as 0 does.
int CDeviceListWait::LimitMs()
{
    const int limit = g_limitMs.load();
    return limit > 0 ? limit : kDefaultLimitMs;
}

// The caller clears the flag beforehand. Running out of time only writes a log entry: the account
// stays logged in, and a list arriving later is still handled by the event slot.
void WaitForDeviceList(std::atomic<bool> &bDeviceListArrived, QWidget *pParent)
{
#define kSignatureWait "void Talvix::WaitForDeviceList(std::atomic<bool> &, QWidget *)"
    // The task lives on this stack frame, so the call below must not return before Run has ended.
    CListWaitTask task(bDeviceListArrived);
    Widgetry::CUiSingleton<Widgetry::CWaitWatcher>::Instance()->WaitWithChaseDialog(
        &task, &CListWaitTask::Run, pParent, QString::fromLatin1(kLoadingPicture), Processing());
    if (task.TimedOut())
        Log()->Warn("[Skyvane]", "The device list of the cloud account did not arrive in time.",
                    ZEZOZ_LOCATION("ui/MainWindow/ZoduLink/SkyvaneLogin", kSignatureWait));
}

void CAreaList::FetchAreaList()
{
    nErrorModule = 0;
    nErrorCode = 0;
    areas.clear();
    CSkyvaneDDNS ddns;
    if (!ddns.GetAreaList(areas)) {
        // Read right after the failed call and kept in the members, because Load builds its notice
        // later and the fetch may have run on another thread.
        const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
        nErrorModule = error.module;
        nErrorCode = error.code;
    }
}

bool CAreaList::Load(Widgetry::CComboBox *pCombo, QWidget *pParent)
{
    if (CSkyvaneDDNS::AreaListGeted())
        FetchAreaList();
    else
        Widgetry::CUiSingleton<Widgetry::CWaitWatcher>::Instance()->WaitWithChaseDialog(
            this, &CAreaList::FetchAreaList, Widgetry::GetIndependentWindow(pParent),
            QString::fromLatin1(kLoadingPicture), Processing());
    // A fetch that succeeds with no areas also counts as a failure, with module and code both 0.
    // The combo is not yet touched at this point.
    if (areas.empty()) {
        const QString text =
            QCoreApplication::translate("Talvix::CRegionSelectWidget", "Failed to get the area list.") +
            Controller()->GetErrorInfoByCode(nErrorModule, nErrorCode);
        ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(text, Widgetry::GetIndependentWindow(pParent));
        return false;
    }
    pCombo->clear();
    // Compares the names as stored, before conversion, so capitals sort ahead of small letters:
    // "Zone" comes before "area".
    std::sort(areas.begin(), areas.end(),
              [](const CSkyvaneDDNS::tagAreaInfo &a, const CSkyvaneDDNS::tagAreaInfo &b) {
                  return a.strName < b.strName;
              });
    for (const CSkyvaneDDNS::tagAreaInfo &area : areas) {
        const QString name = Widgetry::ConvertToUnicode(area.strName);
        // The id is stored as an unsigned variant, the type the region popup reads back with
        // toUInt.
        pCombo->AddItem(name, name, QVariant(static_cast<uint>(area.dwAreaId)));
    }
    // Exact and case-sensitive, so "usa" does not match; findText then returns -1 and the current
    // item stays as it is.
    const int usa = pCombo->findText(QStringLiteral("USA"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (usa >= 0)
        pCombo->setCurrentIndex(usa);
    return true;
}

} // namespace Talvix
