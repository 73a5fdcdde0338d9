#include "DhKeyAgreement.h"

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

namespace fwagent {

namespace {

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct BnFree
{
    void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
};
struct ParamBldFree
{
    void operator()(OSSL_PARAM_BLD *bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct ParamFree
{
    void operator()(OSSL_PARAM *params) const { OSSL_PARAM_free(params); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Longest hex text taken for a number: OpenSSL refuses moduli above 10000
// bits anyway, so nothing longer is worth converting.
constexpr size_t kMaxHexDigits = 10000 / 4 + 2;

// A big number from a whole hex text (either case); null for anything else.
Bn FromHex(const std::string &text)
{
    if (text.empty() || text.size() > kMaxHexDigits)
        return nullptr;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return nullptr;
    BIGNUM *bn = nullptr;
    if (BN_hex2bn(&bn, text.c_str()) != static_cast<int>(text.size())) {
        BN_clear_free(bn);
        return nullptr;
    }
    return Bn(bn);
}

// The hex text of a number parameter of key; secret texts are wiped before
// they are freed.
bool ToHex(const EVP_PKEY *key, const char *name, std::string &out, bool secret)
{
    BIGNUM *raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        return false;
    Bn bn(raw);
    char *hex = BN_bn2hex(bn.get());
    if (hex == nullptr)
        return false;
    out = hex;
    if (secret)
        OPENSSL_clear_free(hex, std::strlen(hex));
    else
        OPENSSL_free(hex);
    return true;
}

// A DH key object built from numbers: parameters only, or with a public key.
Pkey FromNumbers(const BIGNUM *p, const BIGNUM *q, const BIGNUM *g, const BIGNUM *pub)
{
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_FFC_P, p) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_FFC_G, g) != 1 ||
        (q != nullptr && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_FFC_Q, q) != 1) ||
        (pub != nullptr && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub) != 1))
        return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, pub != nullptr ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS,
                          params.get()) != 1)
        return nullptr;
    return Pkey(key);
}

bool ParametersCheck(EVP_PKEY *params)
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr));
    return ctx && EVP_PKEY_param_check(ctx.get()) == 1;
}

Pkey GroupParameters()
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    if (!ctx || EVP_PKEY_paramgen_init(ctx.get()) != 1)
        return nullptr;
    char group[] = "ffdhe2048";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_PKEY *key = nullptr;
    if (EVP_PKEY_CTX_set_params(ctx.get(), params) != 1 || EVP_PKEY_paramgen(ctx.get(), &key) != 1)
        return nullptr;
    return Pkey(key);
}

} // namespace

CDhKeyAgreement::CDhKeyAgreement() = default;

CDhKeyAgreement::~CDhKeyAgreement()
{
    EVP_PKEY_free(m_key); // clears the private key
    EVP_PKEY_free(m_params);
}

