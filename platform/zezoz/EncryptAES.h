#pragma once
// Encryption of configuration values under the process-wide AES parameters.
// A value is sealed with AES-256-GCM under a fresh random 12-byte nonce;
// the parameters' IV is bound in as additional data, so a value opens only
// under the key and IV it was sealed with. The stored text is the Base64 of
// nonce, cipher text and 16-byte tag. Nothing here logs a key or a value.
#include <string>

namespace Zezoz {
namespace Encrypt {

struct AESParams
{
    std::string strKey; // 64 hex digits (256 bits)
    std::string strIV;  // 32 hex digits (128 bits)

    // Both strings non-empty.
    bool IsSet() const { return !strKey.empty() && !strIV.empty(); }
    bool operator==(const AESParams &o) const { return strKey == o.strKey && strIV == o.strIV; }
    bool operator!=(const AESParams &o) const { return !(*this == o); }
};

// Makes params the process-wide parameters and answers those in force
// before. Safe on any thread.
AESParams SetAESParams(const AESParams &params);
AESParams GetAESParams();

// Seals input under the process-wide parameters into output (Base64).
// False, with output empty, when the parameters are not a 64-digit key and
// a 32-digit IV, or the cipher fails.
bool Base64AndAESEncode(const std::string &input, std::string &output);
// Opens a text of Base64AndAESEncode under the process-wide parameters.
// False, with output empty, for text that is no such value, or that was
// sealed under other parameters or changed since.
bool AESBase64Decode(const std::string &input, std::string &output);

} // namespace Encrypt
} // namespace Zezoz
