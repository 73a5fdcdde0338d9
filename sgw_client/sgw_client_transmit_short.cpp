#include "sgw_client_transmit_short.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "sgw_client_frame.h"
#include "sgw_client_transmit.h"
#include "sgw_log.h"

namespace {

const int kSocketTimeoutMs = 5000;
const int kWaitSocketTries = 30;
const int kWaitSocketStepMs = 100;

// The reply's socket. Its first bytes, the head and mostly the whole body,
// are read in one call once they are there; the rest straight into place.
struct ReplySocket
{
    explicit ReplySocket(int s) : socket(s) {}
    int socket;
    bool answerDue = true; // nothing of the reply read yet
    int have = 0;
    int used = 0;
    char ahead[4096];
};

int RecvFromSocket(void *context, void *buf, int len)
{
    ReplySocket *reply = static_cast<ReplySocket *>(context);
    const int timeout = sgw::ScaledTimeoutMs(kSocketTimeoutMs);
    const uint32_t start = VYR_GetTimeTick();
    if (reply->answerDue) {
        reply->answerDue = false;
        const int got = VYR_RecvSomeReply(reply->socket, reply->ahead, static_cast<int>(sizeof(reply->ahead)), timeout);
        if (got <= 0)
            return got;
        reply->have = got;
    }
    char *out = static_cast<char *>(buf);
    const int held = std::min(len, reply->have - reply->used);
    if (held > 0) {
        std::memcpy(out, reply->ahead + reply->used, static_cast<size_t>(held));
        reply->used += held;
    }
    const int done = held > 0 ? held : 0;
    if (done == len)
        return len;
    const int spent = static_cast<int>(VYR_GetTimeTick() - start);
    const int more = VYR_Recvn(reply->socket, out + done, len - done, spent < timeout ? timeout - spent : 0);
    if (more < 0)
        return done > 0 ? done : -1;
    return done + more;
}

} // namespace

// ---------------------------------------------------------------- CLetter

CLetter::~CLetter()
{
    Close();
}

void CLetter::Close()
{
    int s = m_socket.exchange(VYR_INVALID_SOCKET);
    if (s != VYR_INVALID_SOCKET)
        VYR_CloseSocket(s);
}

void CLetter::Shutdown()
{
    int s = m_socket.load();
    if (s != VYR_INVALID_SOCKET)
        ::shutdown(s, SHUT_RDWR);
}

int CLetter::StartConnect(const char *ip, uint16_t port)
{
    const char *func = "CLetter::StartConnect";
    VYR_ADDR addr;
    VYR_SOCKET s = VYR_INVALID_SOCKET;
    // Made non-blocking as it is made, for the bounded connect, and left so:
    // every send and receive on it is bounded by a wait of its own. A call
    // to switch it each way would cost every exchange two more.
    if (VYR_MakeAddrByString(VYR_AF_INET, ip, port, &addr) == 0)
        s = VYR_CreateSocket(VYR_AF_INET, VYR_SOCK_STREAM | VYR_SOCK_NONBLOCK, 0);
    if (s == VYR_INVALID_SOCKET) {
        SGWLOG(1, func, "creat socket fail, %s:%d", ip, port);
        return -1;
    }
    const char *failure = nullptr;
    if (VYR_SetReuseAddr(s, 1) != 0)
        failure = "set socket reuse fail";
    else if (VYR_ConnectNonBlocking(s, &addr, sgw::ScaledTimeoutMs(kSocketTimeoutMs)) != 0)
        failure = "";
    if (failure) {
        if (*failure)
            SGWLOG(1, func, "%s", failure);
        else
            SGWLOG(1, func, "connect %s:%d timeout", ip, port);
        VYR_CloseSocket(s);
        return -1;
    }
    Close();
    m_socket.store(s);
    return 0;
}

int CLetter::WaitSocketValid(const char *func)
{
    for (int i = 0; i < kWaitSocketTries && m_socket.load() == VYR_INVALID_SOCKET; ++i)
        VYR_Sleep(static_cast<unsigned int>(sgw::ScaledTimeoutMs(kWaitSocketStepMs)));
    if (m_socket.load() != VYR_INVALID_SOCKET)
        return 0;
    SGWLOG(1, func, "wait socket valid fail");
    return -1;
}

