// Base64, GB2312 <-> UTF-8 and the device-password decryption.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "SgwTestSupport.h"
#include "sgw_codec.h"

namespace {

// The buffer covers the four characters per started group of three bytes, with room to spare: one
// byte needs 4 and gets 9. The failure text contains characters outside the Base64 alphabet, so it
// cannot pass for a real result.
std::string Encode(const std::string &bytes)
{
    std::vector<char> out(bytes.size() * 4 / 3 + 8);
    int n = Base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()),
                         out.data(), static_cast<int>(out.size()));
    return n < 0 ? "<fail>" : std::string(out.data(), static_cast<size_t>(n));
}

std::string Lenient(const std::string &text, int outSize = 256)
{
    std::vector<unsigned char> out(static_cast<size_t>(outSize) + 1);
    int n = Base64Decode(text.data(), static_cast<int>(text.size()), out.data(), outSize);
    return std::string(reinterpret_cast<char *>(out.data()), static_cast<size_t>(n));
}

// Returns the decoder's own result, so tests can tell 0 (nothing decoded) from -1 (refused). On a
// refusal the caller's string is left as it was.
int Strict(const std::string &text, std::string *bytes, int outSize = 256)
{
    std::vector<unsigned char> out(static_cast<size_t>(outSize) + 1);
    int n = Base64DecodeStrict(text.c_str(), out.data(), outSize);
    if (n >= 0 && bytes)
        bytes->assign(reinterpret_cast<char *>(out.data()), static_cast<size_t>(n));
    return n;
}

// The buffer is filled with Z beforehand, so a converter that forgets the closing zero shows up as
// trailing Z characters. outSize counts that zero too.
std::string ToUtf8(const std::string &gb, int outSize = 256)
{
    std::vector<char> out(static_cast<size_t>(outSize), 'Z');
    Gb2312ToUtf8(out.data(), outSize, gb.data(), static_cast<int>(gb.size()));
    return std::string(out.data());
}

std::string ToGb(const std::string &utf8, int outSize = 256)
{
    std::vector<char> out(static_cast<size_t>(outSize), 'Z');
    Utf8ToGb2312(out.data(), outSize, utf8.data(), static_cast<int>(utf8.size()));
    return std::string(out.data());
}

// A separate UTF-8 encoder to check the converter against. Three bytes are enough because the
// table holds 16-bit codes. For example, 0x554A splits into 5, 0x15 and 0x0A, which gives E5 95
// 8A.
std::string Utf8Of(uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

} // namespace

TEST(Base64, EncodePadsGroups)
{
    EXPECT_EQ("YQ==", Encode("a"));
    EXPECT_EQ("YWI=", Encode("ab"));
    EXPECT_EQ("YWJj", Encode("abc"));
    // The length is given because the text starts with a zero byte. The bits 00 FF 80 regroup as
    // 0, 15, 62, 0, which are A, P, + and A, so bytes above 0x7F must not be sign-extended.
    EXPECT_EQ("AP+A", Encode(std::string("\x00\xff\x80", 3)));
    // With no input the null output is never written.
    EXPECT_EQ(0, Base64Encode(reinterpret_cast<const unsigned char *>("a"), 0, nullptr, 0));
    char small[3];
    // One byte still needs a full group of four characters, so three are refused.
    EXPECT_EQ(-1, Base64Encode(reinterpret_cast<const unsigned char *>("a"), 1, small, 3));
}

TEST(Base64, LenientSkipsForeignCharactersAndStopsAtPadding)
{
    EXPECT_EQ("abcdef", Lenient("YWJj\r\nZGVm"));
    EXPECT_EQ("abcdef", Lenient("Y W\tJ j Z\xC3\xA9GVm"));
    EXPECT_EQ("a", Lenient("YQ==YWJj"));  // "=" in third place ends it
    // A pad in first place is skipped like a foreign character; the one in fourth place ends the
    // text, so the rest is not decoded.
    EXPECT_EQ("ab", Lenient("=YWI=garbage"));
    EXPECT_EQ("abc", Lenient("YWJjZGVm", 3)); // stops when the output is full
    EXPECT_EQ("", Lenient(""));
}

