/*
 * Runs AES through OpenSSL's EVP calls with a key and iv kept in the object. The constructor picks
 * the cipher; SetKey, GenerateKey or SetKeyPart then supplies the key before data is processed.
 * Encrypt and Decrypt use PKCS#7 padding, while the Block methods fill with zeros and leave them
 * in place on the way back, so the two families do not read each other's output. Each operation
 * makes its own EVP context from the stored key and iv, so one call does not chain into the next.
 */
#include "AesCipher.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "CryptoCodec.h"

namespace fwagent {

namespace {

const EVP_CIPHER *ChooseCipher(int keyBits, int mode)
{
    if (mode == CAesCipher::kModeECB) {
        switch (keyBits) {
        case 128: return EVP_aes_128_ecb();
        case 192: return EVP_aes_192_ecb();
        case 256: return EVP_aes_256_ecb();
        }
    } else if (mode == CAesCipher::kModeCBC) {
        switch (keyBits) {
        case 128: return EVP_aes_128_cbc();
        case 192: return EVP_aes_192_cbc();
        case 256: return EVP_aes_256_cbc();
        }
    }
    // The constructor stores this null without reporting it; the operations test for it later.
    return nullptr;
}

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// A buffer that is wiped before it is freed: it holds plaintext or keys.
class CSecretBuffer
{
public:
    // The trailing parentheses zero the array, and BlockEncrypt relies on that for its fill bytes.
    // A failed allocation leaves a null pointer, which callers test through operator bool.
    explicit CSecretBuffer(size_t size) : m_data(new (std::nothrow) unsigned char[size]()), m_size(size) {}
    ~CSecretBuffer()
    {
        if (m_data)
            OPENSSL_cleanse(m_data.get(), m_size);
    }
    unsigned char *get() const { return m_data.get(); }
    explicit operator bool() const { return m_data != nullptr; }

private:
    std::unique_ptr<unsigned char[]> m_data;
    size_t m_size;
};

// Size of the padded ciphertext of length bytes: a whole block more when
// length is already a multiple of the block size. -1 when it would overflow.
int PaddedSize(int length)
{
    if (length > INT_MAX - CAesCipher::kBlockSize)
        return -1;
    // Length 15 gives (0 + 1) * 16 = 16, and length 16 gives (1 + 1) * 16 = 32.
    return (length / CAesCipher::kBlockSize + 1) * CAesCipher::kBlockSize;
}

} // namespace

CAesCipher::CAesCipher(int keyBits, int mode)
    : m_keyBits(keyBits), m_mode(mode), m_key(), m_iv(), m_cipher(ChooseCipher(keyBits, mode))
{
}

CAesCipher::~CAesCipher()
{
    // OPENSSL_cleanse rather than memset, which the compiler may drop for an object about to go.
    OPENSSL_cleanse(m_key, sizeof m_key);
    OPENSSL_cleanse(m_iv, sizeof m_iv);
}

int CAesCipher::SetKey(const unsigned char *iv, int ivLength, const unsigned char *key, int keyLength)
{
    // The limit on keyLength protects m_key: a cipher made with 512 bits would match a 64-byte
    // key, which the 32-byte array cannot hold.
    if (key == nullptr || m_keyBits < 0 || keyLength != KeyBytes() || keyLength > kMaxKeyBytes ||
        (iv != nullptr && ivLength != kBlockSize))
        return kAesInvalid;
    if (iv != nullptr)
        std::memcpy(m_iv, iv, kBlockSize);
    std::memcpy(m_key, key, static_cast<size_t>(keyLength));
    return kAesOk;
}

int CAesCipher::Encrypt(const char *data, int length, unsigned char *out, int outSize, int *outLength)
{
    if (data == nullptr || out == nullptr || length < 0)
        return kAesNullArgument;
    const int needed = PaddedSize(length);
    // Tested before any EVP call, because EVP is not told the size of the output buffer.
    if (needed < 0 || outSize < needed)
        return kAesOutputTooSmall;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // The last argument, 1, selects encryption. The context works on its own copy of the iv, so
    // m_iv is unchanged for the next call.
    if (!ctx || m_cipher == nullptr || EVP_CipherInit_ex(ctx.get(), m_cipher, nullptr, m_key, m_iv, 1) != 1)
        return kAesInitFailed;
    if (EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1)
        return kAesPaddingFailed;
    int updateLength = 0, finalLength = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &updateLength, reinterpret_cast<const unsigned char *>(data), length) != 1)
        return kAesUpdateFailed;
    // Writes the padded last block behind the earlier ones: for 20 input bytes the update gives 16
    // and this step 16 more, 32 in all.
    if (EVP_CipherFinal_ex(ctx.get(), out + updateLength, &finalLength) != 1)
        return kAesFinalFailed;
    if (outLength != nullptr)
        *outLength = updateLength + finalLength;
    return kAesOk;
}

