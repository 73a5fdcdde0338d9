/*
 * Calls the VYR runtime functions for threads, timers, sockets, files and shared libraries, and
 * checks their effect mostly with plain POSIX and standard library calls, so that the runtime is
 * not its own witness. The file tests work in temporary folders that are removed when the test
 * ends, and the socket tests use loopback connections. Tests with threads mostly wait for a
 * condition and use sleeps where time itself is the subject. Test hooks (init result, tick offset,
 * random source, debug sink) and process state such as the umask and the environment are put back
 * before a test ends, since the tests can share one process.
 */
#include <gtest/gtest.h>

#include "EventBound.h"
#include "vyr/VyrTest.h"
#include "vyr/vyr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A folder that exists as long as this object. Keep it as a local and do not copy it: the
// destructor of a copy would remove the folder while the first object still names it.
class TempDir
{
public:
    // Under base ($TMPDIR, or a folder on another file system, say); empty
    // path() when it cannot be made.
    explicit TempDir(const std::string &base = std::filesystem::temp_directory_path().string())
    {
        // mkdtemp replaces the six X in place, so the name is known after the call, and it is kept
        // on success only.
        std::string tmpl = base + "/vyr_test_XXXXXX";
        if (::mkdtemp(&tmpl[0]) != nullptr)
            m_path = tmpl;
    }
    ~TempDir()
    {
        // An empty path means that no folder was made. Links inside the folder are removed as
        // links; what they point to stays.
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    // Joins the text only, so a name may contain folders, as in dir / "missing/x.jpg", whether
    // they exist or not.
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Gives the bytes unchanged. A file that cannot be opened reads as empty, so a test that cares
// about a missing file must check for that by itself.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncates a file that is there, follows a link, and leaves the mode to the umask; the tests of
// private files use it for the ordinary files they start from.
void WriteAll(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// A listening socket on 127.0.0.1 with a port the system picks.
class Listener
{
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 in the zeroed address, which makes bind pick a free one; getsockname
        // below reads back which one it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        ::listen(m_fd, 4);
        socklen_t len = sizeof(a);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    // Blocks until a client connects. The returned descriptor belongs to the caller.
    int Accept() { return ::accept(m_fd, nullptr, nullptr); }
    unsigned short port() const { return m_port; }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
};

// A connected pair: client made through vyr, server end accepted.
struct Connection
{
    // Declared first, so it is already listening when the constructor's body connects.
    Listener listener;
    VYR_SOCKET client = VYR_INVALID_SOCKET;
    int server = -1;
    Connection()
    {
        VYR_ADDR addr;
        EXPECT_EQ(0, VYR_MakeAddrByString(2, "127.0.0.1", listener.port(), &addr));
        client = VYR_CreateSocket(2, 1, 0);
        EXPECT_NE(VYR_INVALID_SOCKET, client);
        // The connect can finish before Accept() is called, because the listening socket's queue
        // holds the connection. That is why one thread is enough for both ends.
        EXPECT_EQ(0, VYR_ConnectWithTimeOut(client, &addr, 5000));
        server = listener.Accept();
    }
    ~Connection()
    {
        VYR_CloseSocket(client);
        // A test that closes the server end itself sets it to -1, so that it is not closed a
        // second time here.
        if (server >= 0)
            ::close(server);
    }
};

} // namespace

// VYR_Init and VYR_Fini keep a count: two inits need two finis, and a fini too many does not take
// it below 0.
TEST(VyrInit, CountsAndInjectedFailure)
{
    EXPECT_EQ(0, VYR_Init());
    EXPECT_EQ(0, VYR_Init());
    EXPECT_EQ(2, VYR_InitCountForTest());
    VYR_Fini();
    VYR_Fini();
    EXPECT_EQ(0, VYR_InitCountForTest());
    VYR_Fini(); // unmatched: stays at 0
    EXPECT_EQ(0, VYR_InitCountForTest());

    // The injected result is handed back as it is, and a failed init does not count, so it needs
    // no VYR_Fini.
    VYR_SetInitResultForTest(-7);
    EXPECT_EQ(-7, VYR_Init());
    EXPECT_EQ(0, VYR_InitCountForTest());
    VYR_SetInitResultForTest(0);
    EXPECT_EQ(0, VYR_Init());
    VYR_Fini();
}

// The mutex is tried from a second thread, since its owner may lock it again and would prove
// nothing about exclusion.
TEST(VyrMutex, GuardLocksReentrantlyAndExcludesOtherThreads)
{
    VYR_Mutex mutex;
    std::atomic<bool> otherGotIt{false};
    {
        VYR_Guard outer(mutex);
        VYR_Guard inner(&mutex); // the owner may lock again
        // The thread that got the mutex must also give it back, hence the unlock on success only.
        std::thread other([&] { otherGotIt = mutex.TryLock(); if (otherGotIt) mutex.Unlock(); });
        other.join();
        EXPECT_FALSE(otherGotIt);
    }
    // Both guards are gone now. The mutex is free only if each of them released its own lock, the
    // inner one included.
    std::thread other([&] { otherGotIt = mutex.TryLock(); if (otherGotIt) mutex.Unlock(); });
    other.join();
    EXPECT_TRUE(otherGotIt);
    VYR_Guard nullGuard(static_cast<VYR_Mutex *>(nullptr)); // harmless
}

TEST(VyrSem, WaitTakesPostsAndTimesOut)
{
    VYR_SEM sem = nullptr;
    ASSERT_EQ(0, VYR_SemCreate(&sem, 1));
    // The semaphore starts at 1, so this wait succeeds at once and takes the count to 0.
    EXPECT_EQ(0, VYR_SemTimedWait(sem, 0));    // the initial count
    EXPECT_NE(0, VYR_SemTimedWait(sem, 20));   // nothing left: time-out
    std::thread poster([sem] { VYR_Sleep(20); VYR_SemPost(sem); });
    // The bound is far longer than the poster's 20 ms, so the wait normally ends by the post and
    // not by the time-out.
    EXPECT_EQ(0, VYR_SemTimedWait(sem, talvix::test::kEventBoundMs)); // woken by the post
    poster.join();
    // Destroyed after the poster has been joined, as that thread uses its own copy of the handle.
    // The call also sets the caller's handle to null.
    EXPECT_EQ(0, VYR_SemDestroy(&sem));
    EXPECT_EQ(nullptr, sem);
    EXPECT_NE(0, VYR_SemTimedWait(nullptr, 0));
    EXPECT_NE(0, VYR_SemPost(nullptr));
}

TEST(VyrThread, CreateRunsAndWaitJoins)
{
    // Static because the thread function is a plain function pointer, so its lambda can capture
    // nothing. It is reset below for a run that repeats the test in one process.
    static std::atomic<int> ran{0};
    ran = 0;
    int value = 42;
    VYR_THREAD t = VYR_Thread_Create([](void *arg) -> void * { ran = *static_cast<int *>(arg); return nullptr; },
                                     &value);
    ASSERT_NE(nullptr, t);
    // The thread reads value from this stack frame, so the test must not leave before the join.
    EXPECT_EQ(0, VYR_Thread_Wait(t));
    EXPECT_EQ(42, ran.load());
    // Without a function no thread is made and the handle is null; waiting for a null handle is an
    // error, not a crash.
    EXPECT_EQ(nullptr, VYR_Thread_Create(nullptr, nullptr));
    EXPECT_NE(0, VYR_Thread_Wait(nullptr));
}

// A thread that cannot wait for itself gives its own handle up instead.
TEST(VyrThread, ThreadDetachesItselfAndRunsToItsEnd)
{
    struct Probe
    {
        std::mutex mutex;
        std::condition_variable cond;
        VYR_THREAD self = nullptr;
        int waited = 0;
        int detached = -1;
        bool done = false;
    } probe;
    // Taken before the thread is created. The thread stops at its own lock until wait_for below
    // releases the mutex, and by then probe.self has been stored.
    std::unique_lock<std::mutex> lock(probe.mutex);
    probe.self = VYR_Thread_Create(
        [](void *arg) -> void * {
            Probe *p = static_cast<Probe *>(arg);
            std::lock_guard<std::mutex> guard(p->mutex); // the handle is stored by now
            // Joining itself could never end, so the call has to answer with an error at once; the
            // detach after it gives the handle up.
            p->waited = VYR_Thread_Wait(p->self);
            p->detached = VYR_Thread_Detach(p->self);
            p->done = true;
            // Notified with the mutex held, so the waiting test cannot go on and leave probe's
            // scope before this call has returned.
            p->cond.notify_all();
            return nullptr;
        },
        &probe);
    ASSERT_NE(nullptr, probe.self);
    ASSERT_TRUE(probe.cond.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [&] { return probe.done; }));
    EXPECT_NE(0, probe.waited);
    EXPECT_EQ(0, probe.detached); // the handle is freed: LeakSanitizer would report it otherwise
    EXPECT_NE(0, VYR_Thread_Detach(nullptr));
}

namespace {
// What a timer callback and its test share, passed through the callback's argument. The plain
// fields are used under the mutex; finished is atomic because it is set outside it.
struct TimerProbe
{
    std::mutex mutex;
    std::condition_variable cond;
    int calls = 0;
    bool entered = false;
    std::atomic<bool> finished{false};
    // 0 stands for an id that has not been stored yet.
    int selfKillId = 0;
};
} // namespace

// Three calls are awaited, since a timer that fired only once would satisfy a wait for the first.
TEST(VyrTimer, RunsPeriodicallyUntilKilled)
{
    TimerProbe probe;
    int id = 0;
    ASSERT_EQ(0, VYR_SetTimer([](void *arg) {
                      auto *p = static_cast<TimerProbe *>(arg);
                      std::lock_guard<std::mutex> lock(p->mutex);
                      ++p->calls;
                      p->cond.notify_all();
                  },
                  &probe, 5, &id));
    {
        std::unique_lock<std::mutex> lock(probe.mutex);
        probe.cond.wait(lock, [&] { return probe.calls >= 3; });
    }
    EXPECT_EQ(1, VYR_ActiveTimerCountForTest());
    EXPECT_EQ(0, VYR_KillTimer(id));
    // Read after the kill has returned, so a last call that was still running is included.
    int callsAfterKill;
    {
        std::lock_guard<std::mutex> lock(probe.mutex);
        callsAfterKill = probe.calls;
    }
    // Six periods of 5 ms: a timer that survived the kill would have raised the count by now.
    VYR_Sleep(30);
    std::lock_guard<std::mutex> lock(probe.mutex);
    EXPECT_EQ(callsAfterKill, probe.calls);
    // The id is forgotten with the kill, so a second one finds no timer.
    EXPECT_EQ(-1, VYR_KillTimer(id));
    EXPECT_EQ(0, VYR_ActiveTimerCountForTest());
}

// The callback reports that it has begun and then works for another 100 ms, so the kill arrives in
// the middle of it.
TEST(VyrTimer, KillWaitsForRunningCallback)
{
    TimerProbe probe;
    int id = 0;
    ASSERT_EQ(0, VYR_SetTimer([](void *arg) {
                      auto *p = static_cast<TimerProbe *>(arg);
                      {
                          std::lock_guard<std::mutex> lock(p->mutex);
                          p->entered = true;
                          p->cond.notify_all();
                      }
                      VYR_Sleep(100);
                      p->finished = true;
                  },
                  &probe, 1, &id));
    {
        std::unique_lock<std::mutex> lock(probe.mutex);
        probe.cond.wait(lock, [&] { return probe.entered; });
    }
    ASSERT_EQ(0, VYR_KillTimer(id));
    // The probe lives on this stack, so a kill that returned earlier would leave the callback
    // writing to a dead object.
    EXPECT_TRUE(probe.finished); // the running callback ended before the kill returned
}

TEST(VyrTimer, KillFromOwnCallbackDoesNotDeadlock)
{
    // Static: the timer's thread ends after the test, once the callback returns.
    static TimerProbe probe;
    // Starts at 1, so a 0 later shows both that the kill was called and that it succeeded.
    static std::atomic<int> killResult{1};
    int id = 0;
    ASSERT_EQ(0, VYR_SetTimer([](void *arg) {
                      auto *p = static_cast<TimerProbe *>(arg);
                      std::unique_lock<std::mutex> lock(p->mutex);
                      // The first tick may come before the test has stored the id.
                      p->cond.wait(lock, [p] { return p->selfKillId != 0; });
                      ++p->calls;
                      // Only the first call kills the timer. The kill cannot wait for the callback
                      // it is called from, so it has to return while that callback is still
                      // running.
                      if (p->calls == 1)
                          killResult = VYR_KillTimer(p->selfKillId);
                      p->cond.notify_all();
                  },
                  &probe, 1, &id));
    ASSERT_NE(0, id);
    {
        // Stored under the mutex, because the first callback may already be waiting for this id.
        std::lock_guard<std::mutex> lock(probe.mutex);
        probe.selfKillId = id;
    }
    probe.cond.notify_all();
    std::unique_lock<std::mutex> lock(probe.mutex);
    probe.cond.wait(lock, [&] { return probe.calls >= 1; });
    EXPECT_EQ(0, killResult.load());
    // The timer was killed within its first call, so no second one follows, even with a period of
    // 1 ms.
    EXPECT_EQ(1, probe.calls);
    EXPECT_EQ(0, VYR_ActiveTimerCountForTest());
    EXPECT_EQ(-1, VYR_KillTimer(id)); // already gone
}

// The timer is never killed by its id: the VYR_Fini that takes the count from 1 to 0 has to end
// it. The period of a second keeps the test from depending on the callback.
TEST(VyrTimer, LastFiniKillsRemainingTimers)
{
    ASSERT_EQ(0, VYR_Init());
    int id = 0;
    ASSERT_EQ(0, VYR_SetTimer([](void *) {}, nullptr, 1000, &id));
    EXPECT_EQ(1, VYR_ActiveTimerCountForTest());
    VYR_Fini();
    EXPECT_EQ(0, VYR_ActiveTimerCountForTest());
    // The id is as unknown after the last VYR_Fini as after a kill.
    EXPECT_EQ(-1, VYR_KillTimer(id));
}

TEST(VyrTime, TickWrapsAt32Bits)
{
    uint32_t base = VYR_GetTimeTick();
    // Added to base, the offset gives 0xFFFFFFFF - 50 = 0xFFFFFFCD, so the counter passes zero
    // within the first few sleeps below.
    VYR_SetTimeTickOffsetForTest(0xFFFFFFFFu - base - 50); // about 50 ms before the wrap
    uint32_t before = VYR_GetTimeTick();
    uint32_t after = before;
    // Ends as soon as the tick is smaller than at the start. The 1000 rounds are only a limit for
    // a tick that never wraps.
    for (int i = 0; i < 1000 && after >= before; ++i) {
        VYR_Sleep(5);
        after = VYR_GetTimeTick();
    }
    // The offset applies to the whole process, so it is taken back before the values are judged.
    VYR_SetTimeTickOffsetForTest(0);
    EXPECT_GT(before, 0xFFFF0000u);
    EXPECT_LT(after, before);                  // wrapped
    // Example: from 0xFFFFFFCD to 3 the unsigned difference is 54, the time that really passed in
    // milliseconds.
    EXPECT_LT(uint32_t(after - before), 60000u); // and unsigned differences still work
}

TEST(VyrRand, NonNegativeFromAnyThreadAndInjectable)
{
    std::vector<std::thread> threads;
    // One flag for all threads; it is only ever set to true, so the order of the writes does not
    // matter.
    std::atomic<bool> negative{false};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 10000; ++j)
                if (VYR_Rand() < 0)
                    negative = true;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_FALSE(negative);