bool CDhKeyAgreement::TakeParameters(EVP_PKEY *params)
{
    if (params == nullptr || !ParametersCheck(params)) {
        EVP_PKEY_free(params);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ReplaceParametersLocked(params);
    return true;
}

void CDhKeyAgreement::ReplaceParametersLocked(EVP_PKEY *params)
{
    EVP_PKEY_free(m_params);
    m_params = params;
    EVP_PKEY_free(m_key);
    m_key = nullptr;
}

bool CDhKeyAgreement::GenerateParameters(int bits)
{
    // "DH" generates a safe prime for a generator by default (naming that
    // type explicitly crashes OpenSSL 3.0's name lookup).
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    if (!ctx || EVP_PKEY_paramgen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_dh_paramgen_prime_len(ctx.get(), bits) != 1 ||
        EVP_PKEY_CTX_set_dh_paramgen_generator(ctx.get(), 2) != 1)
        return false;
    EVP_PKEY *params = nullptr;
    if (EVP_PKEY_paramgen(ctx.get(), &params) != 1)
        return false;
    return TakeParameters(params);
}

bool CDhKeyAgreement::SetGroupParameters()
{
    return TakeParameters(GroupParameters().release());
}

bool CDhKeyAgreement::CopyParametersFrom(CDhKeyAgreement &other)
{
    if (&other == this)
        return m_params != nullptr;
    EVP_PKEY *params = nullptr;
    {
        std::lock_guard<std::mutex> lock(other.m_mutex);
        if (other.m_params == nullptr || EVP_PKEY_up_ref(other.m_params) != 1)
            return false;
        params = other.m_params;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ReplaceParametersLocked(params);
    return true;
}

bool CDhKeyAgreement::IsGroup(const std::string &p, const std::string &g)
{
    static const BIGNUM *const groupP = [] {
        const Pkey group = GroupParameters();
        BIGNUM *bn = nullptr;
        if (group)
            EVP_PKEY_get_bn_param(group.get(), OSSL_PKEY_PARAM_FFC_P, &bn);
        return bn;
    }();
    const Bn peerP = FromHex(p);
    const Bn peerG = FromHex(g);
    return groupP != nullptr && peerP && peerG && BN_cmp(peerP.get(), groupP) == 0 && BN_is_word(peerG.get(), 2);
}

bool CDhKeyAgreement::GenerateKeyLocked(std::string &p, std::string &g, std::string &publicKey,
                                        std::string &privateKey)
{
    if (m_params == nullptr)
        return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, m_params, nullptr));
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
        return false;
    Pkey owned(key);
    std::string pub, priv, pHex, gHex;
    if (!ToHex(key, OSSL_PKEY_PARAM_PUB_KEY, pub, false) || !ToHex(key, OSSL_PKEY_PARAM_PRIV_KEY, priv, true) ||
        !ToHex(key, OSSL_PKEY_PARAM_FFC_P, pHex, false) || !ToHex(key, OSSL_PKEY_PARAM_FFC_G, gHex, false)) {
        OPENSSL_cleanse(&priv[0], priv.size());
        return false;
    }
    EVP_PKEY_free(m_key);
    m_key = owned.release();
    p = pHex;
    g = gHex;
    publicKey = pub;
    privateKey.swap(priv);
    OPENSSL_cleanse(&priv[0], priv.size());
    return true;
}

bool CDhKeyAgreement::GenerateLocalKey(std::string &p, std::string &g, std::string &publicKey,
                                       std::string &privateKey)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return GenerateKeyLocked(p, g, publicKey, privateKey);
}

bool CDhKeyAgreement::GenerateLocalKeyFrom(const std::string &p, const std::string &g, std::string &publicKey,
                                           std::string &privateKey)
{
    const Bn pBn = FromHex(p);
    const Bn gBn = FromHex(g);
    if (!pBn || !gBn)
        return false;
    Pkey params = FromNumbers(pBn.get(), nullptr, gBn.get(), nullptr);
    if (!params)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    ReplaceParametersLocked(params.release());
    std::string pOut, gOut;
    return GenerateKeyLocked(pOut, gOut, publicKey, privateKey);
}

int CDhKeyAgreement::GenerateShareKey(const std::string &peerPublicKey, unsigned char *out, int outSize)
{
    const Bn pub = FromHex(peerPublicKey);
    if (!pub || out == nullptr || outSize < 1)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_key == nullptr)
        return -1;
    BIGNUM *p = nullptr, *q = nullptr, *g = nullptr;
    EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_FFC_P, &p);
    EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_FFC_Q, &q); // absent for generated parameters
    EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_FFC_G, &g);
    const Bn pBn(p), qBn(q), gBn(g);
    if (!pBn || !gBn)
        return -1;
    const Pkey peer = FromNumbers(pBn.get(), qBn.get(), gBn.get(), pub.get());
    if (!peer)
        return -1;
    // Refuse 0, 1, p-1, anything not below p and, where q is known, keys
    // outside the prime-order subgroup.
    PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, peer.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1)
        return -1;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, m_key, nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_dh_pad(ctx.get(), 0) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 || EVP_PKEY_derive(ctx.get(), nullptr, &size) != 1 ||
        size == 0)
        return -1;
    std::vector<unsigned char> secret(size, 0);
    int result = -1;
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &size) == 1 && size > 0 && size <= static_cast<size_t>(outSize)) {
        std::memcpy(out, secret.data(), size);
        result = static_cast<int>(size);
    }
    OPENSSL_cleanse(secret.data(), secret.size());
    return result;
}

int CDhKeyAgreement::GenerateRandomKey(unsigned char *out, int size)
{
    constexpr int kSize = 16;
    if (out == nullptr || size != kSize)
        return -1;
    unsigned char key[kSize];
    if (RAND_bytes(key, kSize) != 1)
        return -1;
    std::memcpy(out, key, kSize);
    OPENSSL_cleanse(key, kSize);
    return kSize;
}

} // namespace fwagent
