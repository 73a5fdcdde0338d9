// Voice broadcast control against the device SDK stand-in: the capture on
// the caller's thread, devices added and removed on the device-SDK loop,
// the six states delivered in order on the notify loop, the errors, and the
// destructor's wait, which ends whether the loops run or not.
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BroadcastCtrl.h"
#include "BroadcastLoops.h"
#include "DeviceLogin.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "zezoz/Error.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"
#include "zezoz/Task.h"

namespace talvix {
bool operator==(const BroadcastStateParam &a, const BroadcastStateParam &b)
{
    return a.state == b.state && a.loginId == b.loginId && a.channel == b.channel &&
           a.handle == b.handle && a.errorModule == b.errorModule && a.errorCode == b.errorCode;
}
std::ostream &operator<<(std::ostream &os, const BroadcastStateParam &p)
{
    return os << "{" << p.state << ", " << p.loginId << ", " << p.channel << ", " << p.handle
              << ", " << p.errorModule << ", " << p.errorCode << "}";
}
} // namespace talvix

namespace Zezoz {
std::ostream &operator<<(std::ostream &os, const ErrorCode &e)
{
    return os << "(" << e.module << ", " << e.code << ")";
}
} // namespace Zezoz

using namespace talvix;
using Zezoz::ErrorCode;

namespace {

typedef BroadcastStateParam P;

using test::NotifyLoop;
using test::SdkLoop;

CBroadcastCtrl *Ctrl()
{
    return Zezoz::CSingleton<CBroadcastCtrl>::Instance();
}

// The thread a loop runs its tasks on.
std::thread::id LoopThread(Zezoz::CMessageLoopBase *loop)
{
    struct Probe : Zezoz::CTask
    {
        explicit Probe(std::thread::id *out) : out(out) {}
        void Run() override { *out = std::this_thread::get_id(); }
        std::thread::id *out;
    };
    std::thread::id id;
    loop->PostTask(new Probe(&id));
    loop->Flush();
    return id;
}

class Recorder : public CBroadcastObserver
{
public:
    void UpdateBroadcastState(const BroadcastStateParam &param) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back(param);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<BroadcastStateParam> States()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<BroadcastStateParam> m_states;
    std::vector<std::thread::id> m_threads;
};

DeviceSim::Device MakeDevice()
{
    DeviceSim::Device d = test::SimDevice("BCAST0001", "02:00:00:00:00:01", "192.0.2.50");
    d.name = "Hall";
    d.type = DeviceSim::DeviceType::Encoder;
    d.voiceChannels = 2;
    d.channels.push_back(DeviceSim::Channel{1, true, "Hall"});
    return d;
}

class BroadcastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const DeviceSim::Device device = MakeDevice();
        ASSERT_NO_FATAL_FAILURE(test::UseSimulatedDevices({device}));
        DLK_DEVICEINFO_V40 info = {};
        m_login = test::LoginDevice(device, &info);
        ASSERT_GE(m_login, 0);
        CallRecorder::Clear();
        test::StartBroadcastLoops();
        Ctrl()->AddObserver(&m_observer);
    }

    void TearDown() override
    {
        test::DestroyBroadcastAndLoops();
        test::ResetSimulatedDevices();
    }

    // Runs the device tasks posted so far, then the states they posted.
    static void Settle()
    {
        ASSERT_TRUE(SdkLoop()->Flush());
        ASSERT_TRUE(NotifyLoop()->Flush());
    }

    static size_t CallCount(const std::string &operation)
    {
        size_t n = 0;
        for (const auto &call : CallRecorder::Calls("DevlinkSDK"))
            n += call.operation == operation;
        return n;
    }

    int m_login = -1;
    Recorder m_observer;
};