    // Each value is a case of its own. Clearing the sign bit gives the expected answers: -1
    // becomes INT_MAX, 7 stays 7 and INT_MIN becomes 0. Taking the absolute value would not do, as
    // INT_MIN has none in an int.
    int values[] = {-1, 7, INT_MIN};
    int n = 0;
    VYR_SetRandSourceForTest([&] { return values[n++ % 3]; });
    EXPECT_EQ(INT_MAX, VYR_Rand()); // -1 is never answered
    EXPECT_EQ(7, VYR_Rand());
    EXPECT_EQ(0, VYR_Rand());
    // The source refers to locals of this test, so it must be removed before they go.
    VYR_SetRandSourceForTest(nullptr);
}

TEST(VyrSocket, AddressTexts)
{
    VYR_ADDR addr;
    EXPECT_EQ(0, VYR_MakeAddrByString(2, "10.1.2.3", 8000, &addr));
    EXPECT_EQ(htonl(0x0A010203), addr.sin_addr.s_addr);
    EXPECT_EQ(htons(8000), addr.sin_port);
    // The text has to be a complete dotted address: three parts are refused, and a host name is
    // not looked up. Another address family or a null text is refused too.
    EXPECT_NE(0, VYR_MakeAddrByString(2, "10.1.2", 80, &addr));
    EXPECT_NE(0, VYR_MakeAddrByString(2, "host.example", 80, &addr));
    EXPECT_NE(0, VYR_MakeAddrByString(23, "10.1.2.3", 80, &addr));
    EXPECT_NE(0, VYR_MakeAddrByString(2, nullptr, 80, &addr));
    EXPECT_EQ(0x12345678u, VYR_Ntohl(VYR_Htonl(0x12345678u)));
    EXPECT_EQ(0x1234, VYR_Ntohs(VYR_Htons(0x1234)));
    EXPECT_EQ(0x3412, VYR_Htons(0x1234)); // little-endian host
}

