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

// The same digest in rounds passes: the first over input, each further one
// over the 32 bytes of the pass before; then Base64 into output (44
// characters). One round equals the form above. False, with output left
// empty, when rounds is below 1 or the digest fails.
bool Sha256AndBase64(std::string &output, const std::string &input, int rounds);

} // namespace Encrypt
} // namespace Zezoz
