// The run-time libraries: loading from the library's folder, the plug-in
// configuration, start values, the stop order and the local address that
// sessions bind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "StreamFixture.h"

using namespace sgwtest;

namespace {

// Checks how the client loads, starts, stops and reloads its run-time libraries by comparing
// recorded calls and log text with exact expectations. The fixture's SetUp does the start, so a
// test begins with a running client and the calls of that start already recorded. Tests on this
// class use the fixture's own folder, while those on LaidOutFolder fill one through LayOut first
// and so decide what can load. CallRecorder numbers the calls of the libraries in one sequence,
// which lets a test order them across libraries. It is cleared before a step whose calls are
// compared on their own.
class RunTimeLibraries : public StreamFixture
{
protected:
    void TearDown() override
    {
        StreamFixture::TearDown();
        // Start values outlive a stop; the next test starts from the defaults.
        std::lock_guard<std::mutex> lock(sgw::State().settingsMutex);
        const uint16_t defaults[4] = {35000, 2000, 35000, 2000};
        std::memcpy(sgw::State().startValues, defaults, sizeof(defaults));
    }
};

// A library folder of the test's own, laid out before the start.
class LaidOutFolder : public StreamFixture
{
protected:
    // Ends with a slash because configured names are appended to it directly, as the log checks
    // below do.
    std::string Folder() const override { return m_root.path() + "/lib/"; }
    // The name is relative to m_root, not to lib, so a link can also be placed outside the library
    // folder.
    void Link(const std::string &target, const std::string &name)
    {
        EXPECT_EQ(0, ::symlink(target.c_str(), (m_root.path() + "/" + name).c_str())) << name;
    }
    void SetUp() override
    {
        // A fatal check: without the folder SetUp returns here, and neither LayOut nor the
        // fixture's start runs.
        ASSERT_EQ(0, ::mkdir((m_root.path() + "/lib").c_str(), 0700));
        LayOut();
        // Has to come last, since the start reads the folder and would miss whatever is laid out
        // after it.
        StreamFixture::SetUp();
    }
    virtual void LayOut() = 0;

    sgwtest::TempDir m_root;
};

class WithoutConfiguration : public LaidOutFolder
{
protected:
    void LayOut() override
    {
        // The two libraries are linked, but neither a plug-in nor a configuration file, so the
        // start finds no device plug-in to load.
        Link(sgwtest::LibDir() + kTaplineFile, std::string("lib/") + kTaplineFile);
        Link(sgwtest::LibDir() + kPlayLibFile, std::string("lib/") + kPlayLibFile);
    }
};

class ConfiguredPlugIns : public LaidOutFolder
{
protected:
    void LayOut() override
    {
        const std::string ro8 = sgwtest::LibDir() + "plugins/ro8/libro8.so";
        Link(sgwtest::LibDir() + "plugins", "lib/plugins");
        Link(ro8, "lib/x.so"); // no "/" in its configured name: never loaded
        Link(ro8, "x.so");     // outside the folder
        // Entries a to d each try to reach a copy of ro8 in a way that must not work: a bare name,
        // a step up, an absolute path, and a step up hidden behind a subfolder. The id orra
        // appears twice, with the usable path second, and ro8 names a file that is not there.
        WriteAll(m_root / "lib/device_plugins_config.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Plugins>\n"
                 "<Plugin id=\"a\">x.so</Plugin>\n"
                 "<Plugin id=\"b\">../x.so</Plugin>\n"
                 "<Plugin id=\"c\">" + m_root.path() + "/x.so</Plugin>\n"
                 "<Plugin id=\"d\">plugins/../../x.so</Plugin>\n"
                 "<Plugin id=\"orra\">missing/liborra.so</Plugin>\n"
                 "<Plugin id=\"orra\">plugins/orra/liborra.so</Plugin>\n"
                 "<Plugin id=\"ro8\">gone/libro8.so</Plugin>\n"
                 "</Plugins>\n");
    }
};

class NoLibraries : public LaidOutFolder
{
protected:
    void LayOut() override {}
};

} // namespace

