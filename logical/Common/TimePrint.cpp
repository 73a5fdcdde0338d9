/*
 * Measures the time between construction and destruction of a scope object and writes it to the
 * debug log and the VYR debug output. Both readings go through Now, so a test clock should be set
 * before the timer is built and kept until it is gone.
 */
#include "TimePrint.h"

#include <atomic>
#include <chrono>

#include "vyr/vyr.h"
#include "zezoz/Log.h"

namespace comm_method {

namespace {
std::atomic<CTimePrint::ClockFunction> g_clock{nullptr};

int64_t Now()
{
    CTimePrint::ClockFunction clock = g_clock.load(std::memory_order_acquire);
    return clock ? clock() : CTimePrint::SteadyClockMs();
}
} // namespace

int64_t CTimePrint::SteadyClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CTimePrint::SetClockForTest(ClockFunction clock)
{
    g_clock.store(clock, std::memory_order_release);
}

CTimePrint::CTimePrint(const std::string &strFuncName, std::string strTag, int nThreshold)
    : m_nStart(Now()), m_strFuncName(strFuncName), m_strTag(std::move(strTag)),
      m_nThreshold(nThreshold)
{
}

CTimePrint::~CTimePrint()
{
    // The flag is looked at only here, so SetEnable can silence a running timer up to the end of
    // its scope.
    if (!m_bEnable)
        return;
    const int64_t elapsed = Now() - m_nStart;
    // Reaching the threshold is not enough: with 100, an elapsed 100 ms stays silent and 101 ms is
    // logged.
    if (elapsed <= m_nThreshold)
        return;
    // The cast matches the %d of the format; a 64-bit value there would not.
    const std::string text = Zezoz::FormatLogText("Exit function:%s, Spend Time: %d",
                                                  m_strFuncName.c_str(), static_cast<int>(elapsed));
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Debug(
        m_strFuncName, text,
        ZEZOZ_LOCATION("logical/Common/TimePrint", "comm_method::CTimePrint::~CTimePrint(void)"));
    VYR_OutputDebug(text.c_str());
}

} // namespace comm_method
