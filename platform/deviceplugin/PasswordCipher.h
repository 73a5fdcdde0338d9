#pragma once
// Seals the device passwords the plug-in must keep to log in again at the
// next start: AES-256-GCM with a key of 32 random bytes kept in a file of
// its own in the program folder (mode 0600), made on first use. A sealed
// text is "gcm1:" followed by the Base64 of nonce (12 bytes), cipher text and
// tag (16 bytes); the associated data binds it to one device.
#include <string>

#include "FileNotRead.h"

namespace DevicePlugin {

class CPasswordCipher
{
public:
    static constexpr const char *kKeyFileName = "DevicePlugin.key";
    static constexpr size_t kKeyBytes = 32;

    CPasswordCipher() = default;
    ~CPasswordCipher();
    CPasswordCipher(const CPasswordCipher &) = delete;
    CPasswordCipher &operator=(const CPasswordCipher &) = delete;

    // Reads the key file (through a link the operator made), or makes it
    // with fresh random bytes when there is none. False, with a reason in
    // error, when an existing file is not a key (not a regular file, not
    // exactly kKeyBytes long), cannot be read (notRead says why), a link
    // leads nowhere, or the file cannot be made.
    bool LoadKey(const std::string &path, std::string *error, FileNotRead *notRead = nullptr);
    bool HasKey() const { return m_loaded; }
    // True when the file at path, never a link, is one that LoadKey reads
    // as a key (an imported one).
    static bool IsKeyFile(const std::string &path);
    // Forgets the key.
    void Clear();

    // False without a key or when the cipher fails.
    bool Seal(const std::string &plain, const std::string &associated, std::string &sealed) const;
    // False when the text is not a sealed text of this key and these data.
    bool Open(const std::string &sealed, const std::string &associated, std::string &plain) const;

private:
    unsigned char m_key[kKeyBytes] = {};
    bool m_loaded = false;
};

} // namespace DevicePlugin
