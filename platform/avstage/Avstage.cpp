#include "avstage/Avstage.h"
#include "avstage/AvstageTest.h"

#include <atomic>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"

namespace {

constexpr const char *kComponent = "Avstage";

std::atomic<bool> g_started{false};

CallRecorder::CInjections &Injections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

} // namespace

extern "C" {

int InitAvstage(void)
{
    CallRecorder::Record(kComponent, "InitAvstage");
    if (Injections().Take("InitAvstage", nullptr))
        return 0;
    g_started = true;
    return 1;
}

int UninitAvstage(void)
{
    CallRecorder::Record(kComponent, "UninitAvstage");
    if (Injections().Take("UninitAvstage", nullptr))
        return 0;
    return g_started.exchange(false) ? 1 : 0;
}

} // extern "C"

namespace AvstageTest {

void Reset()
{
    Injections().Clear();
    g_started = false;
}

bool IsStarted()
{
    return g_started;
}

void InjectFailure(const std::string &function, int times)
{
    Injections().Inject(function, 1, times);
}

} // namespace AvstageTest
