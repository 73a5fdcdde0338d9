#include "sgw_client_transmit_long.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "sgw_client_frame.h"
#include "sgw_client_protocol_long.h"
#include "sgw_client_transmit.h"
#include "sgw_log.h"

namespace {

const int kSocketTimeoutMs = 5000;
const int kHeartbeatSteps = 15;
const int kHeartbeatStepMs = 1000;
const int kHeartbeatLimitMs = 60000;
const int kIdlePauseMs = 1000;
const int kMagicLen = 4;
// Below this much room after what is held, a frame's beginning moves to the
// front of the buffer so that the next read can be a large one.
const int kMinReadLen = 65536;

uint32_t GetU32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Where a frame may begin in buffer[from, end): the first magic; else the
// last one to three bytes when they are the magic's beginning (the rest may
// still come); else end.
int FindMagic(const char *buffer, int from, int end)
{
    while (from < end) {
        const void *hit = std::memchr(buffer + from, kSgwFrameMagic[0], static_cast<size_t>(end - from));
        if (!hit)
            return end;
        const int at = static_cast<int>(static_cast<const char *>(hit) - buffer);
        const int n = std::min(kMagicLen, end - at);
        if (std::memcmp(buffer + at, kSgwFrameMagic, static_cast<size_t>(n)) == 0)
            return at;
        from = at + 1;
    }
    return end;
}

} // namespace

void NetRecvLoop(INetRecvSource &source, char *buffer, NetRecvDispatch dispatch, void *context)
{
    const char *func = "CNetTransmit::WaitRecv";
    // The bytes held are buffer[begin, end); one byte is always left after
    // end for the zero that follows a body.
    int begin = 0;
    int end = 0;
    // Set after a refused head until the next magic: the bytes skipped on the
    // way are not logged one by one.
    bool searching = false;
    while (source.Running()) {
        // Every whole frame held goes out; what the next frame needs in all
        // is then known as far as its head is there.
        int need = kSgwFrameHeadLen;
        bool goodHead = false;
        while (end - begin >= kMagicLen) {
            const unsigned char *head = reinterpret_cast<const unsigned char *>(buffer + begin);
            if (std::memcmp(head, kSgwFrameMagic, kMagicLen) != 0) {
                if (!searching)
                    SGWLOG(1, func, "check head fail");
                searching = true;
                begin = FindMagic(buffer, begin + 1, end);
                continue;
            }
            searching = false;
            if (end - begin < 8)
                break;
            const uint32_t total = GetU32(head + 4);
            if (total < static_cast<uint32_t>(kSgwFrameHeadLen) ||
                total - kSgwFrameHeadLen > static_cast<uint32_t>(kNetMaxBodyLen)) {
                SGWLOG(1, func, "check head fail, length: %d", static_cast<int>(total));
                searching = true;
                begin = FindMagic(buffer, begin + 1, end);
                continue;
            }
            need = static_cast<int>(total);
            goodHead = end - begin >= kSgwFrameHeadLen;
            if (end - begin < need)
                break;
            // The body is handed over in place, the byte after it lent for
            // the zero.
            char *body = buffer + begin + kSgwFrameHeadLen;
            const int bodyLen = need - kSgwFrameHeadLen;
            const int type = (head[14] << 8) | head[15];
            const char after = body[bodyLen];
            body[bodyLen] = '\0';
            dispatch(context, type, body, bodyLen);
            body[bodyLen] = after;
            begin += need;
            need = kSgwFrameHeadLen;
            goodHead = false;
            if (!source.Running())
                return;
        }

        if (begin == end) {
            begin = end = 0;
        } else if (begin > 0 && (begin + need > kNetRecvBlockLen - 1 || kNetRecvBlockLen - 1 - end < kMinReadLen)) {
            std::memmove(buffer, buffer + begin, static_cast<size_t>(end - begin));
            end -= begin;
            begin = 0;
        }
        const int n = source.Recv(buffer + end, kNetRecvBlockLen - 1 - end, sgw::ScaledTimeoutMs(kSocketTimeoutMs));
        if (n > 0) {
            end += n;
            continue;
        }
        // A wait that brought nothing: a frame under way has stalled.
        if (goodHead) {
            // Its body is given up; the search for the next head goes on
            // after its head.
            SGWLOG(1, func, "recv data fail, errno: %d", VYR_GetLastError());
            begin = FindMagic(buffer, begin + kSgwFrameHeadLen, end);
            searching = true;
        } else if (begin < end) {
            // Only a head's beginning: kept from its first byte on, as far as
            // it may still be a head.
            SGWLOG(1, func, "recv head fail, errno: %d", VYR_GetLastError());
            begin = FindMagic(buffer, begin, end);
            searching = true;
        } else {
            searching = false;
        }
        source.Pause();
    }
}

