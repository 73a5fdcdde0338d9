/*
 * Keeps one shared set of scripted failures and matches configuration file names exactly, case
 * included.
 */
#include "viewbroker/DBOperationNames.h"

#include "callrecorder/Injection.h"

namespace ViewBroker {

CallRecorder::CInjections &DBOperationInjections()
{
    // Never deleted, so calls during static destruction still find it.
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

bool IsProfileName(const std::string &strName) { return strName == kSetupFile || strName == kDESetupFile; }

} // namespace ViewBroker
