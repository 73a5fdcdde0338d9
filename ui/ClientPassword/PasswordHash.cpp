/*
 * Makes and checks the text under which a password is stored. Check tries the current form first
 * and the older one second, and reports Malformed when the text is neither. A text of the current
 * form carries its own iteration count and salt, so Check derives the hash again from those and
 * compares, while MakeStoredForm starts from a fresh salt. Parsing is strict enough that any text
 * it accepts is formatted back to the same characters.
 */
#include "PasswordHash.h"

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "zezoz/Encrypt.h"

namespace Talvix {
namespace PasswordHash {

namespace {
// Base64 of 32 bytes: 4 * ((32 + 2) / 3) = 44 characters, the last one padding.
const size_t kOlderFormLength = 44;
const size_t kMaxCountDigits = 8; // kMaxIterations has 8 digits

std::string EncodeBase64(const std::string &bytes)
{
    // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte; the resize below drops
    // it. 16 bytes need 24 characters and a buffer of 25.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&text[0]),
                                  reinterpret_cast<const unsigned char *>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// Only the canonical padded text of exactly size bytes is taken.
bool DecodeBase64(const std::string &text, size_t size, std::string &bytes)
{
    if (text.size() != 4 * ((size + 2) / 3))
        return false;
    std::string raw(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(&raw[0]),
                                  reinterpret_cast<const unsigned char *>(text.data()),
                                  static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes: 24 characters yield 18 bytes, cut to 16 below,
    // and 44 yield 33, cut to 32.
    if (n < 0 || static_cast<size_t>(n) != raw.size())
        return false;
    raw.resize(size);
    // Decoding ignores non-zero bits left over before the padding, so several texts could give the
    // same bytes; encoding again accepts just one of them.
    if (EncodeBase64(raw) != text)
        return false;
    bytes = std::move(raw);
    return true;
}

bool ParseCount(const std::string &text, int &count)
{
    // A leading zero would not survive the trip through std::to_string. The limit of 8 digits
    // keeps value at 99,999,999 or less, so the sum cannot overflow a 32-bit long.
    if (text.empty() || text.size() > kMaxCountDigits || text[0] == '0')
        return false;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxIterations)
        return false;
    count = static_cast<int>(value);
    return true;
}

bool Derive(const std::string &password, const std::string &salt, int iterations,
            unsigned char *out)
{
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char *>(salt.data()),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(),
                             static_cast<int>(kHashBytes), out) == 1;
}

// The length is compared first, and openly; CRYPTO_memcmp then takes the same time wherever the
// bytes differ.
bool SameBytes(const std::string &a, const void *b, size_t size)
{
    return a.size() == size && CRYPTO_memcmp(a.data(), b, size) == 0;
}
} // namespace

bool ParseStoredForm(const std::string &text, CStoredForm &form)
{
    const size_t first = text.find('$');
    if (first == std::string::npos || text.compare(0, first, kScheme) != 0 ||
        first != std::strlen(kScheme))
        return false;
    const size_t second = text.find('$', first + 1);
    if (second == std::string::npos)
        return false;
    const size_t third = text.find('$', second + 1);
    // Exactly three '$' are allowed. Base64 has no such character, so a fourth can only mean an
    // extra part.
    if (third == std::string::npos || text.find('$', third + 1) != std::string::npos)
        return false;
    // Filled separately so that the caller's form stays untouched when a later part fails.
    CStoredForm parsed;
    if (!ParseCount(text.substr(first + 1, second - first - 1), parsed.iterations) ||
        !DecodeBase64(text.substr(second + 1, third - second - 1), kSaltBytes, parsed.salt) ||
        !DecodeBase64(text.substr(third + 1), kHashBytes, parsed.hash))
        return false;
    form = std::move(parsed);
    return true;
}

std::string FormatStoredForm(const CStoredForm &form)
{
    return std::string(kScheme) + "$" + std::to_string(form.iterations) + "$" +
           EncodeBase64(form.salt) + "$" + EncodeBase64(form.hash);
}

bool IsOlderForm(const std::string &text)
{
    std::string bytes;
    return text.size() == kOlderFormLength && DecodeBase64(text, kHashBytes, bytes);
}

std::string MakeStoredForm(const std::string &password, int iterations)
{
    if (iterations < 1 || iterations > kMaxIterations)
        return std::string();
    std::string salt(kSaltBytes, '\0');
    // Without random bytes there is no stored form at all, rather than one with the zero-filled
    // salt.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&salt[0]), static_cast<int>(salt.size())) != 1)
        return std::string();
    std::string hash(kHashBytes, '\0');
    if (!Derive(password, salt, iterations, reinterpret_cast<unsigned char *>(&hash[0])))
        return std::string();
    return FormatStoredForm(CStoredForm{iterations, salt, hash});
}

std::string MakeOlderForm(const std::string &password)
{
    std::string digest;
    Zezoz::Encrypt::Sha256AndBase64(digest, password, kOlderFormRounds);
    return digest;
}

ECheck Check(const std::string &password, const std::string &stored)
{
    CStoredForm form;
    if (ParseStoredForm(stored, form)) {
        unsigned char hash[kHashBytes];
        // A failed derivation counts as a mismatch, so an error cannot let a password through.
        if (!Derive(password, form.salt, form.iterations, hash))
            return ECheck::Mismatch;
        return SameBytes(form.hash, hash, sizeof hash) ? ECheck::Match : ECheck::Mismatch;
    }
    if (IsOlderForm(stored)) {
        const std::string digest = MakeOlderForm(password);
        // Both sides are Base64 text here, not raw bytes; a digest of any other length is a
        // mismatch.
        return SameBytes(stored, digest.data(), digest.size()) ? ECheck::MatchOlder
                                                               : ECheck::Mismatch;
    }
    return ECheck::Malformed;
}

} // namespace PasswordHash
} // namespace Talvix
