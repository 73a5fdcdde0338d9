// Reads gateway replies from outside bytes as the short-connection exchange
// does: the head check, then the body into a reply buffer of a size taken
// from the input. A read must stay inside the buffer, keep a zero after the
// body and give back exactly the bytes that followed the head. The same bytes
// then go through the long connection's receive loop (LongFrameFuzz.cpp),
// read in pieces of the reply buffer's size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sgw_client_transmit.h"
#include "sgw_log.h"

void FuzzLongConnectionStream(const std::string &bytes, int piece);

namespace {

void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

struct Stream
{
    const std::string *bytes;
    size_t pos;
};

// As a socket that delivers what it has and then nothing more.
int RecvFromMemory(void *context, void *buf, int len)
{
    Stream *s = static_cast<Stream *>(context);
    const size_t left = s->bytes->size() - s->pos;
    const size_t n = static_cast<size_t>(len) < left ? static_cast<size_t>(len) : left;
    std::memcpy(buf, s->bytes->data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static SgwLogFileRecord quiet{"/dev/null", 2, 0};
    SgwLogOpen(SGW_LOG_SINK_FILE, &quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int recvLen = in.ConsumeIntegralInRange<int>(17, 5000);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    if (bytes.size() >= kSgwFrameHeadLen) {
        uint32_t total = 0;
        const int check = CheckFrameHead(reinterpret_cast<const unsigned char *>(bytes.data()), recvLen, &total);
        Require(check == 0 || check == -1 || check == -2, "head check result");
        if (check == 0)
            Require(total >= 16 && total - 16 < static_cast<uint32_t>(recvLen), "accepted length out of range");
    }

    std::unique_ptr<char[]> reply(new char[static_cast<size_t>(recvLen)]); // exact size: overruns are caught
    std::memset(reply.get(), 'x', static_cast<size_t>(recvLen));
    Stream stream{&bytes, 0};
    int realLen = -1;
    if (ReadReplyFrame(RecvFromMemory, &stream, reply.get(), recvLen, &realLen) == 0) {
        Require(realLen >= 0 && realLen < recvLen, "body length out of range");
        Require(bytes.size() >= static_cast<size_t>(kSgwFrameHeadLen + realLen), "more read than was sent");
        Require(std::memcmp(reply.get(), bytes.data() + kSgwFrameHeadLen, static_cast<size_t>(realLen)) == 0,
                "body differs");
        for (int i = realLen; i < recvLen; ++i)
            Require(reply[static_cast<size_t>(i)] == '\0', "not zeroed behind the body");
    }
    FuzzLongConnectionStream(bytes, recvLen);
    return 0;
}