TEST(Base64, StrictGroups)
{
    std::string bytes;
    EXPECT_EQ(6, Strict("YWJjZGVm", &bytes));
    EXPECT_EQ("abcdef", bytes);
    EXPECT_EQ(1, Strict("YQ==", &bytes));
    EXPECT_EQ(2, Strict("YWI=", &bytes));
    EXPECT_EQ(1, Strict("YQ==YWJj", &bytes)); // ends after a padded group
    // A bad character inside a group is an error, unlike one at the start of a group, as in the
    // next line.
    EXPECT_EQ(-1, Strict("Y*==", nullptr));
    EXPECT_EQ(0, Strict("*YWJ", &bytes)); // a first bad character just ends it
    // The complete group before the bad character still counts, giving 3 bytes.
    EXPECT_EQ(3, Strict("YWJj*", &bytes));
    EXPECT_EQ(-1, Strict("YW=j", nullptr)); // a pad in third place needs a fourth
    EXPECT_EQ(-1, Strict("YWJ", nullptr));  // incomplete group
    // Eight characters give 6 bytes. The strict decoder refuses the whole text, where the lenient
    // one returns what fits.
    EXPECT_EQ(-1, Strict("YWJjZGVm", nullptr, 5)); // no room
    EXPECT_EQ(0, Strict("", &bytes));
}

TEST(Gb2312, KnownCharactersBothWays)
{
    struct Case
    {
        const char *gb;
        const char *utf8;
    } cases[] = {
        {"\xB0\xA1", "\xE5\x95\x8A"},     // U+554A
        {"\xA1\xA1", "\xE3\x80\x80"},     // U+3000
        {"\xA1\xE3", "\xC2\xB0"},         // degree sign: two bytes
        {"\xA1\xC1", "\xC3\x97"},         // multiplication sign: two bytes
        {"a\xB0\xA1z", "a\xE5\x95\x8Az"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.utf8, ToUtf8(c.gb)) << c.gb;
        EXPECT_EQ(c.gb, ToGb(c.utf8)) << c.gb;
    }
}

TEST(Gb2312, EveryAssignedCellRoundTrips)
{
    int assigned = 0;
    for (int row = 0; row < 81; ++row) {
        // The table has no rows for leads 0xAA to 0xAF. Rows 0 to 8 stand for 0xA1 to 0xA9, and
        // rows 9 to 80 for 0xB0 to 0xF7, so row 9 is 0xB0. The 94 cells are trail bytes 0xA1 to
        // 0xFE.
        const unsigned lead = row < 9 ? 0xA1 + row : 0xB0 + row - 9;
        for (int cell = 0; cell < 94; ++cell) {
            const uint16_t code = kGb2312Table[row][cell];
            std::string gb = {static_cast<char>(lead), static_cast<char>(0xA1 + cell)};
            std::string utf8 = ToUtf8(gb);
            EXPECT_EQ(Utf8Of(code), utf8);
            // An unassigned cell holds 0xFFFD. It is checked towards UTF-8 only, since the way
            // back gives a question mark and not the original cell.
            if (code == 0xFFFD)
                continue;
            ++assigned;
            std::string back = ToGb(utf8);
            // Two cells hold the same character, so the way back can return only one of them: cell
            // 11 (0xAC) is found before cell 45 (0xCE). No other assigned cell may differ.
            if (lead == 0xA1 && cell == 0xCE - 0xA1)
                EXPECT_EQ("\xA1\xAC", back); // U+2225 is held by 0xA1AC first
            else
                EXPECT_EQ(gb, back) << std::hex << lead << " " << cell;
        }
    }
    // Fixes the number of assigned cells, so a table entry lost or added by an edit is noticed
    // even if the rest still round-trips.
    EXPECT_EQ(7445, assigned);
    EXPECT_EQ(0x2225, kGb2312Table[0][0xAC - 0xA1]);
    EXPECT_EQ(0x2225, kGb2312Table[0][0xCE - 0xA1]);
}