TEST_F(RunTimeLibraries, LoadedAndStartedWithTheStartValues)
{
    // The fixture's start: plug-ins in id order, then the stream client and
    // the play library are started.
    EXPECT_EQ(Strings{"Tapline_InitLib(35000, 2000, 35000, 2000)"}, CallsOf("tapline"));
    EXPECT_EQ(Strings{"SPLAY_Init()"}, CallsOf("sgw_player"));
    // The log callback is set before Init, so a plug-in can already log while it initialises.
    EXPECT_EQ((Strings{"DeviceObject_SetLogCB()", "DeviceObject_Init()"}), CallsOf("orra"));
    EXPECT_EQ((Strings{"DeviceObject_SetLogCB()", "DeviceObject_Init()"}), CallsOf("ro8"));
    EXPECT_LT(SequenceOf("orra", "DeviceObject_Init"), SequenceOf("ro8", "DeviceObject_Init"));
    EXPECT_LT(SequenceOf("ro8", "DeviceObject_Init"), SequenceOf("tapline", "Tapline_InitLib"));
    EXPECT_LT(SequenceOf("tapline", "Tapline_InitLib"), SequenceOf("sgw_player", "SPLAY_Init"));
    EXPECT_NE(std::string::npos, LogText().find("0-orra-device plug-in ready"));
    EXPECT_NE(std::string::npos, LogText().find("0-ro8-device plug-in ready"));

    ASSERT_EQ(0, SGW_Fini());
    EXPECT_EQ((Strings{"Tapline_InitLib", "Tapline_FiniLib"}), OperationsOf("tapline"));
    EXPECT_EQ((Strings{"SPLAY_Init", "SPLAY_Fini"}), OperationsOf("sgw_player"));
    EXPECT_EQ("DeviceObject_Fini", OperationsOf("ro8").back());
    // Drops the calls of the first run, so the lists below hold those of the second start alone.
    CallRecorder::Clear();
    SgwInitParam param;
    std::memset(&param, 0, sizeof(param));
    // Four different values show that each reaches its own position in Tapline_InitLib; 65535 is
    // the largest a uint16_t start value can hold.
    param.uValue1 = 1;
    param.uValue2 = 2;
    param.uValue3 = 65535;
    param.uValue4 = 4;
    ASSERT_EQ(0, SGW_InitEx(&param));
    EXPECT_EQ(Strings{"Tapline_InitLib(1, 2, 65535, 4)"}, CallsOf("tapline"));
    EXPECT_EQ((Strings{"DeviceObject_SetLogCB()", "DeviceObject_Init()"}), CallsOf("orra"));
    ASSERT_EQ(0, SGW_Fini());
    CallRecorder::Clear();
    ASSERT_EQ(0, SGW_Init()); // the values of SGW_InitEx stay
    EXPECT_EQ(Strings{"Tapline_InitLib(1, 2, 65535, 4)"}, CallsOf("tapline"));
}

