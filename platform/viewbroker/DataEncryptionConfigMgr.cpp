/*
 * Holds the data-encryption set-up in memory and moves it between there and its file. Loading
 * parses into local values first and then replaces the members under the mutex; the getters and
 * SaveConfig copy them out under the same mutex. Both writers go through SaveValues, which accepts
 * only a complete set. Local copies of the secrets are wiped before the functions return.
 */
#include "viewbroker/DataEncryptionConfigMgr.h"

#include "viewbroker/DESetupFormat.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace ViewBroker {

namespace {

void Wipe(std::string &s)
{
    // clear() alone would leave the characters in the buffer, and OPENSSL_cleanse is not optimised
    // away as a plain memset may be.
    if (!s.empty())
        OPENSSL_cleanse(&s[0], s.size());
    s.clear();
}

// Reads at most kMaxDESetupBytes + 1 bytes so that an oversized file is seen
// as such without reading it all.
bool ReadSmallFile(const std::string &path, std::string &out)
{
    out.clear();
    int error = 0;
    const bool read = ReadProgramFile(AT_FDCWD, path.c_str(), FileLink::kThroughLink, kMaxDESetupBytes,
                                      [&out](const char *data, size_t size) { out.append(data, size); },
                                      error) == WorkingRead::kRead;
    // A read that fails midway may already have appended part of the secret.
    if (!read)
        Wipe(out);
    return read;
}

bool RandomHex(size_t bytes, std::string &out)
{
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1)
        return false;
    static const char kDigits[] = "0123456789abcdef";
    out.clear();
    out.reserve(bytes * 2);
    for (unsigned char b : buf) {
        // High half first: the byte 0x3f becomes "3f", so the text is twice as long as the bytes.
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    OPENSSL_cleanse(buf.data(), buf.size());
    return true;
}

bool SaveValues(const std::string &path, DESetupValues &values)
{
    // An incomplete set becomes an empty text, which fails below before the existing file is
    // touched.
    std::string text = values.IsComplete() ? FormatDESetup(values) : std::string();
    // Readers see the old file or the new one, never a part; private to the
    // user. A link the operator made there stays, and its file is written.
    const bool ok =
        !text.empty() && VYR_WritePrivateFile(path.c_str(), text.data(), text.size(), VYR_PRIVATE_THROUGH_LINK) == 0;
    Wipe(text);
    return ok;
}

} // namespace

CDataEncryptionConfigMgr::CDataEncryptionConfigMgr() = default;

CDataEncryptionConfigMgr::~CDataEncryptionConfigMgr()
{
    Wipe(m_aes.strKey);
    Wipe(m_aes.strIV);
    Wipe(m_strDBSecret);
}

bool CDataEncryptionConfigMgr::LoadConfig(const std::string &strPath)
{
    std::string text;
    // The result can be ignored: a failed read leaves text empty, which LoadConfigFromText refuses
    // while also dropping the values held.
    ReadSmallFile(strPath, text);
    const bool ok = LoadConfigFromText(text);
    Wipe(text);
    return ok;
}

bool CDataEncryptionConfigMgr::LoadConfigFromText(const std::string &strText)
{
    DESetupValues values;
    // A template with empty values parses but is not complete, so it does not load.
    const bool ok = !strText.empty() && strText.size() <= kMaxDESetupBytes &&
                    ParseDESetup(strText.data(), strText.size(), values) && values.IsComplete();

    // Parsing is done by now, so other threads wait only for the exchange. The old values go even
    // when the new text was refused: after a failed load the getters return empty values.
    std::lock_guard<std::mutex> lock(m_mutex);
    Wipe(m_aes.strKey);
    Wipe(m_aes.strIV);
    Wipe(m_strDBSecret);
    if (ok) {
        m_aes = values.aes;
        m_strDBSecret = values.strDBSecret;
    }
    Wipe(values.aes.strKey);
    Wipe(values.aes.strIV);
    Wipe(values.strDBSecret);
    return ok;
}

AESParams CDataEncryptionConfigMgr::GetAESParams() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aes;
}

std::string CDataEncryptionConfigMgr::GetDBSecret() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strDBSecret;
}

// Writes a new set to the file only. The members keep their values until a load, so GetDBSecret
// still answers the old secret afterwards.
bool CDataEncryptionConfigMgr::RegenerateConfig(const std::string &strPath)
{
    DESetupValues values;
    // 32 random bytes give the 64 digits of the key, 16 the 32 of the IV, and the secret gets 64,
    // within its 32 to 256.
    bool ok = RandomHex(32, values.aes.strKey) && RandomHex(16, values.aes.strIV) &&
              RandomHex(32, values.strDBSecret);
    ok = ok && SaveValues(strPath, values);
    Wipe(values.aes.strKey);
    Wipe(values.aes.strIV);
    Wipe(values.strDBSecret);
    return ok;
}

bool CDataEncryptionConfigMgr::SaveConfig(const std::string &strPath) const
{
    DESetupValues values;
    {
        // The lock covers the copying only, so a slow disk does not hold up the getters.
        std::lock_guard<std::mutex> lock(m_mutex);
        values.aes = m_aes;
        values.strDBSecret = m_strDBSecret;
    }
    const bool ok = SaveValues(strPath, values);
    Wipe(values.aes.strKey);
    Wipe(values.aes.strIV);
    Wipe(values.strDBSecret);
    return ok;
}

} // namespace ViewBroker
