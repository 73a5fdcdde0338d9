// Dotted version numbers as the configuration upgrade compares them.
#include <gtest/gtest.h>

#include "viewbroker/DBVersion.h"

using ViewBroker::CDBVersion;

TEST(DBVersionTest, OrdersDottedNumbersPartByPart)
{
    // Parts compare as numbers, so 2.9 is below 2.10 although the text sorts the other way, and an
    // empty version is below even "0". In the last pair a 64-bit part that wrapped would turn
    // 18446744073709551616 into 0 and reverse the order; one that stops at the maximum ties, and
    // the .1 decides.
    const struct {
        const char *lower;
        const char *higher;
    } cases[] = {
        {"2.6.2.0", "2.7.0.1"}, {"2.7.0.0", "2.7.0.1"}, {"2.9", "2.10"},  {"2.7", "2.7.0.1"},
        {"", "0"},              {"", "2.7.0.1"},        {"1.x", "1.1"},   {"9.9.9.9", "10"},
        {"2.7.0.1", "2.7.0.1.1"}, {"18446744073709551615", "18446744073709551616.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        EXPECT_TRUE(CDBVersion(c.lower) < CDBVersion(c.higher));
        EXPECT_TRUE(CDBVersion(c.higher) > CDBVersion(c.lower));
        EXPECT_FALSE(CDBVersion(c.higher) < CDBVersion(c.lower));
        EXPECT_FALSE(CDBVersion(c.lower) > CDBVersion(c.higher));
    }
}

TEST(DBVersionTest, MissingPartsAreZeroAndEqualVersionsAreNeitherLowerNorHigher)
{
    // Leading zeros do not count, and a part without digits reads as 0, so "1.x" equals "1.0".
    const struct {
        const char *a;
        const char *b;
    } cases[] = {{"2.7", "2.7.0.0"}, {"2.7.0.1", "2.7.0.1"}, {"", ""}, {"02.7", "2.7"}, {"1.x", "1.0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " == " + c.b);
        EXPECT_FALSE(CDBVersion(c.a) < CDBVersion(c.b));
        EXPECT_FALSE(CDBVersion(c.a) > CDBVersion(c.b));
        EXPECT_TRUE(CDBVersion(c.a) == CDBVersion(c.b));
    }
}
