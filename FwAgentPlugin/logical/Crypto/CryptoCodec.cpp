#include "CryptoCodec.h"

#include <cstring>
#include <new>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/rsa.h>

#include "AesCipher.h"
#include "zezoz/Encrypt.h"
#include "zezoz/StringUtil.h"

namespace fwagent {

namespace {

// The 6-bit value of c, or -1 outside the alphabet.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// One pass of Base64Decode: counts the bytes, and writes them when out is
// not null. -1 for a malformed group.
int Base64Pass(const char *text, unsigned char *out)
{
    int count = 0;
    const char *p = text;
    bool padded = false;
    while (*p != '\0' && !padded) {
        const int a = Base64Value(p[0]);
        if (a < 0)
            break;
        const int b = Base64Value(p[1]);
        if (b < 0)
            return -1;
        int pads = 0;
        int c = 0, d = 0;
        if (p[2] == '=') {
            pads = 1;
        } else if ((c = Base64Value(p[2])) < 0) {
            return -1;
        }
        if (p[3] == '=') {
            ++pads;
        } else if (pads == 1 || (d = Base64Value(p[3])) < 0) {
            return -1;
        }
        const unsigned long group = (static_cast<unsigned long>(a) << 18) | (static_cast<unsigned long>(b) << 12) |
                                    (static_cast<unsigned long>(c) << 6) | static_cast<unsigned long>(d);
        const int bytes = 3 - pads;
        if (out != nullptr)
            for (int i = 0; i < bytes; ++i)
                out[count + i] = static_cast<unsigned char>(group >> (16 - 8 * i));
        count += bytes;
        padded = pads > 0;
        p += 4;
    }
    return count;
}

} // namespace

int Base64Encode(const unsigned char *data, int length, char **text)
{
    if (text == nullptr)
        return -1;
    *text = nullptr;
    if (length < 0 || (data == nullptr && length > 0))
        return -1;
    const std::string encoded = Zezoz::Encrypt::Base64EncodeEx(data, static_cast<size_t>(length));
    if (encoded.empty() && length > 0)
        return -1; // too long to encode
    char *buffer = new (std::nothrow) char[encoded.size() + 1];
    if (buffer == nullptr)
        return -1;
    std::memcpy(buffer, encoded.c_str(), encoded.size() + 1);
    *text = buffer;
    return static_cast<int>(encoded.size());
}

int Base64Decode(const char *text, char *out, int outSize)
{
    if (text == nullptr)
        return -1;
    const int count = Base64Pass(text, nullptr);
    if (count <= 0)
        return count;
    if (out == nullptr || count > outSize)
        return -1;
    return Base64Pass(text, reinterpret_cast<unsigned char *>(out));
}

void HexEncode(const char *data, int length, std::string &out)
{
    static const char kDigits[] = "0123456789abcdef";
    out.clear();
    if (data == nullptr || length <= 0)
        return;
    out.reserve(static_cast<size_t>(length) * 2);
    for (int i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
}

int HexDecode(const std::string &text, char *out, int outSize)
{
    // An odd last digit is left out, as if it were not there.
    const int n = Zezoz::StringUtil::HexString2Value(
        text.substr(0, text.size() / 2 * 2), reinterpret_cast<unsigned char *>(out),
        outSize < 0 ? 0 : static_cast<size_t>(outSize));
    return n < 0 ? 0 : n;
}

RsaPublicKey LoadRsaPublicKey(const std::string &pem)
{
    EVP_PKEY *key = nullptr;
    // No structure named: the decoder takes both the SubjectPublicKeyInfo
    // ("PUBLIC KEY") and the PKCS#1 ("RSA PUBLIC KEY") form.
    OSSL_DECODER_CTX *decoder = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY,
                                                              nullptr, nullptr);
    if (decoder == nullptr)
        return nullptr;
    const unsigned char *data = reinterpret_cast<const unsigned char *>(pem.data());
    size_t length = pem.size();
    const bool decoded = OSSL_DECODER_from_data(decoder, &data, &length) == 1;
    OSSL_DECODER_CTX_free(decoder);
    RsaPublicKey result(key);
    if (!decoded || !result || !EVP_PKEY_is_a(result.get(), "RSA"))
        return nullptr;
    return result;
}

bool RsaEncryptKey(const CAesCipher &cipher, const std::string &pem, std::string &out)
{
    constexpr size_t kBufferSize = 256;
    constexpr size_t kEncryptedPart = 49; // the whole export of a 256-bit key
    RsaPublicKey key = LoadRsaPublicKey(pem);
    if (!key)
        return false;
    unsigned char exported[kBufferSize] = {0};
    cipher.ExportKey(reinterpret_cast<char *>(exported), sizeof exported);
    unsigned char encrypted[kBufferSize] = {0};
    size_t encryptedLength = 0;
    bool ok = false;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
    if (ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_encrypt(ctx, nullptr, &encryptedLength, exported, kEncryptedPart) == 1 &&
        encryptedLength <= kBufferSize)
        ok = EVP_PKEY_encrypt(ctx, encrypted, &encryptedLength, exported, kEncryptedPart) == 1;
    EVP_PKEY_CTX_free(ctx);
    OPENSSL_cleanse(exported, sizeof exported);
    if (!ok)
        return false;
    char *text = nullptr;
    if (Base64Encode(encrypted, static_cast<int>(kBufferSize), &text) < 0)
        return false;
    out = text;
    delete[] text;
    return true;
}

} // namespace fwagent
