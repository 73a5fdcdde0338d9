#pragma once
// Base64 and hexadecimal codecs and the RSA key export of the cipher
// helpers. Base64 is the RFC 4648 alphabet with "=" padding and no line
// breaks; hexadecimal is two lower-case digits per byte, high nibble first.
#include <memory>
#include <string>

#include <openssl/evp.h>

namespace fwagent {

class CAesCipher;

// A new zero-terminated Base64 text of length bytes at data in *text, to be
// freed with delete[]; its length, or -1 (with *text null) when the input is
// not usable or the text cannot be allocated.
int Base64Encode(const unsigned char *data, int length, char **text);
// Decodes the zero-terminated text group by group (4 characters each) up to
// the first group that starts outside the alphabet or the first padding.
// The number of bytes written to out; -1 for a malformed group, or when the
// result would not fit outSize (then nothing is written).
int Base64Decode(const char *text, char *out, int outSize);

// Lower-case hex of length bytes at data into out.
void HexEncode(const char *data, int length, std::string &out);
// text.size() / 2 bytes from pairs of hex digits of either case; 0 (nothing
// written) for a character that is not a hex digit or when outSize is
// smaller than that.
int HexDecode(const std::string &text, char *out, int outSize);

struct EvpPkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using RsaPublicKey = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// An RSA public key from PEM text, in either form ("PUBLIC KEY" or
// "RSA PUBLIC KEY"); null for anything else.
RsaPublicKey LoadRsaPublicKey(const std::string &pem);
// Base64 of the RSA (PKCS#1 v1.5) encryption of the first 49 bytes of the
// cipher's export in a zeroed 256-byte buffer; the whole 256-byte result
// buffer is encoded. False for an unreadable key or one whose output
// exceeds 256 bytes.
bool RsaEncryptKey(const CAesCipher &cipher, const std::string &pem, std::string &out);

} // namespace fwagent
