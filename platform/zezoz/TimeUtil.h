#pragma once
// Date-time text of the base library: "YYYY-MM-DD HH:MM:SS" in UTC.
// Round-trips to the second, sorts as text in time order and does not
// depend on the local time zone. And the local time of day.
#include <cstdint>
#include <string>

namespace Zezoz {
namespace TimeUtil {

// Text of a 64-bit time value (seconds since 1970-01-01 UTC). Values outside
// years 0000 to 9999 give an empty text.
std::string TimeT2StrDatetime(int64_t t);

// The time value of a text made by TimeT2StrDatetime; -1 for any other text.
int64_t StrDatetime2TimeT(const std::string &text);

// The local time of day of a time value, "hh:mm:ss" on the 24-hour clock;
// empty when the value has no local time.
std::string TimeT2StrTime(int64_t t);

} // namespace TimeUtil
} // namespace Zezoz
