#pragma once
// Test hooks of the SkyvaneBridge stand-in.
#include <string>

namespace SkyvaneTest {

// Not loaded, nothing injected.
void Reset();
bool IsLoaded();
// The folder of the last successful load; empty while not loaded.
std::string LoadPath();
// The next `times` calls of function ("NetSkyvaneLoadLib", ...) fail;
// times < 0: every call until Reset.
void InjectFailure(const std::string &function, int times = 1);

} // namespace SkyvaneTest
