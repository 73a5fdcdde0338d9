#pragma once
// Test hooks of the Avstage stand-in.
#include <string>

namespace AvstageTest {

// Not started, nothing injected.
void Reset();
bool IsStarted();
// The next `times` calls of function ("InitAvstage", "UninitAvstage") fail;
// times < 0: every call until Reset.
void InjectFailure(const std::string &function, int times = 1);

} // namespace AvstageTest
