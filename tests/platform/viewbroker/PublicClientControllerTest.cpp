#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "callrecorder/CallRecorder.h"
#include "viewbroker/PublicClientController.h"

using ViewBroker::CPublicClientController;

TEST(PublicClientControllerTest, StopVoiceTalkFromManyThreadsIsRecorded)
{
    ASSERT_EQ(CPublicClientController::Instance(), nullptr);
    CPublicClientController *controller = CPublicClientController::CreateInstance();
    CallRecorder::Clear();

    std::vector<std::thread> threads;
    for (long t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (long i = 0; i < 50; ++i)
                CPublicClientController::Instance()->StopVoiceTalkByUserID(t * 100 + i, i % 2 == 0);
        });
    for (std::thread &t : threads)
        t.join();

    std::vector<std::pair<long, bool>> stopped = controller->GetStoppedVoiceTalks();
    ASSERT_EQ(stopped.size(), 200u);
    std::sort(stopped.begin(), stopped.end());
    EXPECT_EQ(stopped.front(), std::make_pair(0L, true));
    EXPECT_EQ(stopped.back(), std::make_pair(349L, false));
    EXPECT_EQ(CallRecorder::Calls("ViewBroker").size(), 200u);

    CallRecorder::Clear();
    controller->StopVoiceTalkByUserID(5, true);
    EXPECT_EQ(CallRecorder::Texts(),
              std::vector<std::string>{"ViewBroker CPublicClientController::StopVoiceTalkByUserID(5, true)"});
    CPublicClientController::DeleteInstance();
    EXPECT_EQ(CPublicClientController::Instance(), nullptr);
}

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
    EXPECT_EQ((std::vector<std::string>{"prev", "next", "cycling"}), heard);
    controller->MWExitFullScreen();
    EXPECT_EQ(CallRecorder::Texts(), std::vector<std::string>{"ViewBroker CPublicClientController::MWExitFullScreen()"});
    CPublicClientController::DeleteInstance();
}
