/*
 * Keeps one process-wide list of calls that threads append to under a mutex and that readers get
 * back as copies. Each append wakes the waiters, which recount matching entries under the same
 * lock. Clearing restarts those counts from zero.
 */
#include "callrecorder/CallRecorder.h"

#include <condition_variable>
#include <mutex>

namespace CallRecorder {

namespace {

struct Recorder
{
    std::mutex mutex;
    std::condition_variable recorded;
    std::vector<Call> calls;
    // Clear leaves this alone, so numbers stay unique across clears.
    uint64_t next = 1;
};

Recorder &TheRecorder()
{
    // Never destroyed: stand-in threads may still record during exit.
    static Recorder *recorder = new Recorder;
    return *recorder;
}

// The caller must hold r.mutex, since this walks the live list.
size_t CountLocked(const Recorder &r, const std::string &component, const std::string &operation)
{
    size_t n = 0;
    for (const Call &c : r.calls)
        if (c.component == component && c.operation == operation)
            ++n;
    return n;
}

} // namespace

std::string ToText(const Call &call)
{
    return call.component + " " + call.operation + "(" + call.arguments + ")";
}

void Record(const std::string &component, const std::string &operation, const std::string &arguments)
{
    Recorder &r = TheRecorder();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Numbering and appending under one lock keeps list order and sequence order the same.
        r.calls.push_back(Call{component, operation, arguments, std::this_thread::get_id(), r.next++});
    }
    r.recorded.notify_all();
}

std::vector<Call> Calls()
{
    Recorder &r = TheRecorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.calls;
}

std::vector<Call> Calls(const std::string &component)
{
    std::vector<Call> out;
    // Calls() returns a copy, so moving entries out of it leaves the record intact.
    for (Call &c : Calls())
        if (c.component == component)
            out.push_back(std::move(c));
    return out;
}

std::vector<std::string> Texts(const std::string &component)
{
    std::vector<std::string> out;
    for (const Call &c : component.empty() ? Calls() : Calls(component))
        out.push_back(ToText(c));
    return out;
}

void Clear()
{
    Recorder &r = TheRecorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.calls.clear();
}

bool WaitFor(const std::string &component, const std::string &operation, size_t count,
             std::chrono::milliseconds limit)
{
    Recorder &r = TheRecorder();
    std::unique_lock<std::mutex> lock(r.mutex);
    // The predicate is tested before sleeping, so calls recorded earlier count too.
    return r.recorded.wait_for(lock, limit,
                               [&] { return CountLocked(r, component, operation) >= count; });
}

std::string Quote(const char *text)
{
    // The explicit std::string selects the other overload; passing text itself would recurse.
    return text ? Quote(std::string(text)) : std::string("null");
}

std::string Quote(const std::string &text)
{
    return "\"" + text + "\"";
}

} // namespace CallRecorder
