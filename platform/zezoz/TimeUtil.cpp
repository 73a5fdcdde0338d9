/*
 * Converts between seconds since 1970 and UTC date-time text with whole-day calendar arithmetic,
 * which keeps the local time zone out. DaysFromCivil and CivilFromDays undo each other; both count
 * years from March, so the leap day falls at the end of a year. The parser refuses a wrong shape
 * or an impossible date before it computes anything. Only the time-of-day text goes through the
 * system's local time.
 */
#include "zezoz/TimeUtil.h"

#include <cstdio>
#include <ctime>

namespace Zezoz {
namespace TimeUtil {

namespace {
// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February belong to the year before: 1970-01-01 is counted in 1969.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    // Division rounds toward zero, so a negative z is first moved down to land in the era below;
    // doe then stays within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 are January and February, which the next line puts
    // back into the following year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Rounds down where / rounds toward zero: for -1 and 86400 it gives -1, which leaves 86399
// seconds, so the time is 23:59:59 on 1969-12-31.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The times the text can hold: 0000-01-01 00:00:00 to 9999-12-31 23:59:59.
constexpr int64_t kFirstTime = DaysFromCivil(0, 1, 1) * 86400;
constexpr int64_t kLastTime = DaysFromCivil(10000, 1, 1) * 86400 - 1;
} // namespace

std::string TimeT2StrDatetime(int64_t t)
{
    // Checked before any arithmetic: near the ends of int64_t the day
    // arithmetic below would overflow.
    if (t < kFirstTime || t > kLastTime)
        return std::string();
    const int64_t days = FloorDiv(t, 86400);
    const int64_t secs = t - days * 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char buf[48]; // room for any int the compiler may assume
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(y), m, d,
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
    return buf;
}

int64_t StrDatetime2TimeT(const std::string &text)
{
    // Exactly "dddd-dd-dd dd:dd:dd".
    static const char kShape[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != sizeof kShape - 1)
        return -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if ((kShape[i] == 'd') != digit || (!digit && text[i] != kShape[i]))
            return -1;
    }
    auto num = [&](size_t pos, size_t len) {
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2);
    const int h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    // February allows 29 here; the leap test below refuses that day in common years.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59)
        return -1;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        return -1;
    return DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
           h * 3600 + mi * 60 + s;
}

std::string TimeT2StrTime(int64_t t)
{
    const std::time_t value = static_cast<std::time_t>(t);
    std::tm local;
    // The comparison catches a value that a narrower time_t could not hold.
    if (static_cast<int64_t>(value) != t || localtime_r(&value, &local) == nullptr)
        return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace TimeUtil
} // namespace Zezoz