TEST(Gb2312, UnknownAndStrayBytesGiveReplacementCharacter)
{
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(fffd, ToUtf8("\xAA\xA1"));                // row GB2312 leaves empty
    EXPECT_EQ(fffd, ToUtf8("\xA2\xA1"));                // unassigned cell
    EXPECT_EQ(fffd + "x", ToUtf8("\x85x"));             // stray byte
    // The trail 0x41 is below 0xA1, so only the lead is replaced. The literal is in two parts
    // because A is a hex digit and would otherwise join the escape.
    EXPECT_EQ(fffd + "A", ToUtf8("\xB0" "A"));          // a lead whose trail is not one keeps the next character
    EXPECT_EQ("ab", ToUtf8("ab\xB0"));                  // a lead cut off at the end ends the text
    char out[8];
    // Three bytes go in and the unfinished lead is not counted as used.
    EXPECT_EQ(2, Gb2312ToUtf8(out, 8, "ab\xB0", 3));    // bytes used
    EXPECT_EQ("", ToUtf8("\xB0\xA1", 1));               // size 1: empty
    // The character takes three bytes in UTF-8, so with the a and the closing zero it needs 5. It
    // is dropped whole rather than cut in the middle.
    EXPECT_EQ("a", ToUtf8("a\xB0\xA1", 4));             // no room for the character
    EXPECT_EQ("", ToUtf8(""));
}

TEST(Gb2312, InvalidUtf8BecomesQuestionMarksWithoutEatingText)
{
    // The number of question marks matters as well as the text after them. A well-formed character
    // that GB2312 lacks gives one, whatever its length. For malformed input the count need not
    // match the bytes: E0 80 AF gives two, F4 90 80 80 gives three, and the five bytes led by F8
    // give five.
    struct Case
    {
        std::string utf8;
        std::string gb;
    } cases[] = {
        {"\xEF\xBF\xBD", "?"},                 // U+FFFD never matches an unassigned cell
        {"\xF0\x9F\x98\x80x", "?x"},           // outside the BMP: no GB2312 character
        {"\xE2\x80\x96", "?"},                 // U+2016 is not in the table
        {"\xE2\x82\xAC", "?"},                 // euro sign: not in GB2312
        {"\xC0\xAF" "a", "??a"},               // overlong
        {"\xE0\x80\xAF" "a", "??a"},           // overlong three-byte form
        {"\xED\xA0\x80" "a", "??a"},           // surrogate
        {"\xE5\x95" "a", "?a"},                // cut short: the next character survives
        {"\xE5\x95", "?"},                     // cut short at the end
        {"\x80" "b", "?b"},                    // stray continuation byte
        {"\xF8\x88\x80\x80\x80", "?????"},     // five-byte form
        {"\xF4\x90\x80\x80", "???"},           // above U+10FFFF
        {"a\xE5\x95\x8A" "b", "a\xB0\xA1" "b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.gb, ToGb(c.utf8)) << testing::PrintToString(c.utf8);
    EXPECT_EQ("", ToGb("\xE5\x95\x8A", 1));  // size 1: empty
    EXPECT_EQ("", ToGb("\xE5\x95\x8A", 2));  // no room for two bytes and the zero
    // Three is the smallest size that holds one two-byte character and the closing zero.
    EXPECT_EQ("\xB0\xA1", ToGb("\xE5\x95\x8A", 3));
}

namespace {

// Encrypts as the gateway does, with a test key and IV.
std::string MakeDevicePassword(const std::string &plain, const unsigned char key[16], const unsigned char iv[16])
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // CFB works as a stream, so the result is as long as the plain text and the final call adds no
    // padding; the 16 extra bytes are only slack.
    std::vector<unsigned char> out(plain.size() + 16);
    int n = 0;
    int f = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cfb128(), nullptr, key, iv);
    EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char *>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &f);
    EVP_CIPHER_CTX_free(ctx);
    std::vector<char> text(out.size() * 2 + 8);
    // The encrypted bytes can contain zeros, so their length comes from the two counts n and f.
    int t = Base64Encode(out.data(), n + f, text.data(), static_cast<int>(text.size()));
    return std::string(text.data(), static_cast<size_t>(t));
}