// ---------------------------------------------------------------- CNetTransmit

class CNetTransmit::SocketSource : public INetRecvSource
{
public:
    explicit SocketSource(CNetTransmit &net) : m_net(net) {}
    int Recv(void *buf, int len, int timeoutMs) override
    {
        return VYR_RecvSome(m_net.m_sockConn.load(), buf, len, timeoutMs);
    }
    // Once the connection is gone it is not asked again.
    bool Running() override { return !m_gone && m_net.IsRunning(); }
    void Pause() override { m_net.WaitWhileRunning(sgw::ScaledPeriodMs(kIdlePauseMs)); }
    void Dispatch(int type, char *body, int len)
    {
        if (!m_net.procRecv(body, len, type))
            m_gone = true;
    }

private:
    CNetTransmit &m_net;
    bool m_gone = false;
};

CNetTransmit::CNetTransmit() = default;

CNetTransmit::~CNetTransmit()
{
    Close();
    if (m_recvThread) {
        // Destroyed on its own receive thread, whose loop ends without
        // touching this again: nobody is left to join it.
        VYR_Thread_Detach(m_recvThread);
        m_recvThread = nullptr;
        VYR_CloseSocket(m_sockConn.exchange(VYR_INVALID_SOCKET));
    }
}

void CNetTransmit::SetRecvCallback(RecvCallback callback, void *user, std::weak_ptr<void> owner)
{
    m_callback = callback;
    m_user = user;
    m_hasOwner = !owner.expired();
    m_owner = std::move(owner);
}

int CNetTransmit::Connect(const char *ip, uint16_t port)
{
    // Also ends what a heartbeat time-out left behind (threads, socket).
    Close();
    int connected;
    {
        std::lock_guard<std::mutex> lock(m_connMutex);
        connected = ConnectLocked(ip, port);
    }
    if (!connected)
        Close();
    return connected;
}

int CNetTransmit::ConnectLocked(const char *ip, uint16_t port)
{
    const char *func = "CNetTransmit::Connect";
    if (m_recvThread) {
        // Called from the callback: the receive thread still runs.
        SGWLOG(1, func, "Connect from the receive thread refused!");
        return 0;
    }
    VYR_ADDR addr;
    VYR_SOCKET s = VYR_INVALID_SOCKET;
    if (ip && VYR_MakeAddrByString(VYR_AF_INET, ip, port, &addr) == 0)
        s = VYR_CreateSocket(VYR_AF_INET, VYR_SOCK_STREAM, 0);
    if (s == VYR_INVALID_SOCKET) {
        SGWLOG(1, func, "creat socket fail, %s:%d", ip ? ip : "", port);
        return 0;
    }
    if (VYR_ConnectWithTimeOut(s, &addr, sgw::ScaledTimeoutMs(kSocketTimeoutMs)) != 0) {
        SGWLOG(1, func, "connect %s:%d timeout", ip, port);
        VYR_CloseSocket(s);
        return 0;
    }
    if (VYR_SetNonBlock(s, 0) != 0) {
        SGWLOG(1, func, "set socket block fail");
        VYR_CloseSocket(s);
        return 0;
    }
    {
        VYR_Guard guard(m_sendMutex);
        m_sockConn.store(s);
    }
    m_running.store(1);
    if (m_heartbeatFlag) {
        m_heartbeatThread = VYR_Thread_Create(&CNetTransmit::HeartBeat, this);
        if (!m_heartbeatThread) {
            SGWLOG(1, func, "Create NetTransmitHeartBeat thread error!");
            return 0;
        }
    }
    m_recvThread = VYR_Thread_Create(&CNetTransmit::WaitRecv, this);
    if (!m_recvThread) {
        SGWLOG(1, func, "Create NetTransmitWaitRecv thread error!");
        return 0;
    }
    return 1;
}

