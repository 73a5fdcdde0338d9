#pragma once
// The UI data controller's public controller: the operations the logic layer
// calls on it. Its owner makes it with CreateInstance and ends it with
// DeleteInstance; others reach it through Instance (null before and after).
#include <mutex>
#include <utility>
#include <vector>

#include "widgetry/ObjectSingleton.h"

namespace ViewBroker {

class CPublicClientController : public Widgetry::CObjectSingleton<CPublicClientController>
{
public:
    CPublicClientController() = default;
    ~CPublicClientController() override = default;
    CPublicClientController(const CPublicClientController &) = delete;
    CPublicClientController &operator=(const CPublicClientController &) = delete;

    // Ends the voice talk with the device of that device-SDK login id;
    // bException: the device SDK reported the talk broken. Safe on any
    // thread (the device SDK calls it on its own).
    void StopVoiceTalkByUserID(long lUserID, bool bException);

    // Test aid: every StopVoiceTalkByUserID so far, oldest first.
    std::vector<std::pair<long, bool>> GetStoppedVoiceTalks() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<long, bool>> m_stopped;
};

} // namespace ViewBroker
