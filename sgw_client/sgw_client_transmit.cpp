/*
 * Carries requests to the gateway and brings the replies back over pooled short connections.
 * TransmitInit creates the connection manager, or takes the one already there, and starts it;
 * TransmitSendWithWaitRsp borrows a connection from it, connects it if it is new, runs one
 * exchange and gives it back; TransmitFini detaches the manager and stops it. The manager and the
 * started flag sit in one process-wide state behind a mutex, which is not held during a start, a
 * stop or an exchange. The frame functions need none of that state, and ReadReplyFrame takes its
 * receive function from the caller.
 */
#include "sgw_client_transmit.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "sgw_client_transmit_short.h"
#include "sgw_log.h"
#include "vyr/vyr.h"

// Four characters without a terminating zero, so it has to be handled with memcpy and memcmp and a
// length of 4, not with string functions.
const char kSgwFrameMagic[4] = {'N', 'V', 'P', '$'};

namespace {

// Shifting makes the byte order big-endian on any host: 300 is stored as 0, 0, 1, 44.
void PutU32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t GetU32(const unsigned char *p)
{
    // Each byte is widened to uint32_t first; otherwise it would be promoted to int, and a top
    // byte of 128 or more would be shifted into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The transport: "started" stands for the socket layer of other systems,
// which Linux does not need; the manager exists from the first use of the
// reuse setting or the start until the stop.
struct TransportState
{
    std::mutex mutex;
    bool started = false;
    std::shared_ptr<CLetterMgr> mgr;
};

TransportState &Transport()
{
    // Never destroyed: host threads may still be in an exchange at exit.
    // Static storage, not the heap: a host that unloads the library would
    // lose the only pointer to it.
    alignas(TransportState) static unsigned char storage[sizeof(TransportState)];
    static TransportState *state = new (storage) TransportState;
    return *state;
}

// The caller must hold t.mutex, since testing and creating are two steps and two threads could
// otherwise each make a manager.
std::shared_ptr<CLetterMgr> MakeOrGetMgr(TransportState &t)
{
    if (!t.mgr)
        t.mgr = std::make_shared<CLetterMgr>();
    return t.mgr;
}

} // namespace

// ---------------------------------------------------------------- frame

void FormFrameHead(unsigned char head[kSgwFrameHeadLen], uint32_t bodyLen, uint32_t sequence, uint16_t type)
{
    std::memcpy(head, kSgwFrameMagic, 4);
    // The length on the wire includes the head: a body of 100 bytes is announced as 116.
    PutU32(head + 4, bodyLen + kSgwFrameHeadLen);
    PutU32(head + 8, sequence);
    head[12] = 1;
    head[13] = 0;
    head[14] = static_cast<unsigned char>(type >> 8);
    head[15] = static_cast<unsigned char>(type);
}

int CheckFrameHead(const unsigned char head[kSgwFrameHeadLen], int recvLen, uint32_t *totalLen)
{
    if (std::memcmp(head, kSgwFrameMagic, 4) != 0)
        return -1;
    // Stored before the range check so that ReadReplyFrame can log the length it refuses. With
    // recvLen 100 the largest total accepted is 115, a body of 99 bytes and one spare.
    const uint32_t total = GetU32(head + 4);
    *totalLen = total;
    // 64-bit: a reply size near the top of int must not wrap.
    if (total < static_cast<uint32_t>(kSgwFrameHeadLen) ||
        static_cast<int64_t>(total) >= static_cast<int64_t>(recvLen) + kSgwFrameHeadLen)
        return -2;
    return 0;
}

int ReadReplyFrame(SgwRecvFunc recv, void *context, char *recvBuf, int recvLen, int *recvRealLen)
{
    const char *func = "CLetter::SendWithWaitRsp";
    *recvRealLen = 0;
    unsigned char head[kSgwFrameHeadLen];
    if (recv(context, head, kSgwFrameHeadLen) != kSgwFrameHeadLen) {
        SGWLOG(1, func, "recv head fail, errno: %d", VYR_GetLastError());
        return -1;
    }
    uint32_t total = 0;
    const int check = CheckFrameHead(head, recvLen, &total);
    if (check == -1) {
        SGWLOG(1, func, "check head fail");
        return -1;
    }
    if (check != 0) {
        SGWLOG(1, func, "the recv buff is too small, recv length: %d, buff len:%d", static_cast<int>(total), recvLen);
        return -1;
    }
    // Clearing the whole buffer first is what ends the body with a zero. CheckFrameHead has
    // already ensured that the body is shorter than recvLen, so recvLen is at least 1 here.
    std::memset(recvBuf, 0, static_cast<size_t>(recvLen));
    // The length is stored before the body arrives, so it can be non-zero although the function
    // returns -1.
    const int bodyLen = static_cast<int>(total) - kSgwFrameHeadLen;
    *recvRealLen = bodyLen;
    if (recv(context, recvBuf, bodyLen) != bodyLen) {
        SGWLOG(1, func, "recv data fail, errno: %d", VYR_GetLastError());
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- start, stop

int TransmitInit()
{
    TransportState &t = Transport();
    std::shared_ptr<CLetterMgr> mgr;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // Set before the outcome of the start is known, so TransmitFini can also clean up after a
        // start that failed.
        t.started = true;
        mgr = MakeOrGetMgr(t);
    }
    if (mgr->StartLetterSvr() != 0) {
        SGWLOG(1, "TransmitInit", "start LetterSvr fail");
        return -1;
    }
    return 0;
}

int TransmitFini()
{
    TransportState &t = Transport();
    std::shared_ptr<CLetterMgr> mgr;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (!t.started)
            return -1;
        t.started = false;
        // Emptying the shared pointer under the lock means later exchanges find no manager and
        // fail, while the stop itself runs outside the lock. A second call finds started false and
        // returns -1.
        mgr.swap(t.mgr);
    }
    if (mgr)
        mgr->StopLetterSvr();
    // The manager goes with the last exchange still holding it.
    return 0;
}

void TransmitSetLetterReuse(int reuse)
{
    TransportState &t = Transport();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Makes the manager if there is none yet, so a setting given before TransmitInit is kept: the
    // start then uses this same manager.
    MakeOrGetMgr(t)->SetReuse(reuse);
}

std::shared_ptr<CLetterMgr> CurrentLetterMgr()
{
    TransportState &t = Transport();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.mgr;
}

// ---------------------------------------------------------------- exchange

int TransmitSendWithWaitRsp(const char *ip, uint16_t port, const char *sendBuff, int sendLen, char *recvBuff,
                            int recvLen, int *recvRealLen)
{
    const char *func = "TransmitSendWithWaitRsp";
    if (!ip || port < 1025) {
        SGWLOG(1, func, "ip or port illegal");
        return -1;
    }
    if (!sendBuff || sendLen < 1) {
        SGWLOG(1, func, "sendBuff or sendLen illegal");
        return -1;
    }
    if (!recvBuff || recvLen < 17) {
        SGWLOG(1, func, "recvBuff or recvLen illegal");
        return -1;
    }
    if (!recvRealLen) {
        SGWLOG(1, func, "iRecvRealLen illegal");
        return -1;
    }
    // This reference keeps the manager alive to the end of the exchange, even if TransmitFini runs
    // meanwhile.
    std::shared_ptr<CLetterMgr> mgr = CurrentLetterMgr();
    int newConnection = 0;
    CLetter *letter = mgr ? mgr->GetLetter(ip, port, &newConnection) : nullptr;
    if (!letter) {
        SGWLOG(1, func, "get letter fail");
        return -1;
    }
    const CLetter::ConnectNote note{ip, port};
    if (newConnection == 1) {
        if (letter->StartConnect(ip, port) != 0) {
            // Once GetLetter has given a letter, every way out must return it. The second argument
            // is 1 after a failed connect and 0 after an exchange, whether that succeeded or not.
            mgr->ReturnLetter(letter, 1);
            return -1;
        }
    }
    int realLen = 0;
    // The connect line is written once the request is out, not between the
    // connect and the send, where it would hold the gateway's answer back.
    const int result =
        letter->SendWithWaitRsp(sendBuff, sendLen, recvBuff, recvLen, &realLen, newConnection == 1 ? &note : nullptr);
    *recvRealLen = realLen;
    mgr->ReturnLetter(letter, 0);
    return result;
}

// ---------------------------------------------------------------- addresses

bool IsValidIPv4(const char *ip)
{
    if (!ip)
        return false;
    unsigned int part[4];
    char after = 0;
    const int n = std::sscanf(ip, "%3u.%3u.%3u.%3u%c", &part[0], &part[1], &part[2], &part[3], &after);
    if (n != 4 && !(n == 5 && std::isspace(static_cast<unsigned char>(after))))
        return false;
    for (unsigned int p : part) {
        // Three digits allow up to 999, so 256 and above are sorted out here.
        if (p > 255)
            return false;
    }
    return true;
}