void CNetTransmit::StopRunning()
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_running.store(0);
    }
    m_waitCv.notify_all();
}

bool CNetTransmit::WaitWhileRunning(int ms)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_waitCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_running.load() == 0; });
    return m_running.load() != 0;
}

int CNetTransmit::Close()
{
    std::lock_guard<std::mutex> lock(m_connMutex);
    StopRunning();
    // Wakes a receive under way; the descriptor stays ours until both
    // threads have ended, so no other socket can take its number meanwhile.
    const int s = m_sockConn.load();
    if (s != VYR_INVALID_SOCKET)
        ::shutdown(s, SHUT_RDWR);
    if (m_heartbeatThread) {
        VYR_Thread_Wait(m_heartbeatThread);
        m_heartbeatThread = nullptr;
    }
    if (m_recvThread) {
        // On the receive thread itself (a close from the callback) it cannot
        // be joined; it ends after the frame, and the descriptor stays ours
        // until then.
        if (VYR_Thread_Wait(m_recvThread) != 0)
            return 1;
        m_recvThread = nullptr;
    }
    VYR_Guard guard(m_sendMutex);
    if (s != VYR_INVALID_SOCKET) {
        VYR_CloseSocket(s);
        m_sockConn.store(VYR_INVALID_SOCKET);
    }
    return 1;
}

int CNetTransmit::Send(const char *buf, int len, int type)
{
    const char *func = "CNetTransmit::Send";
    if (!IsRunning())
        return 0;
    VYR_Guard guard(m_sendMutex);
    const int s = m_sockConn.load();
    if (s == VYR_INVALID_SOCKET) {
        SGWLOG(1, func, "Send fail, m_sockConn invalid!");
        return 0;
    }
    // Refused like a frame buffer that cannot be had.
    if (len < 0 || len > INT32_MAX - 20 || (!buf && len != 0)) {
        SGWLOG(1, func, "New send buffer fail!");
        return 0;
    }
    unsigned char head[kSgwFrameHeadLen];
    FormFrameHead(head, static_cast<uint32_t>(len), m_sequence.fetch_add(1) + 1, static_cast<uint16_t>(type));
    const int total = len + kSgwFrameHeadLen;
    if (VYR_Sendn2(s, head, kSgwFrameHeadLen, buf, len, sgw::ScaledTimeoutMs(kSocketTimeoutMs)) != total) {
        SGWLOG(1, func, "send data fail!");
        return 0;
    }
    return 1;
}

void *CNetTransmit::HeartBeat(void *arg)
{
    static_cast<CNetTransmit *>(arg)->RunHeartBeat();
    return nullptr;
}

void *CNetTransmit::WaitRecv(void *arg)
{
    static_cast<CNetTransmit *>(arg)->RunWaitRecv();
    return nullptr;
}

