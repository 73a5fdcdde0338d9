/*
 * Checks the singleton controller behind the client's user interface: calls it records, Qt signals
 * it emits, device records it works off on its own worker, and the texts it gives for pairs of
 * module and error code. Tests that work through the singleton create it and delete it again,
 * while most text lookups use a controller on the stack. Results are observed through state shared
 * by the whole process or thread: the call recorder, the log capture, the notify message loop and
 * the last error. A test therefore clears the recorder before the calls it counts, and those that
 * set the last error put it back to 0/0.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "avstage/PlayLocalFile.h"
#include "SystemConfig.h"
#include "SystemManagerInterface.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/PublicClientController.h"
#include "zezoz/Error.h"
#include "zezoz/LogCapture.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

using ViewBroker::CPublicClientController;

// Four threads with fifty calls each must leave 4 * 50 = 200 entries. The ids t * 100 + i never
// collide (0 to 49, 100 to 149, up to 349), so a lost or doubled entry shows in the size.
TEST(PublicClientControllerTest, StopVoiceTalkFromManyThreadsIsRecorded)
{
    ASSERT_EQ(CPublicClientController::Instance(), nullptr);
    // Must come before the threads start: they reach the controller through Instance() and use the
    // pointer without looking at it.
    CPublicClientController *controller = CPublicClientController::CreateInstance();
    CallRecorder::Clear();

    std::vector<std::thread> threads;
    for (long t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // t was captured by value, since the loop outside goes on changing its own t while
            // this thread runs.
            for (long i = 0; i < 50; ++i)
                CPublicClientController::Instance()->StopVoiceTalkByUserID(t * 100 + i, i % 2 == 0);
        });
    for (std::thread &t : threads)
        t.join();

    // Read after the joins, when no thread can be adding entries.
    std::vector<std::pair<long, bool>> stopped = controller->GetStoppedVoiceTalks();
    ASSERT_EQ(stopped.size(), 200u);
    // The threads interleave freely, so the order of arrival says nothing; pairs sort by id first.
    std::sort(stopped.begin(), stopped.end());
    // The smallest id comes from t = 0, i = 0, and 0 is even, so its flag is true.
    EXPECT_EQ(stopped.front(), std::make_pair(0L, true));
    // The largest id comes from t = 3, i = 49: 3 * 100 + 49 = 349, and 49 is odd, so its flag is
    // false.
    EXPECT_EQ(stopped.back(), std::make_pair(349L, false));
    EXPECT_EQ(CallRecorder::Calls("ViewBroker").size(), 200u);

    // Drops the 200 entries above, so that the text of one call can be compared as the whole
    // record.
    CallRecorder::Clear();
    controller->StopVoiceTalkByUserID(5, true);
    EXPECT_EQ(CallRecorder::Texts(),
              std::vector<std::string>{"ViewBroker CPublicClientController::StopVoiceTalkByUserID(5, true)"});
    CPublicClientController::DeleteInstance();
    // The first assertion of this test needs a null instance, so a deleted controller must not
    // stay reachable.
    EXPECT_EQ(CPublicClientController::Instance(), nullptr);
}

// The connections name no receiver object, so the lambdas run directly inside each emit and the
// list can be compared right after it, without an event loop.
TEST(PublicClientControllerTest, PageCycleSignalsReachListenersAndLeavingFullScreenIsRecorded)
{
    CPublicClientController *controller = CPublicClientController::CreateInstance();
    CallRecorder::Clear();
    std::vector<std::string> heard;
    QObject::connect(controller, &CPublicClientController::SingalCyclePrevPage, [&] { heard.push_back("prev"); });
    QObject::connect(controller, &CPublicClientController::SingalCycleNextPage, [&] { heard.push_back("next"); });
    QObject::connect(controller, &CPublicClientController::SingalCycleToFullScreen,
                     [&](bool on) { heard.push_back(on ? "cycling" : "stopped"); });
    emit controller->SingalCyclePrevPage();
    emit controller->SingalCycleNextPage();
    emit controller->SingalCycleToFullScreen(true);
    // The order counts too: one entry for each emit, with true told as "cycling".
    EXPECT_EQ((std::vector<std::string>{"prev", "next", "cycling"}), heard);
    controller->MWExitFullScreen();
    EXPECT_EQ(CallRecorder::Texts(), std::vector<std::string>{"ViewBroker CPublicClientController::MWExitFullScreen()"});
    // Ends the connections while the list they write to still exists.
    CPublicClientController::DeleteInstance();
}

namespace {
// The client's settings object, in memory.
class SettingsHost : public talvix::ISystemManager
{
public:
    // The settings live inside the host, so the host must outlive the time between InitController
    // and UninitController.
    talvix::ISystemConfig *GetSystemConfig() override { return &config; }
    // The controller is initialised without toolbar settings here.
    talvix::IToolbarConfig *GetToolbarConfig() override { return nullptr; }
    talvix::CSystemConfig config;
};
} // namespace

// The settings signal follows the settings object's upgrade-server changes
// (kind 4) from InitController to UninitController.
TEST(PublicClientControllerTest, SettingsSignalFollowsUpgradeServerChangesOnly)
{
    // Started before anything is posted, as notifications are delivered through this loop.
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
    SettingsHost host;
    CPublicClientController *controller = CPublicClientController::CreateInstance();
    // Atomic because the lambda runs on whichever thread emits the signal, while the test reads
    // the count on its own.
    std::atomic<int> emitted{0};
    QObject::connect(controller, &CPublicClientController::SignalUpgradeServerConfigChanged,
                     [&] { ++emitted; });
    // Posts one change and flushes the loop, so the count can be read as soon as this returns;
    // without the flush a check could run ahead of the delivery.
    auto notify = [&](int kind) {
        host.config.PostNotification(talvix::ISystemConfigObserver::Param(kind));
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Flush();
    };
    // Even the right kind must not count yet, as the controller has not been given the settings
    // object.
    notify(4);
    EXPECT_EQ(emitted.load(), 0) << "not yet initialised";
    controller->InitController(&host, nullptr);
    // Three changes of different kinds, of which kind 4 alone may raise the count: 1 afterwards,
    // not 3.
    for (int kind : {0, 2, 4})
        notify(kind);
    EXPECT_EQ(emitted.load(), 1);
    controller->UninitController();
    // The same kind that counted before leaves the count at 1 once the controller is
    // uninitialised.
    notify(4);
    EXPECT_EQ(emitted.load(), 1);
    CPublicClientController::DeleteInstance();
    // Stopped last, when neither the controller nor the test has anything more to deliver through
    // it.
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Stop();
}

// Codes without an entry in module 14 (0, -1, and 2011 between two known ones) get "Unknown
// error.", while modules 1 and 20 answer an unknown code with its numbers, as in "Error 1/2024.".
TEST(PublicClientControllerTest, DiscoveryLibraryErrorsHaveTheirTextsInModule14)
{
    CPublicClientController controller;
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {2001, "Invalid parameter."},
        {2002, "Device search is not running."},
        {2003, "Device search is already running, or the operation is not allowed now."},
        {2004, "The device was not found on the network."},
        {2005, "The device does not respond. It may be offline."},
        {2006, "The device is already activated."},
        {2007, "The device is not activated."},
        {2008, "The device does not support this function."},
        {2009, "The IP address and port are already used by another device."},
        {2010, "The device does not accept this password."},
        {2018, "The device is locked. Please try again later."},
        {2024, "Incorrect password."},
        {0, "Unknown error."},
        {2011, "Unknown error."},
        {-1, "Unknown error."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(controller.GetErrorInfoByCode(14, c.code).toStdString(), c.text) << c.code;
    // Other modules keep their own texts.
    EXPECT_EQ(controller.GetErrorInfoByCode(1, 2024).toStdString(), "Error 1/2024.");
    // A code has its meaning within its module only: these pairs pin texts of modules 0, 1 and 20
    // that a change to module 14 must leave alone.
    EXPECT_EQ(controller.GetErrorInfoByCode(1, 10).toStdString(), "The voice channel is in use.");
    EXPECT_EQ(controller.GetErrorInfoByCode(0, 113).toStdString(), "The device is not logged in.");
    EXPECT_EQ(controller.GetErrorInfoByCode(0, 119).toStdString(), "The device address could not be resolved.");
    EXPECT_EQ(controller.GetErrorInfoByCode(20, 6).toStdString(), "The verification code is incorrect.");
    EXPECT_EQ(controller.GetErrorInfoByCode(20, 99).toStdString(), "Error 20/99.");
}

// The wizard's records without a device manager: each still gets its
// failure, in order, on the controller's worker, with why; a LAN batch ends
// with its final result; each refusal, of every way, is logged at Warn with
// why; passwords never reach the call recorder.
TEST(PublicClientControllerTest, WizzardRecordsWithoutADeviceManagerEachFail)
{
    // An instance of its own, on which no device manager is set up, so every record below ends in
    // the same failure.
    CPublicClientController *controller = CPublicClientController::CreateInstance();
    CallRecorder::Clear();
    // Attached before the first batch, so that the warnings of all the batches are captured.
    auto capture = Zezoz::CCaptureAppender::Attach();
    std::mutex mutex;
    std::vector<std::string> results;
    std::vector<std::string> finals;
    // With a direct connection the slot runs on the thread that emits, which need not be the
    // test's. All three slots therefore take the mutex before they touch the shared lists.
    QObject::connect(
        controller, &CPublicClientController::SignalZoduHandOverResult, controller,
        [&](bool kept, QString key, QString reason) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back((kept ? "kept " : "refused ") + key.toStdString() + " | " + reason.toStdString());
        },
        Qt::DirectConnection);
    QObject::connect(
        controller, &CPublicClientController::SignalAddDeviceFromWizzardResult, controller,
        [&](bool state, QString result, QString ip) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back((state ? "ok " : "failed ") + ip.toStdString() + " | " + result.toStdString());
        },
        Qt::DirectConnection);
    QObject::connect(
        controller, &CPublicClientController::SignalWizzardStep4FinalResult, controller,
        [&](int total, int failed, QList<QPair<QString, int>> list) {
            std::string text = std::to_string(total) + "/" + std::to_string(failed);
            for (const auto &entry : list)
                text += " " + entry.first.toStdString() + "=" + std::to_string(entry.second);
            std::lock_guard<std::mutex> lock(mutex);
            finals.push_back(text);
        },
        Qt::DirectConnection);

    // An empty batch is recorded as a call but gives neither a result nor a final result.
    controller->EmitDeviceInfoFromWizzard({});
    // The add mode and the port are left at their defaults, which the recorded call below shows as
    // 0 and 8000.
    tagDeviceLoginParam record;
    record.strAddress = "192.0.2.13";
    record.strUserName = "admin";
    record.strPassword = "Secret#77";
    record.strNickName = "Dock";
    controller->EmitDeviceInfoFromWizzard({record});
    tagDeviceLoginParam second = record;
    second.strAddress = "192.0.2.11";
    // The copy was taken before the mode was set, so both records need it. With this mode the
    // batch also reports a final result, which the single record sent above does not.
    record.nAddMode = second.nAddMode = tagDeviceLoginParam::kAddFromLan;
    controller->EmitDeviceInfoFromWizzard({record, second});
    // The hand-over carries its address, port and login as separate arguments; its refusal comes
    // through SignalZoduHandOverResult and not as one more "failed" entry.
    controller->EmitZoduInfoFromWizzardToDevicePlugin("000000011", "192.0.2.11", 8000, true, "frontgate", "admin",
                                                      "Secret#77");
    // The wait must come before the posted events are sent: results the worker has not posted by
    // then would be missing from the lists.
    controller->WaitForWizzardAddsForTest();
    // The results are told on this, the GUI thread.
    QCoreApplication::sendPostedEvents();

    const std::string notStarted = "The device service is not started.";
    // Four results for three batches and a hand-over: none for the empty batch, one for the single
    // record, two for the LAN batch in its own order, and one refusal.
    EXPECT_EQ(results, (std::vector<std::string>{"failed 192.0.2.13 | 192.0.2.13: " + notStarted,
                                                 "failed 192.0.2.13 | 192.0.2.13: " + notStarted,
                                                 "failed 192.0.2.11 | 192.0.2.11: " + notStarted,
                                                 "refused 000000011 | " + notStarted}));
    // Messages of other levels are passed over, so additional information in the log does not
    // break the comparison.
    std::vector<std::string> warnings;
    for (const Zezoz::CCapturedLogEvent &event : capture->Events())
        if (event.level == "WARN")
            warnings.push_back(event.message);
    capture->Detach();
    // The pair 0/300 is module 0, code 300, whose text is the reason given here. The hand-over is
    // named by its serial, the other records by their nickname.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Failed to add the device \"Dock\" at 192.0.2.13:8000: " + notStarted + " (error 0/300).",
                            "Failed to add the device \"Dock\" at 192.0.2.13:8000: " + notStarted + " (error 0/300).",
                            "Failed to add the device \"Dock\" at 192.0.2.11:8000: " + notStarted + " (error 0/300).",
                            "Failed to add the device of serial 000000011 at 192.0.2.11:8000: " + notStarted +
                                " (error 0/300)."}));
    // Just the LAN batch reports one: two records in all, two failed, each with code 300.
    EXPECT_EQ(finals, std::vector<std::string>{"2/2 192.0.2.13=300 192.0.2.11=300"});
    const std::vector<std::string> calls = CallRecorder::Texts("ViewBroker");
    ASSERT_EQ(calls.size(), 5u) << "three batches, then the hand-over and its batch";
    EXPECT_EQ(calls[0], "ViewBroker CPublicClientController::EmitDeviceInfoFromWizzard()");
    // The password field is written as *** while the other fields stay readable.
    EXPECT_EQ(calls[1], "ViewBroker CPublicClientController::EmitDeviceInfoFromWizzard("
                        "{0, \"192.0.2.13\", 8000, \"admin\", ***, \"Dock\"})");
    for (const std::string &call : calls)
        EXPECT_EQ(call.find("Secret#77"), std::string::npos);
    CPublicClientController::DeleteInstance();
}

// Covers the pairs that adding a device can end with. Module and code are looked up together: 1/6
// is a device not activated here, while 20/6 above is a wrong verification code.
TEST(PublicClientControllerTest, DeviceAddingErrorsHaveTheirTexts)
{
    CPublicClientController *controller = CPublicClientController::CreateInstance();
    const struct
    {
        int module;
        int code;
        const char *text;
    } cases[] = {
        {1, 4, "Failed to connect to the device. The device is offline or the connection timed out."},
        {1, 5, "User name or password error."},
        {1, 6, "The device is not activated."},
        {0, 3, "Invalid parameter."},
        {0, 300, "The device service is not started."},
        {0, 301, "The device has already been added."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(controller->GetErrorInfoByCode(c.module, c.code).toStdString(), c.text);
    CPublicClientController::DeleteInstance();
}

// The local player's failures (a snapshot not written, a zoom outside the
// picture, ...) are told in the player's own words, never as another
// component's codes of the same number.
TEST(PublicClientControllerTest, PlayerErrorsHaveTheirOwnTexts)
{
    CPublicClientController controller;
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {Avstage::ERROR_PARAMETER, "Invalid parameter."},
        {Avstage::ERROR_OPEN_FILE, "The file cannot be opened, or it is no media file."},
        {Avstage::ERROR_NOT_VIDEO, "The file holds no video."},
        {Avstage::ERROR_NOT_PLAYING, "No clip is playing."},
        {Avstage::ERROR_NO_AUDIO, "The clip has no sound."},
        {Avstage::ERROR_NO_PICTURE, "No picture has been shown yet."},
        {Avstage::ERROR_WRITE_FILE, "The picture could not be written."},
        {Avstage::ERROR_REGION, "The zoomed region is outside the picture or empty."},
        {Avstage::ERROR_AUDIO_OUTPUT, "No audio output can be used."},
        {Avstage::ERROR_SPEED_LIMIT, "The speed is at the end of its range."},
        {Avstage::ERROR_INJECTED, "Error 21/99."},
    };
    // Each code is looked up twice, directly and through the thread's last error, since callers of
    // GetErrorInfo() pass no code. ERROR_INJECTED has no text of its own and shows the general
    // form "Error 21/99.".
    for (const auto &c : cases) {
        EXPECT_EQ(controller.GetErrorInfoByCode(Avstage::kErrorModule, c.code).toStdString(), c.text) << c.code;
        // As the player's thread has it after the failure.
        Zezoz::Error::SetLastError(Avstage::kErrorModule, c.code);
        EXPECT_EQ(controller.GetErrorInfo().toStdString(), c.text) << c.code;
    }
    // The last error outlives the test on this thread, so it is reset for the tests that follow.
    Zezoz::Error::SetLastError(0, 0);
}

// A database operation that fails without a text or a last error of its own
// (no implementation to run) is not told by an earlier failure's reason.
TEST(PublicClientControllerTest, AnOperationThatFailsWithoutAReasonIsNotToldByAnEarlierOne)
{
    CPublicClientController controller;
    // Leaves an older reason behind, the one that must not be told for the operation below.
    Zezoz::Error::SetLastError(0, 113); // a broadcast refused before, say
    ViewBroker::CDBExportOperation noImplementation(nullptr);
    // Without an implementation Exec() answers 1, and the general text replaces the reason left
    // from 0/113.
    EXPECT_EQ(noImplementation.Exec(), 1);
    EXPECT_EQ(controller.GetErrorInfo().toStdString(), "The database operation failed.");
    // One that sets its last error is told by it.
    Zezoz::Error::SetLastError(0, 0);
    // A failure set after the operation is a new one, so its own text is told and no longer the
    // general one kept above.
    Zezoz::Error::SetLastError(0, 113);
    EXPECT_EQ(controller.GetErrorInfo(), controller.GetErrorInfoByCode(0, 113));
    Zezoz::Error::SetLastError(0, 0);
}

// A failed database operation's text is the error information of its own
// failure only: the thread's next last error (the same code set again
// included) is a failure of its own and is told by its own text, and a text
// kept by one thread is never told for another thread's failure.
TEST(PublicClientControllerTest, AKeptTextIsToldForItsOwnFailureOnly)
{
    CPublicClientController controller;
    const QString imported = QStringLiteral("Failed to import database: it is not a zip archive.");
    const QString notLoggedIn = controller.GetErrorInfoByCode(0, 113);
    const struct
    {
        const char *what;
        // Runs right after the loop below has kept the text, on the same thread, and returns what
        // is told then.
        std::function<QString()> later; // the error information after the kept text
        QString expected;
    } cases[] = {
        {"nothing failed since", [&] { return controller.GetErrorInfo(); }, imported},
        {"a later failure on the thread",
         [&] {
             Zezoz::Error::SetLastError(0, 113);
             return controller.GetErrorInfo();
         },
         notLoggedIn},
        {"the same code as before, set again",
         [&] {
             // The code is 0/113 both before and after the text is kept, so comparing codes could
             // not tell the two failures apart; each setting has to count as a failure of its own.
             Zezoz::Error::SetLastError(0, 113);
             ViewBroker::CErrorInfo::SetErrorInfo(imported);
             Zezoz::Error::SetLastError(0, 113);
             return controller.GetErrorInfo();
         },
         notLoggedIn},
        {"another thread's failure, as many as this thread's",
         [&] {
             QString told;
             const unsigned long long kept = Zezoz::Error::GetLastErrorSerial();
             std::thread other([&] {
                 // Fails at least once and goes on until this thread's serial has reached the
                 // other's. Equal serials on two threads must still not make one thread's text
                 // pass for the other's.
                 do
                     Zezoz::Error::SetLastError(1, 10);
                 while (Zezoz::Error::GetLastErrorSerial() < kept);
                 told = controller.GetErrorInfo();
             });
             other.join();
             return told;
         },
         controller.GetErrorInfoByCode(1, 10)},
        {"another thread that has not failed",
         [&] {
             QString told;
             // A thread without any failure is told an empty text, although the starting thread
             // has one kept.
             std::thread other([&] { told = controller.GetErrorInfo(); });
             other.join();
             return told;
         },
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The failure first, then its text: the text belongs to the failure that was last when it
        // was kept, so the other way round it would already be out of date.
        Zezoz::Error::SetLastError(0, 53);
        ViewBroker::CErrorInfo::SetErrorInfo(imported);
        EXPECT_EQ(c.later().toStdString(), c.expected.toStdString());
    }
    // Both the kept text and the last error stay with the thread, so both are cleared.
    ViewBroker::CErrorInfo::ClearErrorInfo();
    Zezoz::Error::SetLastError(0, 0);
}
