#pragma once
// Transport to the gateway: the frame every message travels in, start and
// stop, and the request/reply exchange over a short connection.
//
// Frame: a 16-byte head, numbers big-endian, then the body (XML text):
//   0 "NVP$", 4 total length (16 + body), 8 sequence, 12 mark (1),
//   13 reserved (0), 14 message type (0 on short connections).
#include <cstdint>

constexpr int kSgwFrameHeadLen = 16;
extern const char kSgwFrameMagic[4];

// Writes a frame head for a body of bodyLen bytes.
void FormFrameHead(unsigned char head[kSgwFrameHeadLen], uint32_t bodyLen, uint32_t sequence, uint16_t type);

// Checks a received head: the magic, and a total length of at least 16 and
// below recvLen + 16 (the body must leave room for a terminating zero).
// 0 with the total length stored, -1 for another magic, -2 for a length out
// of range. Logs nothing.
int CheckFrameHead(const unsigned char head[kSgwFrameHeadLen], int recvLen, uint32_t *totalLen);

// Receives exactly len bytes within the library's socket time-out; answers
// the count received (as VYR_Recvn).
typedef int (*SgwRecvFunc)(void *context, void *buf, int len);

// Reads one reply frame through recv into recvBuf (recvLen bytes): the head,
// its checks, then the body, followed by zeros to the end of the buffer.
// 0 with the body length in *recvRealLen, or -1 after logging why; the
// head is not kept.
int ReadReplyFrame(SgwRecvFunc recv, void *context, char *recvBuf, int recvLen, int *recvRealLen);

// Starts the transport (the short-connection pool and its idle pass).
// 0, or -1 after a log line.
int TransmitInit();
// Stops the pool and closes its connections; -1 when the transport was not
// started.
int TransmitFini();
// Reuse setting of the short-connection pool (0: one connection per exchange).
void TransmitSetLetterReuse(int reuse);

// One request and one reply over a short connection to ip:port. The request
// is sendLen bytes of sendBuff; the reply body goes to recvBuff (recvLen
// bytes, the body always followed by at least one zero) and its length to
// *recvRealLen. 0, or -1 after a log line; sets no last error.
int TransmitSendWithWaitRsp(const char *ip, uint16_t port, const char *sendBuff, int sendLen, char *recvBuff,
                            int recvLen, int *recvRealLen);

// A dotted IPv4 text: four numbers of at most three digits, each at most
// 255, separated by dots; white space before the numbers and one white-space
// character after them are accepted.
bool IsValidIPv4(const char *ip);