// The key and IV are settings of the whole process, not of a test object. They are cleared after
// each test so that the next one starts from the built-in key and no IV.
class DevicePassword : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SgwSetDevicePasswordKey(nullptr, 0);
        SgwSetDevicePasswordIv(nullptr, 0);
    }
    // Written as single characters because a 16-character literal carries a closing zero and would
    // not fit the array. The values match the texts in the XML files below, which lets one
    // ciphertext serve both ways of configuring.
    const unsigned char key[16] = {'t', 'e', 's', 't', '-', 'k', 'e', 'y', '-', '0', '1', '2', '3', '4', '5', '6'};
    const unsigned char iv[16] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6'};
};

} // namespace

TEST_F(DevicePassword, DecryptsWithTheConfiguredKeyAndIv)
{
    ASSERT_EQ(0, SgwSetDevicePasswordKey(key, 16));
    ASSERT_EQ(0, SgwSetDevicePasswordIv(iv, 16));
    // A marker value: decryption must replace it on success and leave it untouched on failure.
    std::string plain = "keep";
    ASSERT_EQ(0, DecryptDevicePassword(MakeDevicePassword("Admin12345", key, iv).c_str(), &plain));
    EXPECT_EQ("Admin12345", plain);
    // An empty password is a success and does overwrite the earlier result.
    EXPECT_EQ(0, DecryptDevicePassword("", &plain));
    EXPECT_EQ("", plain);

    plain = "keep";
    EXPECT_EQ(1, DecryptDevicePassword("Y*==", &plain)); // not Base64
    EXPECT_EQ("keep", plain);
    // 1400 characters are 350 groups of four, which decode to 1050 bytes.
    std::string huge(1400, 'A'); // decodes to more than 1023 bytes
    EXPECT_EQ(1, DecryptDevicePassword(huge.c_str(), &plain));
    EXPECT_EQ("keep", plain);
}

TEST_F(DevicePassword, WithoutIvDecryptionFails)
{
    std::string plain = "keep";
    // Only the IV is set, so the key in use has to be the default one.
    ASSERT_EQ(0, SgwSetDevicePasswordIv(iv, 16));
    std::string enc = MakeDevicePassword("secret", kSgwDevicePasswordDefaultKey, iv);
    ASSERT_EQ(0, DecryptDevicePassword(enc.c_str(), &plain)); // the built-in key is the default
    EXPECT_EQ("secret", plain);
    SgwSetDevicePasswordIv(nullptr, 0);
    plain = "keep";
    // The same text was decrypted a moment ago, so only the missing IV can make it fail.
    EXPECT_EQ(1, DecryptDevicePassword(enc.c_str(), &plain));
    EXPECT_EQ("keep", plain);
}

