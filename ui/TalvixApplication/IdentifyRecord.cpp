/*
 * Creates, stores, reads back and checks the identity record, and tracks whether the identity
 * library runs. CreateIdentifyRecord takes the fixed defaults, fills key and vector from two
 * separate GUIDs and hands the result to the utility. Reading only fetches; the validity check is
 * a separate call that depends on nothing but its arguments.
 */
#include "IdentifyRecord.h"

#include <openssl/crypto.h>

#include <cstring>
#include <vector>

#include "zezoz/Encrypt.h"
#include "zezoz/GuidUtil.h"
#include "zezoz/StringUtil.h"

namespace Talvix {

namespace {

constexpr size_t kSecretChars = 16;

// The first 16 characters of the Base64 form of a new GUID's bytes, into
// the field (which holds 16 characters and a NUL).
void FillFromNewGuid(char (&field)[kSecretChars + 1])
{
    std::string guid = Zezoz::GuidUtil::CreateGuid();
    // Two hex digits make one byte, so half the text's length is enough; the extra byte keeps the
    // buffer non-empty even for an empty text.
    std::vector<unsigned char> bytes(guid.size() / 2 + 1, 0);
    const int count = Zezoz::StringUtil::HexString2Value(guid, bytes.data(), bytes.size());
    // Sixteen bytes would give 24 Base64 characters, of which the first 16 are kept. A failed
    // conversion leaves the field all NUL, which HasLength later rejects.
    std::string text = count > 0 ? Zezoz::Encrypt::Base64EncodeEx(bytes.data(), static_cast<size_t>(count))
                                 : std::string();
    // Clearing all 17 bytes and copying at most 16 keeps the terminating NUL in place.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size() < kSecretChars ? text.size() : kSecretChars);
    OPENSSL_cleanse(&guid[0], guid.size());
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
}

bool FieldIs(const char *field, size_t size, std::initializer_list<const char *> allowed)
{
    // Tested before strcmp, which would read past a field without a NUL.
    if (strnlen(field, size) == size)
        return false; // not terminated
    for (const char *a : allowed)
        if (std::strcmp(field, a) == 0)
            return true;
    return false;
}

bool HasLength(const char *field, size_t size, size_t length)
{
    // A 17-byte field without a NUL counts as 17, not 16, and so fails too.
    return strnlen(field, size) == length;
}

} // namespace

uint32_t CIdentifyLibGuard::Init()
{
    const uint32_t code = Zezoz::IdentifyUtil::InitIdentifyLib();
    if (code == Zezoz::IdentifyUtil::kOk)
        m_bInited = true;
    return code;
}

bool CIdentifyLibGuard::Release()
{
    if (Zezoz::IdentifyUtil::ReleaseIdentifyLib() != Zezoz::IdentifyUtil::kOk)
        return false;
    // Reached only on success: after a refused release IsInited() stays as it was.
    m_bInited = false;
    return true;
}

tagRegCfgInfo DefaultIdentifyRecord()
{
    tagRegCfgInfo record {};
    std::strcpy(record.szCipher, "AES");
    std::strcpy(record.szMode, "ECB");
    std::strcpy(record.szDigest, "sha256");
    record.nKeyBits = 128;
    return record;
}

bool CreateIdentifyRecord()
{
    tagRegCfgInfo record = DefaultIdentifyRecord();
    FillFromNewGuid(record.szKey);
    FillFromNewGuid(record.szIV);
    const bool written = Zezoz::IdentifyUtil::WriteIdenteifyInfo(&record) == Zezoz::IdentifyUtil::kOk;
    // The local copy holds key and vector, so it is wiped whether or not the write succeeded.
    OPENSSL_cleanse(&record, sizeof record);
    return written;
}

bool ReadIdentifyRecord(tagRegCfgInfo &record)
{
    record = tagRegCfgInfo {};
    return Zezoz::IdentifyUtil::ReadIdentifyInfo(&record) == Zezoz::IdentifyUtil::kOk;
}

bool IsIdentifyRecordValid(const std::string &version, const tagRegCfgInfo &record)
{
    return version == "1.0" && FieldIs(record.szCipher, sizeof record.szCipher, {"AES", "RSA"}) &&
           FieldIs(record.szMode, sizeof record.szMode, {"ECB", "CBC", "CFB", "OFB"}) &&
           FieldIs(record.szDigest, sizeof record.szDigest, {"sha256", "sha384", "sha512"}) &&
           HasLength(record.szKey, sizeof record.szKey, kSecretChars) &&
           HasLength(record.szIV, sizeof record.szIV, kSecretChars) &&
           (record.nKeyBits == 128 || record.nKeyBits == 256) && record.nZero1 == 0 &&
           record.nZero2 == 0 && record.nSelector >= 0 && record.nSelector <= 2;
}

bool IsAllDigits(const std::string &text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace Talvix
