#pragma once
// A stream server for the gateway client's tests: what the stream client
// stand-in connects to for an "rtsp://" URL. It listens on 127.0.0.1 on a
// port of its own; for every connection it records the first line (URL,
// mode, sink and playback fields) and then every control line, and answers
// the first line with its scripted blocks (by default a stream header and
// three RTP-packed data blocks). The line and block forms are those of
// platform/tapline/TaplineTest.h.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventBound.h"

namespace fakes {

struct StreamBlock
{
    uint32_t type;
    std::string bytes;
};

struct StreamConnection
{
    int id = 0;
    std::string firstLine;          // without its line end
    std::vector<std::string> lines; // the control lines after it
    bool closed = false;            // the client closed it
};

class FakeStreamServer
{
public:
    FakeStreamServer();
    ~FakeStreamServer();
    FakeStreamServer(const FakeStreamServer &) = delete;
    FakeStreamServer &operator=(const FakeStreamServer &) = delete;

    bool Ok() const { return m_listen >= 0; }
    uint16_t Port() const { return m_port; }

    // What every later stream gets after its first line; endAfter: the
    // server then ends the stream (closes its side).
    void SetBlocks(std::vector<StreamBlock> blocks, bool endAfter = false);

    // A payload behind an RTP header (version 2) with csrcCount CSRC
    // entries, an extension of extWords 32-bit words and padding bytes.
    static std::string RtpPack(const std::string &payload, int csrcCount = 0, int extWords = -1, int padding = 0);
    // The stream header and the payloads of the default blocks.
    static const std::string &DefaultHeader();
    static std::vector<std::string> DefaultPayloads();

    std::vector<StreamConnection> Connections();
    // Waits until pred holds for the connections (checked at every change).
    bool WaitFor(const std::function<bool(const std::vector<StreamConnection> &)> &pred, int timeoutMs = talvix::test::kEventBoundMs);
    // A connection has received that control line / every connection so far
    // is closed.
    bool WaitForLine(const std::string &line, int timeoutMs = talvix::test::kEventBoundMs);
    bool WaitForAllClosed(int timeoutMs = talvix::test::kEventBoundMs);

private:
    void Accept();
    void Serve(int fd, int id);
    void Change(const std::function<void(StreamConnection &)> &change, int id);

    int m_listen = -1;
    uint16_t m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptor;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopping = false;
    std::vector<StreamBlock> m_blocks;
    bool m_endAfter = false;
    std::vector<StreamConnection> m_connections;
    std::map<int, int> m_fds; // connection id -> socket, while served
    std::vector<std::thread> m_servers;
};

} // namespace fakes
