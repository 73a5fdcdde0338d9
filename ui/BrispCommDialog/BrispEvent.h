#pragma once
// The event that carries one discovery report from the discovery library's
// thread to the object that shows it.
#include <QEvent>

#include "BrispDeviceInfo.h"

namespace BrispCommDialog {

// Kinds of CBrispEvent.
enum {
    kBrispEventAdd = 1,    // a device appeared: add its row
    kBrispEventUpdate = 2, // a known device's data changed
    kBrispEventRemove = 3, // a device went offline
};

class CBrispEvent : public QEvent
{
public:
    // QEvent::User, the first user event type.
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1000);

    // The record filled by CopyFrom from pDeviceInfo (default when null).
    CBrispEvent(int iKind, const BRISP_DEVICE_INFO_V20 *pDeviceInfo);
    // A default record, kind 1.
    CBrispEvent();
    CBrispEvent(const CBrispEvent &other);
    CBrispEvent &operator=(const CBrispEvent &other) = default;
    ~CBrispEvent() override;

    BRISP_DEVICE_INFO_V20 m_stDeviceInfo;
    int m_iKind;
};

} // namespace BrispCommDialog