TEST_F(BroadcastTest, SixStatesReachObserversInOrderOnTheNotifyLoop)
{
    ASSERT_TRUE(Ctrl()->StartBroadcast());
    EXPECT_TRUE(Ctrl()->IsStarted());
    ASSERT_TRUE(Ctrl()->AddDevice(m_login, 1));
    Settle();
    ASSERT_EQ(m_observer.States().size(), 2u);
    const int handle = m_observer.States()[1].handle;
    ASSERT_GE(handle, 0);

    EXPECT_TRUE(Ctrl()->AddDevice(m_login, 1)); // the channel is already in
    EXPECT_TRUE(Ctrl()->DelDevice(handle));
    EXPECT_TRUE(Ctrl()->DelDevice(handle)); // already out
    Settle();
    Ctrl()->StopBroadcast();
    EXPECT_FALSE(Ctrl()->IsStarted());
    Settle();

    const std::vector<P> expected = {
        P(1, -1, -1, -1, 0, 0),
        P(3, m_login, 1, handle, 0, 0),
        P(4, m_login, 1, -1, 1, DLK_ERR_VOICE_BUSY),
        P(5, -1, -1, handle, 0, 0),
        P(6, -1, -1, handle, 1, DLK_ERR_INVALID_HANDLE),
        P(2, -1, -1, -1, 0, 0),
    };
    EXPECT_EQ(m_observer.States(), expected);
    const std::thread::id notifyThread = LoopThread(NotifyLoop());
    for (std::thread::id t : m_observer.Threads())
        EXPECT_EQ(t, notifyThread);

    // The device calls ran on the device-SDK loop, never on the caller's.
    const std::thread::id sdkThread = LoopThread(SdkLoop());
    for (const auto &call : CallRecorder::Calls("DevlinkSDK")) {
        if (call.operation == "DLK_AddDVR_V30" || call.operation == "DLK_DelDVR_V30") {
            EXPECT_EQ(call.thread, sdkThread) << call.operation;
        } else if (call.operation == "DLK_ClientAudioStart_V30" ||
                   call.operation == "DLK_ClientAudioStop") {
            EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.operation;
        }
    }
    EXPECT_TRUE(DevlinkTest::Broadcast().empty());
}

// The caller gets its answer before the device is asked: with the loop not
// yet running the add waits in the queue, and its state comes once it runs.
TEST_F(BroadcastTest, AddDeviceAnswersBeforeTheDeviceIsAsked)
{
    SdkLoop()->Stop();
    Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::DestroyInstanceForTest();
    ASSERT_TRUE(Ctrl()->StartBroadcast());
    EXPECT_TRUE(Ctrl()->AddDevice(m_login, 2));
    ASSERT_TRUE(NotifyLoop()->Flush());
    EXPECT_EQ(CallCount("DLK_AddDVR_V30"), 0u);

    SdkLoop()->Start();
    Settle();
    ASSERT_EQ(m_observer.States().size(), 2u);
    const P added = m_observer.States()[1];
    EXPECT_EQ(added.state, 3);
    EXPECT_EQ(added.loginId, m_login);
    EXPECT_EQ(added.channel, 2);
    ASSERT_EQ(DevlinkTest::Broadcast().size(), 1u);
    EXPECT_EQ(DevlinkTest::Broadcast()[0].handle, added.handle);
    EXPECT_EQ(DevlinkTest::Broadcast()[0].voiceChannel, 2u);
}

TEST_F(BroadcastTest, RefusalsOnTheCallersThread)
{
    // No device-SDK login: nothing is queued.
    Zezoz::Error::SetLastError(0, 0);
    EXPECT_FALSE(Ctrl()->AddDevice(-1, 1));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (ErrorCode{0, 113}));

    // The SDK refuses the capture: the SDK's code, no state, not started.
    DevlinkTest::InjectError("DLK_ClientAudioStart_V30", DLK_ERR_PARAMETER);
    EXPECT_FALSE(Ctrl()->StartBroadcast());
    EXPECT_EQ(Zezoz::Error::GetLastError(), (ErrorCode{1, DLK_ERR_PARAMETER}));
    EXPECT_FALSE(Ctrl()->IsStarted());

    // Stopping a capture that does not run asks nothing.
    Ctrl()->StopBroadcast();

    // Starting twice starts once.
    EXPECT_TRUE(Ctrl()->StartBroadcast());
    EXPECT_TRUE(Ctrl()->StartBroadcast());
    Settle();

    EXPECT_EQ(CallCount("DLK_AddDVR_V30"), 0u);
    EXPECT_EQ(CallCount("DLK_ClientAudioStop"), 0u);
    EXPECT_EQ(CallCount("DLK_ClientAudioStart_V30"), 2u); // the refused one and one start
    EXPECT_EQ(m_observer.States(), (std::vector<P>{P(1, -1, -1, -1, 0, 0)}));
}

