/*
 * Turns a short text into an authenticated, printable one and back, using a key that lives in a
 * file. LoadKey has to succeed first, since Seal and Open refuse while m_loaded is false. The two
 * file helpers answer with a three-way result, and LoadKey combines them: read the file, make one
 * when it is absent, read again when another start made it meanwhile. Seal fills one buffer with
 * nonce, cipher text and tag and encodes it; Open cuts the decoded buffer at the same offsets.
 * Both write the caller's output string only after the last cipher step has succeeded, so a
 * failure leaves it as it was.
 */
#include "PasswordCipher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>

#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"

namespace DevicePlugin {

namespace {

constexpr const char kPrefix[] = "gcm1:";
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Passwords fit the SDK's 64-byte field; anything longer is not ours.
constexpr size_t kMaxPlainBytes = 256;

// Lets CtxPtr free the context on each way out of Seal and Open, the early failures included.
struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
typedef std::unique_ptr<EVP_CIPHER_CTX, CtxFree> CtxPtr;

// The error pointer may be null, as IsKeyFile passes it, and the reason is then dropped.
bool Fail(std::string *error, const std::string &why)
{
    if (error)
        *error = why;
    return false;
}

// Reads an existing key file, through the program's one reader: a regular
// file of exactly `size` bytes; through a link only when asked (the key in
// use, which the operator may have linked elsewhere). 1 read, 0 absent, -1
// not a key or not read (notRead says which, when given).
int ReadKeyFile(const std::string &path, bool throughLink, unsigned char *key, size_t size, std::string *error,
                FileNotRead *notRead)
{
    FileNotRead seen;
    size_t got = 0;
    int err = 0;
    const ViewBroker::WorkingRead read = ViewBroker::ReadProgramFile(
        AT_FDCWD, path.c_str(), throughLink ? ViewBroker::FileLink::kThroughLink : ViewBroker::FileLink::kNoLink, size,
        [key, size, &got](const char *data, size_t length) {
            // One byte more than a key is read, to see a file too long.
            if (got + length <= size)
                std::memcpy(key + got, data, length);
            // Counted even when the chunk was not copied: a file of 33 bytes ends with got at 33,
            // which differs from size 32 below, and nothing is written past the end of key.
            got += length;
        },
        err);
    switch (read) {
    case ViewBroker::WorkingRead::kRead:
        if (got == size)
            return 1;
        Fail(error, "the key file is not a key");
        break;
    case ViewBroker::WorkingRead::kMissing: {
        // A link that leads nowhere is no absent key: none is made behind it.
        struct stat link;
        // lstat looks at the name itself and not at its target, so it succeeds on a dangling link.
        // That case ends as -1, because a 0 would send LoadKey on to MakeKeyFile.
        if (lstat(path.c_str(), &link) != 0)
            return 0;
        seen.error = ENOENT;
        Fail(error, std::string("cannot open the key file: ") + std::strerror(ENOENT));
        break;
    }
    case ViewBroker::WorkingRead::kWrongKind:
        seen.notRegular = true;
        Fail(error, "the key file is not a key");
        break;
    case ViewBroker::WorkingRead::kUnreadable:
        seen.error = err;
        Fail(error, std::string("cannot read the key file: ") + std::strerror(err));
        break;
    }
    // All the -1 cases meet here. A file that was too short has already put some bytes into key,
    // so the buffer is wiped. For a wrong length seen stays unset: the file was read, it just is
    // no key.
    OPENSSL_cleanse(key, size);
    if (notRead)
        *notRead = seen;
    return -1;
}

// Makes the key file with fresh random bytes through the private-file
// writer, which never shows it half written; an existing file is never
// replaced.
int MakeKeyFile(const std::string &path, unsigned char *key, size_t size, std::string *error)
{
    if (RAND_bytes(key, static_cast<int>(size)) != 1) {
        Fail(error, "no random bytes for the key");
        return -1;
    }
    int result = 1;
    if (VYR_WritePrivateFile(path.c_str(), key, size, VYR_PRIVATE_NO_REPLACE) != 0) {
        const int err = VYR_GetLastError();
        if (err == EEXIST) {
            result = 0; // another start made it first: read that one
        } else {
            Fail(error, std::string("cannot make the key file: ") + std::strerror(err));
            result = -1;
        }
        // These random bytes did not become the key file, so they must not be used. After EEXIST
        // the caller has to take the key from the file instead, or it would seal with a key that
        // nobody can load again.
        OPENSSL_cleanse(key, size);
    }
    return result;
}

} // namespace

CPasswordCipher::~CPasswordCipher()
{
    Clear();
}

// OPENSSL_cleanse is used because a plain memset of memory that is not read again may be optimized
// away.
void CPasswordCipher::Clear()
{
    OPENSSL_cleanse(m_key, sizeof m_key);
    m_loaded = false;
}

bool CPasswordCipher::LoadKey(const std::string &path, std::string *error, FileNotRead *notRead)
{
    // The old key goes first, so a failed load leaves the object without a key rather than with
    // the previous one.
    Clear();
    int read = ReadKeyFile(path, true, m_key, sizeof m_key, error, notRead);
    if (read == 0) {
        const int made = MakeKeyFile(path, m_key, sizeof m_key, error);
        if (made < 0)
            return false;
        // When made is 0 the buffer was wiped and the file of the other start is read, so both
        // work with the same key.
        read = made == 1 ? 1 : ReadKeyFile(path, true, m_key, sizeof m_key, error, notRead);
    }
    m_loaded = read == 1;
    return m_loaded;
}

bool CPasswordCipher::IsKeyFile(const std::string &path)
{
    unsigned char key[kKeyBytes];
    // The key is read into a local buffer only to check it, and is wiped whatever the result; the
    // key in use is not touched.
    const bool read = ReadKeyFile(path, false, key, sizeof key, nullptr, nullptr) == 1;
    OPENSSL_cleanse(key, sizeof key);
    return read;
}

bool CPasswordCipher::Seal(const std::string &plain, const std::string &associated,
                           std::string &sealed) const
{
    if (!m_loaded || plain.size() > kMaxPlainBytes)
        return false;
    // One buffer holds all three parts. A password of 8 bytes gives 12 + 8 + 16 = 36 bytes, which
    // is 48 characters in Base64 and 53 with the prefix.
    std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
    unsigned char *nonce = reinterpret_cast<unsigned char *>(&out[0]);
    unsigned char *cipher = nonce + kNonceBytes;
    unsigned char *tag = cipher + plain.size();
    // A nonce must not repeat under the same key, as GCM loses its protection then; each call
    // therefore draws a new one, and sealing the same text twice gives different results.
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1)
        return false;

    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then key and
    // nonce are set. The update with a null output feeds the associated data, which is
    // authenticated but not stored, and has to come before the text.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes),
                                  nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, m_key, nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                                reinterpret_cast<const unsigned char *>(associated.data()),
                                static_cast<int>(associated.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), cipher, &len,
                                reinterpret_cast<const unsigned char *>(plain.data()),
                                static_cast<int>(plain.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) == 1;
    total += len;
    // GCM adds no padding, so the cipher text is as long as the plain text. The tag exists only
    // after the final step.
    ok = ok && static_cast<size_t>(total) == plain.size() &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) == 1;
    if (!ok) {
        OPENSSL_cleanse(&out[0], out.size());
        return false;
    }
    // fromRawData does not copy, so out has to live until toBase64 has made its own array.
    const QByteArray bytes = QByteArray::fromRawData(out.data(), static_cast<int>(out.size())).toBase64();
    sealed = std::string(kPrefix) + bytes.toStdString();
    return true;
}

