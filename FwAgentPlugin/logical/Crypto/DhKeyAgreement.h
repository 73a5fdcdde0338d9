#pragma once
// Diffie-Hellman over OpenSSL's EVP interface. Big numbers travel as
// upper-case hexadecimal without prefix or leading zeros and are read in
// either case. One object may be shared by threads: its own state is
// guarded.
#include <mutex>
#include <string>

#include <openssl/evp.h>

namespace fwagent {

class CDhKeyAgreement
{
public:
    // The group both ends of the upgrade-server protocol use: RFC 7919
    // ffdhe2048, generator 2.
    static constexpr const char *kGroupName = "ffdhe2048";

    CDhKeyAgreement();
    ~CDhKeyAgreement();
    CDhKeyAgreement(const CDhKeyAgreement &) = delete;
    CDhKeyAgreement &operator=(const CDhKeyAgreement &) = delete;

    // New parameters: a prime of bits bits with generator 2, then the
    // library's parameter check. True when both succeed.
    bool GenerateParameters(int bits);
    // The parameters become the ffdhe2048 group, checked. What the plug-in's
    // parameter task uses in place of generated ones.
    bool SetGroupParameters();
    // The parameters become those of other, whose key pair stays its own;
    // a new key pair is made with GenerateLocalKey. False when other has no
    // parameters.
    bool CopyParametersFrom(CDhKeyAgreement &other);
    // True when p and g (hex) are the ffdhe2048 group.
    static bool IsGroup(const std::string &p, const std::string &g);

    // A new key pair on the parameters; all four as hex texts.
    bool GenerateLocalKey(std::string &p, std::string &g, std::string &publicKey, std::string &privateKey);
    // Takes the peer's parameters (hex), then a new key pair.
    bool GenerateLocalKeyFrom(const std::string &p, const std::string &g, std::string &publicKey,
                              std::string &privateKey);
    // The shared secret with the peer's public key (hex), big-endian without
    // leading zero bytes, into out; its length, or -1 when there is no local
    // key, the text is not hexadecimal, the peer key fails the library's
    // public-key check (1 < y < p-1, and the subgroup for a known group) or
    // the secret does not fit outSize.
    int GenerateShareKey(const std::string &peerPublicKey, unsigned char *out, int outSize);
    // 16 random bytes when size is 16: 16; -1 otherwise or when the random
    // source fails (nothing is written then).
    static int GenerateRandomKey(unsigned char *out, int size);

private:
    bool TakeParameters(EVP_PKEY *params);
    // Takes params and forgets the key pair; m_mutex held.
    void ReplaceParametersLocked(EVP_PKEY *params);
    bool GenerateKeyLocked(std::string &p, std::string &g, std::string &publicKey, std::string &privateKey);

    std::mutex m_mutex;
    EVP_PKEY *m_params = nullptr; // domain parameters
    EVP_PKEY *m_key = nullptr;    // the last local key pair
};

} // namespace fwagent
