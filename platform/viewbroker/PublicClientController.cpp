#include "viewbroker/PublicClientController.h"

#include <string>

#include "callrecorder/CallRecorder.h"

namespace ViewBroker {

void CPublicClientController::StopVoiceTalkByUserID(long lUserID, bool bException)
{
    CallRecorder::Record("ViewBroker", "CPublicClientController::StopVoiceTalkByUserID",
                         std::to_string(lUserID) + (bException ? ", true" : ", false"));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped.emplace_back(lUserID, bException);
}

std::vector<std::pair<long, bool>> CPublicClientController::GetStoppedVoiceTalks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

} // namespace ViewBroker
