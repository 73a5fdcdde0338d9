#pragma once
// A FIFO that nothing may wait on. While the watch lives, a reader that
// blocks in opening it (no O_NONBLOCK) is let go by a writer once a bound
// passes, and the wait is kept for the test to fail on, naming the FIFO,
// instead of hanging until ctest's limit. A reader that opens it without
// blocking holds it only for its look, so the writer's open finds none.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "EventBound.h"

namespace talvix {
namespace test {

class FifoWaitBound
{
public:
    explicit FifoWaitBound(std::string path,
                           std::chrono::milliseconds bound = std::chrono::milliseconds(kEventBoundMs))
        : m_path(std::move(path)), m_thread([this, bound] { Watch(bound); })
    {
    }
    ~FifoWaitBound()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    FifoWaitBound(const FifoWaitBound &) = delete;
    FifoWaitBound &operator=(const FifoWaitBound &) = delete;

    // Whether a reader was found waiting on the FIFO, and let go.
    bool Waited() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waited;
    }
    std::string Text() const { return "a reader waited on the FIFO " + m_path + " until it was let go"; }

private:
    void Watch(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_ended.wait_for(lock, bound, [this] { return m_done; })) {
            // Opened without blocking only while a reader holds it open.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_waited = true;
                ::close(fd);
            }
        }
    }

    const std::string m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_waited = false;
    std::thread m_thread;
};

} // namespace test
} // namespace talvix
