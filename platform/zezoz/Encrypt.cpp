#include "zezoz/Encrypt.h"

#include <openssl/evp.h>

#include <climits>

namespace Zezoz {
namespace Encrypt {

std::string Base64EncodeEx(const unsigned char *data, size_t size)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX / 4 * 3))
        return std::string();
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&text[0]), data,
                                  static_cast<int>(size));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

} // namespace Encrypt
} // namespace Zezoz
