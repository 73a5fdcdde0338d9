#pragma once
// A system error (an errno value) as the log tells it, wherever a failure
// names the file it failed on.
#include <string>

namespace Zezoz {

// The system's text and the number: "Permission denied (errno 13)".
std::string SystemErrorLogText(int error);

} // namespace Zezoz
