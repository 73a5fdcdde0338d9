/*
 * Keeps the library's started flag behind a C start and stop pair. Both calls are recorded first,
 * then a scripted failure taken from the shared injections makes them return 0 before the flag
 * changes.
 */
#include "avstage/Avstage.h"
#include "avstage/AvstageTest.h"

#include <atomic>
#include <clocale>
#include <cstring>

#include "avstage/AvstageInternal.h"
#include "avstage/PlayLocalFile.h"
#include "callrecorder/CallRecorder.h"

namespace Avstage {

CallRecorder::CInjections &Injections()
{
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

void UseCNumbers()
{
    const char *current = std::setlocale(LC_NUMERIC, nullptr);
    if (!current || std::strcmp(current, "C") != 0)
        std::setlocale(LC_NUMERIC, "C");
}

} // namespace Avstage

namespace {

using Avstage::Injections;
using Avstage::kComponent;

std::atomic<bool> g_started{false};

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
    // Reads and clears the flag in one step: of two stops after one start, only the first returns
    // 1.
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
    Injections().Inject(function, Avstage::ERROR_INJECTED, times);
}

} // namespace AvstageTest
