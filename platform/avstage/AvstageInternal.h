#pragma once
// What the stand-in's sources share: the calls' name in the recorder and the
// failures tests script.
#include "callrecorder/Injection.h"

namespace Avstage {

constexpr const char *kComponent = "Avstage";

CallRecorder::CInjections &Injections();

} // namespace Avstage
