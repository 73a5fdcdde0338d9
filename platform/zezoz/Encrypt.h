#pragma once
// Encodings and ciphers of the base library, over OpenSSL.
#include <cstddef>
#include <string>

namespace Zezoz {
namespace Encrypt {

// Standard Base64 (with padding) of size bytes at data; empty for no bytes.
std::string Base64EncodeEx(const unsigned char *data, size_t size);

} // namespace Encrypt
} // namespace Zezoz