int CAesCipher::EncryptToBase64(const char *data, int length, std::string &out)
{
    // A negative length is sized as 0, so that Encrypt gets a valid buffer and reports the bad
    // length itself.
    const int size = PaddedSize(length < 0 ? 0 : length);
    if (size < 0)
        return kAesOutputTooSmall;
    std::vector<unsigned char> buffer;
    try {
        buffer.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc &) {
        return kAesNoMemory;
    }
    int written = 0;
    const int result = Encrypt(data, length, buffer.data(), size, &written);
    if (result != kAesOk)
        return result;
    char *text = nullptr;
    if (Base64Encode(buffer.data(), written, &text) < 0)
        return kAesBase64Failed;
    out = text;
    delete[] text;
    return kAesOk;
}

int CAesCipher::Decrypt(const char *data, int length, char *out, int outSize, int *outLength)
{
    // The upper limit leaves room for the extra block in scratch, so the EVP output lengths stay
    // within int.
    if (data == nullptr || out == nullptr || length < 0 || length > INT_MAX - kBlockSize)
        return kAesInvalid;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || m_cipher == nullptr || EVP_CipherInit_ex(ctx.get(), m_cipher, nullptr, m_key, m_iv, 0) != 1)
        return kAesInitFailed;
    if (EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1)
        return kAesPaddingFailed;
    // Into scratch first: the caller's buffer may be smaller than what EVP
    // writes before the padding is taken off.
    CSecretBuffer scratch(static_cast<size_t>(length) + kBlockSize);
    if (!scratch)
        return kAesNoMemory;
    int updateLength = 0, finalLength = 0;
    if (EVP_CipherUpdate(ctx.get(), scratch.get(), &updateLength, reinterpret_cast<const unsigned char *>(data),
                         length) != 1)
        return kAesUpdateFailed;
    // Fails when the input is not whole blocks or the padding does not check out; out has not been
    // touched by then.
    if (EVP_CipherFinal_ex(ctx.get(), scratch.get() + updateLength, &finalLength) != 1)
        return kAesFinalFailed;
    const int plain = updateLength + finalLength;
    // One byte is kept for the closing zero: 15 plain bytes need an outSize of 16. Testing outSize
    // < 1 first also keeps the subtraction from overflowing.
    if (outSize < 1 || plain > outSize - 1)
        return kAesInvalid;
    std::memcpy(out, scratch.get(), static_cast<size_t>(plain));
    out[plain] = '\0';
    if (outLength != nullptr)
        *outLength = plain;
    return kAesOk;
}

int CAesCipher::DecryptFromBase64(const char *text, int textLength, char *out, int outSize, int *outLength)
{
    // INT_MAX is refused because textLength + 1 is passed on as an int below.
    if (text == nullptr || textLength < 0 || textLength == INT_MAX)
        return kAesInvalid;
    CSecretBuffer decoded(static_cast<size_t>(textLength) + 1);
    if (!decoded)
        return kAesNoMemory;
    // The decoder reads a zero-terminated text.
    const std::string copy(text, static_cast<size_t>(textLength));
    const int n = Base64Decode(copy.c_str(), reinterpret_cast<char *>(decoded.get()), textLength + 1);
    if (n <= 0)
        return kAesNothingDecoded;
    // Compares the ciphertext size, which is stricter than Decrypt: 16 plain bytes come from 32
    // encrypted ones, so 32 bytes are needed here although Decrypt would accept 17.
    if (n > outSize)
        return kAesOutputTooSmall;
    if (out == nullptr)
        return kAesInvalid;
    return Decrypt(reinterpret_cast<const char *>(decoded.get()), n, out, outSize, outLength);
}

