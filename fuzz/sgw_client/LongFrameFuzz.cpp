// The long connection's receive loop over outside bytes held in memory, read
// in pieces of a size taken from the input, with waits that bring nothing
// between them when that size is odd: every frame it hands over must be a
// whole frame of the input (its head just before its body, magic and length
// matching) after the one before it, no longer than the receive buffer
// allows, with a zero after the body; heartbeat bodies are read too.
#include <algorithm>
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

// Delivers what it holds, piece by piece; the loop stops at its first pause
// after the end.
class MemorySource : public INetRecvSource
{
public:
    MemorySource(const std::string &bytes, int piece) : m_bytes(bytes), m_piece(static_cast<size_t>(piece)) {}
    int Recv(void *buf, int len, int) override
    {
        if (m_piece % 2 == 1 && (m_reads++ % 2) == 1)
            return 0; // a wait that ran out
        const size_t n = std::min({static_cast<size_t>(len), m_piece, m_bytes.size() - m_pos});
        std::memcpy(buf, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    bool Running() override { return m_running; }
    void Pause() override { m_running = m_pos < m_bytes.size(); }
    size_t Position() const { return m_pos; }
    const std::string &Bytes() const { return m_bytes; }
    // Where the last frame handed over ended in the input.
    size_t m_done = 0;

private:
    const std::string &m_bytes;
    const size_t m_piece;
    size_t m_reads = 0;
    size_t m_pos = 0;
    bool m_running = true;
};

uint32_t GetU32(const std::string &s, size_t at)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool IsFrameAt(const std::string &in, size_t head, int type, const char *body, int len)
{
    return std::memcmp(in.data() + head, kSgwFrameMagic, 4) == 0 &&
           GetU32(in, head + 4) == static_cast<uint32_t>(len) + kSgwFrameHeadLen &&
           type == ((static_cast<unsigned char>(in[head + 14]) << 8) | static_cast<unsigned char>(in[head + 15])) &&
           std::memcmp(in.data() + head + kSgwFrameHeadLen, body, static_cast<size_t>(len)) == 0;
}

void Check(void *context, int type, char *body, int len)
{
    MemorySource &source = *static_cast<MemorySource *>(context);
    const std::string &in = source.Bytes();
    Require(len >= 0 && len <= kNetMaxBodyLen, "body length out of range");
    Require(body[len] == '\0', "body not terminated");
    const size_t size = static_cast<size_t>(len) + kSgwFrameHeadLen;
    size_t head = source.m_done;
    while (head + size <= source.Position() && !IsFrameAt(in, head, type, body, len))
        ++head;
    Require(head + size <= source.Position(), "no such frame in what was read after the one before");
    source.m_done = head + size;
    if (type == 1)
        CTgwHeartBeatReq::IsHeartBeatRsp(body);
}

} // namespace

void FuzzLongConnectionStream(const std::string &bytes, int piece)
{
    static std::unique_ptr<char[]> buffer(new char[kNetRecvBlockLen]);
    MemorySource source(bytes, piece);
    NetRecvLoop(source, buffer.get(), &Check, &source);
    Require(source.Position() == bytes.size(), "input left unread");
}
