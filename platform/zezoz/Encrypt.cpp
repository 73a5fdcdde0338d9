/*
 * Hashes bytes with SHA-256 and writes digests or raw bytes as Base64, through OpenSSL's EVP
 * calls. The hash functions empty the output first, so a false return leaves it empty.
 */
#include "zezoz/Encrypt.h"

#include <climits>
#include <cstring>

#include <openssl/evp.h>

namespace Zezoz {
namespace Encrypt {

namespace {
void EncodeDigest(const unsigned char *digest, unsigned int length, std::string &output)
{
    // Room for the largest digest and the terminator EVP_EncodeBlock adds; a 32-byte SHA-256
    // digest takes 44 characters.
    char text[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text), digest, static_cast<int>(length));
    output.assign(text, static_cast<size_t>(n));
}
} // namespace

bool Sha256AndBase64(const void *data, size_t length, std::string &output)
{
    output.clear();
    if (data == nullptr && length != 0)
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Empty input may come as a null pointer; EVP_Digest then still gets a valid address.
    static const unsigned char kNothing = 0;
    if (EVP_Digest(data != nullptr ? data : &kNothing, length, digest, &digestLength, EVP_sha256(),
                   nullptr) != 1)
        return false;
    EncodeDigest(digest, digestLength, output);
    return true;
}

bool Sha256AndBase64(std::string &output, const std::string &input, int rounds)
{
    output.clear();
    if (rounds < 1)
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &digestLength, EVP_sha256(), nullptr) != 1)
        return false;
    // The digest above is round one, so rounds = 3 loops twice, over the raw 32 bytes, not their
    // Base64 text.
    for (int i = 1; i < rounds; ++i) {
        unsigned char previous[EVP_MAX_MD_SIZE];
        std::memcpy(previous, digest, digestLength);
        if (EVP_Digest(previous, digestLength, digest, &digestLength, EVP_sha256(), nullptr) != 1)
            return false;
    }
    EncodeDigest(digest, digestLength, output);
    return true;
}

std::string Base64EncodeEx(const unsigned char *data, size_t size)
{
    // The cap keeps the encoded length within int: 1610612733 bytes become 2147483644 characters.
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX / 4 * 3))
        return std::string();
    // 5 bytes need 8 characters plus the terminator, which the resize below cuts off.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&text[0]), data,
                                  static_cast<int>(size));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

} // namespace Encrypt
} // namespace Zezoz
