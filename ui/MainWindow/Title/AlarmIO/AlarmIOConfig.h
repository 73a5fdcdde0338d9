#pragma once
// The alarm outputs of one device, read and switched through the device SDK
// with the login id its device object hands out: what outputs it has (its
// own, called analog, and those of the IP devices it has connected) and
// whether each is on. Neither object logs in or out; both run on the GUI
// thread.
//
// Output numbers: analog outputs from 0 in device order, IP alarm outputs
// 32 + their place in the device's IP alarm-output table (32 to 95).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QObject>

#include "widgetry/UiSingleton.h"

namespace talvix {
class IBaseAbstractDevice;
}

// One alarm output and the configuration record the device gave for it.
struct AlarmOutConfigParam
{
    int32_t index = 0;         // the output number
    int32_t isIp = 0;          // 0 analog, 1 IP alarm output
    int32_t ipAlarmOutNo = 0;  // IP: the output's number on its IP device; analog: the output number
    int32_t ipDeviceIndex = 0; // IP: the IP device's number from 0; analog: the output number
    uint8_t config[280] = {};  // the device's record, carried whole
};
static_assert(sizeof(AlarmOutConfigParam) == 296, "alarm-output record keeps its size");
static_assert(offsetof(AlarmOutConfigParam, config) == 16, "alarm-output record keeps its layout");

namespace Talvix {

class CAlarmOutControllor : public QObject, public Widgetry::CUiSingleton<CAlarmOutControllor>
{
    Q_OBJECT

public:
    CAlarmOutControllor();

    // Empties out and lists the device's outputs: analog ones first, then
    // the IP ones. False, with the records read so far, when a request
    // fails or the device is not logged in; a null device leaves out as it
    // was.
    bool GetDeviceAlarmOut(talvix::IBaseAbstractDevice *pDevice, std::vector<AlarmOutConfigParam> &out);

private:
    int32_t m_nLoginID = -1; // of the device last read
};

class CAlarmOutControlState : public QObject, public Widgetry::CUiSingleton<CAlarmOutControlState>
{
public:
    CAlarmOutControlState();

    // Remembers the device and its login id (also a negative one) and reads
    // the state of every output. False for a null device, a device not
    // logged in or a failed read (then every state reads off).
    bool AttachDevice(talvix::IBaseAbstractDevice *pDevice);
    // The state as last read (0 off); 0 above 95.
    uint8_t GetAlarmOutState(unsigned int nAlarmOut) const;
    // Switch an output of the device last attached. The states read stay as
    // they are until the next AttachDevice. A device refusal is shown as a
    // notice with the device SDK's error text; a number outside 0 to 95 is
    // refused without asking the device.
    bool OpenAlarmOut(int nAlarmOut);
    bool CloseAlarmOut(int nAlarmOut);

private:
    bool SetAlarmOut(int nAlarmOut, int nValue);

    uint8_t m_state[96] = {};
    int32_t m_nLoginID = -1;
    talvix::IBaseAbstractDevice *m_pDevice = nullptr; // not owned
};

} // namespace Talvix
