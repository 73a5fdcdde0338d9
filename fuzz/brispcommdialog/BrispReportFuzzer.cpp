// Discovery reports come from the network: any bytes as a report must give
// no event or one event of kind 1 to 3 whose texts all end within their
// fields; any bytes as a device record must copy to a record whose texts do.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QCoreApplication>
#include <QObject>

#include "BrispEvent.h"
#include "DeviceFindCallback.h"

namespace {

using BrispCommDialog::BRISP_DEVICE_INFO_V20;
using BrispCommDialog::CBrispEvent;

template <size_t N>
void CheckText(const char (&field)[N])
{
    if (!std::memchr(field, '\0', N))
        __builtin_trap();
}

void CheckTexts(const BRISP_DEVICE_INFO_V20 &r)
{
    CheckText(r.szSerialNO);
    CheckText(r.szMAC);
    CheckText(r.szIPv4Address);
    CheckText(r.szIPv4SubNetMask);
    CheckText(r.szIPv4Gateway);
    CheckText(r.szIPv6Address);
    CheckText(r.szIPv6Gateway);
    CheckText(r.szDeviceSoftwareVersion);
    CheckText(r.szDSPVersion);
    CheckText(r.szBootTime);
    CheckText(r.szDevDesc);
}

class Receiver : public QObject
{
public:
    int events = 0;

protected:
    void customEvent(QEvent *e) override
    {
        if (e->type() != CBrispEvent::kType)
            __builtin_trap();
        const auto *event = static_cast<const CBrispEvent *>(e);
        if (event->m_iKind < 1 || event->m_iKind > 3)
            __builtin_trap();
        CheckTexts(event->m_stDeviceInfo);
        ++events;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Posted events need the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BrispDiscoveryRecord report;
    std::memset(&report, 0, sizeof report);
    std::memcpy(&report, data, std::min(size, sizeof report));
    Receiver receiver;
    BrispCommDialog::DeviceFindCallback(&report, static_cast<QObject *>(&receiver));
    BrispCommDialog::DeviceFindCallback(nullptr, static_cast<QObject *>(&receiver));
    BrispCommDialog::DeviceFindCallback(&report, nullptr);
    QCoreApplication::sendPostedEvents(&receiver, 0);
    if (receiver.events > 1)
        __builtin_trap();

    BRISP_DEVICE_INFO_V20 source;
    std::memcpy(static_cast<void *>(&source), data, std::min(size, sizeof source));
    BRISP_DEVICE_INFO_V20 copy;
    copy.CopyFrom(source);
    CheckTexts(copy);
    // The numbers and bytes, up to the record's tail padding.
    constexpr size_t numbers = offsetof(BRISP_DEVICE_INFO_V20, byCodeModifiable) + 1 -
                               offsetof(BRISP_DEVICE_INFO_V20, dwDeviceType);
    if (std::memcmp(&copy.dwDeviceType, &source.dwDeviceType, numbers) != 0)
        __builtin_trap();
    return 0;
}
