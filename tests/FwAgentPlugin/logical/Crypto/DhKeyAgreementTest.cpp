/*
 * Runs whole Diffie-Hellman agreements between CDhKeyAgreement objects and feeds them bad input.
 * One object takes its parameters (set, generated or copied) and makes a key pair; p, g and the
 * public key leave it as hex text, a second object makes its own pair on the same group, and each
 * derives from the other's public key. The order is binding: without parameters no pair can be
 * made, and without a pair of its own an object derives nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <openssl/bn.h>

#include "DhKeyAgreement.h"

using namespace fwagent;

namespace {

// p + delta as upper-case hex.
std::string Offset(const std::string &p, int delta)
{
    // A null pointer makes BN_hex2bn allocate the number, which BN_free gives back.
    BIGNUM *bn = nullptr;
    BN_hex2bn(&bn, p.c_str());
    // The word functions take unsigned amounts, so a negative delta is negated and subtracted.
    if (delta >= 0)
        BN_add_word(bn, static_cast<BN_ULONG>(delta));
    else
        BN_sub_word(bn, static_cast<BN_ULONG>(-delta));
    char *hex = BN_bn2hex(bn);
    std::string out = hex;
    OPENSSL_free(hex);
    BN_free(bn);
    return out;
}

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values, which a plain char can hold.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TEST(DhKeyAgreementTest, TwoAgreementsOnTheGroupDeriveOneSecret)
{
    CDhKeyAgreement plugin, server;
    ASSERT_TRUE(plugin.SetGroupParameters());
    std::string p, g, pub, priv;
    ASSERT_TRUE(plugin.GenerateLocalKey(p, g, pub, priv));
    EXPECT_EQ(p.size(), 512u); // 2048 bits
    EXPECT_EQ(p.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_TRUE(CDhKeyAgreement::IsGroup(p, g));
    EXPECT_TRUE(CDhKeyAgreement::IsGroup(Lower(p), g));

    std::string serverPub, serverPriv;
    ASSERT_TRUE(server.GenerateLocalKeyFrom(p, g, serverPub, serverPriv));
    EXPECT_NE(serverPub, pub);

    unsigned char a[256], b[256];
    const int na = plugin.GenerateShareKey(serverPub, a, sizeof a);
    const int nb = server.GenerateShareKey(Lower(pub), b, sizeof b);
    // Leading zero bytes are dropped, so the length is usually 256 but may be less; chance will
    // practically never take it down to 200.
    ASSERT_GT(na, 200);
    ASSERT_EQ(na, nb);
    EXPECT_EQ(std::memcmp(a, b, static_cast<size_t>(na)), 0);
    EXPECT_NE(a[0], 0); // unpadded: no leading zero byte
    // One byte too little is refused, not filled with a shortened secret.
    EXPECT_EQ(plugin.GenerateShareKey(serverPub, a, na - 1), -1);

    // A new key pair gives a new secret.
    std::string p2, g2, pub2, priv2;
    ASSERT_TRUE(plugin.GenerateLocalKey(p2, g2, pub2, priv2));
    EXPECT_EQ(p2, p);
    EXPECT_NE(pub2, pub);
}

TEST(DhKeyAgreementTest, PeerKeysAreCheckedBeforeDeriving)
{
    CDhKeyAgreement dh;
    unsigned char out[256];
    EXPECT_EQ(dh.GenerateShareKey("ABCDEF", out, sizeof out), -1); // no parameters yet
    ASSERT_TRUE(dh.SetGroupParameters());
    std::string p, g, pub, priv;
    ASSERT_TRUE(dh.GenerateLocalKey(p, g, pub, priv));
    // Text that is not plain hex digits, then numbers outside 2 to p-2, the last one 12000 bits
    // long against p's 2048. Peers of 0, 1 or p-1 would confine the secret to 0, 1 or p-1 whatever
    // the private key is.
    for (const std::string &peer : {std::string("XYZ"), std::string(""), std::string("12 34"), std::string("-5"),
                                    std::string("0"), std::string("1"), Offset(p, -1), p, Offset(p, 1),
                                    std::string(3000, 'F')})
        EXPECT_EQ(dh.GenerateShareKey(peer, out, sizeof out), -1) << peer.substr(0, 20);
    // The peer key is valid here, so the refusal can only come from the null buffer.
    EXPECT_EQ(dh.GenerateShareKey(pub, nullptr, 256), -1);
}

TEST(DhKeyAgreementTest, GroupRecognitionAndGeneratedParameters)
{
    CDhKeyAgreement dh;
    ASSERT_TRUE(dh.SetGroupParameters());
    std::string p, g, pub, priv;
    ASSERT_TRUE(dh.GenerateLocalKey(p, g, pub, priv));
    EXPECT_FALSE(CDhKeyAgreement::IsGroup(Offset(p, -2), g));
    EXPECT_FALSE(CDhKeyAgreement::IsGroup(p, "5"));
    EXPECT_FALSE(CDhKeyAgreement::IsGroup("zz", g));

    // Generated parameters still work (what the parameter task did before it
    // took the group): a small prime keeps the test quick.
    CDhKeyAgreement generated;
    ASSERT_TRUE(generated.GenerateParameters(512));
    ASSERT_TRUE(generated.GenerateLocalKey(p, g, pub, priv));
    // 512 bits at four bits a digit.
    EXPECT_EQ(p.size(), 128u);
    // With a null target BN_hex2bn allocates nothing and only counts the leading hex digits.
    EXPECT_EQ(BN_hex2bn(nullptr, g.c_str()) > 0, true);
    EXPECT_FALSE(CDhKeyAgreement::IsGroup(p, g));
    CDhKeyAgreement peer;
    std::string peerPub, peerPriv;
    ASSERT_TRUE(peer.GenerateLocalKeyFrom(p, g, peerPub, peerPriv));
    unsigned char a[256], b[256];
    const int n = generated.GenerateShareKey(peerPub, a, sizeof a);
    ASSERT_GT(n, 0);
    ASSERT_EQ(peer.GenerateShareKey(pub, b, sizeof b), n);
    EXPECT_EQ(std::memcmp(a, b, static_cast<size_t>(n)), 0);
    EXPECT_FALSE(peer.GenerateLocalKeyFrom("not hex", g, peerPub, peerPriv));
}

TEST(DhKeyAgreementTest, RandomKeysAreSixteenBytes)
{
    unsigned char out[32];
    // The fill shows whether the refused 32-byte request wrote into the buffer.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(CDhKeyAgreement::GenerateRandomKey(out, 32), -1);
    for (unsigned char c : out)
        ASSERT_EQ(c, 0xAA);
    EXPECT_EQ(CDhKeyAgreement::GenerateRandomKey(out, 16), 16);
    EXPECT_EQ(CDhKeyAgreement::GenerateRandomKey(nullptr, 16), -1);
}

TEST(DhKeyAgreementTest, CopiedParametersMakeKeyPairsOfTheirOwn)
{
    CDhKeyAgreement shared, first, second, empty;
    // Copying from an object without parameters fails and leaves first without them, as the next
    // check shows.
    EXPECT_FALSE(first.CopyParametersFrom(empty));
    std::string p, g, pub, priv;
    EXPECT_FALSE(first.GenerateLocalKey(p, g, pub, priv)) << "no parameters yet";

    ASSERT_TRUE(shared.SetGroupParameters());
    ASSERT_TRUE(first.CopyParametersFrom(shared));
    ASSERT_TRUE(second.CopyParametersFrom(shared));
    std::string p2, g2, pub2, priv2;
    ASSERT_TRUE(first.GenerateLocalKey(p, g, pub, priv));
    ASSERT_TRUE(second.GenerateLocalKey(p2, g2, pub2, priv2));
    EXPECT_TRUE(CDhKeyAgreement::IsGroup(p, g));
    EXPECT_EQ(p2, p);
    EXPECT_NE(pub2, pub);

    // Each keeps its own pair: both derive the secret they share.
    unsigned char a[256], b[256];
    const int na = first.GenerateShareKey(pub2, a, sizeof a);
    ASSERT_GT(na, 0);
    ASSERT_EQ(second.GenerateShareKey(pub, b, sizeof b), na);
    EXPECT_EQ(std::memcmp(a, b, static_cast<size_t>(na)), 0);
    // The shared object has no pair of its own from the copies.
    EXPECT_EQ(shared.GenerateShareKey(pub, a, sizeof a), -1);
}
