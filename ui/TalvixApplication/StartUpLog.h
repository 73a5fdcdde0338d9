#pragma once
// The log lines of the start-up and shut-down steps: one logger name for the
// start-up code, the literal source file and signature texts.
#include <string>

#include "zezoz/Log.h"

namespace Talvix {

extern const char kStartUpLogger[];
// Steps and the scope timers of the start-up code take this threshold (ms).
constexpr int kStepThreshold = 5;

void StartUpInfo(const std::string &text, const Zezoz::CLocationInfo &where);
void StartUpWarn(const std::string &text, const Zezoz::CLocationInfo &where);
void StartUpError(const std::string &text, const Zezoz::CLocationInfo &where);

} // namespace Talvix