int CAesCipher::GenerateKey()
{
    if (m_mode != kModeCBC || m_keyBits < 0 || KeyBytes() > kMaxKeyBytes)
        return kAesInvalid;
    if (RAND_bytes(m_key, KeyBytes()) != 1 || RAND_bytes(m_iv, kBlockSize) != 1)
        return kAesInvalid;
    return kAesOk;
}

bool CAesCipher::IsValidKeyPart(int length) const
{
    // A 192-bit or 256-bit key takes only a 16-byte part, since 32 is not shorter than 24 or 32; a
    // 128-bit key takes none.
    return (length == 16 || length == 32) && length < KeyBytes();
}

int CAesCipher::SetKeyPart(const unsigned char *part, int length)
{
    if (m_mode != kModeCBC || !IsValidKeyPart(length))
        return kAesInvalid;
    // The random bytes go in front and the part at the end: a 256-bit key with a 16-byte part has
    // random bytes 0 to 15 and the part in 16 to 31.
    const int random = KeyBytes() - length;
    if (part == nullptr || KeyBytes() > kMaxKeyBytes)
        return kAesExportNoFit;
    // Built in locals first, so that a failed random draw leaves the old key and iv in place.
    unsigned char key[kMaxKeyBytes];
    unsigned char iv[kBlockSize];
    if (RAND_bytes(key, random) != 1 || RAND_bytes(iv, kBlockSize) != 1) {
        OPENSSL_cleanse(key, sizeof key);
        return kAesInvalid;
    }
    std::memcpy(key + random, part, static_cast<size_t>(length));
    std::memcpy(m_key, key, static_cast<size_t>(KeyBytes()));
    std::memcpy(m_iv, iv, sizeof iv);
    OPENSSL_cleanse(key, sizeof key);
    return kAesOk;
}

int CAesCipher::SetKeyPart(const std::string &base64)
{
    if (m_mode != kModeCBC)
        return kAesInvalid;
    unsigned char part[kMaxKeyBytes];
    const int n = Base64Decode(base64.c_str(), reinterpret_cast<char *>(part), sizeof part);
    // A decoded length of 0 passes here and is refused by the other overload with kAesInvalid.
    if (n < 0)
        return kAesNothingDecoded;
    const int result = SetKeyPart(part, n);
    OPENSSL_cleanse(part, sizeof part);
    return result;
}

int CAesCipher::ExportKey(char *out, int outSize) const
{
    if (m_keyBits < 0 || KeyBytes() > kMaxKeyBytes)
        return kAesExportNoFit;
    // For 256 bits this is 32 + 16 + 1 = 49: the iv at 0, the colon at 16, the key from 17. The
    // bytes are raw and have no closing zero, so the caller must go by the returned length.
    const int size = KeyBytes() + kBlockSize + 1;
    if (out == nullptr || outSize < size)
        return kAesOutputTooSmall;
    std::memcpy(out, m_iv, kBlockSize);
    out[kBlockSize] = ':';
    std::memcpy(out + kBlockSize + 1, m_key, static_cast<size_t>(KeyBytes()));
    return size;
}

