#include "sgw_client_transmit_short.h"

#include <sys/socket.h>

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

int RecvFromSocket(void *context, void *buf, int len)
{
    return VYR_Recvn(*static_cast<int *>(context), buf, len, sgw::ScaledTimeoutMs(kSocketTimeoutMs));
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
    if (VYR_MakeAddrByString(VYR_AF_INET, ip, port, &addr) == 0)
        s = VYR_CreateSocket(VYR_AF_INET, VYR_SOCK_STREAM, 0);
    if (s == VYR_INVALID_SOCKET) {
        SGWLOG(1, func, "creat socket fail, %s:%d", ip, port);
        return -1;
    }
    const char *failure = nullptr;
    if (VYR_SetReuseAddr(s, 1) != 0)
        failure = "set socket reuse fail";
    else if (VYR_SetNonBlock(s, 1) != 0)
        failure = "set socket no block fail";
    else if (VYR_ConnectWithTimeOut(s, &addr, sgw::ScaledTimeoutMs(kSocketTimeoutMs)) != 0)
        failure = "";
    else if (VYR_SetNonBlock(s, 0) != 0)
        failure = "set socket block fail";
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

int CLetter::SendWithNoRsp(const char *buf, int len)
{
    const char *func = "CLetter::SendWithNoRsp";
    if (WaitSocketValid(func) != 0)
        return -1;
    // The frame is the body plus its head; a length that cannot be framed
    // is refused like a buffer that cannot be had.
    if (len < 0 || len > INT32_MAX - 20 || (!buf && len > 0)) {
        SGWLOG(1, func, "new send buffer fail");
        return -1;
    }
    unsigned char head[kSgwFrameHeadLen];
    const uint32_t sequence = m_sequence.fetch_add(1) + 1;
    FormFrameHead(head, static_cast<uint32_t>(len), sequence, 0);
    const int total = len + kSgwFrameHeadLen;
    if (VYR_Sendn2(m_socket.load(), head, kSgwFrameHeadLen, buf, len, sgw::ScaledTimeoutMs(kSocketTimeoutMs)) !=
        total) {
        SGWLOG(1, func, "send data fail");
        return -1;
    }
    return 0;
}

int CLetter::SendWithWaitRsp(const char *sendBuf, int sendLen, char *recvBuf, int recvLen, int *recvRealLen)
{
    *recvRealLen = 0;
    if (WaitSocketValid("CLetter::SendWithWaitRsp") != 0)
        return -1;
    if (SendWithNoRsp(sendBuf, sendLen) != 0)
        return -1;
    int s = m_socket.load();
    return ReadReplyFrame(RecvFromSocket, &s, recvBuf, recvLen, recvRealLen);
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
    if (m_reuse.load() == 0)
        letter->m_lastUse.store(0);
    VYR_Guard guard(m_mutex);
    for (Entry &entry : m_entries) {
        if (entry.slot == letter->m_index) {
            entry.state = state;
            if (entry.useCount > 0)
                --entry.useCount;
            return;
        }
    }
    // The pool was stopped during the exchange: nothing will pass by again.
    letter->Close();
}

void CLetterMgr::IdleTimer(void *arg)
{
    static_cast<CLetterMgr *>(arg)->IdlePass();
}

void CLetterMgr::IdlePass()
{
    const uint32_t now = VYR_GetTimeTick();
    const uint32_t age = static_cast<uint32_t>(sgw::ScaledPeriodMs(kIdleAgeMs));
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
