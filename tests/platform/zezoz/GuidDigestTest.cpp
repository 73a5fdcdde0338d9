/*
 * Pins down the text form of generated GUIDs and the Base64 form of SHA-256 digests. The GUID
 * cases look at random output first, then swap in a fixed source and clear it again. The digest
 * cases start from a non-empty output string, so a call that leaves it untouched is caught on
 * success and on failure alike.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zezoz/Encrypt.h"
#include "zezoz/GuidUtil.h"

using namespace Zezoz;

TEST(GuidUtilTest, RandomVersion4GuidsOf32UpperCaseHexDigits)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string guid = GuidUtil::CreateGuid();
        ASSERT_EQ(guid.size(), 32u);
        EXPECT_EQ(guid.find_first_not_of("0123456789ABCDEF"), std::string::npos) << guid;
        EXPECT_EQ(guid[12], '4') << guid;                                  // version
        EXPECT_NE(std::string("89AB").find(guid[16]), std::string::npos) << guid; // variant
        seen.insert(guid);
    }
    // A set drops duplicates, so 200 entries mean that no GUID came twice.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(GuidUtilTest, TestSourceReplacesRandomGuidsUntilCleared)
{
    GuidUtil::SetCreateGuidSourceForTest([] { return std::string("FIXED"); });
    EXPECT_EQ(GuidUtil::CreateGuid(), "FIXED");
    // The source stays in force across calls, so leaving it set would hand "FIXED" to later tests
    // in the same process.
    GuidUtil::SetCreateGuidSourceForTest(nullptr);
    EXPECT_EQ(GuidUtil::CreateGuid().size(), 32u);
}

TEST(EncryptTest, Sha256AndBase64)
{
    const struct
    {
        const char *input;
        const char *digest;
    } cases[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
    };
    for (const auto &c : cases) {
        std::string out = "stale";
        const std::string in = c.input;
        EXPECT_TRUE(Encrypt::Sha256AndBase64(in.data(), in.size(), out));
        EXPECT_EQ(out, c.digest) << c.input;
    }
    // A null pointer with length 0 counts as the empty input and gives the digest of the first
    // row; with length 3 it is refused and the output is emptied.
    std::string out = "stale";
    EXPECT_TRUE(Encrypt::Sha256AndBase64(nullptr, 0, out));
    EXPECT_EQ(out, "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_FALSE(Encrypt::Sha256AndBase64(nullptr, 3, out));
    EXPECT_TRUE(out.empty());
}

// Reference values from an independent SHA-256: rounds hash the raw digest of
// the round before.
TEST(EncryptTest, Sha256AndBase64InRounds)
{
    const struct
    {
        const char *input;
        int rounds;
        const char *digest;
    } cases[] = {
        {"abc", 1, "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        {"abc", 2, "T4tCwi3TcptRm6b2jS2nzFstYG0F2u1a1RKMwD5sY1g="},
        {"abc", 100, "RbnTz3f/oAY9w3uEvLPbnO9C6sUj7D9qPq1+QNLEd2s="},
        {"", 100, "yjydy7OqLYuh8Tp51+b1jH28tfh5mJ2R3oztmHjNuew="},
    };
    for (const auto &c : cases) {
        std::string out = "stale";
        EXPECT_TRUE(Encrypt::Sha256AndBase64(out, c.input, c.rounds));
        EXPECT_EQ(out, c.digest) << c.input << " x" << c.rounds;
    }
    // Fewer than one round is refused, and the old text is cleared so that it cannot pass for a
    // digest.
    for (const int rounds : {0, -1}) {
        std::string out = "stale";
        EXPECT_FALSE(Encrypt::Sha256AndBase64(out, "abc", rounds));
        EXPECT_TRUE(out.empty());
    }
}
