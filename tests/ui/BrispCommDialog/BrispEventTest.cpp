/*
 * Checks two value types: the device record with its bounded copy, and the event that carries such
 * a record through Qt. The record tests use a table of text fields, so a width is taken from the
 * struct itself and not repeated by hand. The event test builds events directly, then builds and
 * destroys them through QMetaType by name, as generic Qt code would.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <QMetaType>

#include "BrispEvent.h"

using namespace BrispCommDialog;

namespace {

// Every text field of the record with its width, for checks over all of them.
struct TextField
{
    const char *name;
    char *(*get)(BRISP_DEVICE_INFO_V20 &);
    size_t width;
};
// A lambda without captures converts to the plain function pointer in get, and #f keeps the member
// name for failure messages.
#define TEXT_FIELD(f) \
    TextField { #f, [](BRISP_DEVICE_INFO_V20 &r) { return r.f; }, sizeof(BRISP_DEVICE_INFO_V20::f) }
const TextField kTextFields[] = {
    TEXT_FIELD(szSerialNO),    TEXT_FIELD(szMAC),         TEXT_FIELD(szIPv4Address),
    TEXT_FIELD(szIPv4SubNetMask), TEXT_FIELD(szIPv4Gateway), TEXT_FIELD(szIPv6Address),
    TEXT_FIELD(szIPv6Gateway), TEXT_FIELD(szDeviceSoftwareVersion), TEXT_FIELD(szDSPVersion),
    TEXT_FIELD(szBootTime),    TEXT_FIELD(szDevDesc),
};
#undef TEXT_FIELD

bool AllZero(const void *p, size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

} // namespace

TEST(BrispDeviceInfoTest, DefaultRecordIsZeroButItsMarker)
{
    BRISP_DEVICE_INFO_V20 r;
    EXPECT_EQ(r.byValid, 1);
    // byValid starts as 1, so it is cleared first; after that one byte scan can cover the whole
    // object, padding included.
    r.byValid = 0;
    EXPECT_TRUE(AllZero(&r, sizeof r));
}

TEST(BrispDeviceInfoTest, CopyFromCutsEveryTextToItsWidthAndCopiesNumbersAsTheyAre)
{
    // Every text fills its field without a terminator.
    BRISP_DEVICE_INFO_V20 src;
    for (const TextField &f : kTextFields)
        std::memset(f.get(src), 'a', f.width);
    src.dwDeviceType = 31;
    src.dwPort = 8000;
    src.dwHttpPort = 0x12345678;
    src.dwReserved1 = 5;
    src.dwReserved2 = 6;
    src.byValid = 0;
    src.byIPv6MaskLen = 64;
    src.byDhcpEnabled = 1;
    src.byGatewayValid = 1;
    src.bySupport = 0xff;
    src.byActivated = 1;
    src.bySupport1 = 0x82;
    src.bySupportCloud = 2;
    src.byCloudEnabled = 7;
    src.byCodeModifiable = 9;

    BRISP_DEVICE_INFO_V20 dst;
    dst.CopyFrom(src);
    for (const TextField &f : kTextFields) {
        // The last byte of a full field becomes the terminator, so width - 1 letters remain. If it
        // were missing, the string would run on into the next field and the comparison would fail.
        EXPECT_EQ(std::string(f.get(dst)), std::string(f.width - 1, 'a')) << f.name;
    }
    // Compares the whole run from dwDeviceType through byCodeModifiable as bytes; the + 1 takes in
    // that last one-byte member.
    EXPECT_EQ(std::memcmp(&dst.dwDeviceType, &src.dwDeviceType,
                          offsetof(BRISP_DEVICE_INFO_V20, byCodeModifiable) + 1 -
                              offsetof(BRISP_DEVICE_INFO_V20, dwDeviceType)),
              0);

    // A shorter text stops at its first zero; '%' is a character like any.
    BRISP_DEVICE_INFO_V20 shortText;
    // The 14 bytes are nine characters, a zero and "junk"; the literal's own terminator is left
    // out.
    std::memcpy(shortText.szDevDesc, "TVX%d%s%%\0junk", 14);
    BRISP_DEVICE_INFO_V20 out;
    out.CopyFrom(shortText);
    EXPECT_STREQ(out.szDevDesc, "TVX%d%s%%");
    // Everything from index 9 on must be zero, so "junk" behind the terminator may not travel
    // along.
    EXPECT_TRUE(AllZero(out.szDevDesc + 9, sizeof out.szDevDesc - 9));

    // Onto itself: unchanged but for the cut.
    src.CopyFrom(src);
    EXPECT_EQ(std::string(src.szSerialNO), std::string(63, 'a'));
}

TEST(BrispEventTest, CarriesACopyOfTheRecordAsUserEventAndMetaTypeCBRISPEvent)
{
    BRISP_DEVICE_INFO_V20 record;
    std::strcpy(record.szSerialNO, "SIM%01");
    record.dwPort = 8000;
    record.byValid = 0;
    const CBrispEvent event(3, &record);
    EXPECT_EQ(event.type(), QEvent::User);
    EXPECT_EQ(static_cast<int>(event.type()), 1000);
    EXPECT_EQ(event.m_iKind, 3);
    EXPECT_STREQ(event.m_stDeviceInfo.szSerialNO, "SIM%01");
    EXPECT_EQ(event.m_stDeviceInfo.dwPort, 8000u);
    EXPECT_EQ(event.m_stDeviceInfo.byValid, 0);

    // Without a record the event keeps the default one, recognisable by its byValid of 1.
    const CBrispEvent none(2, nullptr);
    EXPECT_EQ(none.m_stDeviceInfo.byValid, 1);
    const CBrispEvent defaults;
    EXPECT_EQ(defaults.m_iKind, 1);
    EXPECT_EQ(defaults.m_stDeviceInfo.byValid, 1);

    const int id = QMetaType::type("CBRISPEvent");
    ASSERT_NE(id, QMetaType::UnknownType);
    EXPECT_EQ(QMetaType::sizeOf(id), static_cast<int>(sizeof(CBrispEvent)));
    EXPECT_TRUE(QMetaType::typeFlags(id) & QMetaType::NeedsConstruction);
    EXPECT_TRUE(QMetaType::typeFlags(id) & QMetaType::NeedsDestruction);
    EXPECT_EQ(QMetaType::metaObjectForType(id), nullptr);

    // Passing an event makes a copy, while create(id) below makes a default one of kind 1. Both
    // belong to the caller and go back through destroy with the same id.
    auto *copy = static_cast<CBrispEvent *>(QMetaType::create(id, &event));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type(), QEvent::User);
    EXPECT_EQ(copy->m_iKind, 3);
    EXPECT_EQ(std::memcmp(&copy->m_stDeviceInfo, &event.m_stDeviceInfo, sizeof event.m_stDeviceInfo), 0);
    QMetaType::destroy(id, copy);
    auto *made = static_cast<CBrispEvent *>(QMetaType::create(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_iKind, 1);
    QMetaType::destroy(id, made);
}