TEST_F(DevicePassword, SettingsMustBe16BytesAndLoadFromFile)
{
    // One byte too few and one too many: both are refused rather than padded or cut.
    EXPECT_EQ(-1, SgwSetDevicePasswordKey(key, 15));
    EXPECT_EQ(-1, SgwSetDevicePasswordIv(iv, 17));
    sgwtest::TempDir dir;
    sgwtest::WriteAll(dir / "device_password.xml",
                      "<DevicePassword><Iv>1234567890123456</Iv><Key>test-key-0123456</Key></DevicePassword>");
    SgwLoadDevicePasswordSettings((dir / "device_password.xml").c_str());
    std::string plain;
    // The text is encrypted with the arrays, so it comes back right only if the loader took both
    // values from the file exactly.
    ASSERT_EQ(0, DecryptDevicePassword(MakeDevicePassword("from file", key, iv).c_str(), &plain));
    EXPECT_EQ("from file", plain);

    // Each reading starts from the defaults: a refused key leaves the built-in
    // one, and a file without an IV leaves none.
    sgwtest::WriteAll(dir / "bad.xml", "<DevicePassword><Key>short</Key><Iv>1234567890123456</Iv></DevicePassword>");
    SgwLoadDevicePasswordSettings((dir / "bad.xml").c_str());
    // The two settings are judged separately: the five-character key is refused while the IV from
    // the same file is used. The text is compared too, because CFB itself does not detect a wrong
    // key and would just give other bytes.
    ASSERT_EQ(0, DecryptDevicePassword(MakeDevicePassword("built-in", kSgwDevicePasswordDefaultKey, iv).c_str(), &plain));
    EXPECT_EQ("built-in", plain);
    sgwtest::WriteAll(dir / "no_iv.xml", "<DevicePassword><Key>test-key-0123456</Key></DevicePassword>");
    SgwLoadDevicePasswordSettings((dir / "no_iv.xml").c_str());
    plain = "keep";
    // The key in this file is valid, and the IV of the previous file must not linger, so
    // decryption has to fail.
    EXPECT_EQ(1, DecryptDevicePassword(MakeDevicePassword("x", key, iv).c_str(), &plain));
    EXPECT_EQ("keep", plain);
}

class DevicePasswordStart : public sgwtest::LibraryFixture
{
protected:
    void TearDown() override
    {
        // This override replaces the base version, which therefore has to be called here. The
        // settings are cleared after it, so nothing read from a file reaches the next test.
        LibraryFixture::TearDown();
        SgwSetDevicePasswordKey(nullptr, 0);
        SgwSetDevicePasswordIv(nullptr, 0);
    }
};

// What an earlier start read from "device_password.xml" must not outlive the
// file: a key or IV removed from it is back at its default at the next start.
TEST_F(DevicePasswordStart, EachFullStartReadsTheFileFromTheDefaults)
{
    const unsigned char key[16] = {'t', 'e', 's', 't', '-', 'k', 'e', 'y', '-', '0', '1', '2', '3', '4', '5', '6'};
    const unsigned char iv[16] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6'};
    // Both texts are made before the first start. They depend only on the keys passed in, so the
    // same ones can be tried against each start.
    const std::string byFileKey = MakeDevicePassword("by file key", key, iv);
    const std::string byBuiltInKey = MakeDevicePassword("by built-in key", kSgwDevicePasswordDefaultKey, iv);
    std::string plain;

    // The file must be in place before SGW_Init, which reads it; the settings are not touched
    // directly in this test.
    sgwtest::WriteAll(m_host / "device_password.xml",
                      "<DevicePassword><Key>test-key-0123456</Key><Iv>1234567890123456</Iv></DevicePassword>");
    ASSERT_EQ(0, SGW_Init());
    ASSERT_EQ(0, DecryptDevicePassword(byFileKey.c_str(), &plain));
    EXPECT_EQ("by file key", plain);
    ASSERT_EQ(0, SGW_Fini());

    sgwtest::WriteAll(m_host / "device_password.xml", "<DevicePassword><Iv>1234567890123456</Iv></DevicePassword>");
    ASSERT_EQ(0, SGW_Init());
    // The file now has no key, so this text opens only if the key of the first start is gone. The
    // IV is the same as before, which leaves the key as the one difference.
    ASSERT_EQ(0, DecryptDevicePassword(byBuiltInKey.c_str(), &plain));
    EXPECT_EQ("by built-in key", plain);
    ASSERT_EQ(0, SGW_Fini());

    ::unlink((m_host / "device_password.xml").c_str());
    ASSERT_EQ(0, SGW_Init());
    plain = "keep";
    // The built-in key would still fit this text, so the failure shows that the IV from the second
    // start was dropped.
    EXPECT_EQ(1, DecryptDevicePassword(byBuiltInKey.c_str(), &plain));
    EXPECT_EQ("keep", plain);
}
