// DisplayRender's exports over the port table, driven through scripted
// renderers and a test sibling library.
#include "DisplayRender/DisplayPort.h"
#include "DisplayRender/DisplayRender.h"
#include "DisplayRender/DisplayRenderGlobals.h"
#include "ScriptedRenderer.h"
#include "winshim/Module.h"
#include "winshim/Process.h"
#include "winshim/SysInfo.h"
#include "winshim/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <set>
#include <thread>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Reaches the private fields of a port, so that tests can check state no export returns and set up
// states no export can produce.
struct CDisplayPortTestPeer {
    static CDisplayPort *Port(DR_PORT handle)
    {
        // Looks the port up by slot and by the full handle. The accessors below use the result
        // directly, so they may be called only with the handle of a live port.
        return DisplayPortTable().Get(CDisplayPortTable::IndexOfHandle(handle), handle);
    }
    static int32_t FrameWidth(DR_PORT h) { return Port(h)->m_frameWidth; }
    static int32_t FrameHeight(DR_PORT h) { return Port(h)->m_frameHeight; }
    static int32_t RendererType(DR_PORT h) { return Port(h)->m_rendererType; }
    static uint32_t FormatFlags(DR_PORT h) { return Port(h)->m_formatFlags; }
    static uint32_t SiblingPort(DR_PORT h) { return Port(h)->m_siblingPort; }
    // Lets a test take away the sibling's port number, and put it back, while the port stays
    // delegated.
    static void SetSiblingPort(DR_PORT h, uint32_t value) { Port(h)->m_siblingPort = value; }
    // Makes a single sibling entry missing after a successful bind, which loading a library cannot
    // produce: one that lacks an entry is not bound at all.
    static void ClearSiblingCreateRegion(DR_PORT h) { Port(h)->m_sibling.createRegion = nullptr; }
    static bool Delegated(DR_PORT h) { return Port(h)->m_delegated != 0; }
};
using Peer = CDisplayPortTestPeer;

namespace {

// Stands for a picture of any size, even 9999 by 9999. This works only because the scripted
// renderer does not read the pixels; it must not be given to one that does.
const uint8_t kFrame[16] = {};
// Parameter values are passed by address, and this byte switches a parameter on.
const uint8_t kOne = 1;

// Gives each test a renderer factory that records calls instead of drawing, and undoes the
// process-wide settings afterwards. Tests compare the recorded calls with a list, so they empty
// the log before the part they check.
class DisplayPortTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A handle that a test has already destroyed is harmless here: destroying it again answers
        // 0, even when its slot has a new port.
        for (DR_PORT h : m_ports)
            DR_DestroyPort(h);
        // The system version, memory counters, module name and windows are global, so a setting
        // left behind would change the tests that follow.
        winshim::testing::ResetSystemVersion();
        winshim::testing::SetProcessMemory(std::nullopt);
        winshim::testing::SetProcessMemoryFailure(false);
        winshim::testing::SetModuleFileNameOverride("");
        winshim::testing::ResetWindows();
    }

    DR_PORT Open()
    {
        const DR_PORT h = DR_CreatePort();
        EXPECT_NE(h, 0u);
        // Remembered for TearDown. Tests that need slot 0 again within one test call DR_CreatePort
        // and DR_DestroyPort themselves.
        m_ports.push_back(h);
        return h;
    }

    // A port with a scripted renderer of the type and region 0.
    DR_PORT OpenWithRenderer(int32_t type, uint32_t flags = 1)
    {
        const DR_PORT h = Open();
        EXPECT_EQ(DR_InitPort(h, flags, type, 0), 1);
        EXPECT_EQ(DR_CreateRegion(h, 0, 0), 1);
        // Throws away the calls made while the renderer was created and initialised, so that a
        // test's expected list starts with its own first call.
        script.Take();
        return h;
    }

    // Declared before the factory, which holds a reference to it; members are destroyed in reverse
    // order, so the script outlives the factory.
    RendererScript script;
    ScriptedFactory factory{script};
    std::vector<DR_PORT> m_ports;
};

// --- the port table ---------------------------------------------------------

TEST_F(DisplayPortTest, FiveHundredPortsThenFullAndSlotReuseWithNewToken)
{
    // A set keeps one copy of each value, so a size of 500 also proves that no two handles are
    // equal.
    std::set<DR_PORT> handles;
    for (int i = 0; i < 500; ++i)
        handles.insert(Open());
    EXPECT_EQ(handles.size(), 500u);
    // The 501st port gets 0, the value that stands for no port.
    EXPECT_EQ(DR_CreatePort(), 0u);

    // Slots are filled in order, so the eighth handle belongs to slot 7.
    const DR_PORT seventh = m_ports[7];
    EXPECT_EQ(CDisplayPortTable::IndexOfHandle(seventh), 7);
    EXPECT_EQ(DR_DestroyPort(seventh), 1);
    // A released slot has a state of its own that is distinct from a used one, and the next
    // creation may take it.
    EXPECT_EQ(DisplayPortTable().State(7), CDisplayPortTable::PORT_SLOT_RELEASED);

    // Slot 7 is the only free one, so the new port must land there. Its handle still differs from
    // the old one, which is what lets the table recognise a stale handle.
    const DR_PORT again = DR_CreatePort();
    m_ports.push_back(again);
    EXPECT_EQ(CDisplayPortTable::IndexOfHandle(again), 7);
    EXPECT_NE(again, seventh);
    EXPECT_EQ(DisplayPortTable().State(7), CDisplayPortTable::PORT_SLOT_USED);
    // The stale handle never reaches the new port in its slot.
    EXPECT_EQ(DR_CreateRegion(seventh, 0, 0), 0);
    // A second destroy through the old handle must not take down the new port in the slot.
    EXPECT_EQ(DR_DestroyPort(seventh), 0);
    EXPECT_EQ(DR_CreateRegion(again, 0, 0), 1);
}