void CLetter::LogConnected(const ConnectNote *connected)
{
    if (connected)
        SGWLOG(1, "TransmitSendWithWaitRsp", "connect %s:%d success", connected->ip, connected->port);
}

int CLetter::SendWithNoRsp(const char *buf, int len, const ConnectNote *connected)
{
    const char *func = "CLetter::SendWithNoRsp";
    auto noteConnected = [connected] { LogConnected(connected); };
    if (WaitSocketValid(func) != 0) {
        noteConnected();
        return -1;
    }
    // The frame is the body plus its head; a length that cannot be framed
    // is refused like a buffer that cannot be had.
    if (len < 0 || len > INT32_MAX - 20 || (!buf && len > 0)) {
        noteConnected();
        SGWLOG(1, func, "new send buffer fail");
        return -1;
    }
    unsigned char head[kSgwFrameHeadLen];
    const uint32_t sequence = m_sequence.fetch_add(1) + 1;
    FormFrameHead(head, static_cast<uint32_t>(len), sequence, 0);
    const int total = len + kSgwFrameHeadLen;
    const int sent =
        VYR_Sendn2(m_socket.load(), head, kSgwFrameHeadLen, buf, len, sgw::ScaledTimeoutMs(kSocketTimeoutMs));
    noteConnected();
    if (sent != total) {
        SGWLOG(1, func, "send data fail");
        return -1;
    }
    return 0;
}

int CLetter::SendWithWaitRsp(const char *sendBuf, int sendLen, char *recvBuf, int recvLen, int *recvRealLen,
                             const ConnectNote *connected)
{
    *recvRealLen = 0;
    if (WaitSocketValid("CLetter::SendWithWaitRsp") != 0) {
        LogConnected(connected);
        return -1;
    }
    if (SendWithNoRsp(sendBuf, sendLen, connected) != 0)
        return -1;
    ReplySocket reply(m_socket.load());
    return ReadReplyFrame(RecvFromSocket, &reply, recvBuf, recvLen, recvRealLen);
}

// ---------------------------------------------------------------- CLetterPool

int CLetterPool::Init(int capacity)
{
    if (capacity <= 0)
        capacity = CLetterMgr::kPoolCapacity;
    m_letters.reset(new (std::nothrow) CLetter[static_cast<size_t>(capacity)]);
    if (!m_letters)
        return -1;
    m_capacity = capacity;
    m_free.clear();
    for (int i = 1; i <= capacity; ++i) {
        m_letters[static_cast<size_t>(i - 1)].m_index = i;
        m_free.push_back(i);
    }
    return 0;
}

CLetter *CLetterPool::Take()
{
    if (m_free.empty())
        return nullptr;
    int index = m_free.front();
    m_free.pop_front();
    return At(index);
}

void CLetterPool::Put(CLetter *letter)
{
    m_free.push_back(letter->m_index);
}

CLetter *CLetterPool::At(int index)
{
    if (index < 1 || index > m_capacity)
        return nullptr;
    return &m_letters[static_cast<size_t>(index - 1)];
}

// ---------------------------------------------------------------- CLetterMgr

CLetterMgr::~CLetterMgr()
{
    StopLetterSvr();
}

int CLetterMgr::StartLetterSvr()
{
    std::unique_ptr<CLetterPool> pool(new (std::nothrow) CLetterPool);
    if (!pool || pool->Init(kPoolCapacity) != 0) {
        SGWLOG(1, "CLetterMgr::StartLetterSvr", "init letter pool fail");
        return -1;
    }
    {
        VYR_Guard guard(m_mutex);
        m_pool = std::move(pool);
        m_stopped = false;
    }
    int id = -1;
    if (VYR_SetTimer(IdleTimer, this, static_cast<unsigned int>(sgw::ScaledPeriodMs(kIdlePassMs)), &id) != 0) {
        VYR_Guard guard(m_mutex);
        m_timerId = -1;
        m_pool.reset();
        return -1;
    }
    VYR_Guard guard(m_mutex);
    m_timerId = id;
    return 0;
}

void CLetterMgr::CloseEntrySlot(const Entry &entry)
{
    CLetter *letter = m_pool ? m_pool->At(entry.slot) : nullptr;
    if (!letter)
        return;
    letter->Close();
    letter->m_inUse.store(0);
    letter->m_lastUse.store(0);
    m_pool->Put(letter);
}

