// The long connection's receive loop over outside bytes held in memory: every
// frame it hands over must be a whole frame of the input (its head just
// before its body, magic and length matching), no longer than the receive
// buffer allows, with a zero after the body; heartbeat bodies are read too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sgw_client_protocol_long.h"
#include "sgw_client_transmit.h"
#include "sgw_client_transmit_long.h"

namespace {

void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// Delivers what it holds, then nothing; the loop stops at its first pause.
class MemorySource : public INetRecvSource
{
public:
    explicit MemorySource(const std::string &bytes) : m_bytes(bytes) {}
    int Recv(void *buf, int len, int) override
    {
        const size_t n = std::min(static_cast<size_t>(len), m_bytes.size() - m_pos);
        std::memcpy(buf, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    bool Running() override { return m_running; }
    void Pause() override { m_running = false; }
    size_t Position() const { return m_pos; }
    const std::string &Bytes() const { return m_bytes; }

private:
    const std::string &m_bytes;
    size_t m_pos = 0;
    bool m_running = true;
};

uint32_t GetU32(const std::string &s, size_t at)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void Check(void *context, int type, char *body, int len)
{
    const MemorySource &source = *static_cast<MemorySource *>(context);
    const std::string &in = source.Bytes();
    const size_t end = source.Position();
    Require(len >= 0 && len <= kNetMaxBodyLen, "body length out of range");
    Require(body[len] == '\0', "body not terminated");
    Require(end >= static_cast<size_t>(len) + kSgwFrameHeadLen, "frame longer than what was read");
    const size_t head = end - static_cast<size_t>(len) - kSgwFrameHeadLen;
    Require(std::memcmp(in.data() + head, kSgwFrameMagic, 4) == 0, "no magic before the body");
    Require(GetU32(in, head + 4) == static_cast<uint32_t>(len) + kSgwFrameHeadLen, "length differs");
    Require(type == ((static_cast<unsigned char>(in[head + 14]) << 8) | static_cast<unsigned char>(in[head + 15])),
            "type differs");
    Require(std::memcmp(in.data() + head + kSgwFrameHeadLen, body, static_cast<size_t>(len)) == 0, "body differs");
    if (type == 1)
        CTgwHeartBeatReq::IsHeartBeatRsp(body);
}

} // namespace

void FuzzLongConnectionStream(const std::string &bytes)
{
    static std::unique_ptr<char[]> buffer(new char[kNetRecvBufLen]);
    MemorySource source(bytes);
    NetRecvLoop(source, buffer.get(), &Check, &source);
    Require(source.Position() == bytes.size(), "input left unread");
}
