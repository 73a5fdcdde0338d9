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
    EXPECT_EQ(seen.size(), 200u);
}

TEST(GuidUtilTest, TestSourceReplacesRandomGuidsUntilCleared)
{
    GuidUtil::SetCreateGuidSourceForTest([] { return std::string("FIXED"); });
    EXPECT_EQ(GuidUtil::CreateGuid(), "FIXED");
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
    std::string out = "stale";
    EXPECT_TRUE(Encrypt::Sha256AndBase64(nullptr, 0, out));
    EXPECT_EQ(out, "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_FALSE(Encrypt::Sha256AndBase64(nullptr, 3, out));
    EXPECT_TRUE(out.empty());
}
