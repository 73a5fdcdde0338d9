#pragma once
// Tasks run by the message loops. A loop owns every task posted to it and
// deletes it on its own thread once done.
#include <atomic>

namespace Zezoz {

class CTask
{
public:
    virtual ~CTask() = default;
    virtual void Run() = 0;
};

class CCancelableTask : public CTask
{
public:
    // After Cancel, Run does nothing. Call it before posting or on the
    // loop's thread.
    virtual void Cancel() = 0;
};

// A task the loop keeps after Run while IsStillDelay answers true; the loop
// calls Run again on a timer and deletes the task once IsStillDelay answers
// false. The still-delay flag starts set; Run clears it when its work is done.
class CDelayTask : public CTask
{
public:
    virtual bool IsStillDelay() { return m_bStillDelay.load(std::memory_order_acquire); }

protected:
    void SetStillDelay(bool still) { m_bStillDelay.store(still, std::memory_order_release); }

private:
    std::atomic<bool> m_bStillDelay{true};
};

} // namespace Zezoz
