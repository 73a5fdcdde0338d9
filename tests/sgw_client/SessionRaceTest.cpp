// Host threads that stop one stream or playback at the same moment, and
// controls that run while it stops: one stop stops it, the others answer as
// for a stopped session, and nothing of the session is used twice or after
// it went.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LongConnSupport.h"
#include "StreamFixture.h"
#include "sgwdevplugins/DevPluginTest.h"
#include "sgwplayer/SgwPlayerTest.h"
#include "tapline/TaplineTest.h"

using namespace sgwtest;

namespace {

// Lets the threads of one round go at the same moment.
class StartLine
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_go; });
    }
    void Go()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_go = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_go = false;
};

// One kind of session: how it starts and stops, what a stop of a stopped
// session leaves, the controls run against the stop and the codes a
// control may leave once the session is stopped.
struct Kind
{
    std::string name;
    std::function<int()> start;
    std::function<int(int)> stop;
    int stoppedError;
    std::vector<std::function<int(int)>> controls;
    std::set<int> controlErrors;
    // The component that runs the session and its stop operation.
    std::string component;
    std::string stopOperation;
};

class SessionRace : public StreamFixture
{
protected:
    std::vector<Kind> Kinds(int login)
    {
        auto pause = [](int h) { return SGW_PausePlayBack(h); };
        auto seek = [](int h) { return SGW_SeekPlayBackByRelTime(h, 1, 2); };
        auto getParam = [](int h) {
            SgwVideoParam p{};
            return SGW_GetVideoParam(h, &p);
        };
        auto setParam = [](int h) {
            const SgwVideoParam p{1, 2, 3, 4};
            return SGW_SetVideoParam(h, &p);
        };
        const std::set<int> playBackErrors{SGW_ERR_PLAYBACK_HANDLE_NOEXIST};
        const std::set<int> paramErrors{SGW_ERR_VIDEO_PARAM_HANDLE};
        return {
            {"gateway stream",
             [this, login] {
                 SgwStreamRequest r = Request("CAM1", 3);
                 return SGW_StartStream(login, &r);
             },
             [login](int h) { return SGW_StopStream(login, h); }, SGW_ERR_PARA_INVALID, {getParam, setParam},
             paramErrors, "tapline", "Tapline_StopStream"},
            {"device stream",
             [this] {
                 SgwDeviceStreamRequest r = DeviceRequest("10.0.0.5", 20001, 3);
                 return SGW_StartDeviceStream(&r);
             },
             [](int h) { return SGW_StopDeviceStream(h); }, SGW_ERR_PARA_INVALID, {pause, getParam},
             {SGW_ERR_PLAYBACK_HANDLE_NOEXIST, SGW_ERR_VIDEO_PARAM_HANDLE}, "orra", "DeviceObject_StopStream"},
            {"gateway playback", [this, login] { return PlayBack(login, "CAM1"); },
             [](int h) { return SGW_StopPlayBack(h); }, SGW_ERR_PLAYBACK_HANDLE_NOEXIST, {pause, seek},
             playBackErrors, "tapline", "Tapline_StopStream"},
            {"device playback", [this, login] { return PlayBack(login, "CAM2"); },
             [](int h) { return SGW_StopPlayBack(h); }, SGW_ERR_PLAYBACK_HANDLE_NOEXIST, {pause, seek},
             playBackErrors, "orra", "DeviceObject_StopPlayBack"},
        };
    }

    int PlayBack(int login, const std::string &camera)
    {
        SgwPlayBackRequest r;
        std::memset(&r, 0, sizeof(r));
        SetText(r.szCameraIndexCode, camera);
        r.hPlayWnd = 3;
        r.pfnDataEx = HostSink::Ex;
        r.uUser = m_sink.User();
        r.stBeginTime = SgwTime{2024, 3, 5, 6, 7, 8, 0};
        r.stEndTime = SgwTime{2024, 3, 5, 7, 0, 0, 0};
        return SGW_StartPlayBackEx(login, &r);
    }
};

size_t CountOf(const std::string &component, const std::string &operation)
{
    const std::vector<std::string> ops = OperationsOf(component);
    return static_cast<size_t>(std::count(ops.begin(), ops.end(), operation));
}

} // namespace

TEST_F(SessionRace, TwoStopsAndControlsAgainstAStop)
{
    const int login = Login();
    StandIn tapline(Tapline());
    StandIn player(Player());
    StandIn orra(Plugin("orra"));
    auto ports = player.Get<decltype(&SplayTest_PortCount)>("SplayTest_PortCount");
    for (const Kind &kind : Kinds(login)) {
        SCOPED_TRACE(kind.name);
        for (int round = 0; round < 20; ++round) {
            const int handle = kind.start();
            ASSERT_GE(handle, 0) << LogText();
            // Its data run: the play port is taken.
            ASSERT_TRUE(WaitUntil([&] { return ports() == 1; }));
            CallRecorder::Clear();

            StartLine line;
            int stops[2] = {1, 1};
            int stopErrors[2] = {0, 0};
            std::atomic<int> stopped{0};
            std::vector<std::vector<std::pair<int, int>>> controlled(kind.controls.size());
            std::vector<std::thread> threads;
            for (int i = 0; i < 2; ++i) {
                threads.emplace_back([&, i] {
                    line.Wait();
                    stops[i] = kind.stop(handle);
                    stopErrors[i] = SGW_GetLastError();
                    ++stopped;
                });
            }
            for (size_t c = 0; c < kind.controls.size(); ++c) {
                threads.emplace_back([&, c] {
                    line.Wait();
                    // Until the session is gone for this control too: at the
                    // latest the first call after both stops returned fails.
                    for (;;) {
                        const bool afterStops = stopped == 2;
                        const int result = kind.controls[c](handle);
                        const int error = SGW_GetLastError();
                        controlled[c].emplace_back(result, error);
                        if (result != 0 || afterStops)
                            break;
                    }
                });
            }
            line.Go();
            for (std::thread &t : threads)
                t.join();

            // One stop stopped it; the other found it stopped.
            EXPECT_EQ(1, (stops[0] == 0) + (stops[1] == 0)) << stops[0] << " " << stops[1];
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(stops[i] == 0 ? 0 : kind.stoppedError, stopErrors[i]);
            }
            for (const auto &calls : controlled) {
                ASSERT_FALSE(calls.empty());
                for (size_t k = 0; k + 1 < calls.size(); ++k)
                    EXPECT_EQ(std::make_pair(0, 0), calls[k]);
                EXPECT_EQ(-1, calls.back().first);
                EXPECT_EQ(1u, kind.controlErrors.count(calls.back().second)) << calls.back().second;
            }
            // What ran the session was stopped, and its play port freed, once.
            EXPECT_EQ(1u, CountOf(kind.component, kind.stopOperation));
            EXPECT_EQ(1u, CountOf("sgw_player", "SPLAY_FreePlayHandle"));
            EXPECT_EQ(kind.stop(handle), -1);
            EXPECT_EQ(kind.stoppedError, SGW_GetLastError());
        }
        EXPECT_EQ(0, tapline.Get<decltype(&TaplineTest_SessionCount)>("TaplineTest_SessionCount")());
        EXPECT_EQ(0, ports());
        EXPECT_EQ(0, orra.Get<decltype(&DevPluginTest_InstanceCount)>("DevPluginTest_InstanceCount")());
    }
}
