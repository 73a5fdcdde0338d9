#pragma once
// The files of the program's log: "client.log", and those it rolled over
// into ("client.log.<n>"), but not its configuration
// ("client.log4cxx.properties").
#include <string>

namespace talvix {
namespace test {

inline bool IsLogFile(const std::string &name)
{
    const std::string log = "client.log";
    if (name.compare(0, log.size(), log) != 0)
        return false;
    const std::string rest = name.substr(log.size());
    return rest.empty() ||
           (rest.size() > 1 && rest[0] == '.' && rest.find_first_not_of("0123456789", 1) == std::string::npos);
}

} // namespace test
} // namespace talvix
