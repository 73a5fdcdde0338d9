// Short-connection exchanges per second (SGW_QueryResStatus) against a lean
// gateway on 127.0.0.1, on 1 and 8 threads, as ratios to a bare
// loopback TCP connect / send / receive / close echo measured in the same
// run. The idle pass is shortened so that the exchanges of one pass stay
// within the pool's 4096 slots; exchanges that fail are counted.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FakeGateway.h"
#include "RatioReporter.h"
#include "sgw_client.h"
#include "sgw_client_frame.h"
#include "sgw_client_transmit.h"
#include "sgw_log.h"

namespace {

const size_t kEchoBytes = 160; // about a status query's frame

// One thread serving loopback connections with poll: what a connection
// sends goes to Take, which answers on it; false closes it.
class LoopbackServer
{
public:
    virtual ~LoopbackServer() { Stop(); }
    uint16_t Port() const { return m_port; }

protected:
    virtual bool Take(int fd, const char *bytes, size_t n) = 0;
    virtual void Closed(int) {}

    // Called by the most derived constructor: the thread calls Take.
    void Start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
            ::listen(m_listen, 1024) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
            ::pipe(m_wake) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // Called by the most derived destructor, before its members go.
    void Stop()
    {
        if (m_thread.joinable()) {
            if (::write(m_wake[1], "q", 1) != 1) {
            }
            m_thread.join();
        }
        for (int fd : m_conns)
            ::close(fd);
        m_conns.clear();
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
    }

private:
    void Run()
    {
        char buf[4096];
        for (;;) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (int fd : m_conns)
                fds.push_back(pollfd{fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                return;
            if (fds[1].revents) {
                for (int fd; (fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                    m_conns.push_back(fd);
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                ssize_t n = ::recv(fds[i].fd, buf, sizeof(buf), 0);
                if (n > 0 && Take(fds[i].fd, buf, static_cast<size_t>(n)))
                    continue;
                ::close(fds[i].fd);
                m_conns.erase(std::find(m_conns.begin(), m_conns.end(), fds[i].fd));
                Closed(fds[i].fd);
            }
        }
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    int m_wake[2] = {-1, -1};
    std::vector<int> m_conns;
    std::thread m_thread;
};

// Echoes what each connection sends until the client closes it.
class EchoServer : public LoopbackServer
{
public:
    EchoServer() { Start(); }
    ~EchoServer() override { Stop(); }

private:
    bool Take(int fd, const char *bytes, size_t n) override
    {
        return ::send(fd, bytes, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    }
};

// A gateway as lean as the echo: the same loop, answering each request
// frame with a reply prepared once (the log-in's or the status query's, in
// the gateway's own text) under the request's sequence number. The tests'
// fake gateway parses and records every frame on one thread, work that would
// be counted against the library here but has no part in the bare echo.
class LeanGateway : public LoopbackServer
{
public:
    LeanGateway()
    {
        const std::string ok = "<Network>1</Network>\r\n";
        m_status = Reply(fakes::FakeGateway::TgwReply("QUERY_DEVICE_STATUS", 200, "OK", ok));
        m_login = Reply(fakes::FakeGateway::TgwReply(
            "CLIENT_LOGIN", 200, "OK", "<VtduIp>127.0.0.1</VtduIp>\r\n<VtduPort>7554</VtduPort>\r\n"));
        Start();
    }
    ~LeanGateway() override { Stop(); }

private:
    static std::string Reply(std::string body)
    {
        body.push_back('\0'); // the text travels with its terminating zero
        return fakes::FakeGateway::Frame(body);
    }

    // Answers every whole frame held for the connection; false when the
    // connection is to be closed.
    bool Take(int fd, const char *bytes, size_t n) override
    {
        // A whole frame in one read, as a short exchange's request comes,
        // is answered from the read itself; the rest is held until whole.
        auto held = m_in.find(fd);
        if (held == m_in.end()) {
            const size_t used = AnswerFrames(fd, bytes, n);
            if (used == SIZE_MAX)
                return false;
            if (used < n)
                m_in[fd].assign(bytes + used, n - used);
            return true;
        }
        std::string &in = held->second;
        in.append(bytes, n);
        const size_t used = AnswerFrames(fd, in.data(), in.size());
        if (used == SIZE_MAX)
            return false;
        in.erase(0, used);
        return true;
    }
    void Closed(int fd) override { m_in.erase(fd); }

    // Answers the whole frames at the start of bytes: how many bytes they
    // took, or SIZE_MAX when the connection is to be closed.
    size_t AnswerFrames(int fd, const char *bytes, size_t n)
    {
        size_t at = 0;
        for (;;) {
            if (n - at < kSgwFrameHeadLen)
                return at;
            const unsigned char *head = reinterpret_cast<const unsigned char *>(bytes + at);
            const uint32_t total =
                (uint32_t(head[4]) << 24) | (uint32_t(head[5]) << 16) | (uint32_t(head[6]) << 8) | head[7];
            if (std::memcmp(head, "NVP$", 4) != 0 || total < kSgwFrameHeadLen || total > (1u << 20))
                return SIZE_MAX;
            if (n - at < total)
                return at;
            const bool login = ::memmem(bytes + at + kSgwFrameHeadLen, total - kSgwFrameHeadLen, "CLIENT_LOGIN", 12);
            std::string &reply = login ? m_login : m_status;
            std::memcpy(&reply[8], head + 8, 4); // the request's sequence
            at += total;
            if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
                return SIZE_MAX;
        }
    }

    std::string m_status;
    std::string m_login;
    std::map<int, std::string> m_in; // what each connection sent and was not answered yet
};

struct Setup
{
    LeanGateway gateway;
    EchoServer echo;
    int login = -1;
    std::atomic<long> failures{0};

    Setup()
    {
        sgw::SetTimeScaleForTest(1, 1, 1000); // idle pass every 40 ms, closing after 50 ms
        SGW_Init();
        static SgwLogFileRecord quiet{"/dev/null", 2, 0};
        SgwLogOpen(SGW_LOG_SINK_FILE, &quiet);
        SgwLoginInfo info;
        std::memset(&info, 0, sizeof(info));
        std::strcpy(info.szTgwIp, "127.0.0.1");
        std::strcpy(info.szUserName, "admin");
        std::strcpy(info.szPassword, "12345");
        info.iTgwPort = gateway.Port();
        login = SGW_Login(&info, nullptr);
    }
};

Setup &S()
{
    static Setup *s = new Setup;
    return *s;
}

bool BareExchange(uint16_t port)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    char out[kEchoBytes] = {'N', 'V', 'P', '$'};
    char in[kEchoBytes];
    bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
              ::send(s, out, sizeof(out), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(out)) &&
              ::recv(s, in, sizeof(in), MSG_WAITALL) == static_cast<ssize_t>(sizeof(in));
    if (s >= 0)
        ::close(s);
    return ok;
}

void Bare(benchmark::State &state)
{
    const uint16_t port = S().echo.Port();
    long failed = 0;
    for (auto _ : state)
        failed += BareExchange(port) ? 0 : 1;
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgThreads);
}

void QueryResStatus(benchmark::State &state)
{
    Setup &s = S();
    SgwResQuery query;
    std::memset(&query, 0, sizeof(query));
    std::strcpy(query.szIndexCode, "D1");
    query.iResType = SGW_RES_DEVICE;
    long failed = 0;
    for (auto _ : state) {
        int status = 0;
        failed += SGW_QueryResStatus(s.login, &query, &status) == 0 && status == 1 ? 0 : 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgThreads);
}

} // namespace

int main(int argc, char **argv)
{
    for (int threads : {1, 8}) {
        // Many short runs, interleaved: the machine's speed for loopback
        // exchanges changes from one second to the next, and each side
        // should meet every state of it about as often.
        benchmark::RegisterBenchmark("bare_tcp_echo", Bare)->Threads(threads)->UseRealTime()->MinTime(0.1);
        benchmark::RegisterBenchmark("SGW_QueryResStatus", QueryResStatus)->Threads(threads)->UseRealTime()->MinTime(0.1);
    }
    RepeatedRunArgs args(argc, argv, 20);
    benchmark::Initialize(args.Count(), args.Args());
    if (benchmark::ReportUnrecognizedArguments(*args.Count(), args.Args()))
        return 1;
    if (S().login < 0) {
        std::fprintf(stderr, "login to the lean gateway failed\n");
        return 1;
    }
    RatioReporter reporter("items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nExchanges per second, library / bare loopback echo (same run, medians of interleaved repetitions):\n");
    const struct
    {
        int threads;
        double goal;
    } goals[] = {{1, 0.8}, {8, 0.95}};
    for (const auto &g : goals) {
        const std::string suffix = "threads:" + std::to_string(g.threads);
        const double lib = reporter.Rate("SGW_QueryResStatus", suffix);
        const double bare = reporter.Rate("bare_tcp_echo", suffix);
        if (lib > 0 && bare > 0)
            std::printf("  %d thread(s): %.0f / %.0f = %.2f (goal: at least %.2f)\n", g.threads, lib, bare, lib / bare,
                        g.goal);
    }
    SGW_Logout(S().login);
    SGW_Fini();
    benchmark::Shutdown();
    return 0;
}