TEST_F(RunTimeLibraries, FiniStopsEverySessionBeforeTheLibrariesGoAndInitLoadsThemAgain)
{
    const int login = Login();
    SgwStreamRequest live = Request("CAM1", 21);
    ASSERT_GE(SGW_StartStream(login, &live), 0);
    SgwDeviceStreamRequest device = DeviceRequest("10.0.0.5", 20001, 22);
    ASSERT_GE(SGW_StartDeviceStream(&device), 0);
    // Has no third argument, unlike the other two, and takes no play port: three sessions run, but
    // SPLAY_Stop and SPLAY_FreePlayHandle are expected twice.
    SgwDeviceStreamRequest other = DeviceRequest("10.0.0.6", 100);
    ASSERT_GE(SGW_StartDeviceStream(&other), 0);
    // Three sessions with 4 deliveries each, the number awaited for the single stream at the end.
    // Waiting before Clear keeps late data calls out of the exact lists below.
    ASSERT_TRUE(m_sink.WaitFor(12));
    ASSERT_TRUE(CallRecorder::WaitFor("sgw_player", "SPLAY_InputStreamData", 6));
    CallRecorder::Clear();

    ASSERT_EQ(0, SGW_Fini());
    EXPECT_EQ((Strings{"Tapline_StopStream", "Tapline_DestroySession", "Tapline_FiniLib"}), OperationsOf("tapline"));
    EXPECT_EQ((Strings{"DeviceObject_StopStream", "DeviceObject_DestroyInstance", "DeviceObject_Fini"}),
              OperationsOf("orra"));
    EXPECT_EQ((Strings{"DeviceObject_StopStream", "DeviceObject_DestroyInstance", "DeviceObject_Fini"}),
              OperationsOf("ro8"));
    EXPECT_EQ((Strings{"SPLAY_Stop", "SPLAY_FreePlayHandle", "SPLAY_Stop", "SPLAY_FreePlayHandle", "SPLAY_Fini"}),
              OperationsOf("sgw_player"));
    // Every session is gone before the first library is finished.
    const uint64_t firstFini = SequenceOf("tapline", "Tapline_FiniLib");
    for (const CallRecorder::Call &c : CallRecorder::Calls()) {
        if (c.operation.find("Stop") != std::string::npos || c.operation.find("Destroy") != std::string::npos ||
            c.operation == "SPLAY_FreePlayHandle") {
            EXPECT_LT(c.sequence, firstFini) << c.operation;
        }
    }
    // The stop order is not the start order reversed: plug-ins start first and are also finished
    // last, after tapline and the play library.
    EXPECT_LT(SequenceOf("tapline", "Tapline_FiniLib"), SequenceOf("sgw_player", "SPLAY_Fini"));
    EXPECT_LT(SequenceOf("sgw_player", "SPLAY_Fini"), SequenceOf("orra", "DeviceObject_Fini"));
    EXPECT_TRUE(m_vtdu.WaitForAllClosed());

    CallRecorder::Clear();
    ASSERT_EQ(0, SGW_Init());
    EXPECT_EQ(Strings{"Tapline_InitLib"}, OperationsOf("tapline"));
    EXPECT_EQ(Strings{"SPLAY_Init"}, OperationsOf("sgw_player"));
    EXPECT_EQ((Strings{"DeviceObject_SetLogCB", "DeviceObject_Init"}), OperationsOf("orra"));
    // A fresh sink, because m_sink has already counted the deliveries of the first run and its
    // wait would return at once.
    sgwtest::HostSink again;
    live.uUser = again.User();
    const int relogin = Login();
    const int handle = SGW_StartStream(relogin, &live);
    ASSERT_GE(handle, 0) << LogText();
    ASSERT_TRUE(again.WaitFor(4));
    EXPECT_EQ(0, SGW_StopStream(relogin, handle));
}

TEST_F(RunTimeLibraries, LocalAddressOfTheNextLoginOnUntilAnyLogout)
{
    const int first = Login();
    ASSERT_EQ(0, SGW_BindLocalIP("127.0.0.1"));
    // Runs one gateway and one device stream and returns the second operation of each library: the
    // bind if an address is in force, otherwise the start of the stream. Both are stopped again,
    // but their calls stay recorded until the next run, so the checks after it can read the
    // arguments.
    auto start = [&](int login) {
        CallRecorder::Clear();
        SgwStreamRequest live = Request("CAM1");
        const int handle = SGW_StartStream(login, &live);
        EXPECT_GE(handle, 0);
        SgwDeviceStreamRequest device = DeviceRequest("10.0.0.5", 20001);
        const int direct = SGW_StartDeviceStream(&device);
        EXPECT_GE(direct, 0);
        const Strings bound = {OperationsOf("tapline")[1], OperationsOf("orra")[1]};
        EXPECT_EQ(0, SGW_StopStream(login, handle));
        EXPECT_EQ(0, SGW_StopDeviceStream(direct));
        return bound;
    };
    EXPECT_EQ((Strings{"Tapline_StartStream", "DeviceObject_StartStream"}), start(first)); // staged only
    // This login puts the staged address into force, and streams of the first login then bind it
    // too.
    const int second = Login();
    EXPECT_EQ((Strings{"Tapline_BindLocalIP", "DeviceObject_SetLocalIP"}), start(first)); // every session's
    EXPECT_EQ("\"127.0.0.1\", 1)", AfterInstance(CallsOf("orra")[1]));
    EXPECT_EQ("\"127.0.0.1\")", AfterInstance(CallsOf("tapline")[1]));
    // Ends the address for the first login as well, although that one stays logged in.
    EXPECT_EQ(0, SGW_Logout(second));
    EXPECT_EQ((Strings{"Tapline_StartStream", "DeviceObject_StartStream"}), start(first));

    // The plug-ins' field holds 15 characters and a zero.
    ASSERT_EQ(0, SGW_BindLocalIP("123456789012345678901234"));
    Login();
    start(first);
    EXPECT_EQ("\"123456789012345\", 1)", AfterInstance(CallsOf("orra")[1]));
    EXPECT_EQ("\"123456789012345678901234\")", AfterInstance(CallsOf("tapline")[1]));
}

