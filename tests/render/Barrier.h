#pragma once
// Threads of a test meeting at the same points.
#include <condition_variable>
#include <mutex>

// Every thread waits until all have arrived (the main thread counts too).
class Barrier
{
public:
    explicit Barrier(int parties) : m_parties(parties) {}
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int generation = m_generation;
        if (++m_arrived == m_parties) {
            m_arrived = 0;
            ++m_generation;
            m_cv.notify_all();
            return;
        }
        m_cv.wait(lock, [&] { return generation != m_generation; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_parties, m_arrived = 0, m_generation = 0;
};