// Calls the exports with four kinds of invalid handle while a live port sits in the stale handle's
// slot. If any call got through, it would change that live port, which is checked at the end.
TEST_F(DisplayPortTest, NullStaleAndForgedHandlesReturnZero)
{
    const DR_PORT stale = DR_CreatePort();
    ASSERT_EQ(DR_DestroyPort(stale), 1);
    const DR_PORT live = Open(); // takes the stale handle's slot
    ASSERT_EQ(CDisplayPortTable::IndexOfHandle(live), CDisplayPortTable::IndexOfHandle(stale));
    // Region 1 serves as the witness: the loop tries to delete it through the invalid handles.
    ASSERT_EQ(DR_CreateRegion(live, 1, 0), 1);
    const RegionRect rect = {0, 1, 0, 1};
    uint32_t record[8] = {1};
    int32_t state = 0;
    // Null, a destroyed handle, all bits set, and the live handle changed by 512, which no
    // creation in this test has returned.
    for (DR_PORT h : {DR_PORT(0), stale, DR_PORT(0xFFFFFFFF), DR_PORT(live + (1u << 9))}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(DR_InitPort(h, 1, 4, 0), 0);
        EXPECT_EQ(DR_InputFrame(h, kFrame, 4, 4, nullptr), 0);
        EXPECT_EQ(DR_InputFrameEx2(h, kFrame, 4, 4, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(DR_CreateRegion(h, 2, 0), 0);
        EXPECT_EQ(DR_DeleteRegion(h, 1), 0);
        EXPECT_EQ(DR_ShowRegion(h, 1, 42), 0);
        EXPECT_EQ(DR_SetRegionRects(h, 1, &rect, nullptr), 0);
        EXPECT_EQ(DR_SetParam(h, DR_PARAM_EXTERNAL_DEVICE, &kOne), 0);
        EXPECT_EQ(DR_QueryDriverInfo(h, record), 0);
        EXPECT_EQ(DR_GetDeviceState(h, 0, &state), 0);
        EXPECT_EQ(DR_DrawRect(h, &rect, nullptr, 1), 0);
        EXPECT_EQ(DR_ReservedDraw(h, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(DR_DrawReservedB(h, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(DR_DestroyPort(h), 0);
    }
    // The live port kept its region.
    EXPECT_EQ(DR_CreateRegion(live, 1, 0), 0);
    EXPECT_EQ(DR_DeleteRegion(live, 1), 1);
}

// Eight threads create, use and destroy ports while trying handles that the others have just
// destroyed. Calls on a thread's own port must succeed, and calls through old handles must add
// nothing to the shared count.
TEST_F(DisplayPortTest, CreateDestroyStormWithStaleHandlesOnSeveralThreads)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    std::atomic<int> staleAnswered{0};
    // One place for each thread; 0 means that the thread has destroyed nothing yet, which works
    // because 0 is not a valid handle.
    std::atomic<uint32_t> lastDestroyed[kThreads] = {};
    auto worker = [&](int id) {
        for (int i = 0; i < kRounds; ++i) {
            const DR_PORT h = DR_CreatePort();
            if (h == 0)
                continue; // the table may be momentarily full of others' ports
            EXPECT_EQ(DR_CreateRegion(h, 3, 0), 1);
            // Type 4 makes no renderer, so the threads do not meet in the recorded script.
            EXPECT_EQ(DR_InitPort(h, 1, 4, 0), 1);
            EXPECT_EQ(DR_ShowRegion(h, 3, 7), 1); // type 4 shows without drawing
            EXPECT_EQ(DR_DestroyPort(h), 1);
            // Stored only after the destroy has returned. Storing it earlier would let other
            // threads call into a port that is still alive and be counted as failures.
            lastDestroyed[id].store(h);
            // Handles destroyed by other threads, whose slots are being reused.
            for (int t = 0; t < kThreads; ++t) {
                // Read once, so that the test for 0 and the four calls below use the same handle
                // even if its owner stores another meanwhile.
                const DR_PORT old = lastDestroyed[t].load();
                if (old == 0)
                    continue;
                // A stale handle gets 0 from each of these calls, so a nonzero sum means that one
                // of them reached a live port.
                staleAnswered += DR_CreateRegion(old, 5, 0) + DR_ShowRegion(old, 3, 7) +
                                 DR_SetParam(old, DR_PARAM_EXTERNAL_DEVICE, &kOne) + DR_DestroyPort(old);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    // All threads must have ended before the counter and the table are looked at.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(staleAnswered.load(), 0);
    // Every slot is empty again: the next port takes slot 0.
    EXPECT_EQ(CDisplayPortTable::IndexOfHandle(Open()), 0);
}

// Creation is refused when either memory counter reaches the limit or when the counters cannot be
// read.
TEST_F(DisplayPortTest, MemoryGateRefusesCreationAndUsesNoSlot)
{
    const size_t limit = static_cast<size_t>(kPortCreateMemoryLimit);
    // Only the second counter is at the limit and the first is far below, so each counter is shown
    // to refuse without the other.
    winshim::testing::SetProcessMemory(winshim::testing::MemoryCounters{1u << 20, limit});
    EXPECT_EQ(DR_CreatePort(), 0u); // pagefile usage at the limit
    winshim::testing::SetProcessMemory(winshim::testing::MemoryCounters{limit, 1u << 20});
    EXPECT_EQ(DR_CreatePort(), 0u); // working set at the limit
    // Removes the preset counters before the failure is switched on, so that the next refusal
    // comes from the failed query and not from their values.
    winshim::testing::SetProcessMemory(std::nullopt);
    winshim::testing::SetProcessMemoryFailure(true);
    EXPECT_EQ(DR_CreatePort(), 0u); // counters unreadable
    winshim::testing::SetProcessMemoryFailure(false);
    // One byte under the limit on both counters is enough to pass. Slot 0 shows that the three
    // refused attempts used no slot.
    winshim::testing::SetProcessMemory(winshim::testing::MemoryCounters{limit - 1, limit - 1});
    EXPECT_EQ(CDisplayPortTable::IndexOfHandle(Open()), 0);
}

// --- renderer choice ----------------------------------------------------------

struct ChoiceCase {
    const char *name;
    winshim::DWORD major, minor;
    // Makes the version query itself fail, in which case the numbers in major and minor do not
    // count.
    bool versionFails;
    // The answer scripted for the Direct3D renderer's Init; 0 makes it fail.
    int32_t d3dInit;
    // The complete list of calls, in order, including the release and deletion of a renderer that
    // is given up.
    std::vector<std::string> expected;
    // The type the port must report afterwards, which is the one chosen and not the 0 that was
    // asked for.
    int32_t type;
};

// With type 0 the port asks for the system version, picks a renderer and, if Direct3D fails to
// initialise, releases it and tries DirectDraw with the same format flags.
TEST_F(DisplayPortTest, AutomaticChoiceBySystemVersionAndFallBack)
{
    const std::vector<ChoiceCase> cases = {
        {"5.1 gives DirectDraw", 5, 1, false, 1, {"make DD port 0", "DD.Init(4)"}, 2},
        {"6.1 tries Direct3D", 6, 1, false, 1, {"make D3D port 0", "D3D.Init(4)"}, 1},
        {"unreadable version tries Direct3D", 5, 0, true, 1, {"make D3D port 0", "D3D.Init(4)"}, 1},
        {"failed Direct3D falls back",
         10,
         0,
         false,
         0,
         {"make D3D port 0", "D3D.Init(4)", "D3D.ReleaseResources", "D3D.~", "make DD port 0", "DD.Init(4)"},
         2},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The version and the scripted answer must be in place before DR_InitPort, which is where
        // the choice is made.
        winshim::testing::SetSystemVersion(c.major, c.minor);
        winshim::testing::SetVersionQueryFails(c.versionFails);
        script.results["D3D.Init"] = c.d3dInit;
        // Created directly and destroyed at the end of the round, so that each case gets slot 0
        // again, as the "port 0" in the expected calls requires.
        const DR_PORT h = DR_CreatePort();
        EXPECT_EQ(DR_InitPort(h, 4, 0, 0), 1);
        EXPECT_EQ(script.Take(), c.expected);
        EXPECT_EQ(Peer::RendererType(h), c.type);
        EXPECT_EQ(Peer::FormatFlags(h), 4u);
        DR_DestroyPort(h);
        // Discards the calls made by destroying the port, which would otherwise appear in the next
        // case's list.
        script.Take();
    }
}

// Walks through the ways initialising can fail and what each leaves behind: whether the port can
// be tried again depends on whether a renderer stayed attached.
TEST_F(DisplayPortTest, InitPortRulesAndFailures)
{
    // Format flags 0: refused, nothing made.
    DR_PORT h = Open();
    EXPECT_EQ(DR_InitPort(h, 0, 1, 0), 0);
    EXPECT_TRUE(script.Take().empty());

    // Direct3D whose Init fails is released and deleted; a later try may succeed.
    script.results["D3D.Init"] = 0;
    EXPECT_EQ(DR_InitPort(h, 1, 1, 0), 0);
    EXPECT_THAT(script.Take(), ElementsAre("make D3D port 0", "D3D.Init(1)", "D3D.ReleaseResources", "D3D.~"));
    script.results["D3D.Init"] = 1;
    EXPECT_EQ(DR_InitPort(h, 1, 1, 0), 1);
    // The second call is refused before anything is made: the list below holds one creation and
    // one Init.
    EXPECT_EQ(DR_InitPort(h, 1, 1, 0), 0); // initialised once
    EXPECT_THAT(script.Take(), ElementsAre("make D3D port 0", "D3D.Init(1)"));

    // DirectDraw whose Init fails stays attached: the port is not initialised again.
    DR_PORT dd = Open();
    script.results["DD.Init"] = 0;
    EXPECT_EQ(DR_InitPort(dd, 1, 2, 0), 0);
    // Also 0, but for another reason: the first call's renderer is still attached, so no second
    // Init appears in the list.
    EXPECT_EQ(DR_InitPort(dd, 1, 2, 0), 0);
    EXPECT_THAT(script.Take(), ElementsAre("make DD port 1", "DD.Init(1)"));

    // Automatic choice with a Direct3D renderer that cannot be made.
    script.failDirect3D = true;
    DR_PORT a = Open();
    EXPECT_EQ(DR_InitPort(a, 1, 0, 0), 0);

    // Types without a renderer: 4 draws nothing, others are stored as given.
    DR_PORT four = Open();
    EXPECT_EQ(DR_InitPort(four, 2, 4, 0), 1);
    EXPECT_EQ(Peer::RendererType(four), 4);
    EXPECT_EQ(DR_CreateRegion(four, 0, 0), 1);
    EXPECT_EQ(DR_InputFrame(four, kFrame, 4, 4, nullptr), 0); // no renderer
    // Type 4 answers a show with 1 although nothing is drawn and its frame was refused just above.
    EXPECT_EQ(DR_ShowRegion(four, 0, 9), 1);
    DR_PORT seven = Open();
    EXPECT_EQ(DR_InitPort(seven, 2, 7, 0), 1);
    EXPECT_EQ(Peer::RendererType(seven), 7);
    EXPECT_EQ(DR_CreateRegion(seven, 0, 0), 1);
    // Type 7 is stored as well, but a show is refused; only the unrendered type 4 succeeds.
    EXPECT_EQ(DR_ShowRegion(seven, 0, 9), 0);
}

TEST_F(DisplayPortTest, RenderersThatCannotBeMade)
{
    script.failDirect3D = true;
    script.failDirectDraw = true;
    const DR_PORT h = Open();
    EXPECT_EQ(DR_InitPort(h, 1, 1, 0), 0);
    // A second attempt is allowed, because the failed creation above left no renderer attached.
    EXPECT_EQ(DR_InitPort(h, 1, 2, 0), 0);
    // Regions belong to the port, so they can be made without a renderer.
    EXPECT_EQ(DR_CreateRegion(h, 0, 0), 1);
    // Type 2 with no renderer: showing refuses instead of touching one.
    EXPECT_EQ(DR_ShowRegion(h, 0, 9), 0);
    const DR_PORT other = Open();
    EXPECT_EQ(DR_InitPort(other, 1, 0, 0), 0);
    EXPECT_EQ(DR_CreateRegion(other, 0, 0), 1);
    EXPECT_EQ(DR_ShowRegion(other, 0, 9), 0); // type 1 without a renderer
}

// Setting the parameter before initialising makes the port create the other kind of renderer and
// leave it uninitialised, because its device arrives later with a surface.
TEST_F(DisplayPortTest, ExternalDevicePort)
{
    const DR_PORT h = Open();
    EXPECT_EQ(DR_SetParam(h, DR_PARAM_EXTERNAL_DEVICE, &kOne), 1);
    EXPECT_EQ(DR_InitPort(h, 0x100, 1, 0), 1);
    EXPECT_THAT(script.Take(), ElementsAre("make D3Dx port 0")); // not initialised
    // The flags passed were 0x100, yet the port still holds 1.
    EXPECT_EQ(Peer::FormatFlags(h), 1u);                         // not stored
    // Such a port takes neither frames nor ordinary shows; its pictures come through
    // DR_ShowRegionOnSurface.
    EXPECT_EQ(DR_InputFrame(h, kFrame, 4, 4, nullptr), 0);
    EXPECT_EQ(DR_CreateRegion(h, 0, 0), 1);
    EXPECT_EQ(DR_ShowRegion(h, 0, 9), 0);
}

// A region that needs a shader which cannot be built is not drawn. The need arises in two ways:
// the renderer's Init answers 2, or the region was created with a nonzero shader type on a
// Direct3D port.
TEST_F(DisplayPortTest, RegionShadersMakeDirect3DRegionsFail)
{
    script.results["D3D.Init"] = 2; // no default region shaders: every region gets one
    const DR_PORT h = Open();
    // The renderer's 2 still counts as success and reaches the caller as 1.
    ASSERT_EQ(DR_InitPort(h, 1, 1, 0), 1);
    ASSERT_EQ(DR_CreateRegion(h, 0, 0), 1);
    ASSERT_EQ(DR_InputFrame(h, kFrame, 4, 4, nullptr), 1);
    script.Take();
    // The shader cannot be built, so the region is never drawn; the draw that
    // was begun is ended.
    EXPECT_EQ(DR_ShowRegion(h, 0, 9), 0);
    // The missing DrawVideo and Present show that the region was given up, and EndDraw that the
    // begun draw was still closed.
    EXPECT_THAT(script.Take(), ElementsAre("D3D.SetRect(null,1)", "D3D.SetRect(null,0)", "D3D.SetTargetWindow(9)",
                                           "D3D.BeginDraw", "D3D.GetD3DDevice", "D3D.EndDraw"));
    // Device query failure presents and refuses.
    script.results["D3D.GetD3DDevice"] = 0;
    EXPECT_EQ(DR_ShowRegion(h, 0, 9), 0);
    EXPECT_THAT(script.Take(), Contains("D3D.Present(9)"));

    // With default shaders, only a nonzero shader type gives one, and only
    // on a Direct3D port.
    script.results["D3D.Init"] = 1;
    script.results["D3D.GetD3DDevice"] = 1;
    const DR_PORT d3d = OpenWithRenderer(1);
    ASSERT_EQ(DR_InputFrame(d3d, kFrame, 4, 4, nullptr), 1);
    EXPECT_EQ(DR_ShowRegion(d3d, 0, 9), 1);
    // Region 0 was made with shader type 0 and has just been shown. Region 1 differs only in its
    // type 3, and that is what makes it fail.
    ASSERT_EQ(DR_CreateRegion(d3d, 1, 3), 1);
    EXPECT_EQ(DR_ShowRegion(d3d, 1, 9), 0);
    const DR_PORT dd = OpenWithRenderer(2);
    ASSERT_EQ(DR_CreateRegion(dd, 1, 3), 1);
    // The DirectDraw port pays no attention to the shader type.
    EXPECT_EQ(DR_ShowRegion(dd, 1, 9), 1);
}

// Calls the interface through a base pointer and checks which override answered. If the order or
// signature of the virtual methods slipped, another name or argument would appear in the log.
TEST_F(DisplayPortTest, RendererInterfaceAnswersInSlotOrder)
{
    ScriptedRenderer scripted(script, "R");
    CVideoRenderer *r = &scripted;
    DisplayRegion region = {};
    uint32_t record[8] = {};
    int32_t state = 0;
    IDirect3DDevice9 *device = nullptr;
    EXPECT_EQ(r->Init(1), 1);
    EXPECT_EQ(r->InputFrame(kFrame, 2, 2, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(r->Present(1), 1);
    // The reserved methods answer 0 and record nothing, which is why they are missing from the
    // list below.
    EXPECT_EQ(r->Reserved4() + r->Reserved5() + r->Reserved8() + r->Reserved15() + r->Reserved25() +
                  r->Reserved26(),
              0);
    // The numbers differ from call to call, so arguments that got mixed up would show in the log.
    r->SetOption(2);
    r->SetDrawCallback(3, nullptr, 4);
    r->InvokeDrawCallback(&region, 5, 6);
    r->SetDisplayFlag(0);
    r->DrawPolyline(nullptr, 0, 1, nullptr, 1);
    r->DrawRect(nullptr, nullptr, 2);
    r->DrawReservedA(7, 0, 0, 0, 0);
    r->DrawText(nullptr, "t", 1, 1, nullptr, 0);
    r->DrawReservedB(8, 0, 0, 0, 0);
    r->QueryDriverInfo(record);
    r->GetD3DDevice(&device);
    r->AttachExternal(device, nullptr, 9);
    r->DrawVideo();
    r->BeginDraw();
    r->EndDraw();
    r->ReleaseResources();
    r->SetRect(nullptr, 1);
    r->SetTargetWindow(10);
    r->SetParam(11, nullptr);
    r->GetDeviceState(&state);
    r->DrawLine(nullptr, nullptr);
    EXPECT_THAT(script.Take(),
                ElementsAre("R.Init(1)", "R.InputFrame(2x2)", "R.Present(1)", "R.SetOption(2)",
                            "R.SetDrawCallback(3,null,4)", "R.InvokeDrawCallback(5,6)", "R.SetDisplayFlag(0)",
                            "R.DrawPolyline(0,1)", "R.DrawRect(2)", "R.DrawReservedA(7)", "R.DrawText(t)",
                            "R.DrawReservedB(8)", "R.QueryDriverInfo", "R.GetD3DDevice", "R.AttachExternal(9)",
                            "R.DrawVideo", "R.BeginDraw", "R.EndDraw", "R.ReleaseResources", "R.SetRect(null,1)",
                            "R.SetTargetWindow(10)", "R.SetParam(11)", "R.GetDeviceState", "R.DrawLine"));
}

// --- frames and showing ------------------------------------------------------

TEST_F(DisplayPortTest, FrameSizeCheckAndStoredBeforeRendererCheck)
{
    // Without a renderer the frame is refused, yet its size has been stored already, because the
    // size is checked and kept before the renderer is looked for.
    const DR_PORT bare = Open();
    EXPECT_EQ(DR_InputFrame(bare, kFrame, 640, 360, nullptr), 0);
    EXPECT_EQ(Peer::FrameWidth(bare), 640);
    EXPECT_EQ(Peer::FrameHeight(bare), 360);

    const DR_PORT h = OpenWithRenderer(1);
    struct {
        // Width and height must each lie between 1 and 9999; a 10000 on either side is refused.
        int w, h, result;
    } sizes[] = {{0, 480, 0}, {640, 0, 0}, {10000, 2, 0}, {2, 10000, 0}, {9999, 9999, 1}, {2, 2, 1}};
    for (auto s : sizes)
        EXPECT_EQ(DR_InputFrame(h, kFrame, s.w, s.h, nullptr), s.result) << s.w << "x" << s.h;
    // Two entries only: the four bad sizes were stopped by the port and did not reach the
    // renderer.
    EXPECT_THAT(script.Take(), ElementsAre("D3D.InputFrame(9999x9999)", "D3D.InputFrame(2x2)"));
    // A 4:2:0 frame narrower or lower than 2 has no chroma: refused before
    // the renderer; a packed frame of one pixel is taken.
    for (uint32_t flags : {0x1u, 0x2u, 0x4u, 0x100u, 0x8u}) {
        const DR_PORT p = OpenWithRenderer(1, flags);
        // Flag 0x8 is the packed format in the list; the other four are 4:2:0, where a side of 1
        // leaves no chroma sample after halving.
        const int32_t taken = flags == 0x8u ? 1 : 0;
        EXPECT_EQ(DR_InputFrame(p, kFrame, 1, 2, nullptr), taken) << "flags " << flags;
        EXPECT_EQ(DR_InputFrame(p, kFrame, 2, 1, nullptr), taken) << "flags " << flags;
        // Two recorded frames for the packed format and none for the others, which shows that the
        // port refused them and not the renderer.
        EXPECT_EQ(script.Take().size(), taken ? 2u : 0u) << "flags " << flags;
    }
    EXPECT_EQ(DR_InputFrame(h, nullptr, 4, 4, nullptr), 0);

    DR_SUBIMAGE sub = {};
    DR_SOURCE_WINDOW window = {};
    int32_t count = 0;
    EXPECT_EQ(DR_InputFrameEx(h, kFrame, 4, 4, &sub, &count), 1);
    EXPECT_EQ(DR_InputFrameEx2(h, kFrame, 4, 4, &sub, &count, &window), 1);
    // The longer exports pass their extra pointers on: the first adds the sub-images, the second
    // also the source window.
    EXPECT_THAT(script.Take(), ElementsAre("D3D.InputFrame(4x4,subs)", "D3D.InputFrame(4x4,subs,extra)"));
}

// A frame the renderer refuses leaves the port with nothing valid to show, so shows are stopped
// until a later frame is accepted.
TEST_F(DisplayPortTest, RefusedFrameBlocksShowingUntilOneIsTaken)
{
    const DR_PORT h = OpenWithRenderer(1);
    script.results["D3D.InputFrame"] = 2; // anything but exactly 1 is a refusal
    // The caller receives the renderer's 2 unchanged, although the port counts it as a refusal.
    EXPECT_EQ(DR_InputFrame(h, kFrame, 4, 4, nullptr), 2);
    script.Take();
    EXPECT_EQ(DR_ShowRegion(h, 0, 9), 0);
    // The blocked show did not reach the renderer at all.
    EXPECT_TRUE(script.Take().empty());
    script.results["D3D.InputFrame"] = 1;
    EXPECT_EQ(DR_InputFrame(h, kFrame, 4, 4, nullptr), 1);
    EXPECT_EQ(DR_ShowRegion(h, 0, 9), 1);
}

int32_t CountingCallback(uintptr_t user, int32_t, int32_t, void *, int32_t, int32_t)
{
    // The user value is the address of a counter in the test, which must still exist whenever the
    // region is shown.
    ++*reinterpret_cast<int *>(user);
    return 0;
}

// Fixes the order of renderer calls for one show and where it breaks off when a step fails.
TEST_F(DisplayPortTest, Direct3DShowSequenceAndFailures)
{
    const DR_PORT h = OpenWithRenderer(1);
    int calls = 0;
    // Left 0.25 and right 0.75, which the log prints as 0.250000:0.750000.
    const RegionRect src = {0, 1, 0.25f, 0.75f};
    ASSERT_EQ(DR_SetRegionRects(h, 0, &src, nullptr), 1);
    ASSERT_EQ(DR_SetRegionDrawCallback(h, 0, 3, CountingCallback, reinterpret_cast<uintptr_t>(&calls)), 1);
    script.Take();
    script.results["D3D.Present"] = 5;
    // On a Direct3D port the show answers with whatever Present returned.
    EXPECT_EQ(DR_ShowRegion(h, 0, 77), 5);
    // The source (1) and destination (0) are both set on every show, the missing one as null, so a
    // rectangle from another region cannot linger in the renderer. The callback runs after the
    // video and before EndDraw, so that its drawing lands on top.
    EXPECT_THAT(script.Take(),
                ElementsAre("D3D.SetRect(0.250000:0.750000,1)", "D3D.SetRect(null,0)", "D3D.SetTargetWindow(77)",
                            "D3D.BeginDraw", "D3D.DrawVideo", "D3D.InvokeDrawCallback(0,3)", "D3D.EndDraw",
                            "D3D.Present(77)"));
    EXPECT_EQ(calls, 1);

    script.results["D3D.DrawVideo"] = 0;
    EXPECT_EQ(DR_ShowRegion(h, 0, 77), 0);
    // When DrawVideo fails the callback and Present are skipped, but EndDraw still comes, because
    // BeginDraw has succeeded.
    EXPECT_THAT(script.Take(), ElementsAre("D3D.SetRect(0.250000:0.750000,1)", "D3D.SetRect(null,0)",
                                           "D3D.SetTargetWindow(77)", "D3D.BeginDraw", "D3D.DrawVideo",
                                           "D3D.EndDraw"));
    script.results["D3D.SetTargetWindow"] = 0;
    EXPECT_EQ(DR_ShowRegion(h, 0, 77), 0);
    // Failing to set the window stops the show before the draw is begun, so there is nothing to
    // end.
    EXPECT_THAT(script.Take(), Not(Contains("D3D.BeginDraw")));

    EXPECT_EQ(DR_ShowRegion(h, 0, 0), 0);  // null window
    EXPECT_EQ(DR_ShowRegion(h, 1, 77), 0); // missing region
    EXPECT_EQ(DR_ShowRegion(h, 32, 77), 0);
    // The null window, the missing region and the index past 31 were all refused without a call to
    // the renderer.
    EXPECT_TRUE(script.Take().empty());
}

// Unlike Direct3D, a DirectDraw port passes on only the rectangles that are set and then presents;
// no separate draw calls are made.
TEST_F(DisplayPortTest, DirectDrawShowSetsOnlyTheRegionsRectangles)
{
    const DR_PORT h = OpenWithRenderer(2);
    EXPECT_EQ(DR_ShowRegion(h, 0, 5), 1);
    EXPECT_THAT(script.Take(), ElementsAre("DD.Present(5)"));

    RegionRect dst = {0, 0.5f, 0, 0.5f};
    ASSERT_EQ(DR_SetRegionRects(h, 0, nullptr, &dst), 1);
    // Changes the caller's structure after the call. The log still shows 0.500000, so the port
    // does not keep the pointer.
    dst.right = 1; // the port keeps its own copy
    EXPECT_EQ(DR_ShowRegion(h, 0, 5), 1);
    EXPECT_THAT(script.Take(), ElementsAre("DD.SetRect(0.000000:0.500000,0)", "DD.Present(5)"));

    script.results["DD.SetRect"] = 0;
    EXPECT_EQ(DR_ShowRegion(h, 0, 5), 0);
    // A refused rectangle ends the show before Present.
    EXPECT_THAT(script.Take(), ElementsAre("DD.SetRect(0.000000:0.500000,0)"));

    // Both rectangles cleared: whole frame into the whole window.
    EXPECT_EQ(DR_SetRegionRects(h, 0, nullptr, nullptr), 1);
    script.results["DD.Present"] = 9;
    // Present's 9 becomes 1 here, whereas the Direct3D port passed a 5 through.
    EXPECT_EQ(DR_ShowRegion(h, 0, 5), 1);
    EXPECT_THAT(script.Take(), ElementsAre("DD.Present(5)"));
}

TEST_F(DisplayPortTest, DrawCallbackModeIsStoredOnlyForAnExistingRegion)
{
    const DR_PORT h = OpenWithRenderer(1);
    int calls = 0;
    const uintptr_t user = reinterpret_cast<uintptr_t>(&calls);
    ASSERT_EQ(DR_SetRegionDrawCallback(h, 0, 4, CountingCallback, user), 1);
    // Region 5 does not exist: the renderer is still told, the port keeps mode 4.
    script.results["D3D.SetDrawCallback"] = 0;
    EXPECT_EQ(DR_SetRegionDrawCallback(h, 5, 9, CountingCallback, user), 0);
    EXPECT_EQ(DR_SetRegionDrawCallback(h, 32, 9, CountingCallback, user), 0);
    script.Take();
    EXPECT_EQ(DR_ShowRegion(h, 0, 1), 1);
    // Region 0 still has mode 4, so the 9 given with the other region numbers did not replace it.
    EXPECT_THAT(script.Take(), Contains("D3D.InvokeDrawCallback(0,4)"));

    const DR_PORT bare = Open();
    ASSERT_EQ(DR_CreateRegion(bare, 0, 0), 1);
    EXPECT_EQ(DR_SetRegionDrawCallback(bare, 0, 2, CountingCallback, user), 0); // no renderer
}

// Carries the port into the callback and the answers out. The fields start at -1, so a call that
// was not made can be told from one that was refused with 0.
struct DrawProbe {
    DR_PORT port;
    int32_t rect = -1, text = -1, reserved = -1, reservedB = -1, polyline = -1;
    int32_t destroy = -1, deleteRegion = -1, show = -1, fromOtherThread = -1;
};

// Runs in the middle of a show and tries each drawing export, then calls that would destroy or
// re-enter what is being drawn, and finally a draw from another thread.
int32_t DrawingCallback(uintptr_t user, int32_t, int32_t, void *, int32_t, int32_t)
{
    auto *p = reinterpret_cast<DrawProbe *>(user);
    const RegionRect r = {0, 1, 0, 1};
    const DR_POINTF a = {1, 2}, b = {3, 4};
    const DR_POINTF *points[] = {&a, &b};
    p->rect = DR_DrawRect(p->port, &r, nullptr, 2);
    p->text = DR_DrawText(p->port, &r, "cam 1", 8, 16, nullptr, 0);
    p->reserved = DR_ReservedDraw(p->port, 0, 0, 0, 0, 0);
    p->reservedB = DR_DrawReservedB(p->port, 6, 0, 0, 0, 0);
    p->polyline = DR_DrawPolyline(p->port, points, 2, 1, nullptr, 1);
    // Calls that would pull the frame away from the running draw.
    p->destroy = DR_DestroyPort(p->port);
    p->deleteRegion = DR_DeleteRegion(p->port, 0);
    p->show = DR_ShowRegion(p->port, 0, 1);
    // Being inside the callback is a matter of the thread, so this draw must be refused although
    // the show is still running. It also has to answer and not wait for the show, because the join
    // below would then never return.
    std::thread other([p] { p->fromOtherThread = DR_DrawRect(p->port, nullptr, nullptr, 1); });
    other.join();
    return 0;
}

TEST_F(DisplayPortTest, DrawingExportsWorkOnlyInsideTheDrawCallback)
{
    const DR_PORT h = OpenWithRenderer(1);
    // Sets only the port; the other fields keep their -1.
    DrawProbe probe{h};
    // Three different answers, so the checks show that each export returns its own renderer
    // method's result.
    script.results["D3D.DrawRect"] = 11;
    script.results["D3D.DrawText"] = 12;
    script.results["D3D.DrawReservedB"] = 13;
    ASSERT_EQ(DR_SetRegionDrawCallback(h, 0, 0, DrawingCallback, reinterpret_cast<uintptr_t>(&probe)), 1);
    EXPECT_EQ(DR_ShowRegion(h, 0, 1), 1);
    EXPECT_EQ(probe.rect, 11);
    EXPECT_EQ(probe.text, 12);
    EXPECT_EQ(probe.reserved, 1);
    EXPECT_EQ(probe.reservedB, 13);
    EXPECT_EQ(probe.polyline, 1);
    // Destroying, deleting and showing are refused while the draw runs, which keeps the port and
    // its region in place until the callback returns.
    EXPECT_EQ(probe.destroy, 0);
    EXPECT_EQ(probe.deleteRegion, 0);
    EXPECT_EQ(probe.show, 0);
    EXPECT_EQ(probe.fromOtherThread, 0);

    // Outside a draw every drawing export answers 0.
    const RegionRect r = {0, 1, 0, 1};
    EXPECT_EQ(DR_DrawRect(h, &r, nullptr, 1), 0);
    EXPECT_EQ(DR_DrawText(h, &r, "x", 8, 8, nullptr, 0), 0);
    EXPECT_EQ(DR_ReservedDraw(h, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(DR_DrawReservedB(h, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(DR_DrawReservedA(h, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(DR_DrawPolyline(h, nullptr, 0, 0, nullptr, 1), 0);
}

int32_t TextCallback(uintptr_t port, int32_t, int32_t, void *, int32_t, int32_t)
{
    const RegionRect r = {0, 1, 0, 1};
    // The user value is the port's handle itself, so this callback needs no structure of its own.
    DR_DrawText(static_cast<DR_PORT>(port), &r, "label", 8, 16, nullptr, 0);
    return 0;
}

// Drawing text on a Direct3D port is remembered, and the next show on version 6.2 or 6.3 first
// replaces the renderer by DirectDraw. The switch must carry over the format flags and the draw
// callback, or the new renderer would draw without them.
TEST_F(DisplayPortTest, TextSwitchesDirect3DToDirectDrawOnVersions62And63Only)
{
    struct {
        winshim::DWORD major, minor;
        bool switches;
    } cases[] = {{6, 2, true}, {6, 3, true}, {6, 1, false}, {10, 0, false}};
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        winshim::testing::SetSystemVersion(c.major, c.minor);
        const DR_PORT h = DR_CreatePort();
        // Flags 0x100 come back as the 256 in DD.Init(256) below.
        ASSERT_EQ(DR_InitPort(h, 0x100, 1, 0), 1);
        ASSERT_EQ(DR_CreateRegion(h, 0, 0), 1);
        ASSERT_EQ(DR_SetRegionDrawCallback(h, 0, 6, TextCallback, h), 1);
        // This show still runs on Direct3D; only the one after it can switch, because the text is
        // not known about until the callback has run.
        EXPECT_EQ(DR_ShowRegion(h, 0, 3), 1); // draws text
        script.Take();
        EXPECT_EQ(DR_ShowRegion(h, 0, 3), 1);
        if (c.switches) {
            // The old renderer is released and deleted before the new one is made, and the
            // callback is registered again before the first Present.
            EXPECT_THAT(script.Take(),
                        ElementsAre("D3D.ReleaseResources", "D3D.~", "make DD port 0", "DD.Init(256)",
                                    "DD.SetDrawCallback(6,cb," + std::to_string(h) + ")", "DD.Present(3)",
                                    "DD.DrawText(label)")); // DirectDraw calls back while presenting
            EXPECT_EQ(Peer::RendererType(h), 2);
        } else {
            EXPECT_THAT(script.Take(), Contains("D3D.Present(3)"));
            EXPECT_EQ(Peer::RendererType(h), 1);
        }
        DR_DestroyPort(h);
        // Empties the log for the next round, which gets slot 0 again because the port has been
        // destroyed.
        script.Take();
    }
    // An unreadable version refuses the show.
    const DR_PORT h = Open();
    ASSERT_EQ(DR_InitPort(h, 1, 1, 0), 1);
    ASSERT_EQ(DR_CreateRegion(h, 0, 0), 1);
    ASSERT_EQ(DR_SetRegionDrawCallback(h, 0, 0, TextCallback, h), 1);
    ASSERT_EQ(DR_ShowRegion(h, 0, 3), 1);
    // The first show has drawn text, so the next one needs the version to decide about switching;
    // when the query fails it refuses.
    winshim::testing::SetVersionQueryFails(true);
    EXPECT_EQ(DR_ShowRegion(h, 0, 3), 0);
}

// --- regions, parameters and the small exports --------------------------------

TEST_F(DisplayPortTest, RegionRules)
{
    // Regions are numbered 0 to 31, must be created before use and can be created once until they
    // are deleted. None of this needs a renderer.
    const DR_PORT h = Open();
    EXPECT_EQ(DR_CreateRegion(h, 31, 0), 1);
    EXPECT_EQ(DR_CreateRegion(h, 31, 0), 0);
    EXPECT_EQ(DR_CreateRegion(h, 32, 0), 0);
    EXPECT_EQ(DR_DeleteRegion(h, 30), 0);
    EXPECT_EQ(DR_SetRegionRects(h, 30, nullptr, nullptr), 0);
    EXPECT_EQ(DR_SetRegionRects(h, 31, nullptr, nullptr), 1);
    EXPECT_EQ(DR_DeleteRegion(h, 31), 1);
    EXPECT_EQ(DR_DeleteRegion(h, 31), 0);
    EXPECT_EQ(DR_SetRegionOption(h, 0, 1), 0); // no renderer
}

// Some parameters are handled by the port and the rest by the renderer, so the same export gives
// different answers before and after a renderer exists.
TEST_F(DisplayPortTest, ParametersAndQueries)
{
    const DR_PORT bare = Open();
    const uint8_t zero = 0;
    EXPECT_EQ(DR_SetParam(bare, DR_PARAM_EXTERNAL_DEVICE, nullptr), 0);
    // The external-device parameter is the port's own and works without a renderer, while 0x401
    // below needs one and gets 0.
    EXPECT_EQ(DR_SetParam(bare, DR_PARAM_EXTERNAL_DEVICE, &zero), 1);
    EXPECT_EQ(DR_SetParam(bare, 0x401, &kOne), 0);
    uint32_t record[8] = {1};
    int32_t state = 0;
    EXPECT_EQ(DR_QueryDriverInfo(bare, record), 0);
    EXPECT_EQ(DR_GetDeviceState(bare, 0, &state), 0);
    EXPECT_EQ(DR_SetDisplayFlag(bare, 0, 1), 0);

    const DR_PORT h = OpenWithRenderer(1);
    script.results["D3D.SetParam"] = 7;
    EXPECT_EQ(DR_SetParam(h, 0x411, &kOne), 7);
    // The port handles this parameter itself and then passes it on, so the caller sees the
    // renderer's 7 and not the port's 1.
    EXPECT_EQ(DR_SetParam(h, DR_PARAM_EXTERNAL_DEVICE, &zero), 7); // the renderer has the last word
    EXPECT_EQ(DR_QueryDriverInfo(h, record), 1);
    EXPECT_EQ(record[6], 7u);
    EXPECT_EQ(DR_GetDeviceState(h, 0, nullptr), 0);
    EXPECT_EQ(DR_GetDeviceState(h, 0, &state), 1);
    EXPECT_EQ(state, 1);
    // Display flags use the same range as the regions, 0 to 31.
    EXPECT_EQ(DR_SetDisplayFlag(h, 31, 0), 1);
    EXPECT_EQ(DR_SetDisplayFlag(h, 32, 0), 0);
    EXPECT_EQ(DR_SetRegionOption(h, 0, 3), 1);
    script.Take();

    // Extension D without a sibling draws a line on the renderer.
    const DR_POINTF a = {0, 0}, b = {1, 1};
    // The two points travel as an array of pointers, whose address is passed as a plain integer.
    const DR_POINTF *pair[] = {&a, &b};
    EXPECT_EQ(DR_ExtCallD(h, 0, reinterpret_cast<uintptr_t>(pair), 0), 1);
    EXPECT_EQ(DR_ExtCallD(h, 0, 0, 0), 0);
    EXPECT_EQ(DR_ExtCallA(h, 1, 2, 3), 0);
    EXPECT_EQ(DR_ExtCallB(h, 1, 2, 3, 4), 0);
    EXPECT_EQ(DR_ExtCallC(h, 1, 2), 0);
    // One line from the valid pair; the null array and the other three extension calls reached no
    // renderer method.
    EXPECT_THAT(script.Take(), ElementsAre("D3D.DrawLine"));
}

// These exports take no handle and work with no port open.
TEST_F(DisplayPortTest, ExportsWithoutAPort)
{
    EXPECT_EQ(DR_Reserved7(0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(DR_Reserved3(1, 2, 3), 1);
    EXPECT_EQ(DR_Reserved2(1, 2), 0);
    EXPECT_EQ(DR_GetInfoBlock(nullptr), 0);
    const DR_INFO_BLOCK *info = nullptr;
    EXPECT_EQ(DR_GetInfoBlock(&info), 1);
    ASSERT_NE(info, nullptr);
    // The block carries its own size, and the two counts must match the limits of 500 ports and 32
    // regions that the other tests run into.
    EXPECT_EQ(info->size, sizeof(DR_INFO_BLOCK));
    EXPECT_EQ(info->portCount, 500u);
    EXPECT_EQ(info->regionCount, 32u);
}

// Shows a caller's surface on a port made for an external device. The refusals each spoil one
// thing, and none of them may reach the renderer; then the good call must follow the full
// sequence.
TEST_F(DisplayPortTest, ShowRegionOnSurface)
{
    FakeDevice device;
    FakeSurface fake;
    IDirect3DSurface9 *surface = &fake;
    const DR_HWND window = winshim::testing::CreateVirtualWindow({0, 0, 320, 240}, true);
    const DR_HWND hidden = winshim::testing::CreateVirtualWindow({0, 0, 320, 240}, false);
    const DR_PORT normal = OpenWithRenderer(1);
    // Refused because the port was initialised without the external-device parameter, although all
    // other arguments are valid.
    EXPECT_EQ(DR_ShowRegionOnSurface(normal, 0, window, surface), 0); // not an external-device port

    const DR_PORT h = Open();
    ASSERT_EQ(DR_SetParam(h, DR_PARAM_EXTERNAL_DEVICE, &kOne), 1);
    ASSERT_EQ(DR_InitPort(h, 1, 1, 0), 1);
    ASSERT_EQ(DR_CreateRegion(h, 0, 0), 1);
    int calls = 0;
    ASSERT_EQ(DR_SetRegionDrawCallback(h, 0, 2, CountingCallback, reinterpret_cast<uintptr_t>(&calls)), 1);
    script.Take();
    EXPECT_EQ(DR_ShowRegionOnSurface(h, 0, window, surface), 0); // surface without a device
    // From here on the surface has a device, so each refusal that follows comes from the argument
    // that was changed.
    fake.device = &device;
    EXPECT_EQ(DR_ShowRegionOnSurface(h, 0, window, nullptr), 0);
    EXPECT_EQ(DR_ShowRegionOnSurface(h, 0, 0, surface), 0);
    EXPECT_EQ(DR_ShowRegionOnSurface(h, 0, hidden, surface), 0);
    EXPECT_EQ(DR_ShowRegionOnSurface(h, 0, window + 1000, surface), 0); // no such window
    EXPECT_EQ(DR_ShowRegionOnSurface(h, 1, window, surface), 0);
    EXPECT_EQ(DR_ShowRegionOnSurface(h, 32, window, surface), 0);
    EXPECT_TRUE(script.Take().empty());
    EXPECT_EQ(DR_ShowRegionOnSurface(h, 0, window, surface), 1);
    const std::string w = std::to_string(window);
    // AttachExternal takes the place of SetTargetWindow and comes before the rectangles; the rest
    // is the ordinary Direct3D sequence.
    EXPECT_THAT(script.Take(), ElementsAre("D3Dx.AttachExternal(" + w + ")", "D3Dx.SetRect(null,1)",
                                           "D3Dx.SetRect(null,0)", "D3Dx.BeginDraw", "D3Dx.DrawVideo",
                                           "D3Dx.InvokeDrawCallback(0,2)", "D3Dx.EndDraw",
                                           "D3Dx.Present(" + w + ")"));
    EXPECT_EQ(calls, 1);
    // Asking the surface for its device adds a reference, so a count above 1 afterwards would mean
    // that each show leaks one.
    EXPECT_EQ(device.refs, 1) << "the reference GetDevice took is given back at once";
}

// --- hand-over to the sibling library ------------------------------------------

std::string ScenarioPath(const char *scenario)
{
    // The path the process pretends the render library has. The port looks for the sibling library
    // in the same directory, so the scenario's directory decides which sibling is found.
    return std::string(RENDER_TEST_DIR) + "/" + scenario + "/libDisplayRender.so";
}

std::string SiblingPath(const char *scenario)
{
    return std::string(RENDER_TEST_DIR) + "/" + scenario + "/libVideoRenderEx.so";
}

// The sibling as the port loaded it (the same file gives the same copy).
class SiblingControl
{
public:
    // RTLD_NOLOAD returns a handle only if the library is loaded already, so this both tests for
    // loading and reaches the same copy the port uses, without loading it.
    explicit SiblingControl(const char *scenario)
        : m_handle(dlopen(SiblingPath(scenario).c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
    }
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without the matching dlclose the
    // library would stay loaded and later checks for unloading would fail.
    ~SiblingControl()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    bool Loaded() const { return m_handle != nullptr; }
    // This method and the two below look functions up through the handle, so Loaded() must be true
    // before they are used.
    std::string Log()
    {
        auto fn = reinterpret_cast<const char *(*)()>(dlsym(m_handle, "VRXTest_Log"));
        return fn ? fn() : "";
    }
    void SetResult(const char *name, int32_t value)
    {
        // Sets what the named sibling function will answer, until Reset is called.
        reinterpret_cast<void (*)(const char *, int32_t)>(dlsym(m_handle, "VRXTest_SetResult"))(name, value);
    }
    void Reset() { reinterpret_cast<void (*)()>(dlsym(m_handle, "VRXTest_Reset"))(); }

private:
    void *m_handle;
};

bool SiblingLoaded(const char *scenario)
{
    // The temporary gives its reference back at the end of the statement, so asking does not keep
    // the library loaded.
    return SiblingControl(scenario).Loaded();
}

// After the hand-over parameter is set, calls go to the sibling with the sibling's own port number
// in place of the handle. The test checks the forwarded arguments, that the local renderer falls
// silent, and the bookkeeping of delegated ports.
TEST_F(DisplayPortTest, HandOverForwardsToTheSibling)
{
    // Must come before the hand-over, which is when the sibling is looked for and loaded.
    winshim::testing::SetModuleFileNameOverride(ScenarioPath("sibling_ok"));
    const DR_PORT h = OpenWithRenderer(1);
    ASSERT_EQ(DR_SetParam(h, DR_PARAM_HAND_OVER, &kOne), 1);
    SiblingControl sibling("sibling_ok");
    ASSERT_TRUE(sibling.Loaded());
    const uint32_t sp = Peer::SiblingPort(h);
    ASSERT_NE(sp, 0u);
    const std::string p = std::to_string(sp);

    EXPECT_EQ(DR_CreateRegion(h, 4, 2), 1);
    EXPECT_EQ(DR_DeleteRegion(h, 4), 1);
    // Region 4 has just been deleted, and the answer is still 1: the port no longer checks regions
    // itself but returns what the sibling says.
    EXPECT_EQ(DR_SetRegionRects(h, 4, nullptr, nullptr), 1);
    EXPECT_EQ(DR_SetRegionDrawCallback(h, 4, 3, CountingCallback, 99), 1);
    EXPECT_EQ(DR_SetRegionOption(h, 4, 8), 1);
    EXPECT_EQ(DR_SetParam(h, 0x411, &kOne), 1);
    EXPECT_EQ(DR_SetParam(h, DR_PARAM_EXTERNAL_DEVICE, &kOne), 1); // the sibling's answer
    EXPECT_EQ(DR_ExtCallA(h, 1, 2, 3), 1);
    EXPECT_EQ(DR_ExtCallB(h, 1, 2, 3, 4), 1);
    EXPECT_EQ(DR_ExtCallC(h, 1, 2), 1);
    EXPECT_EQ(DR_ExtCallD(h, 1, 2, 3), 1);
    // The parameters appear in decimal, 0x411 as 1041 and 0x400 as 1024. The first line comes from
    // the hand-over itself, which makes the sibling's port.
    EXPECT_EQ(sibling.Log(), "CreatePort()\nCreateRegion(" + p + ",4,2)\nDeleteRegion(" + p + ",4)\n" +
                                 "SetRegionRects(" + p + ",4,0,0)\nSetRegionDrawCallback(" + p + ",4,3,1,99)\n" +
                                 "SetRegionOption(" + p + ",4,8)\nSetParam(" + p + ",1041,1)\nSetParam(" + p +
                                 ",1024,1)\nExtCallA(" + p + ",1,2,3)\nExtCallB(" + p + ",1,2,3,4)\nExtCallC(" + p +
                                 ",1,2)\nExtCallD(" + p + ",1,2,3)\n");
    // Frames and showing stop; the renderer hears nothing.
    script.Take();
    EXPECT_EQ(DR_InputFrame(h, kFrame, 4, 4, nullptr), 0);
    EXPECT_EQ(DR_ShowRegion(h, 0, 9), 0);
    EXPECT_TRUE(script.Take().empty());

    // Initialising through the sibling marks the delegation table.
    sibling.SetResult("InitPort", 0);
    EXPECT_EQ(DR_InitPort(h, 1, 1, 5), 0);
    // A failed initialisation leaves the table unmarked.
    EXPECT_EQ(DelegationEntry(0), 0);
    sibling.SetResult("InitPort", 1);
    EXPECT_EQ(DR_InitPort(h, 1, 1, 5), 1);
    const int index = CDisplayPortTable::IndexOfHandle(h);
    // Entry 0 tells whether any port is delegated, and entry 1 + index stands for the port in that
    // slot.
    EXPECT_EQ(DelegationEntry(0), 1);
    EXPECT_EQ(DelegationEntry(1 + index), 1);

    // A second delegated port keeps entry 0 set until the last one goes.
    const DR_PORT second = Open();
    ASSERT_EQ(DR_SetParam(second, DR_PARAM_HAND_OVER, &kOne), 1);
    ASSERT_EQ(DR_InitPort(second, 1, 1, 0), 1);
    // Clears the log, so that the destroy below is the only call in it.
    sibling.Reset();
    EXPECT_EQ(DR_DestroyPort(h), 1);
    EXPECT_EQ(sibling.Log(), "DestroyPort(" + p + ")\n");
    EXPECT_EQ(DelegationEntry(1 + index), 0);
    // The first port's own entry is cleared, but the shared one stays at 1 because the second port
    // is still delegated; it drops to 0 with that port.
    EXPECT_EQ(DelegationEntry(0), 1);
    EXPECT_EQ(DR_DestroyPort(second), 1);
    EXPECT_EQ(DelegationEntry(0), 0);
}

// A delegated port must answer 0 when it has no sibling port number or when the wanted entry is
// null, and must not fall back to its own handling.
TEST_F(DisplayPortTest, ForwardedCallsAnswerZeroWithoutSiblingPortOrEntry)
{
    winshim::testing::SetModuleFileNameOverride(ScenarioPath("sibling_ok"));
    const DR_PORT h = Open();
    ASSERT_EQ(DR_SetParam(h, DR_PARAM_HAND_OVER, &kOne), 1);
    const uint32_t sp = Peer::SiblingPort(h);
    Peer::SetSiblingPort(h, 0);
    EXPECT_EQ(DR_CreateRegion(h, 1, 0), 0);
    EXPECT_EQ(DR_InitPort(h, 1, 1, 0), 0);
    EXPECT_EQ(DR_SetParam(h, 0x411, &kOne), 0);
    EXPECT_EQ(DR_ExtCallA(h, 1, 2, 3), 0);
    EXPECT_EQ(DR_ExtCallB(h, 1, 2, 3, 4), 0);
    EXPECT_EQ(DR_SetRegionOption(h, 1, 1), 0);
    // Put back so that the later calls, and the destroy in TearDown, reach the sibling's real port
    // again.
    Peer::SetSiblingPort(h, sp);
    Peer::ClearSiblingCreateRegion(h);
    EXPECT_EQ(DR_CreateRegion(h, 1, 0), 0);
    // Just the cleared entry is affected; the others are forwarded as before.
    EXPECT_EQ(DR_DeleteRegion(h, 1), 1); // other entries still answer
}

// When no usable sibling can be bound, the hand-over parameter is treated like any other and goes
// to the renderer, and the port goes on working by itself.
TEST_F(DisplayPortTest, FailedBindFallsThroughToTheRenderer)
{
    for (const char *scenario : {"sibling_bad", "sibling_none"}) {
        SCOPED_TRACE(scenario);
        winshim::testing::SetModuleFileNameOverride(ScenarioPath(scenario));
        // Destroyed at the end of each round, so the second scenario starts with a port that has
        // not tried to bind.
        const DR_PORT h = DR_CreatePort();
        ASSERT_EQ(DR_InitPort(h, 1, 1, 0), 1);
        script.Take();
        script.results["D3D.SetParam"] = 6;
        // The 6 is the renderer's answer, and the 1026 logged below is the hand-over parameter in
        // decimal.
        EXPECT_EQ(DR_SetParam(h, DR_PARAM_HAND_OVER, &kOne), 6);
        EXPECT_THAT(script.Take(), ElementsAre("D3D.SetParam(1026)"));
        EXPECT_FALSE(Peer::Delegated(h));
        EXPECT_FALSE(SiblingLoaded(scenario)); // a library that lacks an entry is unloaded
        EXPECT_EQ(DR_CreateRegion(h, 0, 0), 1); // still served locally
        DR_DestroyPort(h);
    }
}

// The library binds, but its CreatePort answers 0. The port must then stay local, with the
// parameter call answering 0.
TEST_F(DisplayPortTest, SiblingThatMakesNoPortDoesNotTakeOver)
{
    winshim::testing::SetModuleFileNameOverride(ScenarioPath("sibling_ok"));
    // Opened but not yet handed over, because the failure can be scripted only once another port
    // has loaded the sibling.
    const DR_PORT h = Open();
    {
        // Load the sibling first through a port that is handed over, to script it.
        const DR_PORT first = Open();
        ASSERT_EQ(DR_SetParam(first, DR_PARAM_HAND_OVER, &kOne), 1);
        SiblingControl sibling("sibling_ok");
        // Applies to ports created from now on; the first port already has its sibling port.
        sibling.SetResult("CreatePort", 0);
        EXPECT_EQ(DR_SetParam(h, DR_PARAM_HAND_OVER, &kOne), 0);
        EXPECT_FALSE(Peer::Delegated(h));
        // The port answers by itself, so the failed hand-over has left it in local use.
        EXPECT_EQ(DR_CreateRegion(h, 0, 0), 1);
        // The scripted failure lives in the loaded library, so it is removed before another
        // hand-over can meet it.
        sibling.Reset();
    }
}

} // namespace
