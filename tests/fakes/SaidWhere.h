#pragma once
// Whether a log line names the place that said it: the file it names (as
// "<folder>/<name>", the source file without its ending, or with it) holds,
// at the line it names, the location that was logged. A file split in two
// that kept its first file's name logs lines of one file under the other.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "zezoz/LogCapture.h"

namespace talvix {
namespace test {

inline ::testing::AssertionResult LoggedWhereItIsWritten(const Zezoz::CCapturedLogEvent &event)
{
    const std::string root = TALVIX_SOURCE_ROOT "/";
    std::ifstream source(root + event.file + ".cpp");
    if (!source)
        source.open(root + event.file);
    if (!source)
        return ::testing::AssertionFailure() << "\"" << event.file << "\" (of \"" << event.message
                                             << "\") names no source file";
    std::string text;
    for (int n = 1; n <= event.line && std::getline(source, text); ++n) {
        if (n == event.line && text.find("ZEZOZ_LOCATION") != std::string::npos)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << event.file << ":" << event.line << " (of \"" << event.message
                                         << "\") is not where it is logged";
}

} // namespace test
} // namespace talvix
