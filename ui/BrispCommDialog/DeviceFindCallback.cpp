/*
 * Turns a report of the discovery library into a CBrispEvent and posts it to the object passed as
 * pUser, so the receiver handles it in its own thread. Reports without any readable text or with
 * an unknown result code are dropped. The rest are copied into a zeroed record, whose zero bytes
 * the address copies rely on.
 */
#include "DeviceFindCallback.h"

#include <cstring>
#include <new>

#include <QCoreApplication>
#include <QObject>

#include "BrispEvent.h"

namespace BrispCommDialog {

namespace {

// A report text counts as readable when a zero lies within this many bytes
// from its start (reaching into the fields behind it).
constexpr size_t kReadableSpan = 64;
// The assertion below covers szBootTime alone; a field lying further back in the report would need
// its own.
constexpr size_t kTextFields[] = {
    offsetof(BrispDiscoveryRecord, szSerialNO),        offsetof(BrispDiscoveryRecord, szMAC),
    offsetof(BrispDiscoveryRecord, szIPv4Address),     offsetof(BrispDiscoveryRecord, szIPv4SubnetMask),
    offsetof(BrispDiscoveryRecord, szSoftwareVersion), offsetof(BrispDiscoveryRecord, szDSPVersion),
    offsetof(BrispDiscoveryRecord, szBootTime),
};
static_assert(offsetof(BrispDiscoveryRecord, szBootTime) + kReadableSpan <= sizeof(BrispDiscoveryRecord),
              "the readability test stays inside the report");
// The IPv4 address and mask are read as text of at most this many
// characters (again reaching into the fields behind them).
constexpr size_t kAddressChars = 19;
static_assert(offsetof(BrispDiscoveryRecord, szIPv4SubnetMask) + kAddressChars <= sizeof(BrispDiscoveryRecord),
              "the address texts stay inside the report");

// One readable field is enough to accept the whole report; the others may still lack a terminator.
bool AnyTextReadable(const char *report)
{
    for (size_t offset : kTextFields)
        if (std::memchr(report + offset, '\0', kReadableSpan))
            return true;
    return false;
}

// Copies the full width without looking for a zero, so the result may be unterminated until the
// event's copy cuts it.
template <size_t N, size_t M>
void CopyBytes(char (&dst)[N], const char (&src)[M])
{
    static_assert(M <= N, "the report field fits the record field");
    std::memcpy(dst, src, M);
}

template <size_t N>
void CopyAddressText(char (&dst)[N], const char *src)
{
    static_assert(kAddressChars < N, "room for the terminator");
    std::memcpy(dst, src, strnlen(src, kAddressChars));
}

} // namespace

void DeviceFindCallback(const BrispDiscoveryRecord *pDeviceInfo, void *pUser)
{
    if (!pDeviceInfo || !pUser)
        return;
    const char *report = reinterpret_cast<const char *>(pDeviceInfo);
    if (!AnyTextReadable(report))
        return;

    BRISP_DEVICE_INFO_V20 record;
    std::memset(static_cast<void *>(&record), 0, sizeof record);
    int kind;
    // Results 1 and 4 both add a device. An unknown code returns before anything is allocated.
    switch (pDeviceInfo->dwResult) {
    case 1:
    case 4:
        kind = kBrispEventAdd;
        break;
    case 2:
        kind = kBrispEventUpdate;
        break;
    case 3:
        kind = kBrispEventRemove;
        break;
    default:
        return;
    }

    CopyBytes(record.szSerialNO, pDeviceInfo->szSerialNO);
    CopyBytes(record.szMAC, pDeviceInfo->szMAC);
    // A removal carries only serial number and MAC; everything else, byValid included, stays zero.
    if (kind != kBrispEventRemove) {
        CopyAddressText(record.szIPv4Address, report + offsetof(BrispDiscoveryRecord, szIPv4Address));
        CopyAddressText(record.szIPv4SubNetMask, report + offsetof(BrispDiscoveryRecord, szIPv4SubnetMask));
        record.dwDeviceType = pDeviceInfo->dwDeviceType;
        record.dwPort = pDeviceInfo->dwPort;
        CopyBytes(record.szDeviceSoftwareVersion, pDeviceInfo->szSoftwareVersion);
        CopyBytes(record.szDSPVersion, pDeviceInfo->szDSPVersion);
        CopyBytes(record.szBootTime, pDeviceInfo->szBootTime);
        CopyBytes(record.szDevDesc, pDeviceInfo->szDevDesc);
        CopyBytes(record.szIPv4Gateway, pDeviceInfo->szIPv4Gateway);
        CopyBytes(record.szIPv6Address, pDeviceInfo->szIPv6Address);
        CopyBytes(record.szIPv6Gateway, pDeviceInfo->szIPv6Gateway);
        record.byIPv6MaskLen = pDeviceInfo->byIPv6MaskLen;
        record.bySupport = pDeviceInfo->bySupport;
        record.byDhcpEnabled = pDeviceInfo->byDhcpEnabled;
        record.byGatewayValid = pDeviceInfo->byGatewayValid;
        record.dwHttpPort = pDeviceInfo->wHttpPort;
        record.byActivated = pDeviceInfo->byActivated;
        record.bySupport1 = pDeviceInfo->bySupport1;
        record.bySupportCloud = pDeviceInfo->bySupportCloud;
        record.byCloudEnabled = pDeviceInfo->byCloudEnabled;
        record.byCodeModifiable = pDeviceInfo->byCodeModifiable;
        record.byValid = 1;
    }

    // The texts copied as bytes are cut to their widths by the event's copy.
    CBrispEvent *event = new (std::nothrow) CBrispEvent(kind, &record);
    if (!event)
        return;
    // The queue takes ownership, so the event must not be touched or deleted afterwards. pUser
    // must have been a QObject pointer when it became void*, because this cast cannot adjust the
    // address of another base class.
    QCoreApplication::postEvent(static_cast<QObject *>(pUser), event, Qt::NormalEventPriority);
}

} // namespace BrispCommDialog
