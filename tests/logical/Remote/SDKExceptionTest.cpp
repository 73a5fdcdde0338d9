// The device SDK's exception handler, called on the SDK's own thread: an
// exchange exception ends, by way of the device-SDK loop and the network
// data hub, in the log-out of the device on the GUI thread; a broken voice
// talk is ended on the SDK's thread; playback exceptions are only logged;
// every other type does nothing.
#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HubFixture.h"
#include "SDKException.h"
#include "callrecorder/CallRecorder.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "viewbroker/PublicClientController.h"
#include "vyr/VyrTest.h"
#include "zezoz/LogCapture.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;

namespace {

const char kSource[] = "logical/Remote/SDKException";
const char kSignature[] =
    "void __stdcall talvix::CSDKException::SDKExceptionCallBack(unsigned long,long,long,void *)";
const int kDoorLogin = 7;

Zezoz::CMessageLoopBase *SdkLoop()
{
    return Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance();
}

class SDKExceptionTest : public HubTest
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        if (HasFatalFailure())
            return;
        DevlinkTest::Reset();
        CallRecorder::Clear();
        SdkLoop()->Start();
        m_door = m_devices->MakeDevice("door", "Door", 1, kDoorLogin);
        m_devices->AddDevice(m_door);
        Pump();
        VYR_SetDebugOutputSinkForTest([this](const std::string &text) {
            std::lock_guard<std::mutex> lock(m_debugMutex);
            m_debug.push_back(text);
        });
        m_capture = Zezoz::CCaptureAppender::Attach();
        Zezoz::CSingleton<CSDKException>::Instance()->RegisterSDKExceptionCallBack();
    }

    void TearDown() override
    {
        Zezoz::CSingleton<CSDKException>::Instance()->UnregisterSDKExceptionCallBack();
        DevlinkTest::Reset();
        Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::DestroyInstanceForTest();
        if (m_capture)
            m_capture->Detach();
        VYR_SetDebugOutputSinkForTest(nullptr);
        ViewBroker::CPublicClientController::DeleteInstance();
        Zezoz::CSingleton<CSDKException>::DestroyInstanceForTest();
        CallRecorder::Clear();
        HubTest::TearDown();
    }

    // Delivers the exception and lets the device-SDK loop run what it
    // posted; calls queued for the GUI thread stay queued.
    void Raise(unsigned long type, long userId, long handle)
    {
        DevlinkTest::RaiseException(type, userId, handle);
        DevlinkTest::WaitForCallbacks();
        ASSERT_TRUE(SdkLoop()->Flush());
    }

    std::vector<Zezoz::CCapturedLogEvent> HandlerEvents()
    {
        std::vector<Zezoz::CCapturedLogEvent> out;
        for (const auto &e : m_capture->Events())
            if (e.file == kSource)
                out.push_back(e);
        return out;
    }

    std::vector<std::string> Debug()
    {
        std::lock_guard<std::mutex> lock(m_debugMutex);
        return m_debug;
    }

    std::shared_ptr<fakes::FakeDevice> m_door;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    std::mutex m_debugMutex;
    std::vector<std::string> m_debug;
};

