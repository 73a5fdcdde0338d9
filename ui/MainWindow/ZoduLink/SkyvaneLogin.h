#pragma once
// What the cloud account's two login places share: the login sequence up to
// the hand-over of the account to the device manager, the logout, the wait
// for the device list and the area-list procedure of the region choosers.
#include <atomic>
#include <string>
#include <vector>

#include <QString>

#include "DeviceManagerInterface.h"
#include "skyvane/SkyvaneBridge.h"

class QWidget;

namespace Widgetry {
class CComboBox;
}

namespace Talvix {

// The device manager of the UI data controller; null without one (and after
// the plug-ins were released).
talvix::IAbstractDeviceManager *ZoduDeviceManager();

// Registers the observer with the account object (bAdd), reading the
// account's name into *pName when given, or unregisters it; false without a
// device manager or account object.
bool ObserveSkyvaneAccount(talvix::IAbstractSkyvaneAccountObserver *pObserver, bool bAdd,
                           std::string *pName = nullptr);

// The client language that has no region choice and no domain step.
constexpr int kChineseLanguage = 1;
bool IsChineseClient();

// The login sequence: login parameters (area id text unless null or the
// client is Chinese), the cloud login, the platform address and token, the
// user information and SetCloudAccount. True with the user name once the
// device manager has the account; false (logged as the sequence says, a
// notice on pNoticeOwner when the user information fails) otherwise. Does
// nothing without a device manager.
bool RunSkyvaneLogin(const QString *pAreaId, QWidget *pNoticeOwner, std::string &strUserName);

// Logs the cloud account out when there is a device manager handing out the
// account object.
void LogoutSkyvaneAccount();

// How long the device-list wait polls its flag before it gives up.
class CDeviceListWait
{
public:
    static constexpr int kPollMs = 200;
    static constexpr int kDefaultLimitMs = 30000;
    // Test aid: a shorter bound; 0 returns to the default.
    static void SetLimitForTest(int nLimitMs);
    static int LimitMs();
};

// The device-list wait: polls the flag every 200 ms on a pool thread under
// the toolkit's wait dialog and ends once it is set or the bound is reached
// (logged at Warn). The flag is set on the GUI thread by the account event.
void WaitForDeviceList(std::atomic<bool> &bDeviceListArrived, QWidget *pParent);

// The area list of a region chooser and the error of its last fetch.
struct CAreaList
{
    std::vector<CSkyvaneDDNS::tagAreaInfo> areas;
    int nErrorModule = 0;
    int nErrorCode = 0;

    // The fetch: error reset, list emptied, the cloud's list asked for.
    void FetchAreaList();
    // Runs the fetch (at once when the cloud holds the list, else under
    // the wait dialog on pParent's window), then fills the combo: the
    // notice "Failed to get the area list." when the list stays empty
    // (false), else the areas by name in byte order with their ids as data
    // and "USA" current when there is one (true).
    bool Load(Widgetry::CComboBox *pCombo, QWidget *pParent);
};

} // namespace Talvix
