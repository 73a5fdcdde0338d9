#pragma once
// Digests, encodings and ciphers of the base library, over OpenSSL.
#include <cstddef>
#include <string>

namespace Zezoz {
namespace Encrypt {

// SHA-256 of length bytes at data, Base64 (RFC 4648, padded, no line
// breaks) into output: always 44 characters. An empty input (data may then
// be null) is allowed and gives the digest of no bytes. False, with output
// left empty, when data is null with a length or the digest fails.
bool Sha256AndBase64(const void *data, size_t length, std::string &output);

// Standard Base64 (with padding) of size bytes at data; empty for no bytes.
std::string Base64EncodeEx(const unsigned char *data, size_t size);

} // namespace Encrypt
} // namespace Zezoz
