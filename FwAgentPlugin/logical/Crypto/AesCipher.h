#pragma once
// AES over OpenSSL's EVP interface, with the key sizes, modes, text forms
// and result codes the upgrade-server session relies on. Results are 0 or a
// length on success and a negative code on failure (kAes... below). Nothing
// here logs; keys are wiped when the cipher goes.
#include <string>

#include <openssl/evp.h>

namespace fwagent {

enum AesResult {
    kAesOk = 0,
    kAesInvalid = -1,        // null argument (decrypt paths), unknown mode, invalid key part,
                             // output too small for the plaintext and its zero byte
    kAesExportNoFit = -2,    // export pieces do not fit
    kAesNothingDecoded = -3, // decoding yielded nothing
    kAesBase64Failed = -4,   // base64 encoding failed
    kAesNoMemory = -5,       // memory allocation failed
    kAesKeySchedule = -6,    // the key could not be set (block operations)
    kAesEmptyInput = -7,     // null or empty input (block encryption)
    kAesOutputTooSmall = -8, // output buffer too small
    kAesInitFailed = -9,     // EVP initialisation failed
    kAesPaddingFailed = -10, // padding could not be set
    kAesUpdateFailed = -11,  // EVP update failed
    kAesFinalFailed = -12,   // EVP final step failed
    kAesNullArgument = -15,  // null input or output (Encrypt)
};

class CAesCipher
{
public:
    enum Mode { kModeCBC = 0, kModeECB = 1 };
    static constexpr int kBlockSize = 16;
    static constexpr int kMaxKeyBytes = 32;

    // keyBits 128, 192 or 256 with mode kModeCBC or kModeECB choose an EVP
    // cipher; any other pair leaves the cipher without one, so that every
    // EVP operation fails with kAesInitFailed.
    CAesCipher(int keyBits, int mode);
    ~CAesCipher();
    CAesCipher(const CAesCipher &) = delete;
    CAesCipher &operator=(const CAesCipher &) = delete;

    // Copies keyBits/8 key bytes, and 16 iv bytes when iv is not null (a
    // null iv leaves the iv as it is). A key of another length, a null key
    // or an iv length other than 16: kAesInvalid, nothing changed.
    int SetKey(const unsigned char *iv, int ivLength, const unsigned char *key, int keyLength);

    // EVP encryption with block padding (PKCS#7): the ciphertext is
    // (length / 16 + 1) * 16 bytes and must fit outSize.
    int Encrypt(const char *data, int length, unsigned char *out, int outSize, int *outLength);
    // Encrypt, then Base64 into out.
    int EncryptToBase64(const char *data, int length, std::string &out);
    // EVP decryption with block padding; the plaintext and a zero byte after
    // it must fit outSize. Nothing is written past outSize, also when the
    // plaintext does not fit.
    int Decrypt(const char *data, int length, char *out, int outSize, int *outLength);
    // Base64-decodes text (textLength characters), then as Decrypt.
    int DecryptFromBase64(const char *text, int textLength, char *out, int outSize, int *outLength);

    // CBC only: keyBits/8 random key bytes and 16 random iv bytes.
    int GenerateKey();
    // A key part of length bytes is 16 or 32 bytes and shorter than the key.
    bool IsValidKeyPart(int length) const;
    // CBC only: the key becomes keyBits/8 - length random bytes followed by
    // the part; the iv 16 random bytes.
    int SetKeyPart(const unsigned char *part, int length);
    // The same from a Base64 text of at most 32 decoded bytes (a longer one
    // is refused with kAesNothingDecoded and nothing changed).
    int SetKeyPart(const std::string &base64);
    // iv (16 bytes), ":" and the key (keyBits/8 bytes) into out; the length
    // written, keyBits/8 + 17.
    int ExportKey(char *out, int outSize) const;

    // AES on whole blocks without padding: the data zero-filled to
    // (length / 16 + 1) * 16 bytes, CBC from a copy of the iv or ECB block
    // by block; the whole buffer as Base64 or lower-case hex into out.
    int BlockEncryptToBase64(const char *data, int length, std::string &out);
    int BlockEncryptToHex(const char *data, int length, std::string &out);
    // Decode, then decrypt without removing any padding; the decoded length.
    // A decoded length that is not whole blocks is refused (kAesInvalid).
    int BlockDecryptFromBase64(const std::string &text, char *out, int outSize);
    int BlockDecryptFromHex(const std::string &text, char *out, int outSize);
    // SetKeyPart from the Base64 text, then BlockEncryptToBase64 of its 16
    // decoded bytes; empty unless the text decodes to exactly 16 bytes.
    std::string EncryptKeyPart(const std::string &base64);

    int GetKeyBits() const { return m_keyBits; }
    int GetMode() const { return m_mode; }

private:
    int KeyBytes() const { return m_keyBits / 8; }
    int BlockEncrypt(const char *data, int length, std::string &out, bool hex);
    int BlockDecrypt(const unsigned char *data, int length, char *out);
    int BlockDecryptFrom(const std::string &text, bool hex, char *out, int outSize);

    int m_keyBits;
    int m_mode;
    unsigned char m_key[kMaxKeyBytes];
    unsigned char m_iv[kBlockSize];
    const EVP_CIPHER *m_cipher;
};

} // namespace fwagent
