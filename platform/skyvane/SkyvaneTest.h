#pragma once
// Test hooks of the SkyvaneBridge stand-in.
#include <string>

namespace SkyvaneTest {

// Not loaded, no login parameters, address or token, area list not held,
// the DDNS back to the network's own domains and mappings, nothing injected.
void Reset();
bool IsLoaded();
// The folder of the last successful load; empty while not loaded.
std::string LoadPath();
// The next `times` calls of function ("NetSkyvaneLoadLib", ...) fail;
// times < 0: every call until Reset.
void InjectFailure(const std::string &function, int times = 1);
// The platform address set last.
std::string PlatformAddr();

} // namespace SkyvaneTest