// Both connects: the bounded one on a blocking socket, the one for a socket
// made non-blocking at its creation. Each keeps the socket's mode.
TEST(VyrSocket, ConnectsRefusalsAndTheSocketsMode)
{
    // Taken from a listener that is closed again, so a connect to this port is refused at once
    // instead of running into its time-out.
    unsigned short closedPort;
    {
        Listener l;
        closedPort = l.port();
    } // closed: nothing listens there now
    Listener listener;
    const struct
    {
        int type;
        int (*connect)(VYR_SOCKET, const VYR_ADDR *, int);
        bool nonBlocking;
    } forms[] = {{VYR_SOCK_STREAM, VYR_ConnectWithTimeOut, false},
                 {VYR_SOCK_STREAM | VYR_SOCK_NONBLOCK, VYR_ConnectNonBlocking, true}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.nonBlocking ? "non-blocking" : "blocking");
        // Each form meets both ports, as the socket's mode has to be kept after a refusal as well
        // as after a success.
        for (unsigned short port : {closedPort, listener.port()}) {
            VYR_ADDR addr;
            ASSERT_EQ(0, VYR_MakeAddrByString(2, "127.0.0.1", port, &addr));
            VYR_SOCKET s = VYR_CreateSocket(2, f.type, 0);
            ASSERT_NE(VYR_INVALID_SOCKET, s);
            EXPECT_EQ(0, VYR_SetReuseAddr(s, 1));
            if (port == closedPort) {
                EXPECT_NE(0, f.connect(s, &addr, 2000));
                // The reason of the refused connect has to reach the caller through the last
                // error, not just as a non-zero result.
                EXPECT_EQ(ECONNREFUSED, VYR_GetLastError());
            } else {
                EXPECT_EQ(0, f.connect(s, &addr, 2000));
                const int server = listener.Accept();
                EXPECT_GE(server, 0);
                // The connection is used in both directions of its setup, so a connect that
                // answered too early on the non-blocking socket would show here.
                EXPECT_EQ(2, VYR_Sendn(s, "ok", 2, 2000));
                char got[2] = {};
                EXPECT_EQ(2, ::recv(server, got, 2, MSG_WAITALL));
                ::close(server);
            }
            // Read back from the kernel for all four connects: O_NONBLOCK is set exactly when the
            // socket was created with it.
            EXPECT_EQ(f.nonBlocking, (::fcntl(s, F_GETFL) & O_NONBLOCK) != 0);
            VYR_CloseSocket(s);
        }
    }
    // A socket of type 2 is not made, and the non-blocking flag does not hide the type from that
    // check.
    EXPECT_EQ(VYR_INVALID_SOCKET, VYR_CreateSocket(2, 2, 0));
    EXPECT_EQ(VYR_INVALID_SOCKET, VYR_CreateSocket(2, 2 | VYR_SOCK_NONBLOCK, 0));
}

TEST(VyrSocket, SendnAndRecvnMoveEverythingAcrossPartialTransfers)
{
    Connection c;
    ASSERT_GE(c.server, 0);
    // Larger than the socket buffers, so both sides see partial transfers.
    std::string data(4 * 1024 * 1024, '\0');
    // The bytes follow their position, so a piece that is lost, doubled or out of order is likely
    // to break the comparison; equal bytes would hide it.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    std::string got(data.size(), '\0');
    // A value that is neither a byte count nor an error of -1, so a reader that never stored its
    // result is noticed.
    int received = -2;
    // The reader needs a thread of its own: the data does not fit the socket buffers, so the send
    // cannot finish unless someone is taking it meanwhile.
    std::thread reader([&] {
        VYR_SOCKET s = c.server;
        received = VYR_Recvn(s, &got[0], static_cast<int>(got.size()), 20000);
    });
    int sent = VYR_Sendn(c.client, data.data(), static_cast<int>(data.size()), 20000);
    reader.join();
    EXPECT_EQ(static_cast<int>(data.size()), sent);
    EXPECT_EQ(static_cast<int>(data.size()), received);
    EXPECT_TRUE(got == data);

    // The same bytes as a head and a body in one call, cut so that partial
    // transfers end inside either part, taken as they arrive.
    for (size_t cut : {size_t(0), size_t(3), data.size() - 5, data.size()}) {
        std::string some;
        std::thread taker([&] {
            std::vector<char> buf(100000);
            // One call gives just what has arrived, so the taker collects until it has everything.
            // A time-out, a close or an error ends it early, and the comparison then fails instead
            // of the test hanging.
            while (some.size() < data.size()) {
                const int n = VYR_RecvSome(c.server, buf.data(), static_cast<int>(buf.size()), 20000);
                if (n <= 0)
                    break;
                some.append(buf.data(), static_cast<size_t>(n));
            }
        });
        // The cuts are an empty head, a head of 3 bytes, a body of 5 bytes and an empty body. The
        // result counts both parts together, so it is the full size for every cut.
        EXPECT_EQ(static_cast<int>(data.size()), VYR_Sendn2(c.client, data.data(), static_cast<int>(cut),
                                                            data.data() + cut, static_cast<int>(data.size() - cut),
                                                            20000))
            << cut;
        taker.join();
        EXPECT_TRUE(some == data) << cut;
    }
}

