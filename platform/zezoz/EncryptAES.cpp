/*
 * Seals and opens short texts with AES-256-GCM through OpenSSL, under one key and IV that the
 * whole process shares. Each call first takes its own copy of the parameters and turns their hex
 * into bytes, so parameters changed meanwhile do not disturb it. Sealing lays nonce, cipher text
 * and tag out in one buffer and encodes that as Base64; opening decodes the text, splits it at the
 * same offsets and hands the value out only once the tag has matched. Neither direction succeeds
 * until SetAESParams has stored a usable key and IV.
 */
#include "zezoz/EncryptAES.h"

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "zezoz/StringUtil.h"

namespace Zezoz {
namespace Encrypt {

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kIVBytes = 16;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Configuration values are short; anything longer is refused.
constexpr size_t kMaxTextBytes = 1024 * 1024;

// Guards g_params. It is held only while the strings are copied, not during a cipher call.
std::mutex g_mutex;
AESParams g_params;

using Bytes = std::vector<unsigned char>;

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Wipes the bytes when they go.
struct SecretBytes
{
    // Only the buffer held at the end is wiped, so the vector must not grow once it holds a
    // secret.
    explicit SecretBytes(size_t n = 0) : bytes(n) {}
    ~SecretBytes()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    Bytes bytes;
};

bool FromHex(const std::string &hex, size_t bytes, Bytes &out)
{
    // Sized first because the conversion writes into it. A 32-byte key needs exactly 64 digits;
    // after a false answer the contents of out mean nothing.
    out.assign(bytes, 0);
    return hex.size() == bytes * 2 &&
           StringUtil::HexString2Value(hex, out.data(), out.size()) == static_cast<int>(bytes);
}

bool CurrentKey(SecretBytes &key, Bytes &iv)
{
    AESParams params = GetAESParams();
    const bool ok = FromHex(params.strKey, kKeyBytes, key.bytes) && FromHex(params.strIV, kIVBytes, iv);
    // Wipes this call's copy of the key text; g_params keeps its own. With an empty key the length
    // is 0 and nothing is touched.
    OPENSSL_cleanse(&params.strKey[0], params.strKey.size());
    return ok;
}

std::string ToBase64(const Bytes &data)
{
    // Four characters for each three bytes begun, and one more for the NUL that EVP_EncodeBlock
    // writes: 33 bytes give 44 characters in a buffer of 45.
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&text[0]), data.data(),
                                  static_cast<int>(data.size()));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

bool FromBase64(const std::string &text, Bytes &out)
{
    if (text.empty() || text.size() % 4 != 0 || text.size() > kMaxTextBytes)
        return false;
    out.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t size = static_cast<size_t>(n);
    // 32 bytes are stored as 44 characters with one "=". They decode to 33 bytes, and dropping one
    // gives 32 again.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i)
        --size;
    out.resize(size);
    return true;
}

} // namespace

AESParams SetAESParams(const AESParams &params)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Read and replaced under one lock, so no other change can fall between the two and the caller
    // can put back exactly what it displaced.
    AESParams previous = g_params;
    g_params = params;
    return previous;
}

AESParams GetAESParams()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_params;
}

bool Base64AndAESEncode(const std::string &input, std::string &output)
{
    output.clear();
    SecretBytes key;
    Bytes iv;
    if (input.size() > kMaxTextBytes || !CurrentKey(key, iv))
        return false;
    // A 5-byte input takes 33 bytes: the nonce at 0 to 11, the cipher text at 12 to 16, the tag at
    // 17 to 32.
    Bytes sealed(kNonceBytes + input.size() + kTagBytes);
    unsigned char *nonce = sealed.data();
    unsigned char *cipher = nonce + kNonceBytes;
    // GCM loses its protection when a nonce repeats under the same key, so without fresh random
    // bytes nothing is sealed.
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1)
        return false;
    Ctx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    // The order matters: the cipher is chosen before the nonce length, and the length is set
    // before key and nonce go in. The update with a null output feeds the IV as additional data
    // and must precede the text. The tag can be fetched only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, iv.data(), static_cast<int>(iv.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &n, reinterpret_cast<const unsigned char *>(input.data()),
                          static_cast<int>(input.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            cipher + input.size()) != 1)
        return false;
    output = ToBase64(sealed);
    return !output.empty();
}

bool AESBase64Decode(const std::string &input, std::string &output)
{
    output.clear();
    SecretBytes key;
    Bytes iv;
    Bytes sealed;
    // The length check keeps the subtraction below from wrapping. Exactly 28 bytes is a sealed
    // empty value and passes.
    if (!CurrentKey(key, iv) || !FromBase64(input, sealed) || sealed.size() < kNonceBytes + kTagBytes)
        return false;
    const size_t size = sealed.size() - kNonceBytes - kTagBytes;
    const unsigned char *nonce = sealed.data();
    const unsigned char *cipher = nonce + kNonceBytes;
    // The extra byte keeps the buffer non-null for an empty value; a null output would make the
    // update take its input as additional data.
    SecretBytes plain(size + 1);
    Ctx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    // The final step compares the tag, so until it succeeds the plain bytes are unverified and
    // stay out of output.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, iv.data(), static_cast<int>(iv.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.bytes.data(), &n, cipher, static_cast<int>(size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                            const_cast<unsigned char *>(cipher + size)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.bytes.data() + n, &tail) != 1)
        return false;
    output.assign(reinterpret_cast<const char *>(plain.bytes.data()), size);
    return true;
}

} // namespace Encrypt
} // namespace Zezoz
