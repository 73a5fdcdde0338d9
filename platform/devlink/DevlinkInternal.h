#pragma once
// What the SDK's source files share: the call checks and the last error.
#include <string>

namespace Devlink {
namespace details {

// The code an injected failure or a missing DLK_Init gives the call, else 0.
unsigned int Precheck(const char *function);
// A failure injected under that key (a function with its arguments).
bool TakeInjection(const std::string &key, unsigned int *code);
// Sets the calling thread's last error and answers result.
int Fail(unsigned int code, int result = 0);
// DevlinkTest::Reset's part for the alarm outputs.
void ResetAlarmScripts();

} // namespace details
} // namespace Devlink