bool CPasswordCipher::Open(const std::string &sealed, const std::string &associated,
                           std::string &plain) const
{
    // sizeof counts the terminating zero, so the prefix is 5. The longest text accepted below is
    // then 5 + (286 / 3) * 4 = 385 characters.
    const size_t prefix = sizeof kPrefix - 1;
    // Base64 of the largest sealed text, with room for padding.
    const size_t maxText = prefix + ((kNonceBytes + kMaxPlainBytes + kTagBytes + 2) / 3) * 4;
    if (!m_loaded || sealed.size() > maxText || sealed.compare(0, prefix, kPrefix) != 0)
        return false;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(sealed.substr(prefix)), QByteArray::AbortOnBase64DecodingErrors);
    // At least 28 bytes are needed, or the unsigned subtraction below would wrap around. Exactly
    // 28 bytes are a sealed empty text.
    if (!decoded || static_cast<size_t>(decoded.decoded.size()) < kNonceBytes + kTagBytes)
        return false;
    const QByteArray &bytes = decoded.decoded;
    const size_t cipherBytes = static_cast<size_t>(bytes.size()) - kNonceBytes - kTagBytes;
    const unsigned char *nonce = reinterpret_cast<const unsigned char *>(bytes.constData());
    const unsigned char *cipher = nonce + kNonceBytes;
    unsigned char tag[kTagBytes];
    // Copied because the ctrl call that sets the tag takes a pointer to non-const data.
    std::memcpy(tag, cipher + cipherBytes, kTagBytes);

    std::string out(cipherBytes, '\0');
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes),
                                  nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, m_key, nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                                reinterpret_cast<const unsigned char *>(associated.data()),
                                static_cast<int>(associated.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(&out[0]), &len, cipher,
                                static_cast<int>(cipherBytes)) == 1;
    total = len;
    // The final step compares the tag, which must be set before it. Until it succeeds the bytes in
    // out are unverified, and a wrong key, other associated data or a changed text fails here.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(&out[0]) + total, &len) == 1;
    if (!ok) {
        OPENSSL_cleanse(&out[0], out.size());
        return false;
    }
    plain.swap(out);
    // After the swap out holds what the caller's string held before, and that is wiped too.
    OPENSSL_cleanse(&out[0], out.size());
    return true;
}

} // namespace DevicePlugin