TEST_F(WithoutConfiguration, GatewayStreamsWorkAndDeviceStreamsFail)
{
    EXPECT_TRUE(CallsOf("orra").empty());
    EXPECT_TRUE(CallsOf("ro8").empty());
    const int login = Login();
    SgwStreamRequest live = Request("CAM1", 3);
    const int handle = SGW_StartStream(login, &live);
    ASSERT_GE(handle, 0) << LogText();
    ASSERT_TRUE(m_sink.WaitFor(4));
    EXPECT_EQ(0, SGW_StopStream(login, handle));

    SgwDeviceStreamRequest device = DeviceRequest("10.0.0.5", 20001);
    EXPECT_EQ(-1, SGW_StartDeviceStream(&device));
    EXPECT_EQ(-1, SGW_GetLastError()); // no plug-in to tell why
    // Login and camera are those of the stream that just ran; with the top bit of the override
    // set, the start fails while no plug-in is loaded.
    live.iTransmitOverride = int32_t(0x80000000u);
    EXPECT_EQ(-1, SGW_StartStream(login, &live));
    EXPECT_TRUE(CallsOf("orra").empty());
}

TEST_F(ConfiguredPlugIns, OnlyNamesInsideTheFolderLoadAndTheLaterOfTwoIdsCounts)
{
    // One SetLogCB and one Init, although the id is listed twice.
    EXPECT_EQ((Strings{"DeviceObject_SetLogCB", "DeviceObject_Init"}), OperationsOf("orra"));
    EXPECT_TRUE(CallsOf("ro8").empty());
    const std::string log = LogText();
    const std::string lib = Folder();
    // The refused path is the folder followed by the configured name, even for the absolute one,
    // which therefore appears after the folder's own path.
    for (const std::string &refused : {lib + "../x.so", lib + m_root.path() + "/x.so", lib + "plugins/../../x.so"})
        EXPECT_NE(std::string::npos, log.find("LoadDeviceSDK:" + refused + " fail, errcrcode:22!")) << refused;
    EXPECT_NE(std::string::npos, log.find("LoadDeviceSDK:" + lib + "gone/libro8.so fail, errcrcode:"));
    // The bare name and the earlier orra entry leave no trace in the log: they are passed over
    // without a load attempt, not tried and failed.
    EXPECT_EQ(std::string::npos, log.find(lib + "x.so"));
    EXPECT_EQ(std::string::npos, log.find("missing/liborra.so"));

    SgwDeviceStreamRequest orra = DeviceRequest("10.0.0.5", 20001);
    const int handle = SGW_StartDeviceStream(&orra);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(0, SGW_StopDeviceStream(handle));
    // The plug-in file exists under plugins/ro8, but its entry points elsewhere, so a device that
    // needs it gets no stream.
    SgwDeviceStreamRequest ro8 = DeviceRequest("10.0.0.6", 100);
    EXPECT_EQ(-1, SGW_StartDeviceStream(&ro8));
    EXPECT_EQ(-1, SGW_GetLastError());
}

TEST_F(NoLibraries, StartsAndStreamsFailWithTheirCodes)
{
    // The fixture's start went through with an empty folder; each missing library costs a log
    // line, and login still works.
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("LoadPlaySDK libsgw_player.so fail, errcrcode:"));
    EXPECT_NE(std::string::npos, log.find("LoadVtduSDK libtapline.so fail, errcrcode:"));
    const int login = Login();
    SgwStreamRequest live = Request("CAM1", 3);
    EXPECT_EQ(-1, SGW_StartStream(login, &live));
    EXPECT_EQ(SGW_ERR_STREAM_SESSION_FAIL, SGW_GetLastError());
    // Stopping succeeds even though no library was loaded.
    EXPECT_EQ(0, SGW_Fini());
}
