// Long-connection relay: frames pushed by the fake gateway on 127.0.0.1
// through CNetTransmit to the owner's callback, in bytes per second at 1 KiB
// bodies and at the largest body a frame may carry (262127 bytes, 256 KiB
// less its zero), as a ratio to a bare loopback TCP stream of the same bytes
// measured in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeGateway.h"
#include "RatioReporter.h"
#include "sgw_client_frame.h"
#include "sgw_client_transmit_long.h"
#include "sgw_log.h"

namespace {

const size_t kBatchBytes = 8u << 20; // per iteration
const int kSmallBody = 1024;
const int kLargeBody = kNetMaxBodyLen;

size_t FramesPerBatch(int body)
{
    return kBatchBytes / static_cast<size_t>(body);
}

// The frames of one batch as the gateway sends them.
std::string Batch(int body)
{
    const std::string frame = fakes::FakeGateway::Frame(std::string(static_cast<size_t>(body), 'a'));
    std::string out;
    for (size_t i = 0; i < FramesPerBatch(body); ++i)
        out += frame;
    return out;
}

// Counts the body bytes the connection hands to its owner; the waiting
// thread is woken once its batch is complete, not for every frame, as a
// host's wait for a whole answer would be.
class Counter
{
public:
    static int Callback(int, char *, int len, void *user)
    {
        Counter *self = static_cast<Counter *>(user);
        bool done;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_bytes += static_cast<size_t>(len);
            done = self->m_bytes >= self->m_wanted;
        }
        if (done)
            self->m_cv.notify_all();
        return 0;
    }
    void WaitFor(size_t bytes)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wanted = bytes;
        m_cv.wait(lock, [&] { return m_bytes >= bytes; });
        m_bytes -= bytes;
        m_wanted = SIZE_MAX;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_bytes = 0;
    size_t m_wanted = SIZE_MAX;
};

void Relay(benchmark::State &state)
{
    const int body = static_cast<int>(state.range(0));
    fakes::FakeGateway gateway;
    Counter counter;
    CNetTransmit net;
    net.SetRecvCallback(&Counter::Callback, &counter);
    if (!gateway.Ok() || !net.Connect("127.0.0.1", gateway.Port())) {
        state.SkipWithError("no connection to the fake gateway");
        return;
    }
    while (gateway.LastConnection() == 0)
        std::this_thread::yield();
    const int connection = gateway.LastConnection();
    const auto batch = std::make_shared<const std::string>(Batch(body));
    const size_t bodies = FramesPerBatch(body) * static_cast<size_t>(body);
    for (auto _ : state) {
        gateway.Push(connection, batch);
        counter.WaitFor(bodies);
    }
    net.Close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch->size()));
}

// The same bytes over a bare loopback connection: a writer thread sends a
// batch when asked, the reading side takes all of it.
void Bare(benchmark::State &state)
{
    const std::string batch = Batch(static_cast<int>(state.range(0)));
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int reader = -1;
    int writer = -1;
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
        ::listen(listener, 1) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) == 0) {
        reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(reader, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0)
            writer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (writer < 0) {
        state.SkipWithError("no loopback connection");
    } else {
        std::mutex mutex;
        std::condition_variable cv;
        int asked = 0;
        bool quit = false;
        std::thread sender([&] {
            for (int sent = 0;;) {
                std::unique_lock<std::mutex> lock(mutex);
                cv.wait(lock, [&] { return quit || asked > sent; });
                if (quit)
                    return;
                ++sent;
                lock.unlock();
                for (size_t done = 0; done < batch.size();) {
                    const ssize_t n = ::send(writer, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    done += static_cast<size_t>(n);
                }
            }
        });
        std::vector<char> buffer(kNetRecvBufLen);
        for (auto _ : state) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++asked;
            }
            cv.notify_all();
            for (size_t got = 0; got < batch.size();) {
                const ssize_t n = ::recv(reader, buffer.data(), std::min(buffer.size(), batch.size() - got), 0);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        cv.notify_all();
        sender.join();
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
    }
    for (int fd : {writer, reader, listener}) {
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Heartbeats every 15 s: none during a run.
    static SgwLogFileRecord quiet{"/dev/null", 2, 0};
    SgwLogOpen(SGW_LOG_SINK_FILE, &quiet);
    for (int body : {kSmallBody, kLargeBody}) {
        benchmark::RegisterBenchmark("bare_tcp_stream", Bare)->Arg(body)->UseRealTime()->MinTime(0.5);
        benchmark::RegisterBenchmark("CNetTransmit_relay", Relay)->Arg(body)->UseRealTime()->MinTime(0.5);
    }
    RepeatedRunArgs args(argc, argv, 5);
    benchmark::Initialize(args.Count(), args.Args());
    if (benchmark::ReportUnrecognizedArguments(*args.Count(), args.Args()))
        return 1;
    RatioReporter reporter("bytes_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nBytes per second, long-connection relay / bare loopback stream (same run, medians of interleaved repetitions):\n");
    const struct
    {
        int body;
        double goal;
    } goals[] = {{kSmallBody, 0.3}, {kLargeBody, 0.9}};
    for (const auto &g : goals) {
        const std::string arg = "/" + std::to_string(g.body);
        const double relay = reporter.Rate("CNetTransmit_relay" + arg, "real_time");
        const double bare = reporter.Rate("bare_tcp_stream" + arg, "real_time");
        if (relay > 0 && bare > 0)
            std::printf("  bodies of %d bytes: %.0f / %.0f = %.2f (goal: at least %.2f)\n", g.body, relay, bare,
                        relay / bare, g.goal);
    }
    SgwLogClose();
    benchmark::Shutdown();
    return 0;
}
