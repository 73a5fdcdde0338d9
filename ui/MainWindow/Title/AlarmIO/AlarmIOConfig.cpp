/*
 * Reads through the device SDK which alarm outputs a device has and whether each is on, and
 * switches a single one. CAlarmOutControllor builds the list with one configuration request per
 * output, while CAlarmOutControlState holds a snapshot that AttachDevice fills and
 * GetAlarmOutState answers from. Both count outputs the same way, so the index of a listed record
 * can be handed straight to the state object. AttachDevice must run before a switch, because the
 * switch goes to the login id stored there.
 */
#include "AlarmIOConfig.h"

#include <cstring>

#include "DeviceManagerInterface.h"
#include "devlink/DevlinkSDK.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

const char kLogger[] = "Talvix.AlarmIOConfig";
#define kSource "ui/MainWindow/Title/AlarmIO/AlarmIOConfig"

// The IP table's entry 0 is output 32 and its entry 5 is output 37.
constexpr int kIpAlarmOutBase = 32;
// The last index of m_state, which has 96 bytes; both range checks below depend on the two
// agreeing.
constexpr unsigned int kMaxAlarmOut = 95;

bool GetConfig(int loginID, unsigned int command, int channel, void *buffer, unsigned int size)
{
    unsigned int returned = 0;
    return DLK_GetDVRConfig(loginID, command, channel, buffer, size, &returned) != 0;
}

// The text goes through "%s", so a percent sign in it is not taken for a format. The location
// names GetDeviceAlarmOut, so the helper suits calls from there.
void LogError(const char *text)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(kLogger, Zezoz::FormatLogText("%s", text),
                                                      ZEZOZ_LOCATION(kSource, "bool Talvix::CAlarmOutControllor::GetDeviceAlarmOut(IBaseAbstractDevice *, std::vector<AlarmOutConfigParam> &)"));
}

} // namespace

CAlarmOutControllor::CAlarmOutControllor() = default;

bool CAlarmOutControllor::GetDeviceAlarmOut(talvix::IBaseAbstractDevice *pDevice,
                                            std::vector<AlarmOutConfigParam> &out)
{
    if (pDevice == nullptr)
        return false;
    out.clear();
    m_nLoginID = pDevice->GetLoginID();
    if (m_nLoginID < 0)
        return false;

    uint8_t config[DLK_ALARMOUTCFG_V30_SIZE] = {};
    uint8_t deviceConfig[DLK_DEVICECFG_V40_SIZE] = {};
    // Asked first, because the answer holds both the number of analog outputs and the flag that
    // decides whether the IP table is requested.
    if (!GetConfig(m_nLoginID, DLK_GET_DEVICECFG_V40, -1, deviceConfig, sizeof deviceConfig)) {
        LogError("DevlinkSDK: Get Device Configuration Failed.");
        return false;
    }
    const int analog = deviceConfig[DLK_DEVICECFG_ALARMOUT_NUM];
    for (int i = 0; i < analog; ++i) {
        if (!GetConfig(m_nLoginID, DLK_GET_ALARMOUTCFG_V30, i, config, sizeof config)) {
            LogError("DevlinkSDK: Get Device Alarmout Configuration Failed.");
            return false;
        }
        AlarmOutConfigParam param;
        param.index = i;
        param.isIp = 0;
        param.ipAlarmOutNo = i;
        param.ipDeviceIndex = i;
        // The length is that of the SDK record, which must not exceed the 280 bytes of
        // param.config.
        std::memcpy(param.config, config, sizeof config);
        out.push_back(param);
    }

    // Zeroed, so that a device without the flag leaves an empty first entry: the count stays 0 and
    // the analog outputs alone are a success.
    uint8_t table[DLK_IPALARMOUTCFG_SIZE] = {};
    if (deviceConfig[DLK_DEVICECFG_IPALARMOUT_FLAG] != 0 &&
        !GetConfig(m_nLoginID, DLK_GET_IPALARMOUTCFG, 0, table, sizeof table))
        return false;
    // The table's entries run from the first up to the first empty one.
    int count = 0;
    // The limit is tested before the entry is read, which keeps the read inside the table. First
    // bytes 1, 1, 2, 0 give a count of 3, hence outputs 32 to 34.
    while (count < DLK_MAX_IP_ALARMOUT && table[DLK_IPALARMOUT_HEAD + DLK_IPALARMOUT_ENTRY * count] != 0)
        ++count;
    for (int k = 0; k < count; ++k) {
        if (!GetConfig(m_nLoginID, DLK_GET_ALARMOUTCFG_V30, kIpAlarmOutBase + k, config, sizeof config)) {
            LogError("DevlinkSDK: Get Device Alarmout Configuration Failed.");
            return false;
        }
        const uint8_t *entry = table + DLK_IPALARMOUT_HEAD + DLK_IPALARMOUT_ENTRY * k;
        AlarmOutConfigParam param;
        param.index = kIpAlarmOutBase + k;
        param.isIp = 1;
        param.ipAlarmOutNo = entry[1];
        // The table counts IP devices from 1, as 0 marks an empty entry. A third entry starting 2,
        // 1 becomes index 34, ipDeviceIndex 1 and ipAlarmOutNo 1.
        param.ipDeviceIndex = entry[0] - 1;
        std::memcpy(param.config, config, sizeof config);
        out.push_back(param);
    }
    return true;
}

CAlarmOutControlState::CAlarmOutControlState() = default;

bool CAlarmOutControlState::AttachDevice(talvix::IBaseAbstractDevice *pDevice)
{
    if (pDevice == nullptr)
        return false;
    m_pDevice = pDevice;
    m_nLoginID = pDevice->GetLoginID();
    if (m_nLoginID < 0)
        return false;
    // Wiped before the request, so a failed read does not leave the states of the device attached
    // earlier.
    std::memset(m_state, 0, sizeof m_state);
    DLK_ALARMOUTSTATUS_V30 state;
    std::memset(&state, 0, sizeof state);
    if (!DLK_GetAlarmOut_V30(m_nLoginID, &state))
        return false;
    std::memcpy(m_state, state.Output, sizeof m_state);
    return true;
}

uint8_t CAlarmOutControlState::GetAlarmOutState(unsigned int nAlarmOut) const
{
    // A negative number converted to unsigned becomes very large, so it reads as 0 too.
    return nAlarmOut > kMaxAlarmOut ? 0 : m_state[nAlarmOut];
}

bool CAlarmOutControlState::OpenAlarmOut(int nAlarmOut)
{
    return SetAlarmOut(nAlarmOut, 1);
}

bool CAlarmOutControlState::CloseAlarmOut(int nAlarmOut)
{
    return SetAlarmOut(nAlarmOut, 0);
}

bool CAlarmOutControlState::SetAlarmOut(int nAlarmOut, int nValue)
{
    if (nAlarmOut < 0 || static_cast<unsigned int>(nAlarmOut) > kMaxAlarmOut)
        return false;
    if (DLK_SetAlarmOut(m_nLoginID, nAlarmOut, nValue))
        return true;
    // Fetched straight after the refusal, since a further SDK call could replace the code.
    const int code = static_cast<int>(DLK_GetLastError());
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    const QString text = controller != nullptr ? controller->GetErrorInfoByCode(1, code)
                                               : ViewBroker::CErrorInfo::GetErrorInfoByLastError(1, code);
    ViewBroker::CInformationMgr::ShowFailureAndAddEvent(text, Widgetry::GetParentWindow(this));
    return false;
}

} // namespace Talvix
