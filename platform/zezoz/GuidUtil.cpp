#include "zezoz/GuidUtil.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace Zezoz {
namespace GuidUtil {

std::string CreateGuid()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::string();
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (unsigned char b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return text;
}

} // namespace GuidUtil
} // namespace Zezoz
