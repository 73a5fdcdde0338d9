/*
 * Checks the Base64 and hex codecs against fixed texts, then the RSA wrapping of an AES key
 * against key pairs generated on the spot. The wrapping test also leans on Base64Decode:
 * RsaEncryptKey returns Base64 text, which has to become raw ciphertext again before the private
 * key can open it. Several refusals are tested by filling the output with a marker and looking
 * whether it is still there. The tests share two helpers but no state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/ec.h>
#include <openssl/rsa.h>

#include "AesCipher.h"
#include "CryptoCodec.h"

using namespace fwagent;

namespace {

std::string Encode(const std::string &bytes)
{
    char *text = nullptr;
    const int n = Base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()), &text);
    // A failed call can leave text null, which std::string must not be built from, and "<fail>"
    // keeps a failure apart from the empty result of empty input.
    std::string out = n >= 0 ? std::string(text) : std::string("<fail>");
    delete[] text;
    return out;
}

// The public key of key as PEM in the given structure.
std::string PublicPem(EVP_PKEY *key, const char *structure)
{
    OSSL_ENCODER_CTX *ctx = OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", structure, nullptr);
    unsigned char *data = nullptr;
    size_t length = 0;
    std::string pem;
    if (ctx != nullptr && OSSL_ENCODER_to_data(ctx, &data, &length) == 1)
        pem.assign(reinterpret_cast<const char *>(data), length);
    // OSSL_ENCODER_to_data allocated the buffer because data went in as null. Both frees accept
    // null, so a failure needs no branch and gives an empty string.
    OPENSSL_free(data);
    OSSL_ENCODER_CTX_free(ctx);
    return pem;
}

} // namespace

TEST(CryptoCodecTest, Base64EncodePadsShortGroups)
{
    EXPECT_EQ(Encode("abc"), "YWJj");
    EXPECT_EQ(Encode("ab"), "YWI=");
    EXPECT_EQ(Encode("a"), "YQ==");
    EXPECT_EQ(Encode(""), "");
    // The length is given because the literal holds a zero byte. ff 00 01 fills a group, "/wAB";
    // the 02 left over becomes "Ag==".
    EXPECT_EQ(Encode(std::string("\xff\x00\x01\x02", 4)), "/wABAg==");
    // A non-null start value, never dereferenced, so the check below proves that the refused call
    // itself set the pointer to null.
    char *text = reinterpret_cast<char *>(1);
    EXPECT_EQ(Base64Encode(nullptr, 3, &text), -1);
    EXPECT_EQ(text, nullptr);
}

TEST(CryptoCodecTest, Base64DecodeGroupRules)
{
    // result is the byte count or -1. A foreign character at the start of a group ends decoding
    // with what is done so far, while one later in a group, or a group cut short, fails the whole
    // text.
    const struct
    {
        const char *text;
        int result;
        const char *bytes;
    } cases[] = {
        {"YQ==", 1, "a"},
        {"YWI=", 2, "ab"},
        {"YWJj", 3, "abc"},
        {"YWJjYQ==", 4, "abca"},
        {"YQ==YWJj", 1, "a"}, // decoding ends at the padding
        {"YWJj!QQ", 3, "abc"}, // a group starting outside the alphabet ends it
        {"!YWJj", 0, ""},
        {"", 0, ""},
        {"Y!==", -1, ""},
        {"YW!j", -1, ""},
        {"YQ=A", -1, ""},
        {"YWJ!", -1, ""},
        {"YWJ", -1, ""},   // cut short
        {"Y", -1, ""},
    };
    for (const auto &c : cases) {
        char out[16] = {0};
        EXPECT_EQ(Base64Decode(c.text, out, sizeof out), c.result) << c.text;
        if (c.result > 0) {
            EXPECT_EQ(std::string(out, static_cast<size_t>(c.result)), c.bytes) << c.text;
        }
    }
    // Too long for the given room: refused, nothing written.
    char out[4];
    std::memset(out, 'X', sizeof out);
    // Eight characters stand for six bytes, "abcdef". Even the first three, which would fit, are
    // not written.
    EXPECT_EQ(Base64Decode("YWJjZGVm", out, 4), -1);
    EXPECT_EQ(std::string(out, 4), "XXXX");
    EXPECT_EQ(Base64Decode("YWJjZGVm", out, 0), -1);
}

TEST(CryptoCodecTest, HexEncodeLowerCaseAndDecodeEitherCase)
{
    std::string hex;
    HexEncode("\x0a\xff", 2, hex);
    EXPECT_EQ(hex, "0aff");
    char out[4] = {0};
    EXPECT_EQ(HexDecode("0aff", out, sizeof out), 2);
    EXPECT_EQ(std::string(out, 2), "\x0a\xff");
    EXPECT_EQ(HexDecode("0AFF", out, sizeof out), 2);
    EXPECT_EQ(std::string(out, 2), "\x0a\xff");
    EXPECT_EQ(HexDecode("01fe7", out, sizeof out), 2) << "an odd last digit is left out";
    EXPECT_EQ(std::string(out, 2), "\x01\xfe");
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(HexDecode("0g", out, sizeof out), 0);
    // Needs two bytes, has room for one. Refusals give 0 here, where Base64Decode gives -1.
    EXPECT_EQ(HexDecode("0aff", out, 1), 0);
    EXPECT_EQ(out[0], 'X');
}

TEST(CryptoCodecTest, RsaExportDecryptsWithTheTestKeysPrivateHalf)
{
    std::unique_ptr<EVP_PKEY, EvpPkeyFree> key(EVP_RSA_gen(2048));
    ASSERT_NE(key, nullptr);
    const std::string spki = PublicPem(key.get(), "SubjectPublicKeyInfo");
    const std::string pkcs1 = PublicPem(key.get(), "type-specific");
    ASSERT_NE(spki.find("BEGIN PUBLIC KEY"), std::string::npos);
    ASSERT_NE(pkcs1.find("BEGIN RSA PUBLIC KEY"), std::string::npos);
    EXPECT_NE(LoadRsaPublicKey(spki), nullptr);
    EXPECT_NE(LoadRsaPublicKey(pkcs1), nullptr);
    EXPECT_EQ(LoadRsaPublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"), nullptr);
    EXPECT_EQ(LoadRsaPublicKey(""), nullptr);
    std::unique_ptr<EVP_PKEY, EvpPkeyFree> ec(EVP_EC_gen("P-256"));
    // Well-formed PEM, but the key inside is not RSA.
    EXPECT_EQ(LoadRsaPublicKey(PublicPem(ec.get(), "SubjectPublicKeyInfo")), nullptr);

    CAesCipher cipher(256, CAesCipher::kModeCBC);
    ASSERT_EQ(cipher.GenerateKey(), kAesOk);
    char exported[64];
    ASSERT_EQ(cipher.ExportKey(exported, sizeof exported), 49);
    for (const std::string &pem : {spki, pkcs1}) {
        std::string out;
        ASSERT_TRUE(RsaEncryptKey(cipher, pem, out));
        char encrypted[300];
        // A 2048-bit key makes 256 bytes of ciphertext.
        ASSERT_EQ(Base64Decode(out.c_str(), encrypted, sizeof encrypted), 256);
        std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX *)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                     EVP_PKEY_CTX_free);
        ASSERT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
        ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 1);
        unsigned char plain[256];
        size_t plainLength = sizeof plain;
        ASSERT_EQ(EVP_PKEY_decrypt(ctx.get(), plain, &plainLength, reinterpret_cast<unsigned char *>(encrypted), 256), 1);
        ASSERT_EQ(plainLength, 49u);
        EXPECT_EQ(std::memcmp(plain, exported, 49), 0);
    }

    // A key whose output does not fit the 256-byte buffer.
    std::unique_ptr<EVP_PKEY, EvpPkeyFree> big(EVP_RSA_gen(2112));
    // 2112 bits make 264 bytes of ciphertext, eight too many; the marker shows that out is left
    // alone on failure.
    std::string out = "kept";
    EXPECT_FALSE(RsaEncryptKey(cipher, PublicPem(big.get(), "SubjectPublicKeyInfo"), out));
    EXPECT_EQ(out, "kept");
}
