/*
 * Checks how ChannelInputAbility reads and writes its text form, and how the static lookup fills
 * one for a pair of numbers. Overrides set for one pair are shared by later lookups until cleared,
 * so the second test clears its own before ending.
 */
#include <gtest/gtest.h>

#include "callrecorder/CallRecorder.h"
#include "featuregrid/ChannelInputAbility.h"

using FeatureGrid::ChannelInputAbility;

TEST(ChannelInputAbilityTest, TextFormReadsFlagAndNames)
{
    struct Case
    {
        const char *text;
        bool flag;
        std::vector<std::string> names;
        const char *back;
    } cases[] = {
        {"", false, {}, "0"},
        {"1", true, {}, "1"},
        {"1:2-main_and_sub", true, {"2-main_and_sub"}, "1:2-main_and_sub"},
        {"0:a,,b,", false, {"a", "b"}, "0:a,b"},
        {"yes:a", false, {"a"}, "0:a"},
    };
    // Writing back normalises the text: "0:a,,b," loses its empty names and becomes "0:a,b", and a
    // flag of "yes" reads as false and returns as "0".
    for (const Case &c : cases) {
        const ChannelInputAbility ability(c.text);
        EXPECT_EQ(ability.bSupport, c.flag) << c.text;
        EXPECT_EQ(ability.streamCapabilities, c.names) << c.text;
        EXPECT_EQ(ability.ToText(), c.back) << c.text;
    }
}

TEST(ChannelInputAbilityTest, DefaultOffersMainAndSubUnlessATestSetsAnother)
{
    CallRecorder::Clear();
    ChannelInputAbility ability{std::string()};
    // Starts at 99 so that the 0 expected below must have been written by the call.
    unsigned int result = 99;
    ASSERT_TRUE(ChannelInputAbility::GetChannelInputAbility(ability, result, 1, 3, std::string()));
    EXPECT_TRUE(ability.bSupport);
    EXPECT_TRUE(ability.HasStreamCapability(ChannelInputAbility::kMainAndSub));
    EXPECT_EQ(result, 0u);

    ChannelInputAbility::SetChannelInputAbilityForTest(2, 5, ChannelInputAbility("0"));
    ChannelInputAbility other{std::string()};
    ChannelInputAbility::GetChannelInputAbility(other, result, 2, 5, std::string());
    EXPECT_FALSE(other.bSupport);
    EXPECT_FALSE(other.HasStreamCapability(ChannelInputAbility::kMainAndSub));
    // Reuses an object holding false, so true proves the lookup overwrote it and that the override
    // for 5 does not reach 6.
    ChannelInputAbility::GetChannelInputAbility(other, result, 2, 6, std::string());
    EXPECT_TRUE(other.bSupport);
    ChannelInputAbility::ClearChannelInputAbilitiesForTest();
    ChannelInputAbility::GetChannelInputAbility(other, result, 2, 5, std::string());
    EXPECT_TRUE(other.bSupport);
    EXPECT_EQ(CallRecorder::Texts("FeatureGrid").front(),
              "FeatureGrid ChannelInputAbility::GetChannelInputAbility(1, 3)");
    // Four lookups were made; setting and clearing the override add no records.
    EXPECT_EQ(CallRecorder::Calls("FeatureGrid").size(), 4u);
}
