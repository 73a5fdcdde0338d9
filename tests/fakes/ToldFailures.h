#pragma once
// The failures the log says the operator was told of: the Warn lines that
// every failure notice leaves, each with the text the notice told.
#include <string>
#include <vector>

#include "zezoz/LogCapture.h"

namespace talvix {
namespace test {

inline std::vector<std::string> ToldFailures(const Zezoz::CCaptureAppender &capture)
{
    static const std::string kPrefix = "The operator is told of a failure: ";
    std::vector<std::string> told;
    for (const Zezoz::CCapturedLogEvent &event : capture.Events())
        if (event.level == "WARN" && event.message.compare(0, kPrefix.size(), kPrefix) == 0)
            told.push_back(event.message.substr(kPrefix.size()));
    return told;
}

} // namespace test
} // namespace talvix