TEST(VyrSocket, RecvnReportsWhatCameBeforeTimeOutOrClose)
{
    Connection c;
    ASSERT_GE(c.server, 0);
    char buf[16] = {};
    // A time-out with nothing received is answered with 0, not with an error.
    EXPECT_EQ(0, VYR_Recvn(c.client, buf, 16, 20)); // nothing came in time
    EXPECT_EQ(0, VYR_RecvSome(c.client, buf, 16, 20));
    ASSERT_EQ(5, ::send(c.server, "hello", 5, 0));
    // Asks for 16 bytes and gets the 5 that came before the time-out. The caller has to compare
    // the count with what it asked for.
    EXPECT_EQ(5, VYR_Recvn(c.client, buf, 16, 50)); // part of it, then time-out
    EXPECT_EQ(0, std::memcmp(buf, "hello", 5));
    ASSERT_EQ(5, ::send(c.server, "world", 5, 0));
    // Unlike VYR_Recvn this does not wait to fill the 16 bytes, so the long time-out is not used
    // up.
    EXPECT_EQ(5, VYR_RecvSome(c.client, buf, 16, 20000)); // what is there, at once
    EXPECT_EQ(0, std::memcmp(buf, "world", 5));
    // The answer to what was just sent: waited for first, then what is there.
    EXPECT_EQ(0, VYR_RecvSomeReply(c.client, buf, 16, 20));
    // The last error tells a time-out here, which the result 0 alone does not.
    EXPECT_EQ(ETIMEDOUT, VYR_GetLastError());
    // Sent from another thread, so that the data may arrive while the call below is already
    // waiting.
    std::thread later([&c] { EXPECT_EQ(4, ::send(c.server, "late", 4, 0)); });
    EXPECT_EQ(4, VYR_RecvSomeReply(c.client, buf, 16, 20000));
    later.join();
    EXPECT_EQ(0, std::memcmp(buf, "late", 4));
    ::close(c.server);
    c.server = -1;
    // A closed peer also gives 0 in all three calls, the same result as a time-out with nothing
    // received.
    EXPECT_EQ(0, VYR_Recvn(c.client, buf, 16, 2000)); // peer closed
    EXPECT_EQ(0, VYR_RecvSome(c.client, buf, 16, 2000));
    EXPECT_EQ(0, VYR_RecvSomeReply(c.client, buf, 16, 2000));
}

TEST(VyrSocket, SendToClosedPeerFailsWithoutSigpipe)
{
    Connection c;
    ASSERT_GE(c.server, 0);
    ::close(c.server);
    c.server = -1;
    // A megabyte for each send, so the failure is met within a few rounds even if the kernel still
    // accepts some data.
    std::string data(1024 * 1024, 'x');
    int rc = 0;
    // The first send may still be accepted; later ones meet the reset.
    for (int i = 0; i < 50 && rc >= 0; ++i) {
        rc = VYR_Sendn(c.client, data.data(), static_cast<int>(data.size()), 2000);
        // A short count also means that the peer is gone or takes nothing more, so the loop ends
        // on it just as on a negative result.
        if (rc < static_cast<int>(data.size()) && rc >= 0)
            break;
    }
    EXPECT_LT(rc, static_cast<int>(data.size())); // reached here: no SIGPIPE killed the process
}

TEST(VyrFile, WritePictureFlagsCreateTruncateAndWrite)
{
    TempDir dir;
    std::string path = dir / "pic.jpg";
    // Longer than what is written below, so an open that did not truncate would leave the old tail
    // after "abc".
    WriteAll(path, "old content that is longer");
    int fd = VYR_OpenFile(path.c_str(), 22, 8192);
    ASSERT_NE(-1, fd);
    unsigned int written = 0;
    EXPECT_EQ(0, VYR_WriteFile(fd, "abc", 3, &written));
    EXPECT_EQ(3u, written);
    EXPECT_EQ(0, VYR_CloseFile(fd));
    EXPECT_EQ("abc", ReadAll(path));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));

    // Opening creates a file but not the folder it is to be in.
    EXPECT_EQ(-1, VYR_OpenFile((dir / "missing/x.jpg").c_str(), 22, 0));
    EXPECT_EQ(ENOENT, VYR_GetSystemLastError());
    EXPECT_EQ(-1, VYR_WriteFile(-1, "a", 1, &written));
    EXPECT_EQ(0, VYR_DeleteFile(path.c_str()));
    EXPECT_NE(0, VYR_AccessFile(path.c_str(), 0));
    // The first delete removed the file, so a second one has nothing to delete and must say so.
    EXPECT_NE(0, VYR_DeleteFile(path.c_str()));
}

TEST(VyrFile, MakeDirAccessCopyAndRename)
{
    TempDir dir;
    std::string sub = dir / "a";
    EXPECT_EQ(0, VYR_MakeDir(sub.c_str()));
    // A folder that exists already counts as success, so callers need not look first. A file of
    // that name, below, does not.
    EXPECT_EQ(0, VYR_MakeDir(sub.c_str())); // already there
    EXPECT_EQ(0, VYR_AccessFile(sub.c_str(), 0));
    // Only the last part of a path is made, so the parent has to exist.
    EXPECT_NE(0, VYR_MakeDir((dir / "x/y").c_str())); // parent missing
    WriteAll(dir / "file", "f");
    EXPECT_NE(0, VYR_MakeDir((dir / "file").c_str())); // a file is not a folder

    std::string src = dir / "src.bin";
    // The length is given because of the zero byte in the middle; a copy that treated the content
    // as text would stop after "bin".
    std::string data("bin\0ary", 7);
    WriteAll(src, data);
    std::string dst = sub + "/dst.bin";
    // With 1 as the last argument an existing target is refused, with 0 it is overwritten; the
    // calls below go through both.
    EXPECT_EQ(0, VYR_CopyFile(src.c_str(), dst.c_str(), 1));
    EXPECT_EQ(data, ReadAll(dst));
    WriteAll(src, "new");
    EXPECT_GT(0, VYR_CopyFile(src.c_str(), dst.c_str(), 1)); // refused: exists
    EXPECT_EQ(data, ReadAll(dst));
    EXPECT_EQ(0, VYR_CopyFile(src.c_str(), dst.c_str(), 0)); // overwrite
    EXPECT_EQ("new", ReadAll(dst));
    // Opening the target for writing first would empty the source, so the same file on both sides
    // must be noticed before that.
    EXPECT_GT(0, VYR_CopyFile(src.c_str(), src.c_str(), 0)); // onto itself: refused, kept
    EXPECT_EQ("new", ReadAll(src));
    EXPECT_GT(0, VYR_CopyFile((dir / "none").c_str(), dst.c_str(), 0));

    std::string moved = dir / "moved.bin";
    EXPECT_EQ(0, VYR_RenameFile(src.c_str(), moved.c_str()));
    EXPECT_EQ("new", ReadAll(moved));
    EXPECT_NE(0, VYR_AccessFile(src.c_str(), 0));
    // The source is gone after the first rename, so the second fails and "moved.bin" is not
    // touched.
    EXPECT_GT(0, VYR_RenameFile(src.c_str(), moved.c_str()));
}

