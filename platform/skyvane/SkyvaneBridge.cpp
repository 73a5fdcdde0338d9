#include "skyvane/SkyvaneBridge.h"
#include "skyvane/SkyvaneTest.h"

#include <mutex>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"

namespace {

constexpr const char *kComponent = "SkyvaneBridge";

struct State
{
    std::mutex mutex;
    bool loaded = false;
    std::string path;
};

State &TheState()
{
    static State *state = new State;
    return *state;
}

CallRecorder::CInjections &Injections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

} // namespace

extern "C" {

int NetSkyvaneLoadLib(const char *strPath)
{
    CallRecorder::Record(kComponent, "NetSkyvaneLoadLib", CallRecorder::Quote(strPath));
    if (Injections().Take("NetSkyvaneLoadLib", nullptr) || !strPath || !*strPath)
        return 0;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded) {
        s.loaded = true;
        s.path = strPath;
    }
    return 1;
}

int NetSkyvaneUnloadLib(void)
{
    CallRecorder::Record(kComponent, "NetSkyvaneUnloadLib");
    if (Injections().Take("NetSkyvaneUnloadLib", nullptr))
        return 0;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded)
        return 0;
    s.loaded = false;
    s.path.clear();
    return 1;
}

} // extern "C"

namespace SkyvaneTest {

void Reset()
{
    Injections().Clear();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loaded = false;
    s.path.clear();
}

bool IsLoaded()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().loaded;
}

std::string LoadPath()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().path;
}

void InjectFailure(const std::string &function, int times)
{
    Injections().Inject(function, 1, times);
}

} // namespace SkyvaneTest
