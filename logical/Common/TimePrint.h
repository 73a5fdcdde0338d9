#pragma once
// Scope timer: logs how long a routine took when that is above a threshold.
#include <cstdint>
#include <string>

namespace comm_method {

class CTimePrint
{
public:
    // Milliseconds of a monotonic clock; replaceable by tests.
    typedef int64_t (*ClockFunction)();

    CTimePrint(const std::string &strFuncName, std::string strTag, int nThreshold);
    ~CTimePrint();
    CTimePrint(const CTimePrint &) = delete;
    CTimePrint &operator=(const CTimePrint &) = delete;

    void SetEnable(bool bEnable) { m_bEnable = bEnable; }

    static int64_t SteadyClockMs();
    // Test aid: null restores the steady clock.
    static void SetClockForTest(ClockFunction clock);

private:
    int64_t m_nStart;
    std::string m_strFuncName;
    std::string m_strTag;
    int m_nThreshold;
    bool m_bEnable = true;
};

} // namespace comm_method
