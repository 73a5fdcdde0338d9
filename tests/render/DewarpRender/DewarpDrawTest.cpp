// Drawing inside a region's draw callback beside the caller's own GDI
// drawing, and capturing regions into files.
#include "DewarpFixture.h"
#include "PictureFiles.h"

#include "gdi/Gdi.h"
#include "winshim/Debug.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using namespace dewarptest;
using renderpictures::Near;
using renderpictures::Text;

using DewarpDrawTest = DewarpFixture;

// Passed to the callback as its user value. It takes in the port to draw with and brings out the
// results, which the test checks once the show has returned.
struct CallbackState {
    DWR_PORT port = 0;
    int calls = 0;
    int32_t results[5] = {};
    int32_t width = 0, height = 0, tag = 0;
};

// Mixes plain GDI calls on the device context with the port's own drawing calls, so that the test
// can see both in one window.
int32_t DrawingCallback(uintptr_t user, int32_t, int32_t tag, void *dc, int32_t width, int32_t height)
{
    auto *s = reinterpret_cast<CallbackState *>(user);
    ++s->calls;
    s->width = width;
    s->height = height;
    s->tag = tag;
    // The caller's own GDI line: green, one pixel, along row 10.
    gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::RGB(0, 255, 0));
    gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
    gdi::MoveToEx(dc, 0, 10, nullptr);
    gdi::LineTo(dc, width, 10);
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // device context.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(pen);
    // Width 0 and no colour: a white line two pixels wide along row 30.
    const DWR_POINTF a{20, 30}, b{180, 30};
    // Two pixels wide around y = 30 means rows 29 and 30, which the test checks one by one.
    s->results[0] = DWR_DrawLine(s->port, &a, &b, nullptr, 0);
    // Position, then size: the left edge is at 50 and the width 60, so the right side is drawn at
    // x = 110.
    const DWR_RECT rect{50, 60, 60, 30};
    // The fourth value is 0 here and 255 for the blue below, yet both are expected at full
    // strength.
    const DWR_COLOR red{255, 0, 0, 0};
    s->results[1] = DWR_DrawRect(s->port, &rect, &red, 1);
    const DWR_POINTF centre{150, 110};
    const DWR_COLOR blue{0, 0, 255, 255};
    // The numbers after the centre are half axes: the right end lies at 150 + 30 = 180 and the top
    // at 110 - 15 = 95.
    s->results[2] = DWR_DrawEllipse(s->port, &centre, 30, 15, &blue, 2);
    // One coordinate that is not a number makes the whole call fail, although the other end point
    // is good.
    const DWR_POINTF bad{NAN, 5};
    s->results[3] = DWR_DrawLine(s->port, &bad, &b, nullptr, 0);
    s->results[4] = DWR_DeleteRegion(s->port, 0); // the region being drawn stays
    return 1;
}

