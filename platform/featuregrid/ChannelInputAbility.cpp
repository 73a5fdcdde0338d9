/*
 * Converts a channel's input ability between text and fields, and answers ability queries from a
 * default or a test's override. The overrides sit in a process-wide map keyed by the pair (value3,
 * value28), in that order. Access to the map needs Mutex() held; queries copy the entry out, so
 * the caller's ability is independent of later changes.
 */
#include "ChannelInputAbility.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "callrecorder/CallRecorder.h"

namespace FeatureGrid {

namespace {

std::mutex &Mutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

std::map<std::pair<int, int>, ChannelInputAbility> &Overrides()
{
    static auto *overrides = new std::map<std::pair<int, int>, ChannelInputAbility>;
    return *overrides;
}

} // namespace

// Only a flag of exactly "1" counts as support. Without a colon the whole text is the flag.
ChannelInputAbility::ChannelInputAbility(const std::string &text)
{
    const size_t colon = text.find(':');
    bSupport = text.substr(0, colon) == "1";
    if (colon == std::string::npos)
        return;
    size_t start = colon + 1;
    // Empty names are skipped: "1:a,,b" gives a and b. The last name ends at the text's size,
    // which puts start one past it and ends the loop.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            streamCapabilities.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Compares whole names, case included, and does not look at bSupport: "0:a" still has a.
bool ChannelInputAbility::HasStreamCapability(const std::string &name) const
{
    return std::find(streamCapabilities.begin(), streamCapabilities.end(), name) != streamCapabilities.end();
}

// The colon appears only when there are names. A name that itself holds a comma would be read back
// as two.
std::string ChannelInputAbility::ToText() const
{
    std::string text = bSupport ? "1" : "0";
    for (size_t i = 0; i < streamCapabilities.size(); ++i)
        text += (i == 0 ? ":" : ",") + streamCapabilities[i];
    return text;
}

bool ChannelInputAbility::GetChannelInputAbility(ChannelInputAbility &ability, unsigned int &result,
                                                 int value3, int value28, const std::string &)
{
    CallRecorder::Record("FeatureGrid", "ChannelInputAbility::GetChannelInputAbility",
                         CallRecorder::Args(value3, value28));
    ChannelInputAbility answer(std::string("1:") + kMainAndSub);
    {
        std::lock_guard<std::mutex> lock(Mutex());
        auto it = Overrides().find({value3, value28});
        if (it != Overrides().end())
            answer = it->second;
    }
    ability = answer;
    result = 0;
    return true;
}

void ChannelInputAbility::SetChannelInputAbilityForTest(int value3, int value28,
                                                        const ChannelInputAbility &ability)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Overrides()[{value3, value28}] = ability;
}

void ChannelInputAbility::ClearChannelInputAbilitiesForTest()
{
    std::lock_guard<std::mutex> lock(Mutex());
    Overrides().clear();
}

} // namespace FeatureGrid
