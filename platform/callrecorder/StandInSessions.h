#pragma once
// Sessions of a stand-in that streams to its caller on threads of its own
// (stream sessions, plug-in instances): the table of them by number, and
// their threads as they end.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace CallRecorder {

// A thread stopped from inside its own callback cannot be joined there: it
// is kept until a call from another thread, or the stand-in's unloading,
// joins it, so that no thread runs a stand-in's code once it is unloaded.
class CFinishedThreads
{
public:
    CFinishedThreads() = default;
    CFinishedThreads(const CFinishedThreads &) = delete;
    CFinishedThreads &operator=(const CFinishedThreads &) = delete;
    ~CFinishedThreads()
    {
        for (std::thread &t : m_threads) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
    }

    // Joins the thread now, or keeps it when it is the calling thread.
    void Finish(std::thread thread)
    {
        if (!thread.joinable())
            return;
        if (thread.get_id() != std::this_thread::get_id()) {
            thread.join();
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::move(thread));
    }

    // Joins every kept thread but the calling one.
    void JoinOthers()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_threads.begin(); it != m_threads.end();) {
                if (it->get_id() == std::this_thread::get_id()) {
                    ++it;
                    continue;
                }
                threads.push_back(std::move(*it));
                it = m_threads.erase(it);
            }
        }
        for (std::thread &t : threads)
            t.join();
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// Sessions by number (from 1), each a Session made with its number; a
// Session has an atomic `running`.
template <typename Session>
class CSessionTable
{
public:
    using Map = std::map<uintptr_t, std::shared_ptr<Session>>;

    std::shared_ptr<Session> Add()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uintptr_t id = m_next++;
        auto session = std::make_shared<Session>(id);
        m_sessions[id] = session;
        return session;
    }
    // Null for an unknown number.
    std::shared_ptr<Session> Find(uintptr_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sessions.find(id);
        return it == m_sessions.end() ? nullptr : it->second;
    }
    // Out of the table; null for an unknown number.
    std::shared_ptr<Session> Take(uintptr_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sessions.find(id);
        if (it == m_sessions.end())
            return nullptr;
        std::shared_ptr<Session> session = std::move(it->second);
        m_sessions.erase(it);
        return session;
    }
    Map TakeAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Map all;
        all.swap(m_sessions);
        return all;
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_sessions.size());
    }
    int RunningCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto &item : m_sessions)
            n += item.second->running ? 1 : 0;
        return n;
    }

    CFinishedThreads finished;

private:
    std::mutex m_mutex;
    Map m_sessions;
    uintptr_t m_next = 1;
};

} // namespace CallRecorder
