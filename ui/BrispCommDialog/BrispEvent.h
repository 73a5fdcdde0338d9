#pragma once
// The event that carries one discovery report from the discovery library's
// thread to the object that shows it.
#include <atomic>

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
    CBrispEvent &operator=(const CBrispEvent &other);
    ~CBrispEvent() override;

    // The receiving thread calls this before it reads the members. The
    // event is made on the discovery library's thread and handed over
    // through the toolkit's event queue, whose lock race checkers do not
    // see; the constructors publish the members, this takes them.
    const CBrispEvent &Received() const;

    BRISP_DEVICE_INFO_V20 m_stDeviceInfo;
    int m_iKind;

private:
    void Publish();

    std::atomic<bool> m_published{false};
};

} // namespace BrispCommDialog
