#pragma once
// Long connections: one TCP connection to the gateway that stays open for a
// whole talk or record search. Frames go out under a send lock; a heartbeat
// thread keeps the gateway aware of the connection and drops it when the
// gateway stops answering; a receive thread reads frames and hands them to
// the owner's callback.
//
// Message types: 0 from the gateway to the owner; 1 heartbeat (handled
// here); 2 XML requests and replies; 3 and 4 binary data; above 4 dropped.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "vyr/vyr.h"

// The largest body a frame may carry: a body and its terminating zero fit
// in 256 KiB.
constexpr int kNetRecvBufLen = 262144;
constexpr int kNetMaxBodyLen = kNetRecvBufLen - 17;
// The receive loop's buffer: the socket is read in blocks of what has
// arrived, and the frames are cut out of it in place; room for a few of the
// largest frames keeps the moves of a frame's beginning to the front rare.
constexpr int kNetRecvBlockLen = 4 * kNetRecvBufLen;

// Where the receive loop takes its bytes from: the connection's socket, or
// memory in the fuzz target.
class INetRecvSource
{
public:
    virtual ~INetRecvSource() = default;
    // What has arrived, up to len bytes, waiting up to timeoutMs for the
    // first: the count, 0 when nothing came (the wait ran out or the peer
    // closed), -1 on an error.
    virtual int Recv(void *buf, int len, int timeoutMs) = 0;
    virtual bool Running() = 0;
    // The pause after a receive that brought nothing.
    virtual void Pause() = 0;
};

// Receives frames from source into buffer (kNetRecvBlockLen bytes) until it
// stops running; a good frame goes to dispatch(context, type, body, length)
// with a zero byte after the body (the body stays valid until dispatch
// returns). A broken head or an oversize length is logged and followed by a
// resynchronisation on the magic; so is a frame that stalls for a socket wait
// before its body is complete. A head that stalls is kept: its bytes may
// still be a frame's beginning.
typedef void (*NetRecvDispatch)(void *context, int type, char *body, int len);
void NetRecvLoop(INetRecvSource &source, char *buffer, NetRecvDispatch dispatch, void *context);

class CNetTransmit
{
public:
    // Incoming frames of types 0, 2, 3 and 4; the result is not used.
    typedef int (*RecvCallback)(int type, char *body, int len, void *user);

    CNetTransmit();
    ~CNetTransmit();
    CNetTransmit(const CNetTransmit &) = delete;
    CNetTransmit &operator=(const CNetTransmit &) = delete;

    // Connects and starts the threads (a running connection is closed
    // first); 1, or 0 with the connection closed again.
    int Connect(const char *ip, uint16_t port);
    // Set before Connect. owner, when given, is what user belongs to: each
    // frame is then handed on under a reference to it, so the callback may
    // let the owner go (and close this connection) from inside. The receive
    // loop then ends without touching either again.
    void SetRecvCallback(RecvCallback callback, void *user, std::weak_ptr<void> owner = std::weak_ptr<void>());
    // One frame of the given type; 1 when all of it was sent, 0 otherwise
    // (at once when the connection is not running).
    int Send(const char *buf, int len, int type);
    // Stops both threads and closes the socket; 1. From the callback, on the
    // receive thread itself, it only stops and shuts the socket down: the
    // thread ends after the frame and is joined by the next Connect, Close or
    // the destructor.
    int Close();

    bool IsRunning() const { return m_running.load() != 0; }
    // The tick of the last heartbeat reply (for tests).
    uint64_t LastHeartbeatReplyTick() const { return m_lastReply.load(); }

private:
    // Handles one received frame (the receive thread's dispatch); false
    // when the owner, and with it this connection, went in the callback.
    bool procRecv(char *body, int len, int type);

    class SocketSource;

    int ConnectLocked(const char *ip, uint16_t port);
    static void *HeartBeat(void *arg);
    static void *WaitRecv(void *arg);
    void RunHeartBeat();
    void RunWaitRecv();
    // Waits up to ms while running; false when the running flag dropped.
    bool WaitWhileRunning(int ms);
    void StopRunning();

    std::atomic<int> m_sockConn{VYR_INVALID_SOCKET};
    int m_heartbeatFlag = 1;
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<int> m_running{0};
    std::atomic<uint64_t> m_lastReply{0};
    RecvCallback m_callback = nullptr;
    void *m_user = nullptr;
    bool m_hasOwner = false;
    std::weak_ptr<void> m_owner;
    VYR_THREAD m_heartbeatThread = nullptr;
    VYR_THREAD m_recvThread = nullptr;
    VYR_Mutex m_sendMutex;
    // Serialises Connect and Close (two host threads may close one search).
    std::mutex m_connMutex;
    // Wakes the threads' pauses when the running flag drops.
    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
};
