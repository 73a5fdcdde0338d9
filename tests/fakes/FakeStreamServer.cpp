/*
 * Runs a scripted stream server on threads: one accepts connections, and one per connection reads
 * lines and sends the blocks back. The connection records, the script and the open sockets are
 * shared under m_mutex, and Change wakes the waiting test after it edits a record. The destructor
 * shuts the sockets down to unblock the serving threads, then joins the acceptor before them.
 */
#include "FakeStreamServer.h"
#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace fakes {

namespace {

// Repeats send until all bytes are taken, since one call may accept only part. MSG_NOSIGNAL turns
// a write to a closed peer into an error return instead of a SIGPIPE that would end the test
// process.
bool SendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            return false;
    }
    return true;
}

void PutU32(std::string &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Puts type and length before the bytes, both as 32-bit big-endian numbers. The default header
// block of type 1 and 40 bytes starts 00 00 00 01 00 00 00 28.
std::string Framed(const StreamBlock &block)
{
    std::string out;
    PutU32(out, block.type);
    PutU32(out, static_cast<uint32_t>(block.bytes.size()));
    return out + block.bytes;
}

std::vector<StreamBlock> DefaultBlocks()
{
    std::vector<StreamBlock> blocks{{1, FakeStreamServer::DefaultHeader()}};
    for (const std::string &payload : FakeStreamServer::DefaultPayloads())
        blocks.push_back({2, FakeStreamServer::RtpPack(payload)});
    return blocks;
}

} // namespace

const std::string &FakeStreamServer::DefaultHeader()
{
    static const std::string header = "STREAM-HEADER:0123456789abcdefghijklmnop"; // 40 bytes
    return header;
}

std::vector<std::string> FakeStreamServer::DefaultPayloads()
{
    return {"frame-1", "frame-2", "frame-3"};
}

std::string FakeStreamServer::RtpPack(const std::string &payload, int csrcCount, int extWords, int padding)
{
    std::string out;
    // Two CSRC entries, an extension and padding give 0x80 | 0x20 | 0x10 | 2 = 0xB2.
    out.push_back(static_cast<char>(0x80 | (padding > 0 ? 0x20 : 0) | (extWords >= 0 ? 0x10 : 0) | (csrcCount & 0x0F)));
    out.push_back(static_cast<char>(96));
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    out += std::string("\x00\x01", 2);     // sequence
    out += std::string("\x00\x00\x10\x00", 4); // time stamp
    out += "SSRC";
    for (int i = 0; i < (csrcCount & 0x0F); ++i)
        out += "CSRC";
    // Zero words still write the four-byte extension header, with a length of 0; only a negative
    // count leaves it out.
    if (extWords >= 0) {
        out += "\xBE\xDE";
        out.push_back(static_cast<char>((extWords >> 8) & 0xFF));
        out.push_back(static_cast<char>(extWords & 0xFF));
        out += std::string(static_cast<size_t>(extWords) * 4, 'x');
    }
    out += payload;
    if (padding > 0) {
        // The last padding byte holds the padding length, itself included: 4 gives three zeros and
        // then a 4.
        out += std::string(static_cast<size_t>(padding - 1), '\0');
        out.push_back(static_cast<char>(padding));
    }
    return out;
}

FakeStreamServer::FakeStreamServer() : m_blocks(DefaultBlocks())
{
    if (ListenOnLoopback(0, 64, &m_listen, &m_port, m_wake))
        m_acceptor = std::thread([this] { Accept(); });
}

FakeStreamServer::~FakeStreamServer()
{
    {
        // The lock is let go before the joins below, because each serving thread needs it to take
        // its socket out of m_fds.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        for (auto &item : m_fds)
            ::shutdown(item.second, SHUT_RDWR);
    }
    if (m_acceptor.joinable()) {
        char c = 'q';
        if (::write(m_wake[1], &c, 1) != 1) {
        }
        // Only the acceptor adds to m_servers, so it must have ended before that list is walked.
        m_acceptor.join();
    }
    for (std::thread &t : m_servers)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void FakeStreamServer::SetBlocks(std::vector<StreamBlock> blocks, bool endAfter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks = std::move(blocks);
    m_endAfter = endAfter;
}

std::vector<StreamConnection> FakeStreamServer::Connections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

bool FakeStreamServer::WaitFor(const std::function<bool(const std::vector<StreamConnection> &)> &pred, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // pred runs with m_mutex held, so it must not call methods that lock it, such as
    // Connections().
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_connections); });
}

bool FakeStreamServer::WaitForLine(const std::string &line, int timeoutMs)
{
    return WaitFor(
        [&](const std::vector<StreamConnection> &connections) {
            for (const StreamConnection &c : connections)
                for (const std::string &l : c.lines)
                    if (l == line)
                        return true;
            return false;
        },
        timeoutMs);
}

bool FakeStreamServer::WaitForAllClosed(int timeoutMs)
{
    // Holds at once when there is no connection yet; a test that expects one must wait for it
    // first.
    return WaitFor(
        [](const std::vector<StreamConnection> &connections) {
            for (const StreamConnection &c : connections)
                if (!c.closed)
                    return false;
            return true;
        },
        timeoutMs);
}

void FakeStreamServer::Change(const std::function<void(StreamConnection &)> &change, int id)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looked up by id each time, as a reference kept by a serving thread would dangle once
        // m_connections grows and moves.
        for (StreamConnection &c : m_connections)
            if (c.id == id)
                change(c);
    }
    m_cv.notify_all();
}

void FakeStreamServer::Accept()
{
    int next = 1;
    for (;;) {
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        // A connection accepted during destruction is either in m_fds before the shutdown pass or
        // sees m_stopping here, so no serving thread is left blocked in recv.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        const int id = next++;
        StreamConnection c;
        c.id = id;
        m_connections.push_back(c);
        m_fds[id] = fd;
        m_servers.emplace_back([this, fd, id] { Serve(fd, id); });
    }
}

void FakeStreamServer::Serve(int fd, int id)
{
    std::string in;
    bool first = true;
    char buf[4096];
    for (;;) {
        size_t end;
        // One recv may bring several lines or part of one: "one\ntw" records "one" and keeps "tw"
        // for the next bytes.
        while ((end = in.find('\n')) != std::string::npos) {
            const std::string line = in.substr(0, end);
            in.erase(0, end + 1);
            if (!first) {
                Change([&](StreamConnection &c) { c.lines.push_back(line); }, id);
                continue;
            }
            first = false;
            Change([&](StreamConnection &c) { c.firstLine = line; }, id);
            std::vector<StreamBlock> blocks;
            bool endAfter;
            {
                // Copied so that a send that blocks does not hold the lock.
                std::lock_guard<std::mutex> lock(m_mutex);
                blocks = m_blocks;
                endAfter = m_endAfter;
            }
            for (const StreamBlock &b : blocks)
                SendAll(fd, Framed(b));
            // Ends only the sending side, so control lines are still read until the client closes.
            if (endAfter)
                ::shutdown(fd, SHUT_WR);
        }
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n > 0)
            in.append(buf, static_cast<size_t>(n));
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    {
        // Erased and closed under one lock, so the destructor cannot shut down a descriptor number
        // that has since been reused.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fds.erase(id);
        ::close(fd);
    }
    Change([](StreamConnection &c) { c.closed = true; }, id);
}

} // namespace fakes
