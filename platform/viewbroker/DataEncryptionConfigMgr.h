#pragma once
// The data-encryption set-up ("DESetup.xml"): AES parameters and the
// database secret. Nothing here logs or prints a value.
#include "viewbroker/AESParams.h"

#include <mutex>
#include <string>

namespace ViewBroker {

class CDataEncryptionConfigMgr {
public:
    CDataEncryptionConfigMgr();
    ~CDataEncryptionConfigMgr();

    CDataEncryptionConfigMgr(const CDataEncryptionConfigMgr &) = delete;
    CDataEncryptionConfigMgr &operator=(const CDataEncryptionConfigMgr &) = delete;

    // Reads a complete set-up from a UTF-8 path, through a link (the
    // program's one reader: a FIFO is never waited on). On failure
    // (missing, unreadable, oversized, malformed or incomplete file) the
    // values held are cleared.
    bool LoadConfig(const std::string &strPath);
    // The same from the file's text, read by the caller.
    bool LoadConfigFromText(const std::string &strText);
    // The values of the file last loaded; empty when the last load failed.
    AESParams GetAESParams() const;
    std::string GetDBSecret() const;

    // Writes fresh random values (OpenSSL) to the path. The file is written
    // atomically with mode 0600; on failure the old file stays as it was.
    // A link at the path is followed: the file it points to is written and
    // the link stays. The values held are not changed.
    bool RegenerateConfig(const std::string &strPath);
    // Writes the values held (those of the file last loaded) the same way.
    bool SaveConfig(const std::string &strPath) const;

private:
    mutable std::mutex m_mutex;
    AESParams m_aes;
    std::string m_strDBSecret;
};

} // namespace ViewBroker
