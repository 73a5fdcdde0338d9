#pragma once
// The player's own thread: runs posted work one item at a time, in the
// order it was posted.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace Avstage {

class CTaskThread
{
public:
    CTaskThread();
    // Stop.
    ~CTaskThread();
    void Post(std::function<void()> work);
    // Runs work on the thread and answers its result; runs it at once when
    // called on the thread itself.
    template <class F> auto Call(F work) -> std::invoke_result_t<F>
    {
        if (IsCurrent())
            return work();
        std::packaged_task<std::invoke_result_t<F>()> task(std::move(work));
        auto result = task.get_future();
        Post([&task] { task(); });
        return result.get();
    }
    // Runs what was posted, then ends the thread. Not from the thread itself.
    void Stop();
    bool IsCurrent() const { return std::this_thread::get_id() == m_id; }

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
    std::thread::id m_id;
};

} // namespace Avstage
