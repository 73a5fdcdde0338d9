#pragma once
#include <string>

namespace BrispCommDialog {

// The short serial of a device: the 9 characters that end with the last
// decimal digit of the serial; the serial itself when fewer than 9
// characters lead up to that digit or it has no digit.
std::string GetShortSerialNo(const std::string &strSerial);

} // namespace BrispCommDialog