TEST_F(SDKExceptionTest, ExchangeExceptionLogsTheDeviceOutOnTheGuiThread)
{
    std::vector<QThread *> threads;
    std::vector<AbstractDeviceStruct> asked;
    QObject guiSide; // lives on this thread, which stands for the GUI thread
    QObject::connect(m_dataHub.get(), &CNetworkDataHub::SignalLogoutDevice, &guiSide,
                     [&](const AbstractDeviceStruct &device) {
                         threads.push_back(QThread::currentThread());
                         asked.push_back(device);
                     });

    Raise(DLK_EXCEPTION_EXCHANGE, kDoorLogin, -1);

    // The SDK's thread and the device-SDK loop only asked; the log-out waits
    // for the GUI thread.
    EXPECT_EQ(m_door->PrepareLogoutCalls(), 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_GT(DeliverQueuedCalls(), 0);
    EXPECT_EQ(m_door->PrepareLogoutCalls(), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(threads[0], QCoreApplication::instance()->thread());
    EXPECT_EQ(asked[0].deviceGUID, "door");
    EXPECT_EQ(asked[0].moduleName, "DevicePlugin");
    EXPECT_EQ(asked[0].nUserID, kDoorLogin);

    const auto events = HandlerEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, "INFO");
    EXPECT_EQ(events[0].message, "SDKExceptionCallBack EXCEPTION_EXCHANGE, use id: 7");
    EXPECT_EQ(events[0].function, kSignature);
    const auto debug = Debug();
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_NE(debug[0].find("SDKExceptionCallBack EXCEPTION_EXCHANGE, use id: 7\n"),
              std::string::npos);
    EXPECT_EQ(debug[0].back(), '\n');
}

// The task is posted all the same; it finds no device and asks nothing.
TEST_F(SDKExceptionTest, ExchangeExceptionOfAnUnknownLoginAsksNothing)
{
    Raise(DLK_EXCEPTION_EXCHANGE, 99, -1);
    EXPECT_EQ(DeliverQueuedCalls(), 0);
    EXPECT_EQ(m_door->PrepareLogoutCalls(), 0);
    ASSERT_EQ(HandlerEvents().size(), 1u);
    EXPECT_EQ(HandlerEvents()[0].message, "SDKExceptionCallBack EXCEPTION_EXCHANGE, use id: 99");
}

TEST_F(SDKExceptionTest, BrokenVoiceTalkIsEndedOnTheSdkThread)
{
    // Without a controller (no user interface) the exception is dropped.
    Raise(DLK_EXCEPTION_VOICE, 3, -1);

    ViewBroker::CPublicClientController *controller =
        ViewBroker::CPublicClientController::CreateInstance();
    Raise(DLK_EXCEPTION_VOICE, 4, -1);
    EXPECT_EQ(controller->GetStoppedVoiceTalks(), (std::vector<std::pair<long, bool>>{{4, true}}));

    std::thread::id sdkThread, stopThread;
    for (const auto &call : CallRecorder::Calls()) {
        if (call.operation == "ExceptionCallBack")
            sdkThread = call.thread;
        if (call.operation == "CPublicClientController::StopVoiceTalkByUserID")
            stopThread = call.thread;
    }
    EXPECT_EQ(stopThread, sdkThread);
    EXPECT_NE(stopThread, std::this_thread::get_id());
    EXPECT_TRUE(HandlerEvents().empty());
    EXPECT_EQ(DeliverQueuedCalls(), 0);
}

// Playback exceptions log the handle; any other type does nothing at all.
TEST_F(SDKExceptionTest, OtherTypesAreLoggedOrIgnored)
{
    struct Case
    {
        unsigned long type;
        bool logged;
    };
    const Case cases[] = {{0x8002, true},  {0x8005, true},  {0x8008, true},  {0x8010, true},
                          {0x8009, false}, {0x800F, false}, {0x7FFF, false}, {0x8011, false}};
    for (const Case &c : cases) {
        m_capture->Clear();
        {
            std::lock_guard<std::mutex> lock(m_debugMutex);
            m_debug.clear();
        }
        Raise(c.type, kDoorLogin, 42);
        const auto events = HandlerEvents();
        if (c.logged) {
            ASSERT_EQ(events.size(), 1u) << std::hex << c.type;
            EXPECT_EQ(events[0].message, "SDKExceptionCallBack EXCEPTION_PLAYBACK, Handle id: 42");
            EXPECT_EQ(events[0].function, kSignature);
            EXPECT_EQ(Debug().size(), 1u);
        } else {
            EXPECT_TRUE(events.empty()) << std::hex << c.type;
            EXPECT_TRUE(Debug().empty()) << std::hex << c.type;
        }
    }
    EXPECT_EQ(DeliverQueuedCalls(), 0);
    EXPECT_EQ(m_door->PrepareLogoutCalls(), 0);
}

TEST_F(SDKExceptionTest, UnregisteredHandlerHearsNothing)
{
    Zezoz::CSingleton<CSDKException>::Instance()->UnregisterSDKExceptionCallBack();
    Raise(DLK_EXCEPTION_EXCHANGE, kDoorLogin, -1);
    EXPECT_TRUE(HandlerEvents().empty());
    EXPECT_EQ(DeliverQueuedCalls(), 0);
    EXPECT_EQ(m_door->PrepareLogoutCalls(), 0);
}

} // namespace
