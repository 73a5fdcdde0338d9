#pragma once
// What the stand-in's sources share: the calls' name in the recorder and the
// failures tests script.
#include "callrecorder/Injection.h"

namespace Avstage {

constexpr const char *kComponent = "Avstage";

CallRecorder::CInjections &Injections();

// libmpv reads numbers with the C library, so it refuses to start unless
// numbers are formatted the C way; Qt sets the user's locale at start-up.
void UseCNumbers();

} // namespace Avstage
