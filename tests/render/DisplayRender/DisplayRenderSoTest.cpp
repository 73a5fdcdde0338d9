// The shipped shared library: exactly the 31 DR_ names are exported, and
// the hand-over finds the sibling beside the library's own file.
#include "DisplayRender/DisplayRender.h"
#include "SharedLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Loads the built library at run time and calls it through looked-up function pointers, so what is
// tested is the binary itself and not code linked into the test. The first test compares the
// export table with this list and takes one port through creation and destruction. The second uses
// prepared directories, each holding a copy of the library, to see how switching on the hand-over
// parameter turns out with a usable, an absent and an incomplete sibling.
const char *const kExports[] = {
    "DR_CreatePort",      "DR_InitPort",         "DR_InputFrame",       "DR_InputFrameEx",
    "DR_InputFrameEx2",   "DR_CreateRegion",     "DR_DeleteRegion",     "DR_ShowRegion",
    "DR_ShowRegionOnSurface", "DR_SetRegionRects", "DR_Reserved7",      "DR_SetRegionOption",
    "DR_SetRegionDrawCallback", "DR_Reserved3",  "DR_DestroyPort",      "DR_SetDisplayFlag",
    "DR_DrawPolyline",    "DR_DrawRect",         "DR_DrawReservedA",    "DR_DrawText",
    "DR_ReservedDraw",    "DR_DrawReservedB",    "DR_QueryDriverInfo",  "DR_SetParam",
    "DR_GetInfoBlock",    "DR_GetDeviceState",   "DR_Reserved2",        "DR_ExtCallA",
    "DR_ExtCallB",        "DR_ExtCallC",         "DR_ExtCallD",
};

std::string Scenario(const char *name)
{
    return std::string(RENDER_TEST_DIR) + "/" + name;
}

TEST(DisplayRenderLibrary, ExportsExactlyTheDrNames)
{
    ExpectExactlyTheseExports(DISPLAYRENDER_SO, kExports);

    Library lib(DISPLAYRENDER_SO);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto create = lib.Get<DR_PORT (*)()>("DR_CreatePort");
    auto destroy = lib.Get<int32_t (*)(DR_PORT)>("DR_DestroyPort");
    const DR_PORT port = create();
    EXPECT_NE(port, 0u);
    EXPECT_EQ(destroy(port), 1);
    // The first destroy retired the handle, so repeating it must report 0 rather than succeed
    // twice.
    EXPECT_EQ(destroy(port), 0);
}

TEST(DisplayRenderLibrary, HandOverFindsTheSiblingBesideTheLibrary)
{
    // DR_SetParam takes an untyped pointer, and only this single byte stands behind it.
    const uint8_t one = 1;
    {
        Library lib(Scenario("sibling_ok") + "/libDisplayRender.so");
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        const DR_PORT port = lib.Get<DR_PORT (*)()>("DR_CreatePort")();
        auto setParam = lib.Get<int32_t (*)(DR_PORT, int32_t, const void *)>("DR_SetParam");
        auto extA = lib.Get<int32_t (*)(DR_PORT, uintptr_t, uintptr_t, uintptr_t)>("DR_ExtCallA");
        ASSERT_EQ(setParam(port, DR_PARAM_HAND_OVER, &one), 1);
        // Opening the same file again yields the object already loaded in the process, so a result
        // set here is seen by the hand-over's calls.
        Library sibling(Scenario("sibling_ok") + "/libVideoRenderEx.so");
        // 42 differs from the 0 and 1 used as status results elsewhere, so getting it back from
        // DR_ExtCallA shows the call reached the sibling.
        sibling.Get<void (*)(const char *, int32_t)>("VRXTest_SetResult")("ExtCallA", 42);
        EXPECT_EQ(extA(port, 1, 2, 3), 42);
        EXPECT_EQ(lib.Get<int32_t (*)(DR_PORT)>("DR_DestroyPort")(port), 1);
    }
    // A library without a sibling beside it, and one whose sibling lacks an
    // entry point: no hand-over, and no renderer to fall through to.
    for (const std::string &path : {std::string(DISPLAYRENDER_SO), Scenario("sibling_bad") + "/libDisplayRender.so"}) {
        // Both paths run the same checks; the trace names the one that failed.
        SCOPED_TRACE(path);
        Library lib(path);
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        const DR_PORT port = lib.Get<DR_PORT (*)()>("DR_CreatePort")();
        EXPECT_EQ(lib.Get<int32_t (*)(DR_PORT, int32_t, const void *)>("DR_SetParam")(port, DR_PARAM_HAND_OVER, &one), 0);
        EXPECT_EQ(lib.Get<int32_t (*)(DR_PORT, uint32_t, int32_t)>("DR_CreateRegion")(port, 0, 0), 1);
        lib.Get<int32_t (*)(DR_PORT)>("DR_DestroyPort")(port);
    }
    // RTLD_NOLOAD loads nothing and returns a handle only if the file is already resident. Null
    // after the loop therefore shows that the rejected sibling did not stay loaded.
    EXPECT_EQ(dlopen((Scenario("sibling_bad") + "/libVideoRenderEx.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