TEST_F(DewarpDrawTest, DrawingInTheCallbackShowsBesideItsGdiDrawingAndNowhereElse)
{
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND window = Window(200, 150);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    CallbackState state;
    state.port = port;
    // The 7 is a tag that comes back to the callback unchanged. The state is passed by address, so
    // it must live as long as the region may be shown.
    ASSERT_EQ(DWR_SetRegionDrawCallback(port, 0, 7, &DrawingCallback, reinterpret_cast<uintptr_t>(&state)), 1);
    const std::vector<uint8_t> frame = RampI420(256, 192);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 256, 192), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    // One show makes one call. The checks below mean nothing unless the callback ran, hence the
    // assertion.
    ASSERT_EQ(state.calls, 1);
    EXPECT_EQ(state.width, 200);
    EXPECT_EQ(state.height, 150);
    EXPECT_EQ(state.tag, 7);
    EXPECT_EQ(state.results[0], 1);
    EXPECT_EQ(state.results[1], 1);
    EXPECT_EQ(state.results[2], 1);
    EXPECT_EQ(state.results[3], 0) << "a point that is not a number";
    EXPECT_EQ(state.results[4], 0) << "no region goes while it is drawn";

    EXPECT_TRUE(Near(At(window, 100, 10), Rgb{0, 255, 0}, 0)) << "the GDI line: " << Text(At(window, 100, 10));
    // Looks at two rows or more on each side of the line as well, so a line that is too wide or
    // shifted by one row fails.
    for (int y = 27; y <= 32; ++y) {
        const bool white = Near(At(window, 100, y), Rgb{255, 255, 255}, 0);
        EXPECT_EQ(white, y == 29 || y == 30) << "row " << y << ": " << Text(At(window, 100, y));
    }
    EXPECT_TRUE(Near(At(window, 80, 60), Rgb{255, 0, 0}, 0)) << "the rectangle's top: " << Text(At(window, 80, 60));
    EXPECT_TRUE(Near(At(window, 110, 75), Rgb{255, 0, 0}, 0)) << "its right side: " << Text(At(window, 110, 75));
    // The point lies inside the outline. The wide tolerance of 60 also catches a fill that is only
    // close to red.
    EXPECT_FALSE(Near(At(window, 80, 75), Rgb{255, 0, 0}, 60)) << "not filled";
    EXPECT_TRUE(Near(At(window, 180, 111), Rgb{0, 0, 255}, 0)) << "the ellipse's right end: " << Text(At(window, 180, 111));
    EXPECT_TRUE(Near(At(window, 152, 95), Rgb{0, 0, 255}, 0)) << "its top: " << Text(At(window, 152, 95));

    // Outside the callback nothing is drawn.
    const DWR_POINTF a{0, 0}, b{10, 10};
    const DWR_RECT rect{0, 0, 5, 5};
    EXPECT_EQ(DWR_DrawLine(port, &a, &b, nullptr, 0), 0);
    EXPECT_EQ(DWR_DrawRect(port, &rect, nullptr, 0), 0);
    EXPECT_EQ(DWR_DrawEllipse(port, &a, 3, 3, nullptr, 0), 0);
    // The same call failed inside the callback and succeeds now that no draw is running.
    EXPECT_EQ(DWR_DeleteRegion(port, 0), 1);
}

// Width and height of a BMP file (0, 0 when it is none).
std::pair<uint32_t, uint32_t> BmpSize(const std::string &path)
{
    const std::vector<uint8_t> b = ReadAll(path);
    // The two headers of a common BMP take 14 + 40 = 54 bytes. The check also keeps the reads
    // below, which go up to byte 25, within the data.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return {0, 0};
    // Puts four bytes together, lowest first. The top byte is widened to unsigned before the
    // shift, since a value of 128 or more would not fit into an int.
    auto le32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
    return {le32(18), le32(22)};
}

// Calls into the port from inside its own draw callback, once.
struct ReentryState {
    DWR_PORT port = 0;
    DWR_HWND other = 0;
    std::string capture;
    // Each entry pairs the name of a call with its result. The name appears in the message when
    // the result is not the expected one.
    std::vector<std::pair<std::string, int32_t>> allowed, refused;
};

int32_t ReentryCallback(uintptr_t user, int32_t, int32_t, void *, int32_t, int32_t)
{
    auto *s = reinterpret_cast<ReentryState *>(user);
    // A filled list marks the first run as done. The test shows the region again later, and
    // without this check that draw would repeat all the calls and overwrite the results.
    if (!s->allowed.empty())
        return 1;
    DWR_DEWARP_PARAMS params{};
    // The last two values are the centre, 0.6 and 0.45, which the test reads back after the show.
    const DWR_DEWARP_PARAMS aim{0, 1, 0, 1, 0, 0.2f, 0.6f, 0.45f};
    const DWR_COLOR green{0, 255, 0, 255};
    const DWR_RECT rect{1, 2, 3, 4};
    const std::vector<uint8_t> frame = RampI420(64, 64);
    // Braced lists are evaluated from left to right, so the order of the entries below matters:
    // AddRegion makes region 2 before the next entry deletes it, and the capture is taken before
    // the refused calls are tried.
    const uint8_t releaseResources = 1;
    // What the running draw does not hold: views, colours, outlines,
    // rectangles, other regions, a capture.
    s->allowed = {
        {"GetDewarpParams", DWR_GetDewarpParams(s->port, 1, &params)},
        {"SetDewarpParams", DWR_SetDewarpParams(s->port, 1, &aim)},
        {"SetRegionColor", DWR_SetRegionColor(s->port, 1, &green)},
        {"SetGlobalOption", DWR_SetGlobalOption(s->port, 1)},
        {"SelectRegion", DWR_SelectRegion(s->port, 1)},
        {"SetRegionRects", DWR_SetRegionRects(s->port, 1, &rect, &rect)},
        {"SetRegionDrawCallback", DWR_SetRegionDrawCallback(s->port, 1, 0, nullptr, 0)},
        {"CaptureRegion", DWR_CaptureRegion(s->port, 0, s->capture.c_str(), 1)},
        {"AddRegion", DWR_AddRegion(s->port, s->other, 2, 2)},
        {"DeleteRegion of another region", DWR_DeleteRegion(s->port, 2)},
    };
    // What would free or replace what the running draw holds.
    s->refused = {
        {"DeleteRegion of the region drawn", DWR_DeleteRegion(s->port, 0)},
        {"ShowRegion", DWR_ShowRegion(s->port, 1, s->other)},
        {"InputFrame", DWR_InputFrame(s->port, frame.data(), 64, 64)},
        {"InputFrameEx", DWR_InputFrameEx(s->port, frame.data(), 64, 64, nullptr)},
        {"SetParam", DWR_SetParam(s->port, 3, &releaseResources)},
        {"InitPort", DWR_InitPort(s->port, 3, 1)},
        {"DestroyPort", DWR_DestroyPort(s->port)},
    };
    return 1;
}

