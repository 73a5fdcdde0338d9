/*
 * Runs the bridge and its DDNS class against a simulated cloud of two areas, two accounts and
 * three devices. The fixture fills the network singleton, then logs in as "owner", whose token
 * decides which devices a lookup or setter can reach. Failed calls return false and leave their
 * reason in the last error, which is read straight after. Bridge state, call log and network are
 * global, so each test starts from a reset.
 */
#include <gtest/gtest.h>

#include "SimDevice.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "skyvane/SkyvaneBridge.h"
#include "skyvane/SkyvaneTest.h"
#include "zezoz/Error.h"

using DeviceSim::CDeviceNetwork;

namespace {

// The last two characters of the serial give both the MAC ending and the domain: a serial ending
// in 011 yields 02:00:00:00:00:11 and dev11. A serial shorter than two characters would make
// substr throw. An empty account leaves the device unbound.
DeviceSim::Device CloudDevice(const std::string &serial, const std::string &address, const std::string &account)
{
    DeviceSim::Device d =
        talvix::test::SimDevice(serial, "02:00:00:00:00:" + serial.substr(serial.size() - 2), address, "Right#1");
    d.cloud.enabled = true;
    d.cloud.bound = !account.empty();
    d.cloud.account = account;
    d.cloud.domain = "dev" + serial.substr(serial.size() - 2);
    return d;
}

class SkyvaneDdnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SkyvaneTest::Reset();
        CallRecorder::Clear();
        DeviceSim::Device manual = CloudDevice("SIMNVR20240101000000012", "192.0.2.2", "owner");
        manual.cloud.manualMapping = true;
        manual.cloud.mappingPort = 18000;
        DeviceSim::CloudTable cloud;
        // Area 9 is listed before area 1, so taking the first area can be told apart from taking
        // the lowest id.
        cloud.areas = {{9, "Zulu", "192.0.2.209"}, {1, "USA", "192.0.2.201"}};
        cloud.accounts = {{"owner", "Pw#1", 1}, {"other", "Pw#2", 9}};
        ASSERT_TRUE(CDeviceNetwork::Instance().SetDevices(
            {CloudDevice("SIMCAM20240101000000011", "192.0.2.1", "owner"), manual,
             CloudDevice("SIMCAM20240101000000013", "192.0.2.3", "other")},
            nullptr, &cloud));
        NetSkyvaneSetAccessToken(CDeviceNetwork::Instance().IssueCloudToken("owner"));
    }
    void TearDown() override
    {
        SkyvaneTest::Reset();
        CDeviceNetwork::Instance().ResetForTest();
    }
};

} // namespace

TEST_F(SkyvaneDdnsTest, LoginParametersGiveTheAreasPlatformAndTheTokenIsNeverRecorded)
{
    EXPECT_EQ(NetSkyvaneGetLoginRspParams(SKYVANE_RSP_PLATFORM), "192.0.2.209"); // unset: the first area
    NetSkyvaneSetLoginParams(SKYVANE_PARAM_AREA, "1");
    EXPECT_EQ(NetSkyvaneGetLoginRspParams(SKYVANE_RSP_PLATFORM), "192.0.2.201");
    // No area has id 5. The answer is empty and does not fall back to the first area, as it does
    // when no area is set.
    NetSkyvaneSetLoginParams(SKYVANE_PARAM_AREA, "5");
    EXPECT_EQ(NetSkyvaneGetLoginRspParams(SKYVANE_RSP_PLATFORM), "");
    NetSkyvaneSetPlatformAddr("192.0.2.201");
    EXPECT_EQ(SkyvaneTest::PlatformAddr(), "192.0.2.201");
    const std::string token = SkyvaneShared::AccessToken();
    // An empty token would be found at position 0 of every text, so the loop below would fail for
    // the wrong reason.
    ASSERT_FALSE(token.empty());
    NetSkyvaneSetAccessToken(token);
    for (const std::string &text : CallRecorder::Texts())
        EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_EQ(CallRecorder::Texts().back(), "SkyvaneBridge NetSkyvaneSetAccessToken(\"***\")");
}

