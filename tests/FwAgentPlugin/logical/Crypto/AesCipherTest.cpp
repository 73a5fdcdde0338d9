/*
 * Checks CAesCipher through its two families of calls: Encrypt and Decrypt, which add and remove
 * padding, and the Block calls, which fill with zero bytes and leave them in the result. Each test
 * builds its own cipher, and a key is set or generated before any encryption that should succeed.
 * The exported IV and key serve as a view of the inner state, which shows what a call changed and
 * that a refused one changed nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AesCipher.h"
#include "CryptoCodec.h"

using namespace fwagent;

namespace {

const unsigned char kKey128[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const unsigned char kKey256[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

std::string Hex(const void *data, int length)
{
    std::string out;
    HexEncode(static_cast<const char *>(data), length, out);
    return out;
}

std::string Export(const CAesCipher &cipher)
{
    // The export is the 16-byte IV, a ':' and the raw key, so a 128-bit key gives 16 + 1 + 16 = 33
    // bytes and a 256-bit key 49, which fits in 64. A result of zero or less becomes an empty
    // string.
    char out[64];
    const int n = cipher.ExportKey(out, sizeof out);
    return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
}

} // namespace

TEST(AesCipherTest, EncryptPadsToWholeBlocksWithAKnownAnswer)
{
    CAesCipher cipher(128, CAesCipher::kModeECB);
    ASSERT_EQ(cipher.SetKey(nullptr, 0, kKey128, 16), kAesOk);
    // FIPS-197 C.1: the first block is the plain AES-128 block.
    const unsigned char plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    unsigned char out[64];
    int length = 0;
    ASSERT_EQ(cipher.Encrypt(reinterpret_cast<const char *>(plain), 16, out, sizeof out, &length), kAesOk);
    // Padding is always added: 16 bytes are already a whole block and gain another, giving 32,
    // while 5 bytes fill up to 16.
    EXPECT_EQ(length, 32);
    // In ECB the first block does not depend on the padding block after it, so it can be compared
    // alone.
    EXPECT_EQ(Hex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(cipher.Encrypt("hello", 5, out, sizeof out, &length), kAesOk);
    EXPECT_EQ(length, 16);
    // Room for the plaintext is not enough; the output needs 32 bytes here.
    EXPECT_EQ(cipher.Encrypt(reinterpret_cast<const char *>(plain), 16, out, 16, &length), kAesOutputTooSmall);
    EXPECT_EQ(cipher.Encrypt(nullptr, 5, out, sizeof out, &length), kAesNullArgument);
    EXPECT_EQ(cipher.Encrypt("hello", 5, nullptr, 16, &length), kAesNullArgument);

    // A 16-byte data key, encrypted and Base64-encoded.
    std::string text;
    ASSERT_EQ(cipher.EncryptToBase64(reinterpret_cast<const char *>(kKey128), 16, text), kAesOk);
    // 16 bytes encrypt to 32, and Base64 turns those into 11 groups of 4 characters, 44 in all,
    // the last ending in one '='.
    EXPECT_EQ(text.size(), 44u);
    EXPECT_EQ(text.back(), '=');
}

TEST(AesCipherTest, DecryptNeverWritesPastOutSize)
{
    CAesCipher cipher(128, CAesCipher::kModeECB);
    ASSERT_EQ(cipher.SetKey(nullptr, 0, kKey128, 16), kAesOk);
    const std::string plain = "user name of twenty";
    std::string text;
    ASSERT_EQ(cipher.EncryptToBase64(plain.data(), static_cast<int>(plain.size()), text), kAesOk);

    // Filled with 'X' so that a missing terminator or a stray write shows up.
    std::vector<char> out(64, 'X');
    int length = -1;
    ASSERT_EQ(cipher.DecryptFromBase64(text.c_str(), static_cast<int>(text.size()), out.data(), 32, &length), kAesOk);
    EXPECT_EQ(length, static_cast<int>(plain.size()));
    EXPECT_EQ(std::string(out.data()), plain);

    // One byte short of the plaintext and its terminator: refused, and the
    // buffer past outSize is left as it was (the ciphertext is longer).
    unsigned char cipherText[64];
    int cipherLength = 0;
    ASSERT_EQ(cipher.Encrypt(plain.data(), static_cast<int>(plain.size()), cipherText, sizeof cipherText, &cipherLength),
              kAesOk);
    ASSERT_EQ(cipherLength, 32);
    // 19 bytes: room for the text but not for its terminator, so 19 is refused and 20 is the
    // smallest size that works.
    const int small = static_cast<int>(plain.size());
    for (int size : {10, small}) {
        std::fill(out.begin(), out.end(), 'X');
        EXPECT_EQ(cipher.Decrypt(reinterpret_cast<const char *>(cipherText), cipherLength, out.data(), size, &length),
                  kAesInvalid);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], 'X') << size << ": " << i;
    }
    EXPECT_EQ(cipher.Decrypt(reinterpret_cast<const char *>(cipherText), cipherLength, out.data(), small + 1, &length),
              kAesOk);
    EXPECT_EQ(std::string(out.data()), plain);
    // The text takes indexes 0 to 18 and the terminator 19; index 20 must be untouched.
    EXPECT_EQ(out[static_cast<size_t>(small) + 1], 'X');

    EXPECT_EQ(cipher.DecryptFromBase64("!!!!", 4, out.data(), 64, &length), kAesNothingDecoded);
    // A short buffer has a different code on this path: kAesOutputTooSmall for 8 bytes, where
    // Decrypt gave kAesInvalid for 10.
    EXPECT_EQ(cipher.DecryptFromBase64(text.c_str(), static_cast<int>(text.size()), out.data(), 8, &length),
              kAesOutputTooSmall);
    EXPECT_EQ(cipher.Decrypt(nullptr, 16, out.data(), 64, &length), kAesInvalid);
    EXPECT_EQ(cipher.Decrypt("0123456789", 10, out.data(), 64, &length), kAesFinalFailed); // not whole blocks
}

// The constructor returns no status, so a wrong size or mode shows only at the first operation.
// The padded calls answer kAesInitFailed for both faults, while the block calls tell them apart:
// kAesKeySchedule for 100 bits, kAesInvalid for mode 7.
TEST(AesCipherTest, UnknownKeySizeOrModeHasNoCipher)
{
    CAesCipher odd(100, CAesCipher::kModeECB);
    unsigned char out[64];
    int length = 0;
    EXPECT_EQ(odd.Encrypt("hello", 5, out, sizeof out, &length), kAesInitFailed);
    EXPECT_EQ(odd.Decrypt("0123456789abcdef", 16, reinterpret_cast<char *>(out), sizeof out, &length), kAesInitFailed);
    std::string text;
    EXPECT_EQ(odd.BlockEncryptToHex("hello", 5, text), kAesKeySchedule);
    CAesCipher badMode(128, 7);
    EXPECT_EQ(badMode.BlockEncryptToHex("hello", 5, text), kAesInvalid);
    EXPECT_EQ(badMode.Encrypt("hello", 5, out, sizeof out, &length), kAesInitFailed);
}

TEST(AesCipherTest, SetKeyTakesWholeKeysAndKeepsTheIvWhenNoneIsGiven)
{
    CAesCipher cipher(128, CAesCipher::kModeCBC);
    const unsigned char iv[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(cipher.SetKey(iv, 16, kKey128, 16), kAesOk);
    const std::string before = Export(cipher);
    ASSERT_EQ(before.size(), 33u);
    EXPECT_EQ(before.substr(0, 16), std::string(16, '\x09'));
    EXPECT_EQ(before[16], ':');

    // Lengths must match exactly: a longer key is not cut and a shorter one is not filled up.
    EXPECT_EQ(cipher.SetKey(iv, 16, kKey256, 32), kAesInvalid); // longer than the key
    EXPECT_EQ(cipher.SetKey(iv, 16, kKey128, 8), kAesInvalid);
    EXPECT_EQ(cipher.SetKey(iv, 8, kKey128, 16), kAesInvalid);
    EXPECT_EQ(cipher.SetKey(iv, 16, nullptr, 16), kAesInvalid);
    // The four refusals above must leave both IV and key as they were.
    EXPECT_EQ(Export(cipher), before);

    // Only the first 16 bytes of kKey256 are passed, and the null IV means the old one stays.
    ASSERT_EQ(cipher.SetKey(nullptr, 0, kKey256, 16), kAesOk);
    const std::string after = Export(cipher);
    EXPECT_EQ(after.substr(0, 16), before.substr(0, 16));
    // Offset 17 skips the 16 IV bytes and the ':'.
    EXPECT_EQ(after.substr(17), std::string(reinterpret_cast<const char *>(kKey256), 16));
    // 20 bytes cannot hold the 33 of this export.
    char small[20];
    EXPECT_EQ(cipher.ExportKey(small, sizeof small), kAesOutputTooSmall);
}

TEST(AesCipherTest, KeyGenerationAndKeyPartsAreForCbcOnly)
{
    CAesCipher ecb(256, CAesCipher::kModeECB);
    EXPECT_EQ(ecb.GenerateKey(), kAesInvalid);
    EXPECT_EQ(ecb.SetKeyPart(kKey128, 16), kAesInvalid);
    EXPECT_EQ(ecb.EncryptKeyPart("AAECAwQFBgcICQoLDA0ODw=="), "");

    CAesCipher cbc(256, CAesCipher::kModeCBC);
    ASSERT_EQ(cbc.GenerateKey(), kAesOk);
    const std::string first = Export(cbc);
    ASSERT_EQ(cbc.GenerateKey(), kAesOk);
    // IV and key are compared together, so a change in either is enough to pass.
    EXPECT_NE(Export(cbc), first);
    EXPECT_EQ(first.size(), 49u);

    // A part is 16 bytes and needs a key longer than that: 256 and 192 bits accept it, 128 bits
    // does not, since 16 bytes are already its whole key.
    const struct
    {
        int bits;
        int length;
        bool valid;
    } parts[] = {{256, 16, true}, {256, 32, false}, {256, 8, false}, {128, 16, false}, {192, 16, true}};
    for (const auto &p : parts)
        EXPECT_EQ(CAesCipher(p.bits, CAesCipher::kModeCBC).IsValidKeyPart(p.length), p.valid) << p.bits << "/" << p.length;

    ASSERT_EQ(cbc.SetKeyPart(kKey128, 16), kAesOk);
    // 17 + 16 = 33 is where the second half of the 32-byte key starts; that half is what
    // SetKeyPart replaces.
    EXPECT_EQ(Export(cbc).substr(17 + 16), std::string(reinterpret_cast<const char *>(kKey128), 16));

    // Base64 form: a text that decodes to more than 32 bytes is refused
    // with nothing changed.
    const std::string kept = Export(cbc);
    // 64 Base64 characters decode to 48 bytes, over the limit of 32.
    EXPECT_EQ(cbc.SetKeyPart(std::string(64, 'A')), kAesNothingDecoded);
    EXPECT_EQ(Export(cbc), kept);
    EXPECT_EQ(cbc.SetKeyPart(std::string("AAECAwQFBgcICQoLDA0ODw==")), kAesOk);
    EXPECT_EQ(Export(cbc).substr(17 + 16), std::string(reinterpret_cast<const char *>(kKey128), 16));

    // EncryptKeyPart has no error code; an empty string is its refusal, as for ECB above and for
    // the wrong lengths below.
    EXPECT_FALSE(cbc.EncryptKeyPart("AAECAwQFBgcICQoLDA0ODw==").empty());
    EXPECT_EQ(cbc.EncryptKeyPart("AAQSOgVGUynAFXfSBF8TUlZ="), ""); // 17 bytes
    EXPECT_EQ(cbc.EncryptKeyPart(std::string(64, 'A')), "");
}

TEST(AesCipherTest, BlockOperationsRoundTripWithoutPadding)
{
    for (int mode : {CAesCipher::kModeCBC, CAesCipher::kModeECB}) {
        CAesCipher cipher(128, mode);
        ASSERT_EQ(cipher.SetKey(kKey128, 16, kKey128, 16), kAesOk);
        const std::string data = "0123456789abcdef"; // one whole block gains a zero block
        std::string hex, base64;
        ASSERT_EQ(cipher.BlockEncryptToHex(data.data(), 16, hex), kAesOk);
        // 16 data bytes and 16 zero bytes make 32, written as 64 hex digits.
        EXPECT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        ASSERT_EQ(cipher.BlockEncryptToBase64(data.data(), 16, base64), kAesOk);
        char out[64];
        // The return value is either the length or an error code. The length includes the zero
        // bytes, so a caller has to know the real data length itself.
        ASSERT_EQ(cipher.BlockDecryptFromHex(hex, out, sizeof out), 32);
        EXPECT_EQ(std::string(out, 32), data + std::string(16, '\0'));
        ASSERT_EQ(cipher.BlockDecryptFromBase64(base64, out, sizeof out), 32);
        EXPECT_EQ(std::string(out, 16), data);
        // 16 bytes would hold the data, but the zero block needs room as well.
        EXPECT_EQ(cipher.BlockDecryptFromHex(hex, out, 16), kAesOutputTooSmall);
        EXPECT_EQ(cipher.BlockDecryptFromHex("00ff", out, sizeof out), kAesInvalid); // not whole blocks
        EXPECT_EQ(cipher.BlockDecryptFromHex("zz", out, sizeof out), kAesNothingDecoded);
        // A null pointer and a zero length share one code here, unlike Encrypt, which answers
        // kAesNullArgument for null.
        EXPECT_EQ(cipher.BlockEncryptToHex(nullptr, 3, hex), kAesEmptyInput);
        EXPECT_EQ(cipher.BlockEncryptToHex("x", 0, hex), kAesEmptyInput);
    }
}
