#pragma once
// New GUID texts.
#include <functional>
#include <string>

namespace Zezoz {
namespace GuidUtil {

// A new random version-4 GUID as 32 upper-case hexadecimal digits, from the
// crypto library's random source (callers use GUIDs as unpredictable
// session ids). Empty when no random bytes could be had.
std::string CreateGuid();

// Test aid: while set, CreateGuid answers what source gives; an empty
// function returns to random GUIDs.
void SetCreateGuidSourceForTest(std::function<std::string()> source);

} // namespace GuidUtil
} // namespace Zezoz
