#include "viewbroker/DataEncryptionConfigMgr.h"

#include "viewbroker/DESetupFormat.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace ViewBroker {

namespace {

void Wipe(std::string &s)
{
    if (!s.empty())
        OPENSSL_cleanse(&s[0], s.size());
    s.clear();
}

// Reads at most kMaxDESetupBytes + 1 bytes so that an oversized file is seen
// as such without reading it all.
bool ReadSmallFile(const std::string &path, std::string &out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= kMaxDESetupBytes;
    if (ok) {
        out.resize(kMaxDESetupBytes + 1);
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, &out[got], out.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        ok = ok && got <= kMaxDESetupBytes;
        out.resize(got);
    }
    ::close(fd);
    if (!ok)
        Wipe(out);
    return ok;
}

// Write-then-rename in the target's folder: readers see the old file or the
// new one, never a part. The file is private to the user (0600).
bool WriteFileAtomically(const std::string &path, const std::string &text)
{
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(&tmp[0]);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here leaves a complete file.
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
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
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    OPENSSL_cleanse(buf.data(), buf.size());
    return true;
}

bool SaveValues(const std::string &path, DESetupValues &values)
{
    std::string text = values.IsComplete() ? FormatDESetup(values) : std::string();
    const bool ok = !text.empty() && WriteFileAtomically(path, text);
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
    DESetupValues values;
    const bool ok = ReadSmallFile(strPath, text) && ParseDESetup(text.data(), text.size(), values) &&
                    values.IsComplete();
    Wipe(text);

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

bool CDataEncryptionConfigMgr::RegenerateConfig(const std::string &strPath)
{
    DESetupValues values;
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
