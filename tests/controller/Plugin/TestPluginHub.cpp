/*
 * Keeps one process-wide log of calls, one hook and a table of named pointers, all guarded by a
 * single mutex. Record appends to the log and then runs the hook; the other functions read or
 * change the shared state under the lock. The table does not own its objects.
 */
#include "TestPluginHub.h"

#include <map>
#include <mutex>

namespace talvix {
namespace plugintest {

namespace {
struct Hub
{
    std::mutex mutex;
    std::vector<std::string> calls;
    std::function<void(const std::string &)> hook;
    std::map<std::string, void *> objects;
};

// Never destroyed: plug-ins still record from their destructors at exit.
Hub &TheHub()
{
    static Hub *hub = new Hub;
    return *hub;
}
} // namespace

void Record(const std::string &call)
{
    // Copied under the lock and called after it: the mutex is not recursive, so a hook that calls
    // Calls or GetObject would otherwise deadlock. A hook replaced meanwhile by another thread may
    // still run once more for this call.
    std::function<void(const std::string &)> hook;
    {
        std::lock_guard<std::mutex> lock(TheHub().mutex);
        TheHub().calls.push_back(call);
        hook = TheHub().hook;
    }
    if (hook)
        hook(call);
}

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    return TheHub().calls;
}

void ClearCalls()
{
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    TheHub().calls.clear();
}

void SetHook(const std::function<void(const std::string &)> &hook)
{
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    TheHub().hook = hook;
}

void SetObject(const std::string &key, void *object)
{
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    TheHub().objects[key] = object;
}

void *GetObject(const std::string &key)
{
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    auto it = TheHub().objects.find(key);
    // An unknown key and a key stored with null look the same to the caller.
    return it == TheHub().objects.end() ? nullptr : it->second;
}

void Reset()
{
    std::lock_guard<std::mutex> lock(TheHub().mutex);
    TheHub().calls.clear();
    TheHub().hook = nullptr;
    TheHub().objects.clear();
}

} // namespace plugintest
} // namespace talvix