void CNetTransmit::RunHeartBeat()
{
    SgwXmlDoc request;
    CTgwHeartBeatReq::FormHeartBeatReq(request);
    const std::string &text = request.Text();
    const uint32_t period = static_cast<uint32_t>(sgw::ScaledPeriodMs(kHeartbeatStepMs)) * kHeartbeatSteps;
    // Ticks are 32 bits and wrap: two ticks are compared by their difference
    // modulo 2^32, where a negative one is a tick that went back (no time).
    const auto after = [](uint32_t later, uint32_t earlier) {
        const int32_t d = static_cast<int32_t>(later - earlier);
        return d > 0 ? static_cast<uint32_t>(d) : 0u;
    };
    uint32_t due = VYR_GetTimeTick();
    m_lastReply.store(due);
    bool sentBefore = false;
    uint32_t previousSent = 0;
    uint32_t replySeen = due;
    uint64_t stalled = 0; // how late this thread woke since that reply
    while (IsRunning()) {
        // Each heartbeat is due one period after the previous one was due,
        // in one wait: steps waited one after the other would each add the
        // wake-up's lateness, and on a loaded machine the period would grow
        // by all of them.
        due += period;
        for (uint32_t left; (left = after(due, VYR_GetTimeTick())) > 0;) {
            if (!WaitWhileRunning(static_cast<int>(left)))
                return;
        }
        const uint32_t sent = VYR_GetTimeTick();
        // While this thread woke late the process did not run (a stall, no
        // processor), and neither did what reads the gateway's replies: that
        // time is not the gateway's silence. A late heartbeat goes at once;
        // the next is a period after it.
        const uint32_t late = after(sent, due);
        if (late > 0)
            due = sent;
        // The heartbeat goes without its terminating zero.
        Send(text.c_str(), static_cast<int>(text.size()), 1);
        const uint32_t last = static_cast<uint32_t>(m_lastReply.load());
        if (last != replySeen) {
            replySeen = last;
            stalled = 0;
        }
        stalled += late;
        const uint32_t passed = after(VYR_GetTimeTick(), last);
        const uint64_t silence = passed > stalled ? passed - stalled : 0;
        // A gateway that answered the previous heartbeat (or was not asked
        // yet) has answered all it was asked, as this one cannot be answered
        // yet: it is not silent, however late this thread comes.
        const bool answered = !sentBefore || static_cast<int32_t>(last - previousSent) >= 0;
        sentBefore = true;
        previousSent = sent;
        // Taken at each heartbeat, as the idle pass takes its age.
        const uint32_t limit = static_cast<uint32_t>(sgw::ScaledLimitMs(kHeartbeatLimitMs));
        if (!answered && silence > limit) {
            SGWLOG(1, "CNetTransmit::HeartBeat", "Heartbeat timeout, disconnect with sgw!");
            StopRunning();
        }
    }
}

void CNetTransmit::RunWaitRecv()
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kNetRecvBlockLen]);
    if (!buffer) {
        SGWLOG(1, "CNetTransmit::WaitRecv", "New recv buffer fail!");
        return;
    }
    SocketSource source(*this);
    NetRecvLoop(
        source, buffer.get(),
        [](void *context, int type, char *body, int len) {
            static_cast<SocketSource *>(context)->Dispatch(type, body, len);
        },
        &source);
}

bool CNetTransmit::procRecv(char *body, int len, int type)
{
    if (type > 4) {
        SGWLOG(1, "CNetTransmit::procRecv", "illegal Msg head type.");
        return true;
    }
    if (type == 1) {
        if (m_heartbeatFlag && CTgwHeartBeatReq::IsHeartBeatRsp(body))
            m_lastReply.store(VYR_GetTimeTick());
        return true;
    }
    if (!m_callback)
        return true;
    if (!m_hasOwner) {
        m_callback(type, body, len, m_user);
        return true;
    }
    std::shared_ptr<void> owner = m_owner.lock();
    if (!owner)
        return true; // going on another thread, whose Close ends this loop
    m_callback(type, body, len, m_user);
    // The callback may have dropped every other reference: the owner then
    // goes here, and this connection with it.
    std::weak_ptr<void> watch = owner;
    owner.reset();
    return !watch.expired();
}
