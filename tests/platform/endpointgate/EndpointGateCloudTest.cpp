#include <gtest/gtest.h>

#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "endpointgate/EndpointGate.h"
#include "endpointgate/EndpointGateTest.h"
#include "skyvane/SkyvaneTest.h"
#include "zezoz/Error.h"

namespace {

class EndpointGateCloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EndpointGateTest::Reset();
        SkyvaneTest::Reset();
        CallRecorder::Clear();
        DeviceSim::CloudTable cloud;
        cloud.areas = {{1, "USA", "192.0.2.201"}, {2, "Europe", "192.0.2.202"}};
        cloud.accounts = {{"owner", "Pw#1", 1}};
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetDevices({}, nullptr, &cloud));
    }
    void TearDown() override
    {
        EndpointGateTest::Reset();
        SkyvaneTest::Reset();
        DeviceSim::CDeviceNetwork::Instance().ResetForTest();
    }
    dal::CSkyvaneOpenSdkDataComm comm;
};

} // namespace

TEST_F(EndpointGateCloudTest, LoginChecksTheAccountInTheChosenArea)
{
    const struct
    {
        const char *area; // login parameter 1; null: unset
        const char *name;
        const char *password;
        bool cancel;
        bool token;
    } cases[] = {
        {"1", "owner", "Pw#1", false, true},
        {nullptr, "owner", "Pw#1", false, true},
        {"2", "owner", "Pw#1", false, false},
        {"1", "owner", "Pw#2", false, false},
        {"1", "nobody", "Pw#1", false, false},
        {"x1", "owner", "Pw#1", false, false},
        {"1", "", "", true, false},
    };
    for (const auto &c : cases) {
        SkyvaneTest::Reset();
        if (c.area)
            NetSkyvaneSetLoginParams(SKYVANE_PARAM_AREA, c.area);
        if (c.cancel)
            EndpointGateTest::ScriptCloudLoginCancel();
        else
            EndpointGateTest::ScriptCloudLogin(c.name, c.password);
        std::string token = "stale";
        EXPECT_EQ(comm.Mid_Login(token), c.token) << c.name << " " << (c.area ? c.area : "-");
        EXPECT_EQ(!token.empty(), c.token) << c.name;
        EXPECT_EQ(EndpointGateTest::PendingCloudLogins(), 0);
    }
    for (const std::string &text : CallRecorder::Texts())
        EXPECT_EQ(text.find("Pw#1"), std::string::npos) << text;
}

TEST_F(EndpointGateCloudTest, UserInfoNamesTheTokensAccount)
{
    tagSkyvaneUserInfo info;
    EXPECT_FALSE(comm.GetUserInfo(info));
    EXPECT_EQ(Zezoz::Error::GetLastError().module, kModuleSkyvane);

    EndpointGateTest::ScriptCloudLogin("owner", "Pw#1");
    std::string token;
    ASSERT_TRUE(comm.Mid_Login(token));
    NetSkyvaneSetAccessToken(token);
    ASSERT_TRUE(comm.GetUserInfo(info));
    EXPECT_EQ(info.strUserName, "owner");

    EndpointGateTest::InjectError("dal::CSkyvaneOpenSdkDataComm::GetUserInfo", kModuleSkyvane, SKYVANE_ERR_NETWORK);
    EXPECT_FALSE(comm.GetUserInfo(info));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{kModuleSkyvane, SKYVANE_ERR_NETWORK}));
}