TEST_F(DewarpDrawTest, FromInsideItsCallbackAPortRefusesOnlyWhatFreesTheRunningDraw)
{
    TempFolder folder;
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND window = Window(200, 150);
    ReentryState state;
    state.port = port;
    state.other = Window(80, 60);
    state.capture = folder.File("inside.bmp");
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    ASSERT_EQ(DWR_AddRegion(port, state.other, 1, 1), 1);
    // Only region 0 gets the callback. Region 1 is the other region that the calls inside work on.
    ASSERT_EQ(DWR_SetRegionDrawCallback(port, 0, 0, &ReentryCallback, reinterpret_cast<uintptr_t>(&state)), 1);
    const std::vector<uint8_t> frame = RampI420(256, 192);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 256, 192), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    // With an empty list the loops below would pass without checking anything.
    ASSERT_FALSE(state.allowed.empty()) << "the callback ran";
    for (const auto &[call, result] : state.allowed)
        EXPECT_EQ(result, 1) << call;
    for (const auto &[call, result] : state.refused)
        EXPECT_EQ(result, 0) << call;

    // The allowed calls took effect; the port, its regions and its picture
    // are as they were.
    DWR_DEWARP_PARAMS params{};
    ASSERT_EQ(DWR_GetDewarpParams(port, 1, &params), 1);
    EXPECT_FLOAT_EQ(params.centerX, 0.6f);
    EXPECT_FLOAT_EQ(params.centerY, 0.45f);
    // The capture taken inside has the size of the picture, 256 x 192, and not that of the 200 x
    // 150 window.
    EXPECT_EQ(BmpSize(state.capture), std::make_pair(256u, 192u));
    EXPECT_EQ(DWR_DeleteRegion(port, 2), 0) << "added, then deleted inside";
    // Refused inside the callback, accepted now: the refusal depended on the running draw and left
    // no lasting mark on the port.
    EXPECT_EQ(DWR_ShowRegion(port, 1, state.other), 1);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 1);
    // The 64 x 64 frame offered inside was refused, so the earlier picture is still there to be
    // shown.
    EXPECT_FALSE(Black(At(window, 100, 75))) << "the picture stays";
    EXPECT_EQ(DWR_DestroyPort(port), 1);
    // The test has destroyed the port itself, so its handle must not stay in the list.
    m_ports.clear();
}

// One mode and picture size with the size that the captured file must have.
struct CaptureCase {
    int mode;
    uint32_t width, height; // of the picture
    uint32_t wantWidth, wantHeight;
};

