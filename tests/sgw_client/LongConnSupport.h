#pragma once
// Helpers of the long-connection tests.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EventBound.h"

namespace sgwtest {

// Polls pred until it holds or timeoutMs passed; what it last answered.
inline bool WaitUntil(const std::function<bool()> &pred, int timeoutMs = talvix::test::kEventBoundMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Collects what a long connection hands to its owner: (type, body).
class Delivered
{
public:
    static int Callback(int type, char *body, int len, void *user)
    {
        Delivered *self = static_cast<Delivered *>(user);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_frames.emplace_back(type, std::string(body, static_cast<size_t>(len)));
            if (body[len] != '\0')
                self->m_unterminated = true;
        }
        self->m_cv.notify_all();
        return 0;
    }

    bool WaitFor(size_t count, int timeoutMs = talvix::test::kEventBoundMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= count; });
    }
    std::vector<std::pair<int, std::string>> Frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
    }
    // A body handed over without a zero byte after it.
    bool Unterminated()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_unterminated;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<int, std::string>> m_frames;
    bool m_unterminated = false;
};

} // namespace sgwtest
