// Configuration values sealed under the process-wide AES parameters.
#include <gtest/gtest.h>

#include <string>

#include "zezoz/EncryptAES.h"

using namespace Zezoz::Encrypt;

namespace {

const AESParams kFirst{std::string(64, 'a'), std::string(32, '1')};
// Differs from kFirst in the last digit alone, so a key that was only partly used would show up.
const AESParams kOtherKey{std::string(63, 'a') + "b", std::string(32, '1')};
const AESParams kOtherIV{std::string(64, 'a'), std::string(31, '1') + "2"};

// The parameters belong to the whole process: each test starts from kFirst, and TearDown puts the
// earlier ones back even after a failed ASSERT.
class EncryptAESTest : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = SetAESParams(kFirst); }
    void TearDown() override { SetAESParams(m_saved); }
    AESParams m_saved;
};

} // namespace

TEST_F(EncryptAESTest, SetAnswersThePreviousParameters)
{
    EXPECT_EQ(kFirst, SetAESParams(kOtherKey));
    EXPECT_EQ(kOtherKey, GetAESParams());
    EXPECT_EQ(kOtherKey, SetAESParams(kFirst));
}

TEST_F(EncryptAESTest, AValueOpensOnlyUnderTheParametersItWasSealedWith)
{
    for (const std::string &plain : {std::string(), std::string("app-key-51"), std::string(300, '\xE4')}) {
        std::string sealed, again, opened;
        ASSERT_TRUE(Base64AndAESEncode(plain, sealed));
        ASSERT_TRUE(Base64AndAESEncode(plain, again));
        EXPECT_NE(sealed, again) << "a fresh nonce for every value";
        ASSERT_TRUE(AESBase64Decode(sealed, opened));
        EXPECT_EQ(plain, opened);

        for (const AESParams &wrong : {kOtherKey, kOtherIV}) {
            SetAESParams(wrong);
            // A leftover value shows that a failed call empties its output rather than leaving it
            // alone.
            opened = "stale";
            EXPECT_FALSE(AESBase64Decode(sealed, opened));
            EXPECT_TRUE(opened.empty());
        }
        // Needed before the next value is sealed: left at kOtherIV, that value would open under
        // one of the "wrong" sets.
        SetAESParams(kFirst);
    }
}

TEST_F(EncryptAESTest, DamagedTextsAndUnusableParametersFail)
{
    std::string sealed;
    ASSERT_TRUE(Base64AndAESEncode("value", sealed));
    std::string flipped = sealed;
    // Always a different letter, yet still a base64 one, so the content is damaged and not the
    // alphabet.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    std::string out;
    for (const std::string &text : {flipped, sealed.substr(0, 20), std::string("not base64!"), std::string(),
                                    std::string("AAAA"), sealed + "AAAA"})
        EXPECT_FALSE(AESBase64Decode(text, out)) << text;

    // No parameters, 62 key digits instead of 64, a letter that is no hex digit, 30 IV digits
    // instead of 32. The short ones are even in length, so they still make whole bytes and fail on
    // size.
    for (const AESParams &bad : {AESParams{}, AESParams{std::string(62, 'a'), std::string(32, '1')},
                                 AESParams{std::string(64, 'g'), std::string(32, '1')},
                                 AESParams{std::string(64, 'a'), std::string(30, '1')}}) {
        SetAESParams(bad);
        out = "stale";
        EXPECT_FALSE(Base64AndAESEncode("value", out));
        EXPECT_TRUE(out.empty());
        // The text was sealed under kFirst and is intact, so the refusal comes from the
        // parameters.
        EXPECT_FALSE(AESBase64Decode(sealed, out));
    }
}
