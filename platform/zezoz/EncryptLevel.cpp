/*
 * Grades a password in one pass over its UTF-8 bytes, counting characters and collecting the kinds
 * seen as bits.
 */
#include "zezoz/EncryptLevel.h"

namespace Zezoz {
namespace EncryptLevel {

int GetEnCryptLevel(const std::string &, const std::string &password)
{
    enum { kDigit = 1, kLower = 2, kUpper = 4, kOther = 8 };
    size_t characters = 0;
    int kinds = 0;
    for (const char c : password) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // A continuation byte belongs to the character its lead byte began.
        if ((byte & 0xC0) == 0x80)
            continue;
        ++characters;
        // Lead bytes of multi-byte characters match none of the ASCII ranges and count as kOther.
        if (byte >= '0' && byte <= '9')
            kinds |= kDigit;
        else if (byte >= 'a' && byte <= 'z')
            kinds |= kLower;
        else if (byte >= 'A' && byte <= 'Z')
            kinds |= kUpper;
        else
            kinds |= kOther;
    }
    const int kindCount = (kinds & kDigit ? 1 : 0) + (kinds & kLower ? 1 : 0) +
                          (kinds & kUpper ? 1 : 0) + (kinds & kOther ? 1 : 0);
    // "Abcdefg1" has 8 characters of three kinds and gets 2; "abcdefgh" has one kind and gets 0.
    if (characters < 8 || characters > 16 || kindCount < 2)
        return 0;
    return kindCount - 1;
}

} // namespace EncryptLevel
} // namespace Zezoz