// An add the device refuses: handle -1 and the SDK's code; the caller had
// its true long before.
TEST_F(BroadcastTest, FailedAddCarriesTheSdkCode)
{
    ASSERT_TRUE(Ctrl()->StartBroadcast());
    EXPECT_TRUE(Ctrl()->AddDevice(m_login, 3)); // the device has two voice channels
    EXPECT_TRUE(Ctrl()->AddDevice(m_login + 100, 1));
    Settle();
    EXPECT_EQ(m_observer.States(),
              (std::vector<P>{P(1, -1, -1, -1, 0, 0), P(4, m_login, 3, -1, 1, DLK_ERR_CHANNEL),
                              P(4, m_login + 100, 1, -1, 1, DLK_ERR_INVALID_USER)}));
}

TEST_F(BroadcastTest, ObserverRemovedBeforeItsStateRunsIsNotCalled)
{
    Recorder stays;
    Ctrl()->AddObserver(&stays);
    NotifyLoop()->Stop();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
    ASSERT_TRUE(Ctrl()->StartBroadcast()); // state 1 waits in the queue
    Ctrl()->RemoveObserver(&m_observer);
    NotifyLoop()->Start();
    ASSERT_TRUE(NotifyLoop()->Flush());
    EXPECT_TRUE(m_observer.States().empty());
    EXPECT_EQ(stays.States(), (std::vector<P>{P(1, -1, -1, -1, 0, 0)}));
    Ctrl()->RemoveObserverSync(&stays);
}

// Destroying a controller whose capture runs stops it and tells the
// observers before the destructor returns.
TEST_F(BroadcastTest, DestructionStopsTheCaptureAndWaitsForItsStates)
{
    ASSERT_TRUE(Ctrl()->StartBroadcast());
    Zezoz::CSingleton<CBroadcastCtrl>::DestroyInstanceForTest();
    EXPECT_FALSE(DevlinkTest::IsAudioCaptureRunning());
    EXPECT_EQ(m_observer.States(),
              (std::vector<P>{P(1, -1, -1, -1, 0, 0), P(2, -1, -1, -1, 0, 0)}));
}

// At exit the loops may already have stopped, or have been replaced by ones
// that never run: the destructor still returns, and a device task that runs
// after it reports to nobody.
TEST_F(BroadcastTest, DestructionEndsWhenTheLoopsNoLongerRun)
{
    struct Case
    {
        const char *name;
        bool replaceLoops; // stopped loops destroyed, fresh ones never started
    };
    for (const Case c : {Case{"stopped", false}, Case{"replaced", true}}) {
        SCOPED_TRACE(c.name);
        Recorder late;
        Ctrl()->AddObserver(&late);
        ASSERT_TRUE(Ctrl()->StartBroadcast());
        NotifyLoop()->Stop();
        SdkLoop()->Stop();
        if (c.replaceLoops) {
            Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
            Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::DestroyInstanceForTest();
        }
        EXPECT_TRUE(Ctrl()->AddDevice(m_login, 1));
        Zezoz::CSingleton<CBroadcastCtrl>::DestroyInstanceForTest();
        EXPECT_FALSE(DevlinkTest::IsAudioCaptureRunning());

        // Stopping ran state 1; whatever the loops still hold runs now
        // against a controller that is gone, and nobody is told.
        NotifyLoop()->Start();
        SdkLoop()->Start();
        Settle();
        EXPECT_EQ(late.States(), (std::vector<P>{P(1, -1, -1, -1, 0, 0)}));
    }
}

} // namespace