int CAesCipher::BlockEncrypt(const char *data, int length, std::string &out, bool hex)
{
    if (data == nullptr || length < 1)
        return kAesEmptyInput;
    // Whole blocks grow too: 5 bytes become 16 with 11 zeros, and 16 become 32 with a full block
    // of zeros. Nothing in the output records the original length.
    const int size = PaddedSize(length);
    if (size < 0)
        return kAesNoMemory;
    CSecretBuffer buffer(static_cast<size_t>(size));
    if (!buffer)
        return kAesNoMemory;
    std::memcpy(buffer.get(), data, static_cast<size_t>(length));
    // Tested before the cipher, so that a bad key size and an unknown mode give different codes;
    // both leave m_cipher null.
    if (m_keyBits != 128 && m_keyBits != 192 && m_keyBits != 256)
        return kAesKeySchedule;
    if (m_cipher == nullptr)
        return kAesInvalid; // unknown mode
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), m_cipher, nullptr, m_key, m_iv, 1) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return kAesKeySchedule;
    // Whole blocks without padding: the output is as long as the input.
    int written = 0;
    // EVP allows input and output to be the same buffer, so the plaintext is overwritten in place.
    if (EVP_CipherUpdate(ctx.get(), buffer.get(), &written, buffer.get(), size) != 1 || written != size)
        return kAesUpdateFailed;
    if (hex) {
        HexEncode(reinterpret_cast<const char *>(buffer.get()), size, out);
        return kAesOk;
    }
    char *text = nullptr;
    if (Base64Encode(buffer.get(), size, &text) < 0)
        return kAesBase64Failed;
    out = text;
    delete[] text;
    return kAesOk;
}

int CAesCipher::BlockEncryptToBase64(const char *data, int length, std::string &out)
{
    return BlockEncrypt(data, length, out, false);
}

int CAesCipher::BlockEncryptToHex(const char *data, int length, std::string &out)
{
    return BlockEncrypt(data, length, out, true);
}

int CAesCipher::BlockDecrypt(const unsigned char *data, int length, char *out)
{
    if (m_keyBits != 128 && m_keyBits != 192 && m_keyBits != 256)
        return kAesKeySchedule;
    if (m_cipher == nullptr)
        return kAesInvalid; // unknown mode
    // Without padding EVP would hold back a partial block and give fewer bytes than asked.
    if (length % kBlockSize != 0)
        return kAesInvalid;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), m_cipher, nullptr, m_key, m_iv, 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return kAesKeySchedule;
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out), &written, data, length) != 1 ||
        written != length)
        return kAesUpdateFailed;
    // The length still counts any zero fill, and no closing zero is written; the caller must know
    // where its data ends.
    return length;
}

int CAesCipher::BlockDecryptFrom(const std::string &text, bool hex, char *out, int outSize)
{
    // Keeps size + 1, the room passed to the decoders, within int.
    if (text.size() >= static_cast<size_t>(INT_MAX))
        return kAesNoMemory;
    CSecretBuffer decoded(text.size() + 1);
    if (!decoded)
        return kAesNoMemory;
    char *bytes = reinterpret_cast<char *>(decoded.get());
    const int room = static_cast<int>(text.size()) + 1;
    const int n = hex ? HexDecode(text, bytes, room) : Base64Decode(text.c_str(), bytes, room);
    if (n <= 0)
        return kAesNothingDecoded;
    // Decryption here removes nothing, so exactly n bytes are written and outSize needs no spare
    // byte.
    if (out == nullptr || n > outSize)
        return kAesOutputTooSmall;
    return BlockDecrypt(decoded.get(), n, out);
}

int CAesCipher::BlockDecryptFromBase64(const std::string &text, char *out, int outSize)
{
    return BlockDecryptFrom(text, false, out, outSize);
}

int CAesCipher::BlockDecryptFromHex(const std::string &text, char *out, int outSize)
{
    return BlockDecryptFrom(text, true, out, outSize);
}

std::string CAesCipher::EncryptKeyPart(const std::string &base64)
{
    unsigned char part[kBlockSize];
    if (Base64Decode(base64.c_str(), reinterpret_cast<char *>(part), sizeof part) != kBlockSize)
        return std::string();
    std::string out;
    // Replaces the object's key and iv first, then encrypts the part under the new key, of which
    // it is itself the tail. ExportKey afterwards gives the iv and key that decrypt the result.
    // The 16 bytes become 32 with the zero block. Outside CBC, or with a 128-bit key, SetKeyPart
    // refuses and the answer is empty.
    if (SetKeyPart(base64) != kAesOk || BlockEncryptToBase64(reinterpret_cast<const char *>(part), kBlockSize, out) != kAesOk)
        out.clear();
    OPENSSL_cleanse(part, sizeof part);
    return out;
}

} // namespace fwagent
