/*
 * Checks the numbered limits and the client name that CLogicalSettings holds, first as constructed
 * and then after SetParam. The tests flatten the limits into one vector and compare it whole, so a
 * limit changed by mistake fails just like one left unchanged.
 */
#include <gtest/gtest.h>

#include "LogicalSettings.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"
#include "zezoz/Singleton.h"

using talvix::CLogicalSettings;

namespace {
// Limits are numbered from 1, so entry i holds limit i + 1: the 51 at index 15 is what
// GetLimit(16) must return.
const int kDefaults[18] = {64, 256, 256, 1024, 256, 2048, 256, 1024, 256,
                           1024, 256, 16, 16, 1024, 256, 51, 1024, 256};

std::vector<int> Limits(const CLogicalSettings &s)
{
    std::vector<int> out;
    for (int n = 1; n <= 18; ++n)
        out.push_back(s.GetLimit(n));
    return out;
}

void SetVersionType(int type)
{
    Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->SetVersionType(type);
}
} // namespace

TEST(LogicalSettingsTest, DefaultsAndClientName)
{
    CLogicalSettings s;
    EXPECT_EQ(Limits(s), std::vector<int>(kDefaults, kDefaults + 18));
    EXPECT_EQ(s.GetMaxGroupCount(), 64u);
    EXPECT_EQ(s.GetMaxCameraCount(), 256u);
    EXPECT_EQ(s.GetMaxGroupCameraCount(), 256u);
    // Numbers just outside 1 to 18 give 0.
    EXPECT_EQ(s.GetLimit(0), 0);
    EXPECT_EQ(s.GetLimit(19), 0);
    EXPECT_EQ(s.GetClientName(), "TalvixRuda");

    // The type sits in a shared singleton, so it is set back to 0 for later tests. The name is
    // read only after that, which shows it was chosen at construction.
    SetVersionType(1);
    CLogicalSettings oem;
    SetVersionType(0);
    EXPECT_EQ(oem.GetClientName(), "Wardline Ruda");
}

TEST(LogicalSettingsTest, SetParamMinusOneKeepsEveryLimit)
{
    // The process-wide instance, as the start-up fills it.
    CLogicalSettings *s = Zezoz::CSingleton<CLogicalSettings>::Instance();
    s->SetParam(-1, -1, -1, -1, -1, -1, nullptr);
    EXPECT_EQ(s->GetMaxGroupCount(), 64u);
    EXPECT_EQ(s->GetMaxCameraCount(), 256u);
    EXPECT_EQ(s->GetMaxGroupCameraCount(), 256u);
    EXPECT_EQ(Limits(*s), std::vector<int>(kDefaults, kDefaults + 18));
    EXPECT_EQ(s->GetClientName(), "TalvixRuda");
    Zezoz::CSingleton<CLogicalSettings>::DestroyInstanceForTest();
}

TEST(LogicalSettingsTest, SetParamOverwritesTheLimitsOfEachArgument)
{
    CLogicalSettings s;
    s.SetParam(10, 20, 5, 7, 8, 9, "client");
    std::vector<int> expected(kDefaults, kDefaults + 18);
    expected[1 - 1] = 10;
    // One argument can feed several limits: the second, 20, lands in limits 2, 4 and 10.
    expected[2 - 1] = expected[4 - 1] = expected[10 - 1] = 20;
    expected[3 - 1] = expected[5 - 1] = expected[11 - 1] = 5;
    expected[12 - 1] = 7;
    expected[13 - 1] = 8;
    expected[16 - 1] = 9;
    EXPECT_EQ(Limits(s), expected);
    EXPECT_EQ(s.GetMaxGroupCount(), 10u);
    EXPECT_EQ(s.GetMaxCameraCount(), 20u);
    EXPECT_EQ(s.GetMaxGroupCameraCount(), 5u);
    EXPECT_EQ(s.GetClientName(), "client");

    // Only the arguments other than -1 change anything; an empty or null
    // client name keeps the one held.
    s.SetParam(-1, 30, -1, -1, -1, -1, "");
    // The expectations carry over from the first call, so limit 1 must still be 10.
    expected[2 - 1] = expected[4 - 1] = expected[10 - 1] = 30;
    EXPECT_EQ(Limits(s), expected);
    EXPECT_EQ(s.GetClientName(), "client");
    s.SetParam(-1, -1, -1, -1, -1, -1, nullptr);
    EXPECT_EQ(Limits(s), expected);
    EXPECT_EQ(s.GetClientName(), "client");
}
