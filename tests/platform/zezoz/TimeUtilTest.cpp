/*
 * Tests the conversion between seconds since 1970 and text, in both directions. Date texts are in
 * UTC whatever the time zone, while the time of day is local, so tests set a zone that differs
 * from UTC. The limits are the years 0000 to 9999: times outside them give empty text, and text
 * that doesn't parse gives -1.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "zezoz/TimeUtil.h"

using namespace Zezoz::TimeUtil;

namespace {
// Sets the time zone of the whole process for one scope and then restores it, or removes TZ if
// there was none before.
class ScopedTz
{
public:
    explicit ScopedTz(const char *tz)
    {
        const char *old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied before setenv(), which may invalidate the pointer that getenv() returned.
        if (m_had)
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};
} // namespace

TEST(TimeUtil, RoundTripsToTheSecondAwayFromUtc)
{
    // With local time in either direction, the text checked below would read 03:43:20 on the next
    // day instead of 22:13:20.
    ScopedTz tz("Asia/Kolkata");
    const int64_t values[] = {0, 1, 86399, 951782400 /* 2000-02-29 */, 1700000000, 4102444799,
                              253402300799 /* 9999-12-31 23:59:59 */};
    for (int64_t v : values) {
        const std::string text = TimeT2StrDatetime(v);
        ASSERT_FALSE(text.empty()) << v;
        EXPECT_EQ(StrDatetime2TimeT(text), v) << text;
    }
    EXPECT_EQ(TimeT2StrDatetime(1700000000), "2023-11-14 22:13:20");
}

TEST(TimeUtil, TextSortsInTimeOrder)
{
    // The first two differ by one second but have nine and ten digits, so as plain numbers in text
    // they would sort the wrong way round.
    const int64_t a = 999999999, b = 1000000000, c = 2000000000;
    EXPECT_LT(TimeT2StrDatetime(a), TimeT2StrDatetime(b));
    EXPECT_LT(TimeT2StrDatetime(b), TimeT2StrDatetime(c));
}

TEST(TimeUtil, RefusesMalformedText)
{
    // Covers missing parts, a wrong separator, fields out of range, a day that 2023 doesn't have,
    // and stray characters at either end.
    for (const char *bad : {"", "2023-11-14", "2023-11-14T22:13:20", "2023-13-01 00:00:00",
                            "2023-02-29 00:00:00", "2023-11-14 24:00:00", "2023-11-14 22:13:2x",
                            " 2023-11-14 22:13:20"})
        EXPECT_EQ(StrDatetime2TimeT(bad), -1) << bad;
}

TEST(TimeUtil, WritesOnlyTheYearsTheTextCanHold)
{
    // A time read from a file can be anything; the ends of int64_t must not
    // overflow the day arithmetic (UBSan builds halt on it).
    constexpr int64_t kFirst = -62167219200; // 0000-01-01 00:00:00
    constexpr int64_t kLast = 253402300799;  // 9999-12-31 23:59:59
    const struct {
        int64_t t;
        const char *text;
    } cases[] = {
        {kFirst, "0000-01-01 00:00:00"},
        {kLast, "9999-12-31 23:59:59"},
        {kFirst - 1, ""},
        {kLast + 1, ""},
        {std::numeric_limits<int64_t>::min(), ""},
        {std::numeric_limits<int64_t>::min() + 7, ""},
        {std::numeric_limits<int64_t>::max(), ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TimeT2StrDatetime(c.t), c.text) << c.t;
        // Refused times have no text to read back.
        if (*c.text) {
            EXPECT_EQ(StrDatetime2TimeT(c.text), c.t) << c.text;
        }
    }
}

TEST(TimeUtil, TimeOfDayIsLocal)
{
    ScopedTz tz("Asia/Kolkata"); // UTC+05:30
    EXPECT_EQ(TimeT2StrTime(0), "05:30:00");
    EXPECT_EQ(TimeT2StrTime(1700000000), "03:43:20"); // 2023-11-14 22:13:20 UTC
    // One second short of a full day later, so the clock shows one second less.
    EXPECT_EQ(TimeT2StrTime(1700000000 + 86400 - 1), "03:43:19");
    // The year of this time does not fit into struct tm, so there is no local time to write.
    EXPECT_EQ(TimeT2StrTime(std::numeric_limits<int64_t>::max()), "");
}