TEST_F(DewarpDrawTest, CapturesTakeTheirModesSizesAndRefuseWhatTheyCannotWrite)
{
    TempFolder folder;
    // Mode 0 keeps the picture's size. Mode 4 gives a strip about 7.1 times as wide as high, so
    // 2048 x 2048 becomes 6144 x 864. Mode 8 gives 16:9, with 240 x 135 from 320 x 240. The 160 x
    // 90 window has no part in these sizes.
    const CaptureCase cases[] = {{4, 1920, 1080, 4238, 595}, {4, 2048, 2048, 6144, 864}, {0, 320, 240, 320, 240},
                                 {1, 320, 240, 150, 112}, {8, 320, 240, 240, 135}};
    for (const CaptureCase &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.height) + " lines");
        const DWR_PORT port = OpenPort(3);
        const DWR_HWND window = Window(160, 90);
        ASSERT_EQ(DWR_AddRegion(port, window, 0, c.mode), 1);
        const std::vector<uint8_t> frame = RampI420(static_cast<int>(c.width), static_cast<int>(c.height));
        ASSERT_EQ(DWR_InputFrame(port, frame.data(), c.width, c.height), 1);
        const std::string bmp = folder.File("capture.bmp");
        // A frame has been put in, but that is not enough: a capture needs the region to have been
        // shown once.
        EXPECT_EQ(DWR_CaptureRegion(port, 0, bmp.c_str(), 1), 0) << "before the region was shown";
        ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
        ASSERT_EQ(DWR_CaptureRegion(port, 0, bmp.c_str(), 1), 1);
        EXPECT_EQ(BmpSize(bmp), std::make_pair(c.wantWidth, c.wantHeight));
        DWR_DestroyPort(port);
    }

    // A JPG of the circle, with the picture in it.
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND window = Window(160, 120);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    const std::vector<uint8_t> frame = RampI420(320, 240);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 320, 240), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    const std::string jpg = folder.File("capture.jpg");
    // The last argument picks the format: 0 writes a JPG here, while the BMP captures pass 1.
    ASSERT_EQ(DWR_CaptureRegion(port, 0, jpg.c_str(), 0), 1);
    int w = 0, h = 0;
    EXPECT_FALSE(DecodeJpeg(jpg, &w, &h).empty());
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    std::string debug;
    // The sink writes into a local string by reference, so it has to be removed again before that
    // string goes out of scope.
    winshim::testing::SetDebugOutputSink([&](const std::string &text) { debug += text; });
    // The folder "missing" is never made, so the file can't be opened for writing. The call must
    // then fail, report it in the debug output and leave no file behind.
    const std::string nowhere = folder.File("missing/capture.bmp");
    EXPECT_EQ(DWR_CaptureRegion(port, 0, nowhere.c_str(), 1), 0);
    winshim::testing::SetDebugOutputSink(nullptr);
    EXPECT_NE(debug.find("] Capture failed \n"), std::string::npos) << debug;
    EXPECT_EQ(access(nowhere.c_str(), F_OK), -1);
    EXPECT_EQ(DWR_CaptureRegion(port, 0, nullptr, 1), 0);
    EXPECT_EQ(DWR_CaptureRegion(port, 5, jpg.c_str(), 1), 0) << "no such region";
}

TEST_F(DewarpDrawTest, ACaptureHoldsWhatTheRegionShows)
{
    TempFolder folder;
    // This port is fed four bytes a pixel, unlike the I420 ports above, so single pixels can be
    // compared directly with the frame.
    const DWR_PORT port = OpenPort(12);
    const DWR_HWND window = Window(64, 48);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    const std::vector<uint8_t> frame = RampArgb(40, 30);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 40, 30), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    const std::string bmp = folder.File("capture.bmp");
    ASSERT_EQ(DWR_CaptureRegion(port, 0, bmp.c_str(), 1), 1);
    const std::vector<uint8_t> b = ReadAll(bmp);
    // BMP rows are padded to a multiple of four bytes. 120 is one already, so the file has exactly
    // 54 + 3600 = 3654 bytes.
    ASSERT_EQ(b.size(), 54u + 120 * 30); // 40 x 3 bytes a row
    // Pixel (30, 10): row 10 from the top is row 19 of the file.
    const uint8_t *p = &b[54 + 19 * 120 + 30 * 3];
    // BMP stores blue, green, red, so the bytes are turned round. The pixel starts at byte (10 *
    // 40 + 30) * 4 = 1720 of the frame, with green at 1721 and red at 1722. The tolerance of 2
    // leaves room for rounding in the drawing.
    EXPECT_TRUE(Near(Rgb{p[2], p[1], p[0]}, Rgb{frame[(10 * 40 + 30) * 4 + 2], frame[(10 * 40 + 30) * 4 + 1], 64}, 2))
        << Text(Rgb{p[2], p[1], p[0]});
    // Taking a capture must not use up or change what the region needs for its next show.
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 1) << "the region shows as before";
}

} // namespace
