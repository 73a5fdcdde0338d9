#pragma once
#include <string>

namespace Zezoz {
namespace GuidUtil {

// A new random (version 4) GUID as 32 upper-case hex digits without
// separators, from the system's cryptographic random source, so that keys
// made from it cannot be guessed. Empty when no random bytes are available.
std::string CreateGuid();

} // namespace GuidUtil
} // namespace Zezoz
