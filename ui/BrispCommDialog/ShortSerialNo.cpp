/*
 * Cuts a serial to nine characters, counted back from its last decimal digit.
 */
#include "ShortSerialNo.h"

namespace BrispCommDialog {

std::string GetShortSerialNo(const std::string &strSerial)
{
    constexpr size_t kShortLength = 9;
    const size_t last = strSerial.find_last_of("0123456789");
    // A digit at index 7 has 8 characters up to it: too few.
    if (last == std::string::npos || last + 1 < kShortLength)
        return strSerial;
    return strSerial.substr(last + 1 - kShortLength, kShortLength);
}

} // namespace BrispCommDialog
