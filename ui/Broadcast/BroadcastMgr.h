#pragma once
// The devices taking part in the voice broadcast, kept across openings of
// the broadcast dialog. GUI thread only.
#include <map>
#include <string>

#include <QObject>
#include <QVector>

#include "widgetry/UiSingleton.h"

namespace talvix {
class IBaseAbstractDevice;
}

// One device's voice channel in the broadcast.
struct BroadcastEntry
{
    talvix::IBaseAbstractDevice *device = nullptr; // not owned
    int channel = 1;
    bool started = false; // its link is up
    int handle = -1;      // the link's handle; -1 when none
};

class CBroadcastMgr : public QObject, public Widgetry::CUiSingleton<CBroadcastMgr>
{
    Q_OBJECT

public:
    CBroadcastMgr();

    // Replaces the entries of the device and channel by one with these
    // values, at the end. A link of a replaced entry other than handle is
    // dropped: an open link is never forgotten.
    void SetDeviceState(talvix::IBaseAbstractDevice *device, int channel, bool started, int handle);
    // Removes the entries of the device and channel, dropping their links.
    void RemoveDevice(talvix::IBaseAbstractDevice *device, int channel);
    bool ContainsDevice(talvix::IBaseAbstractDevice *device, int channel) const;
    // The entry of the device and channel; false when none.
    bool FindDevice(talvix::IBaseAbstractDevice *device, int channel, BroadcastEntry *entry) const;
    QVector<BroadcastEntry> GetDevices() const { return m_devices; }

    // The name of the device whose link handle was dropped, until its
    // result comes (then taken); empty when unknown.
    std::string TakeDroppedName(int handle);

    // Whether the two stand for one device: equal addresses and equal
    // operation 4.
    static bool IsSameDevice(talvix::IBaseAbstractDevice *a, talvix::IBaseAbstractDevice *b);

private:
    void DropLink(talvix::IBaseAbstractDevice *device, int handle);

    QVector<BroadcastEntry> m_devices;
    std::map<int, std::string> m_dropped; // handle -> device name
};