TEST_F(SkyvaneDdnsTest, AreaListIsHeldOnceReadAndAFailureSetsTheLastError)
{
    EXPECT_FALSE(CSkyvaneDDNS::AreaListGeted());
    std::vector<CSkyvaneDDNS::tagAreaInfo> areas;
    SkyvaneTest::InjectFailure("CSkyvaneDDNS::GetAreaList");
    EXPECT_FALSE(CSkyvaneDDNS().GetAreaList(areas));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{kModuleSkyvane, SKYVANE_ERR_NETWORK}));
    EXPECT_FALSE(CSkyvaneDDNS::AreaListGeted());
    ASSERT_TRUE(CSkyvaneDDNS().GetAreaList(areas));
    ASSERT_EQ(areas.size(), 2u);
    // The table's order is kept: 9 first, then 1.
    EXPECT_EQ(areas[1].dwAreaId, 1u);
    EXPECT_EQ(areas[1].strName, "USA");
    EXPECT_TRUE(CSkyvaneDDNS::AreaListGeted());
}

TEST_F(SkyvaneDdnsTest, LooksDevicesUpWithinTheTokensAccount)
{
    CSkyvaneDDNS ddns;
    CSkyvaneDDNS::tagDeviceInfo info;
    ASSERT_TRUE(ddns.GetDeviceInfo(info, "dev11", ""));
    // The DDNS uses the last nine characters of the full serial, while the network's own calls
    // take all of it.
    EXPECT_EQ(info.strSerial, "000000011");
    EXPECT_EQ(info.strAddress, "192.0.2.1");
    EXPECT_EQ(info.wPort, 8000);
    ASSERT_TRUE(ddns.GetDeviceInfo(info, "", "000000012"));
    EXPECT_EQ(info.nManualMapping, 1);
    // The manually mapped port replaces the 8000 that the automatically mapped device reports.
    EXPECT_EQ(info.wPort, 18000);
    EXPECT_EQ(info.strDomain, "dev12");

    // Another account's device is not found; an offline one has no address.
    EXPECT_FALSE(ddns.GetDeviceInfo(info, "dev13", ""));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{kModuleSkyvane, SKYVANE_ERR_NO_DEVICE}));
    CDeviceNetwork::Instance().SetOnline("SIMCAM20240101000000011", false);
    ASSERT_TRUE(ddns.GetDeviceInfo(info, "", "000000011"));
    EXPECT_TRUE(info.strAddress.empty());

    // The device exists, but a token without an account fails as not logged in, not as a missing
    // device.
    NetSkyvaneSetAccessToken("unknown");
    EXPECT_FALSE(ddns.GetDeviceInfo(info, "dev11", ""));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{kModuleSkyvane, SKYVANE_ERR_NOT_LOGGED_IN}));
}

TEST_F(SkyvaneDdnsTest, SettersWriteTheDdnsAndRefuseAnotherDevicesDomain)
{
    CSkyvaneDDNS ddns;
    // Domains are unique across accounts, although lookups see only the token's own devices.
    EXPECT_FALSE(ddns.SetDeviceDomain("000000011", "dev13")); // the other account's device holds it
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{kModuleSkyvane, SKYVANE_ERR_DOMAIN_USED}));
    EXPECT_FALSE(ddns.SetDeviceDomain("000000011", "Bad_Domain"));
    ASSERT_TRUE(ddns.SetDeviceDomain("000000011", "gate-one"));
    ASSERT_TRUE(ddns.SetDeviceManualMapping("000000011", 18500, 0));
    CSkyvaneDDNS::tagDeviceInfo info;
    ASSERT_TRUE(ddns.GetDeviceInfo(info, "gate-one", ""));
    EXPECT_EQ(info.wPort, 18500);
    ASSERT_TRUE(ddns.SetDeviceAutoMapping("000000012"));
    ASSERT_TRUE(ddns.GetDeviceInfo(info, "", "000000012"));
    // Switching to automatic mapping drops the fixture's 18000 and brings back 8000.
    EXPECT_EQ(info.wPort, 8000);
    // The network itself keeps its own mapping: written values are the DDNS's.
    DeviceSim::Device stored;
    ASSERT_TRUE(CDeviceNetwork::Instance().FindBySerial("SIMCAM20240101000000011", &stored));
    EXPECT_FALSE(stored.cloud.manualMapping);
    // This device belongs to "other", so owner's token cannot change its mapping.
    EXPECT_FALSE(ddns.SetDeviceAutoMapping("000000013"));
}
