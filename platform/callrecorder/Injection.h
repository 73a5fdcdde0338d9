#pragma once
// Scripted failures of a stand-in: a test names an operation and the error
// code its next calls fail with; the stand-in takes them as it is called.
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace CallRecorder {

class CInjections
{
public:
    // The next `times` calls of operation fail with code, once `skip` calls
    // have passed; times < 0: every call until Clear.
    void Inject(const std::string &operation, long code, int times = 1, int skip = 0);
    // True, with the code, when a failure is scripted for this call.
    bool Take(const std::string &operation, long *code);
    void Clear();

private:
    struct Entry
    {
        long code = 0;
        int times = 0;
        int skip = 0;
    };
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

// A test's hook into a stand-in's operation: the stand-in runs it at that
// point of the operation (outside its own locks).
class CHook
{
public:
    void Set(const std::function<void()> &hook);
    void Run();

private:
    std::mutex m_mutex;
    std::function<void()> m_hook;
};

} // namespace CallRecorder
