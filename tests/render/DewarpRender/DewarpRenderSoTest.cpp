// The shipped shared library: exactly the 32 DWR_ names are exported, with
// the answers of the calls that take no port.
#include "DewarpRender/DewarpRender.h"
#include "SharedLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the built shared library from outside. The list of names is compared with the library's
// export table, then the library is loaded and functions are looked up by name and called through
// pointers, so a wrong name or calling form shows up here. The port made by the first call is
// destroyed before the calls that need no port.
const char *const kExports[] = {
    "DWR_CreatePort",      "DWR_InitPort",       "DWR_CaptureRegion",   "DWR_ShowRegion",
    "DWR_InputSurface",    "DWR_InputFrame",     "DWR_InputFrameEx",    "DWR_ReservedPort",
    "DWR_SetParam",        "DWR_DestroyPort",    "DWR_SetRegionRects",  "DWR_SetRegionDrawCallback",
    "DWR_ReservedRegion",  "DWR_DrawLine",       "DWR_DrawRect",        "DWR_Reserved6",
    "DWR_DrawEllipse",     "DWR_AddRegion",      "DWR_DeleteRegion",    "DWR_Reserved5",
    "DWR_HitTestRegion",   "DWR_SelectRegion",   "DWR_SetRegionColor",  "DWR_SetGlobalOption",
    "DWR_GetInfoBlock",    "DWR_Reserved1",      "DWR_Reserved0",       "DWR_SetDewarpParams",
    "DWR_GetDewarpParams", "DWR_SetViewParam",   "DWR_GetViewParam",    "DWR_Reserved3",
};

TEST(DewarpRenderLibrary, ExportsExactlyTheDwrNames)
{
    // The count catches a name dropped from the list or added to it before the library is even
    // opened.
    static_assert(std::size(kExports) == 32, "the DWR_ names");
    ExpectExactlyTheseExports(DEWARPRENDER_SO, kExports);

    Library lib(DEWARPRENDER_SO);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    const DWR_PORT port = lib.Get<DWR_PORT (*)()>("DWR_CreatePort")();
    EXPECT_NE(port, 0u);
    auto destroy = lib.Get<int32_t (*)(DWR_PORT)>("DWR_DestroyPort");
    // Port 0 is refused, a live port is destroyed once, and a second destroy of the same port
    // returns 0.
    EXPECT_EQ(destroy(0), 0);
    EXPECT_EQ(destroy(port), 1);
    EXPECT_EQ(destroy(port), 0);

    EXPECT_EQ(lib.Get<int32_t (*)()>("DWR_Reserved0")(), 1);
    EXPECT_EQ(lib.Get<int32_t (*)(int32_t)>("DWR_Reserved1")(-7), 1);
    EXPECT_EQ(lib.Get<int32_t (*)(int32_t, int32_t, int32_t)>("DWR_Reserved3")(1, 2, 3), 1);
    EXPECT_EQ((lib.Get<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("DWR_Reserved6")(
                  0, 0, 0, 0, 0, 0)),
              1);

    // The information record's ninth word, with or without a place for the
    // record's address.
    auto info = lib.Get<int32_t (*)(const DWR_INFO_BLOCK **)>("DWR_GetInfoBlock");
    const DWR_INFO_BLOCK *block = nullptr;
    const int32_t ninth = info(&block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, sizeof(DWR_INFO_BLOCK));
    EXPECT_GE(block->size, 9 * sizeof(uint32_t));
    // Index 8 is the ninth 32-bit word, bytes 32 to 35, so the size check above must come first.
    EXPECT_EQ(static_cast<uint32_t>(ninth), reinterpret_cast<const uint32_t *>(block)[8]);
    EXPECT_EQ(info(nullptr), ninth);
}

} // namespace
