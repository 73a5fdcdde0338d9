#pragma once
// FeatureGrid's channel input ability: what a channel's input offers. Text
// form: the leading flag ("1" or "0"), then optionally ":" and the stream
// capability names separated by ",", e.g. "1:2-main_and_sub". Empty or
// unreadable parts count as "0" and no names.
#include <string>
#include <vector>

namespace FeatureGrid {

struct ChannelInputAbility
{
    static constexpr const char *kMainAndSub = "2-main_and_sub";

    explicit ChannelInputAbility(const std::string &text = std::string());

    bool HasStreamCapability(const std::string &name) const;
    std::string ToText() const;

    // The ability of the channel of (value3, value28): the flag with
    // kMainAndSub, unless a test set another for that pair. result is 0.
    // The text is the caller's own description and is not needed here.
    // Always true. Safe on any thread.
    static bool GetChannelInputAbility(ChannelInputAbility &ability, unsigned int &result, int value3,
                                       int value28, const std::string &text);

    // Test aids: the ability answered for (value3, value28) from now on;
    // and back to the default for every pair.
    static void SetChannelInputAbilityForTest(int value3, int value28, const ChannelInputAbility &ability);
    static void ClearChannelInputAbilitiesForTest();

    bool bSupport = false; // the leading flag
    std::vector<std::string> streamCapabilities;
};

} // namespace FeatureGrid
