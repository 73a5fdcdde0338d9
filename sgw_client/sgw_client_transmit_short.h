#pragma once
// Short connections: a fixed pool of connection slots ("letters"), handed
// out for one exchange each and closed by an idle pass on the runtime's
// timer thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>

#include "vyr/vyr.h"

// One pooled connection, a fixed slot of the pool.
class CLetter
{
public:
    CLetter() = default;
    ~CLetter();
    CLetter(const CLetter &) = delete;
    CLetter &operator=(const CLetter &) = delete;

    // Connects a new socket to ip:port within the connect time-out; 0, or -1
    // with the socket closed.
    int StartConnect(const char *ip, uint16_t port);
    // Where a new connection goes, for its "connect ... success" line.
    struct ConnectNote
    {
        const char *ip;
        uint16_t port;
    };
    // Sends len bytes of buf as the body of one frame (message type 0). A
    // connect note is logged once the frame is out (or cannot go): the
    // gateway works on the request while the line is written.
    int SendWithNoRsp(const char *buf, int len, const ConnectNote *connected = nullptr);
    // Sends one frame and reads the reply frame's body into recvBuf.
    int SendWithWaitRsp(const char *sendBuf, int sendLen, char *recvBuf, int recvLen, int *recvRealLen,
                        const ConnectNote *connected = nullptr);
    // Closes the socket (if any).
    void Close();
    // Wakes a thread blocked on the socket without closing it.
    void Shutdown();

    std::atomic<int> m_inUse{0};
    int m_index = 0;                    // 1-based position in the pool
    std::atomic<uint32_t> m_lastUse{0}; // tick when handed out; 0: close at the next idle pass
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<int> m_socket{VYR_INVALID_SOCKET};

private:
    int WaitSocketValid(const char *func);
    static void LogConnected(const ConnectNote *connected);
};

// The slots and the free list of their indexes.
class CLetterPool
{
public:
    // Builds capacity slots (0 or less: 4096); 0, or -1 when they cannot be made.
    int Init(int capacity);
    // The slot at the front of the free list, or null when none is free.
    CLetter *Take();
    // Puts the slot's index at the end of the free list.
    void Put(CLetter *letter);
    // The slot with a 1-based index; null when out of range.
    CLetter *At(int index);
    int Capacity() const { return m_capacity; }
    size_t FreeCount() const { return m_free.size(); }

private:
    std::unique_ptr<CLetter[]> m_letters;
    std::deque<int> m_free;
    int m_capacity = 0;
};

// The pool manager: one per process while the transport runs.
class CLetterMgr
{
public:
    static constexpr int kPoolCapacity = 4096;
    static constexpr int kIdlePassMs = 8000;
    static constexpr int kIdleAgeMs = 10000;

    CLetterMgr() = default;
    ~CLetterMgr();
    CLetterMgr(const CLetterMgr &) = delete;
    CLetterMgr &operator=(const CLetterMgr &) = delete;

    int StartLetterSvr();
    void StopLetterSvr();
    // A slot for an exchange with ip:port, or null when none is free;
    // *newConnection tells whether the caller must connect it.
    CLetter *GetLetter(const char *ip, uint16_t port, int *newConnection);
    // Hands the slot back with what its user reports (0 fine, 1 connect failed).
    void ReturnLetter(CLetter *letter, int state);
    void SetReuse(int reuse) { m_reuse.store(reuse); }
    int Reuse() const { return m_reuse.load(); }

    // What tests look at: entries waiting for the idle pass, free slots.
    size_t EntryCount();
    size_t FreeCount();

private:
    struct Entry
    {
        std::string ip;
        uint16_t port;
        uint16_t useCount;
        int slot;
        int state;
    };

    static void IdleTimer(void *arg);
    void IdlePass();
    void CloseEntrySlot(const Entry &entry);

    VYR_Mutex m_mutex;
    std::atomic<int> m_reuse{10};
    int m_timerId = -1;
    bool m_stopped = false;
    std::list<Entry> m_entries;
    std::unique_ptr<CLetterPool> m_pool;
};

// The running manager (null when the transport is stopped), held for the
// whole of an exchange so that a stop never frees a slot in use.
std::shared_ptr<CLetterMgr> CurrentLetterMgr();
