/*
 * Forwards start-up messages to the one shared log object, under a single logger name, so that a
 * caller supplies just the text and its code location.
 */
#include "StartUpLog.h"

#include "zezoz/Singleton.h"

namespace Talvix {

const char kStartUpLogger[] = "Talvix.TalvixApplication";

namespace {
Zezoz::CLog *Log() { return Zezoz::CSingleton<Zezoz::CLog>::Instance(); }
} // namespace

void StartUpInfo(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Log()->Info(kStartUpLogger, text, where);
}

void StartUpWarn(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Log()->Warn(kStartUpLogger, text, where);
}

void StartUpError(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Log()->Error(kStartUpLogger, text, where);
}

} // namespace Talvix