void CLetterMgr::StopLetterSvr()
{
    int timerId;
    {
        VYR_Guard guard(m_mutex);
        for (const Entry &entry : m_entries) {
            if (entry.useCount > 0) {
                // Still in an exchange on another thread: wake it; its
                // hand-back closes the socket.
                if (CLetter *letter = m_pool ? m_pool->At(entry.slot) : nullptr)
                    letter->Shutdown();
                continue;
            }
            CloseEntrySlot(entry);
        }
        m_entries.clear();
        m_stopped = true;
        timerId = m_timerId;
        m_timerId = -1;
    }
    // Outside the lock: killing waits for a running pass, which takes it.
    if (timerId != -1)
        VYR_KillTimer(timerId);
}

CLetter *CLetterMgr::GetLetter(const char *ip, uint16_t port, int *newConnection)
{
    CLetter *letter = nullptr;
    {
        VYR_Guard guard(m_mutex);
        if (m_stopped || !m_pool)
            return nullptr;
        if (m_reuse.load() != 0) {
            for (Entry &entry : m_entries) {
                if (entry.port == port && entry.ip == ip) {
                    letter = m_pool->At(entry.slot);
                    if (!letter)
                        break;
                    ++entry.useCount;
                    *newConnection = entry.state;
                    break;
                }
            }
        }
        if (!letter) {
            letter = m_pool->Take();
            if (!letter)
                return nullptr;
            letter->m_inUse.store(1);
            *newConnection = 1;
            m_entries.push_back(Entry{ip, port, 1, letter->m_index, 0});
        }
    }
    letter->m_lastUse.store(VYR_GetTimeTick());
    return letter;
}

void CLetterMgr::ReturnLetter(CLetter *letter, int state)
{
    // Without reuse nobody asks for this connection again: it is closed now
    // rather than by the next idle pass, which would close a whole pass's
    // worth at once and hold the gateway up with their ends meanwhile. The
    // slot still goes back to the free list at the pass.
    const bool closeNow = m_reuse.load() == 0;
    if (closeNow)
        letter->m_lastUse.store(0);
    int socket = VYR_INVALID_SOCKET;
    {
        VYR_Guard guard(m_mutex);
        // Taken under the lock, where a stop wakes the exchanges still
        // running through their sockets; closed after it.
        if (closeNow)
            socket = letter->m_socket.exchange(VYR_INVALID_SOCKET);
        bool found = false;
        for (Entry &entry : m_entries) {
            if (entry.slot == letter->m_index) {
                // Should reuse be switched on before the pass, the entry connects anew.
                entry.state = closeNow ? 1 : state;
                if (entry.useCount > 0)
                    --entry.useCount;
                found = true;
                break;
            }
        }
        // The pool was stopped during the exchange: nothing will pass by again.
        if (!found)
            letter->Close();
    }
    if (socket != VYR_INVALID_SOCKET)
        VYR_CloseSocket(socket);
}

void CLetterMgr::IdleTimer(void *arg)
{
    static_cast<CLetterMgr *>(arg)->IdlePass();
}

void CLetterMgr::IdlePass()
{
    const uint32_t now = VYR_GetTimeTick();
    const uint32_t age = static_cast<uint32_t>(sgw::ScaledLimitMs(kIdleAgeMs));
    // Closed after the lock is left: a pass may close many connections, and
    // exchanges on other threads wait for the lock meanwhile.
    std::vector<int> sockets;
    {
        VYR_Guard guard(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->useCount != 0) {
                ++it;
                continue;
            }
            CLetter *letter = m_pool ? m_pool->At(it->slot) : nullptr;
            if (!letter || letter->m_inUse.load() == 0)
                break;
            const uint32_t lastUse = letter->m_lastUse.load();
            if (lastUse != 0 && now - lastUse < age) {
                ++it;
                continue;
            }
            const int s = letter->m_socket.exchange(VYR_INVALID_SOCKET);
            if (s != VYR_INVALID_SOCKET)
                sockets.push_back(s);
            CloseEntrySlot(*it);
            it = m_entries.erase(it);
        }
    }
    for (int s : sockets)
        VYR_CloseSocket(s);
}

size_t CLetterMgr::EntryCount()
{
    VYR_Guard guard(m_mutex);
    return m_entries.size();
}

size_t CLetterMgr::FreeCount()
{
    VYR_Guard guard(m_mutex);
    return m_pool ? m_pool->FreeCount() : 0;
}