// A pipe hands over what it holds, here "abc", and the rest comes later. The call has to read
// again until the 6 bytes asked for are there.
TEST(VyrFile, ReadLoopsOverPartialReadsUntilTheEnd)
{
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    ASSERT_EQ(3, ::write(fds[1], "abc", 3));
    std::thread writer([&] {
        VYR_Sleep(50); // the reader has taken "abc" by now, most likely
        EXPECT_EQ(3, ::write(fds[1], "def", 3));
        ::close(fds[1]);
    });
    char buf[8] = {};
    unsigned int got = 0;
    EXPECT_EQ(0, VYR_ReadFile(fds[0], buf, 6, &got));
    EXPECT_EQ(6u, got);
    EXPECT_EQ("abcdef", std::string(buf, got));
    writer.join();
    // The writer has closed its end, so this read meets the end of the data: success with a count
    // of 0.
    EXPECT_EQ(0, VYR_ReadFile(fds[0], buf, sizeof buf, &got)); // the end is no failure
    EXPECT_EQ(0u, got);
    ::close(fds[0]);
    EXPECT_EQ(-1, VYR_ReadFile(-1, buf, 1, &got));
    EXPECT_EQ(EINVAL, VYR_GetLastError());
}

TEST(VyrFile, PrivateFilesAreWholeOwnerOnlyAndLeaveNothingOnFailure)
{
    TempDir dir;
    // Uses lstat, so a link is judged by its own mode and not by its target's. 0 stands for a path
    // that is not there.
    const auto mode = [](const std::string &path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    // With the umask out of the way, the mode 0600 can only come from the call itself.
    const mode_t old = ::umask(0);
    // A new file, then one that replaces an open-to-all file and a link.
    const std::string key = dir / "key";
    EXPECT_EQ(0, VYR_WritePrivateFile(key.c_str(), "secret", 6, 0));
    EXPECT_EQ("secret", ReadAll(key));
    EXPECT_EQ(0600u, mode(key));
    ASSERT_EQ(0, ::chmod(key.c_str(), 0644));
    // The file was opened to others just before. Its replacement must not take over the mode 0644.
    EXPECT_EQ(0, VYR_WritePrivateFile(key.c_str(), "newer", 5, 0));
    EXPECT_EQ("newer", ReadAll(key));
    EXPECT_EQ(0600u, mode(key));
    const std::string other = dir / "other";
    WriteAll(other, "kept");
    ASSERT_EQ(0, ::unlink(key.c_str()));
    ASSERT_EQ(0, ::symlink(other.c_str(), key.c_str()));
    // Without VYR_PRIVATE_THROUGH_LINK the link itself is replaced by a file, and an empty content
    // is a valid one.
    EXPECT_EQ(0, VYR_WritePrivateFile(key.c_str(), "", 0, 0));
    EXPECT_EQ(0600u, mode(key)) << "the link was followed";
    EXPECT_EQ("kept", ReadAll(other));

    // Keeping an existing file.
    EXPECT_EQ(-1, VYR_WritePrivateFile(other.c_str(), "x", 1, VYR_PRIVATE_NO_REPLACE));
    EXPECT_EQ(EEXIST, VYR_GetLastError());
    EXPECT_EQ("kept", ReadAll(other));

    // A copy longer than one buffer; sources that are no regular file.
    const std::string big = dir / "big";
    // 200000 bytes, so that the copy needs more than one round; the values follow the position, as
    // in the socket test.
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    WriteAll(big, data);
    const std::string copy = dir / "copy";
    EXPECT_EQ(0, VYR_CopyFilePrivately(big.c_str(), copy.c_str(), 0));
    EXPECT_EQ(data, ReadAll(copy));
    EXPECT_EQ(0600u, mode(copy));
    // A folder and a missing file as the source: both fail before the target is replaced, so the
    // earlier copy stays complete.
    EXPECT_EQ(-1, VYR_CopyFilePrivately(dir.path().c_str(), copy.c_str(), 0));
    EXPECT_EQ(-1, VYR_CopyFilePrivately((dir / "none").c_str(), copy.c_str(), 0));
    EXPECT_EQ(data, ReadAll(copy));

    // Failures leave no temporary file: a folder in the way, a missing folder.
    ASSERT_EQ(0, ::mkdir((dir / "folder").c_str(), 0700));
    // A folder cannot be replaced by a file, so this fails at the end of the work, when a
    // temporary file may already have been written.
    EXPECT_EQ(-1, VYR_WritePrivateFile((dir / "folder").c_str(), "x", 1, 0));
    EXPECT_EQ(-1, VYR_CopyFilePrivately(big.c_str(), (dir / "folder").c_str(), 0));
    EXPECT_EQ(-1, VYR_WritePrivateFile((dir / "missing/x").c_str(), "x", 1, 0));
    EXPECT_EQ(ENOENT, VYR_GetLastError());
    ::umask(old);
    std::vector<std::string> all;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        all.push_back(entry.path().filename());
    std::sort(all.begin(), all.end());
    // The five names the test made itself. Any further name would be a temporary file that a
    // failed call forgot.
    EXPECT_EQ(all, (std::vector<std::string>{"big", "copy", "folder", "key", "other"}));
}

// The writer in an open folder writes there, whatever stands at the
// folder's path by then: a folder moved away gets the file, the path it had
// none. Its temporary is the writer's own (mode 0600, a name the start's
// clean-up knows), and what it cannot take is refused with the last error.
TEST(VyrFile, APrivateFileWrittenInAnOpenFolderLandsInThatFolderWhereverItIs)
{
    TempDir dir;
    const std::string folder = dir / "maintain";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    // The descriptor stays with the folder itself, so it goes on naming it after the rename below.
    const int open = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    const auto mode = [](const std::string &path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    const auto entries = [](const std::string &path) {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const mode_t old = ::umask(0);
    // The name is relative to the open folder, which may not be reached through a path again.
    EXPECT_EQ(0, VYR_WritePrivateFileAt(open, "journal", "first", 5));
    EXPECT_EQ("first", ReadAll(folder + "/journal"));
    EXPECT_EQ(0600u, mode(folder + "/journal"));

    const std::string moved = dir / "moved";
    ASSERT_EQ(0, ::rename(folder.c_str(), moved.c_str()));
    // A new, empty folder takes over the old path. A writer that went by the path would put its
    // file in here.
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    EXPECT_EQ(0, VYR_WritePrivateFileAt(open, "journal", "second", 6));
    EXPECT_EQ("second", ReadAll(moved + "/journal"));
    EXPECT_EQ(entries(folder), std::vector<std::string>()) << "nothing at the path the folder had";
    EXPECT_EQ(entries(moved), std::vector<std::string>{"journal"}) << "no temporary left";

    // A copy lands there too; a link at its name is replaced, never followed.
    const std::string source = dir / "source";
    const std::string theirs = dir / "theirs";
    WriteAll(source, "copied");
    WriteAll(theirs, "theirs");
    ASSERT_EQ(0, ::symlink(theirs.c_str(), (moved + "/copy").c_str()));
    // Even with VYR_PRIVATE_THROUGH_LINK the link is replaced here; the flag does not lead the
    // copy out of the open folder.
    EXPECT_EQ(0, VYR_CopyFilePrivatelyAt(source.c_str(), open, "copy", VYR_PRIVATE_THROUGH_LINK));
    EXPECT_EQ("copied", ReadAll(moved + "/copy"));
    EXPECT_EQ(0600u, mode(moved + "/copy")) << "a file of its own, not the link";
    EXPECT_EQ("theirs", ReadAll(theirs));

    std::string temp, other;
    // Two temporaries for the same name, the first still in place, so the second has to find
    // another name.
    const int fd = VYR_OpenPrivateTemporaryAt(open, "map.jpg", &temp);
    const int second = VYR_OpenPrivateTemporaryAt(open, "map.jpg", &other);
    ASSERT_GE(fd, 0);
    ASSERT_GE(second, 0);
    ::close(fd);
    ::close(second);
    EXPECT_NE(temp, other);
    for (const std::string &name : {temp, other}) {
        EXPECT_EQ(name.rfind(std::string("map.jpg") + VYR_PRIVATE_TEMP_MARK, 0), 0u) << name;
        // The name asked for, the mark, and six characters that make it unique. Code that looks
        // for leftovers can rely on this form.
        EXPECT_EQ(name.size(), std::strlen("map.jpg" VYR_PRIVATE_TEMP_MARK) + 6) << name;
        EXPECT_EQ(0600u, mode(moved + "/" + name)) << name;
    }
    ::umask(old);

    struct Case
    {
        const char *what;
        std::function<int()> call;
        int error;
    };
    std::string unused;
    // A folder that is not open gives EBADF and an unusable name EINVAL. A name has to be a single
    // part, because one with a slash could lead to another folder.
    const Case cases[] = {
        {"no open folder", [] { return VYR_WritePrivateFileAt(-1, "journal", "x", 1); }, EBADF},
        {"a name with a folder in it", [&] { return VYR_WritePrivateFileAt(open, "a/journal", "x", 1); }, EINVAL},
        {"no name", [&] { return VYR_WritePrivateFileAt(open, nullptr, "x", 1); }, EINVAL},
        {"an empty name", [&] { return VYR_WritePrivateFileAt(open, "", "x", 1); }, EINVAL},
        {"a temporary with a folder in its name", [&] { return VYR_OpenPrivateTemporaryAt(open, "a/b", &unused); },
         EINVAL},
        {"a temporary in no open folder", [&] { return VYR_OpenPrivateTemporaryAt(-1, "b", &unused); }, EBADF},
        {"a copy into no open folder", [&] { return VYR_CopyFilePrivatelyAt(source.c_str(), -1, "c", 0); }, EBADF},
        {"a copy to a name with a folder in it",
         [&] { return VYR_CopyFilePrivatelyAt(source.c_str(), open, "a/c", 0); }, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ(c.error, VYR_GetLastError());
    }
    ::close(open);
}

// A private copy looks at its source before it reads: a FIFO is refused
// without waiting for a writer, and a link when the caller asks.
TEST(VyrFile, PrivateCopyRefusesAFifoWithoutWaitingAndALinkWhenAsked)
{
    TempDir dir;
    const std::string fifo = dir / "fifo";
    const std::string target = dir / "target";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // Carries the result to the test and lets it wait with a limit, which joining the thread could
    // not do.
    std::promise<int> done;
    std::future<int> copied = done.get_future();
    int error = 0; // the last error is the copying thread's own
    std::thread copier([&] {
        const int rc = VYR_CopyFilePrivately(fifo.c_str(), target.c_str(), 0);
        error = VYR_GetLastError();
        // Set after the error has been stored. The test reads the error only after the join.
        done.set_value(rc);
    });
    // Bound only for the failure: a copy that waits is released by a writer.
    if (copied.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the copy waits on the FIFO";
        // Non-blocking, so this open cannot hang as well: when no reader is waiting it fails at
        // once instead.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    copier.join();
    EXPECT_EQ(-1, copied.get());
    EXPECT_EQ(EINVAL, error);
    // The refusal comes before a target is made.
    EXPECT_FALSE(std::filesystem::exists(target));

    WriteAll(dir / "file", "data");
    ASSERT_EQ(0, ::symlink((dir / "file").c_str(), (dir / "link").c_str()));
    // With the flag the link is refused with ELOOP; the same call without it, below, copies the
    // file the link points to.
    EXPECT_EQ(-1, VYR_CopyFilePrivately((dir / "link").c_str(), target.c_str(), VYR_PRIVATE_SOURCE_NO_FOLLOW));
    EXPECT_EQ(ELOOP, VYR_GetLastError());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(0, VYR_CopyFilePrivately((dir / "link").c_str(), target.c_str(), 0));
    EXPECT_EQ("data", ReadAll(target));
    // The flag concerns links only. A regular file is still copied, here over the target that
    // exists already.
    EXPECT_EQ(0, VYR_CopyFilePrivately((dir / "file").c_str(), target.c_str(), VYR_PRIVATE_SOURCE_NO_FOLLOW));
}

// A working file the operator linked elsewhere: written through the link,
// to the end of a chain of links (relative ones from their own folder), the
// temporary beside the file written; a link to nowhere yet makes its file;
// a loop of links is refused and changes nothing.
TEST(VyrFile, PrivateWritesThroughALinkWriteTheFileItPointsToAndKeepTheLink)
{
    TempDir dir;
    ASSERT_EQ(0, ::mkdir((dir / "program").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((dir / "shared").c_str(), 0700));
    const std::string file = dir / "shared/Setup.xml";
    WriteAll(file, "old");
    // program/Setup.xml -> ../shared/middle -> Setup.xml (relative, in shared/)
    ASSERT_EQ(0, ::symlink("Setup.xml", (dir / "shared/middle").c_str()));
    ASSERT_EQ(0, ::symlink("../shared/middle", (dir / "program/Setup.xml").c_str()));
    const std::string named = dir / "program/Setup.xml";
    std::string target;
    ASSERT_EQ(0, VYR_FollowLinks(named.c_str(), &target));
    // The paths are compared in canonical form, as the one found by following links may still
    // contain "..".
    EXPECT_EQ(std::filesystem::canonical(file), std::filesystem::canonical(target));
    // Had the link been replaced instead, "new" would stand in program/ and the shared file would
    // still hold "old".
    EXPECT_EQ(0, VYR_WritePrivateFile(named.c_str(), "new", 3, VYR_PRIVATE_THROUGH_LINK));
    EXPECT_EQ("new", ReadAll(file));
    EXPECT_TRUE(std::filesystem::is_symlink(named)) << "the link stays";
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "shared/middle"));
    WriteAll(dir / "source", "copied");
    // Copying obeys the flag in the same way as writing.
    EXPECT_EQ(0, VYR_CopyFilePrivately((dir / "source").c_str(), named.c_str(), VYR_PRIVATE_THROUGH_LINK));
    EXPECT_EQ("copied", ReadAll(file));
    EXPECT_TRUE(std::filesystem::is_symlink(named));

    // A link to nowhere yet: its file is made, private.
    const std::string dangling = dir / "program/DESetup.xml";
    // The link's target does not exist, which must not be taken for an error: the write has to
    // create it there.
    ASSERT_EQ(0, ::symlink((dir / "shared/DESetup.xml").c_str(), dangling.c_str()));
    EXPECT_EQ(0, VYR_WritePrivateFile(dangling.c_str(), "made", 4, VYR_PRIVATE_THROUGH_LINK));
    EXPECT_EQ("made", ReadAll(dir / "shared/DESetup.xml"));
    struct stat st {};
    ASSERT_EQ(0, ::stat((dir / "shared/DESetup.xml").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));

    // A loop: nothing written, nothing left.
    ASSERT_EQ(0, ::symlink("loop-b", (dir / "program/loop-a").c_str()));
    ASSERT_EQ(0, ::symlink("loop-a", (dir / "program/loop-b").c_str()));
    // Each link points to the other, so following them never reaches a file. The call has to give
    // up with ELOOP instead of going round.
    EXPECT_EQ(-1, VYR_WritePrivateFile((dir / "program/loop-a").c_str(), "x", 1, VYR_PRIVATE_THROUGH_LINK));
    EXPECT_EQ(ELOOP, VYR_GetLastError());

    // A plain file is no link: itself.
    ASSERT_EQ(0, VYR_FollowLinks(file.c_str(), &target));
    // The very same text is given back, not merely another path to the same file.
    EXPECT_EQ(file, target);
    std::vector<std::string> all;
    for (const auto &entry : std::filesystem::directory_iterator(dir / "shared"))
        all.push_back(entry.path().filename());
    std::sort(all.begin(), all.end());
    // The temporaries were made in shared/, beside the file written, so this is the folder in
    // which one could be left.
    EXPECT_EQ(all, (std::vector<std::string>{"DESetup.xml", "Setup.xml", "middle"})) << "no temporary is left";
}

// A working file linked to another file system (a tmpfs here): the save
// writes a new file where the link points, its temporary beside that file
// (a rename cannot cross file systems), private to the user; another hard
// link of the old file keeps the old text, and the link stays.
TEST(VyrFile, APrivateWriteThroughALinkToAnotherFileSystemReplacesTheFileThere)
{
    TempDir program;
    TempDir shared("/dev/shm");
    struct stat here {}, there {};
    // Different device numbers show that the two folders are on different file systems. Where they
    // are not, the test would prove nothing and is skipped.
    if (shared.path().empty() || ::stat(program.path().c_str(), &here) != 0 ||
        ::stat(shared.path().c_str(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no folder of this test's own on a file system other than the temporary folder's (/dev/shm)";
    const std::string file = shared / "Setup.xml";
    WriteAll(file, "old");
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    // A second name for the old file's data. Writing in place would change what is read through
    // it, while a new file leaves it alone.
    ASSERT_EQ(0, ::link(file.c_str(), (shared / "other-name").c_str()));
    const std::string named = program / "Setup.xml";
    ASSERT_EQ(0, ::symlink(file.c_str(), named.c_str()));

    EXPECT_EQ(0, VYR_WritePrivateFile(named.c_str(), "new", 3, VYR_PRIVATE_THROUGH_LINK))
        << std::strerror(VYR_GetLastError());
    EXPECT_EQ("new", ReadAll(file));
    struct stat st {};
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    // The old file had two names. A count of 1 shows that the name now belongs to another file.
    EXPECT_EQ(1u, st.st_nlink) << "a new file";
    EXPECT_EQ("old", ReadAll(shared / "other-name"));
    EXPECT_TRUE(std::filesystem::is_symlink(named));
    WriteAll(program / "source", "copied");
    EXPECT_EQ(0, VYR_CopyFilePrivately((program / "source").c_str(), named.c_str(), VYR_PRIVATE_THROUGH_LINK))
        << std::strerror(VYR_GetLastError());
    EXPECT_EQ("copied", ReadAll(file));

    for (const TempDir *dir : {&program, &shared}) {
        std::vector<std::string> all;
        for (const auto &entry : std::filesystem::directory_iterator(dir->path()))
            all.push_back(entry.path().filename());
        std::sort(all.begin(), all.end());
        // The program folder keeps its link and the copy's source, the shared one the new file and
        // the old one's second name.
        const std::vector<std::string> expected =
            dir == &program ? std::vector<std::string>{"Setup.xml", "source"}
                            : std::vector<std::string>{"Setup.xml", "other-name"};
        EXPECT_EQ(expected, all) << "no temporary is left";
    }
}

TEST(VyrFile, AKillWhileWritingLeavesTheOldFileAndATemporaryOfTheFixedName)
{
    TempDir dir;
    const std::string file = dir / "Setup.xml";
    WriteAll(file, "old");
    // The child is killed by the file-size limit in the middle of its write.
    const pid_t child = ::fork();
    // The write runs in a child process, since it has to be killed in the middle and the test must
    // go on.
    ASSERT_NE(-1, child);
    if (child == 0) {
        // No core file, although the signal that ends the child would normally write one.
        const struct rlimit none {0, 0};
        // Once a file has reached 4096 bytes, writing further raises SIGXFSZ, which ends the
        // process by default. That gives a kill at the same place in every run.
        const struct rlimit small {4096, 4096};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // 1 MiB against a limit of 4096 bytes, so the write cannot finish. If it returned all the
        // same, the child would exit normally and the signal check below would fail.
        const std::string data(1 << 20, 'x');
        VYR_WritePrivateFile(file.c_str(), data.data(), data.size(), 0);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

    // The content goes to a temporary file that takes the real name only when it is complete, so a
    // kill in between leaves the old text.
    EXPECT_EQ("old", ReadAll(file));
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path() != file)
            left.push_back(entry.path().filename());
    ASSERT_EQ(1u, left.size());
    const std::string prefix = std::string("Setup.xml") + VYR_PRIVATE_TEMP_MARK;
    EXPECT_EQ(prefix, left[0].substr(0, prefix.size())) << left[0];
    // The same form as for the other temporaries: name, mark and six characters.
    EXPECT_EQ(prefix.size() + 6, left[0].size()) << left[0];
    // Exactly as much as the limit let through, which shows that the child died while writing and
    // not before or after.
    EXPECT_EQ(4096u, std::filesystem::file_size(dir / left[0]));
}

TEST(VyrFile, KeepAsBadNumbersTheCopiesAndNeverReplacesAnEarlierOne)
{
    TempDir dir;
    const std::string file = dir / "Setup.xml";
    std::vector<std::string> kept;
    // Three unreadable files in turn, then a link in the same place.
    for (const char *content : {"first", "second", "third"}) {
        SCOPED_TRACE(content);
        WriteAll(file, content);
        std::string name;
        // Moves the file aside and gives its new path; the loop can then write the next file under
        // the old name.
        ASSERT_EQ(0, VYR_KeepAsBad(file.c_str(), &name));
        kept.push_back(name);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // The first copy gets ".bad", later ones a number from 1 on, so an earlier copy is never
    // overwritten.
    EXPECT_EQ(kept, (std::vector<std::string>{dir / "Setup.xml.bad", dir / "Setup.xml.bad.1",
                                              dir / "Setup.xml.bad.2"}));
    EXPECT_EQ("first", ReadAll(kept[0]));
    EXPECT_EQ("second", ReadAll(kept[1]));
    EXPECT_EQ("third", ReadAll(kept[2]));

    // A gap is filled; the name is not needed.
    ASSERT_EQ(0, ::unlink(kept[1].c_str()));
    const std::string target = dir / "target";
    WriteAll(target, "not moved");
    ASSERT_EQ(0, ::symlink(target.c_str(), file.c_str()));
    EXPECT_EQ(0, VYR_KeepAsBad(file.c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::is_symlink(kept[1])) << "the link itself is kept";
    EXPECT_EQ("not moved", ReadAll(target));
    EXPECT_EQ("first", ReadAll(kept[0]));
    EXPECT_EQ("third", ReadAll(kept[2]));

    // Nothing there: nothing to keep.
    EXPECT_EQ(-1, VYR_KeepAsBad(file.c_str(), nullptr));
    EXPECT_EQ(ENOENT, VYR_GetLastError());
}

// A folder's flush answers as every runtime call does: 0, or -1 with the
// last error set.
TEST(VyrFile, AFoldersFlushAnswersZeroOrMinusOneWithTheLastError)
{
    TempDir dir;
    const std::string file = dir / "Setup.xml";
    WriteAll(file, "old");
    // Takes the path of a file and flushes the folder that holds it, while VYR_FlushFolder takes
    // the folder's descriptor.
    EXPECT_EQ(0, VYR_SyncFolderOf(file.c_str()));
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(0, VYR_FlushFolder(folder));
    ::close(folder);
    struct Case
    {
        const char *what;
        std::function<int()> call;
        int error;
    };
    const std::string missing = dir / "gone/Setup.xml";
    // A missing folder keeps the system's own ENOENT; a null or empty path is refused as EINVAL.
    const Case cases[] = {
        {"no path", [] { return VYR_SyncFolderOf(nullptr); }, EINVAL},
        {"an empty path", [] { return VYR_SyncFolderOf(""); }, EINVAL},
        {"a missing folder", [&] { return VYR_SyncFolderOf(missing.c_str()); }, ENOENT},
        {"no open folder", [] { return VYR_FlushFolder(-1); }, EBADF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ(c.error, VYR_GetLastError());
    }
}

TEST(VyrFile, ARenameWhoseFolderCannotBeFlushedIsNoSuccess)
{
    // The folder's flush fails (the kill shim's scripted error) in a process
    // of its own that loads the shim: the test program run again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string file = dir / "Setup.xml";
    WriteAll(file, "old");
    // Kept so that the variable can be restored at the end, or removed again if it was not set.
    const char *sanitizer = std::getenv("ASAN_OPTIONS");
    const bool hadSanitizer = sanitizer != nullptr;
    const std::string saved = hadSanitizer ? sanitizer : "";
    // AddressSanitizer refuses to start when another library is loaded ahead of it; this option
    // turns that check off and leaves the other options as they are.
    const std::string asan = saved + ":verify_asan_link_order=0";
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ::setenv("LD_PRELOAD", TALVIX_KILL_SHIM, 1);
    ::setenv("KILLSHIM_FAIL", ("fsync " + std::to_string(EIO) + " " + dir.path()).c_str(), 1);
    // The statement runs in the new process, which gets there with a temporary folder of its own.
    // std::_Exit runs no destructors, so the folder is removed by hand. All results go to stderr
    // in one line that the pattern compares, since expectations failing in that process would not
    // be counted here.
    EXPECT_EXIT(
        {
            const int written = VYR_WritePrivateFile(file.c_str(), "new", 3, 0);
            const int writeError = VYR_GetLastError();
            const std::string content = ReadAll(file);
            const int kept = VYR_KeepAsBad(file.c_str(), nullptr);
            const int keepError = VYR_GetLastError();
            // The flush itself, by the path of a file in the folder and by
            // the open folder: -1, and the last error says why.
            const int synced = VYR_SyncFolderOf(file.c_str());
            const int syncError = VYR_GetLastError();
            const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int flushed = VYR_FlushFolder(folder);
            const int flushError = VYR_GetLastError();
            const int writtenAt = VYR_WritePrivateFileAt(folder, "Setup.xml", "at", 2);
            const int writeAtError = VYR_GetLastError();
            ::close(folder);
            std::fprintf(stderr, "write %d %d [%s] keep %d %d [%s] sync %d %d flush %d %d at %d %d\n", written,
                         writeError, content.c_str(), kept, keepError,
                         std::filesystem::exists(file + ".bad") ? ".bad" : "", synced, syncError, flushed, flushError,
                         writtenAt, writeAtError);
            // The file is in place there too, but not reported done.
            std::fprintf(stderr, "then [%s]\n", ReadAll(file).c_str());
            std::system(("rm -rf '" + dir.path() + "'").c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        // The new file is in place, but its save is not reported done; the
        // file kept aside is put back where it was.
        "write -1 " + std::to_string(EIO) + " \\[new\\] keep -1 " + std::to_string(EIO) + " \\[\\] sync -1 " +
            std::to_string(EIO) + " flush -1 " + std::to_string(EIO) + " at -1 " + std::to_string(EIO) +
            "\n.*then \\[at\\]");

    // Nor when the rename cannot be undone: it is no success either, and
    // the name it has for now is given.
    const std::string bad = file + ".bad";
    ::setenv("KILLSHIM_FAIL",
             ("fsync " + std::to_string(EIO) + " " + dir.path() + "\nrenameat2#2 " + std::to_string(EIO) + " " + bad)
                 .c_str(),
             1);
    // Here the script also fails the second rename, the one that would move the file back. The
    // text is then found under ".bad", and the name returned has to say so although the call
    // answers -1.
    EXPECT_EXIT(
        {
            WriteAll(file, "old");
            std::string name;
            const int kept = VYR_KeepAsBad(file.c_str(), &name);
            std::fprintf(stderr, "keep %d %d [%s] at [%s]\n", kept, VYR_GetLastError(), ReadAll(bad).c_str(),
                         name == bad ? ".bad" : name.c_str());
            std::system(("rm -rf '" + dir.path() + "'").c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "keep -1 " + std::to_string(EIO) + " \\[old\\] at \\[.bad\\]");
    ::unsetenv("KILLSHIM_FAIL");
    ::unsetenv("LD_PRELOAD");
    // An unset variable and an empty one are not the same, so the earlier state is restored and
    // not just the text.
    if (hadSanitizer)
        ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
}

TEST(VyrDso, LoadsResolvesAndReportsMissing)
{
    VYR_DSO dso = VYR_LoadDSo("libm.so.6");
    ASSERT_NE(nullptr, dso);
    // The symbol comes back untyped, so the cast has to match the real signature of cos. The
    // pointer must not be used after the library is unloaded.
    auto cosFn = reinterpret_cast<double (*)(double)>(VYR_GetDsoSym(dso, "cos"));
    ASSERT_NE(nullptr, cosFn);
    EXPECT_DOUBLE_EQ(1.0, cosFn(0.0));
    EXPECT_EQ(nullptr, VYR_GetDsoSym(dso, "no_such_entry_here"));
    VYR_UnloadDSo(dso);
    // A library that cannot be loaded gives a null handle and sets the last error.
    EXPECT_EQ(nullptr, VYR_LoadDSo("/nonexistent/libnothing.so"));
    EXPECT_NE(0, VYR_GetLastError());
}

TEST(VyrDebug, OutputGoesToTheTestSink)
{
    std::vector<std::string> seen;
    VYR_SetDebugOutputSinkForTest([&](const std::string &text) { seen.push_back(text); });
    // The text must reach the sink unchanged. The null text after it is dropped and not passed on
    // as an empty one, so one entry remains.
    VYR_OutputDebug("Exit function:f, Spend Time: 12");
    VYR_OutputDebug(nullptr);
    // Removed before the checks, as the sink writes to a local of this test.
    VYR_SetDebugOutputSinkForTest(nullptr);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("Exit function:f, Spend Time: 12", seen[0]);
}

TEST(VyrString, Helpers)
{
    // Leading blanks and a sign are accepted, and reading stops at the first other character: "
    // -17xyz" gives -17. Text without digits and a null pointer give 0. Values out of range stop
    // at the limit: 2147483648 becomes 2147483647 instead of wrapping to a negative number.
    struct Case
    {
        const char *text;
        int32_t value;
    } cases[] = {
        {"42", 42},           {"  -17xyz", -17},     {"+8", 8},
        {"", 0},              {"abc", 0},            {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN}, {"-99999999999999", INT32_MIN},
        {nullptr, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value, VYR_Atoi32(c.text)) << (c.text ? c.text : "(null)");

    char buf[4];
    // Filled with a visible character, so that the bytes after "ab" are known to have been written
    // by the copy.
    std::memset(buf, 'x', sizeof(buf));
    VYR_Strncpy(buf, "ab", sizeof(buf));
    // The rest of the buffer is filled with zeros and not merely ended by one.
    EXPECT_EQ(0, std::memcmp(buf, "ab\0\0", 4));
    EXPECT_EQ(0, VYR_Strcmp("a", "a"));
    EXPECT_LT(VYR_Strcmp("a", "b"), 0);
    // The texts differ in their third character, which is outside the two compared.
    EXPECT_EQ(0, VYR_Strncmp("abc", "abd", 2));
    // A null text may be compared and sorts before a real one.
    EXPECT_GT(VYR_Strcmp("a", nullptr), 0);
    VYR_ZeroMemory(buf, sizeof(buf));
    EXPECT_EQ(0, std::memcmp(buf, "\0\0\0\0", 4));
}
