// The GDI stand-in: pens of any width, text over FreeType with code-page
// decoding, clipping, and 32-bit bitmaps, read back from the pixels.
#include "gdi/Gdi.h"

#include "callrecorder/CallRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace gdi;

// A picture with its own context; pixels as 0x00RRGGBB (fourth byte kept).
class Picture
{
public:
    Picture(int width, int height, int bitsPerPixel = 32, uint8_t fill = 0)
        : m_width(width), m_height(height), m_bytes(bitsPerPixel / 8), m_pitch(width * (bitsPerPixel / 8) + 4),
          m_bits(static_cast<size_t>(m_pitch) * height, fill)
    {
        m_dc = CreateSurfaceDC(PixelSurface{m_bits.data(), width, height, m_pitch, bitsPerPixel}, nullptr);
    }
    ~Picture() { DeleteSurfaceDC(m_dc); }
    HDC dc() const { return m_dc; }
    uint32_t At(int x, int y) const
    {
        const uint8_t *p = &m_bits[static_cast<size_t>(y) * m_pitch + static_cast<size_t>(x) * m_bytes];
        return static_cast<uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16);
    }
    uint8_t Byte(size_t offset) const { return m_bits[offset]; }
    int Pitch() const { return m_pitch; }
    // Pixels of the colour, and whether all lie in the rectangle.
    int Count(uint32_t colour, const RECT *inside = nullptr, bool *allInside = nullptr) const
    {
        int n = 0;
        if (allInside)
            *allInside = true;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y) == colour) {
                    ++n;
                    if (inside && allInside &&
                        (x < inside->left || x >= inside->right || y < inside->top || y >= inside->bottom))
                        *allInside = false;
                }
        return n;
    }

private:
    int m_width, m_height, m_bytes, m_pitch;
    std::vector<uint8_t> m_bits;
    HDC m_dc = nullptr;
};

constexpr uint32_t kRed = 0xFF0000; // as read back: 0x00RRGGBB
constexpr COLORREF kRedRef = RGB(255, 0, 0);

TEST(GdiLines, WidthsEndPointsAndClipping)
{
    struct Case {
        int width;
        int expectedRows;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
    for (const Case &c : cases) {
        Picture pic(40, 40);
        HPEN pen = CreatePen(PS_SOLID, c.width, kRedRef);
        ASSERT_NE(pen, nullptr);
        HGDIOBJ old = SelectObject(pic.dc(), pen);
        ASSERT_NE(old, nullptr);
        ASSERT_EQ(MoveToEx(pic.dc(), 10, 20, nullptr), 1);
        ASSERT_EQ(LineTo(pic.dc(), 30, 20), 1);
        int rows = 0;
        for (int y = 0; y < 40; ++y)
            rows += pic.At(20, y) == kRed;
        EXPECT_EQ(rows, c.expectedRows) << "width " << c.width;
        // The end point is left out: a one-pixel line stops at x = 29.
        if (c.width <= 1) {
            EXPECT_EQ(pic.At(29, 20), kRed);
            EXPECT_EQ(pic.At(30, 20), 0u);
            EXPECT_EQ(pic.Count(kRed), 20);
        }
        EXPECT_EQ(DeleteObject(pen), 0) << "still selected";
        SelectObject(pic.dc(), old);
        EXPECT_EQ(DeleteObject(pen), 1);
    }

    // A diagonal one-pixel line touches one pixel per step; far ends are clipped.
    Picture pic(50, 50);
    HPEN pen = CreatePen(PS_SOLID, 1, kRedRef);
    HGDIOBJ stock = SelectObject(pic.dc(), pen);
    MoveToEx(pic.dc(), 0, 0, nullptr);
    LineTo(pic.dc(), 10, 10);
    EXPECT_EQ(pic.Count(kRed), 10);
    EXPECT_EQ(pic.At(9, 9), kRed);
    MoveToEx(pic.dc(), -50000000, 25, nullptr);
    LineTo(pic.dc(), 50000000, 25);
    for (int x = 0; x < 50; ++x)
        EXPECT_EQ(pic.At(x, 25), kRed);
    HPEN wide = CreatePen(PS_SOLID, 9, kRedRef);
    EXPECT_EQ(SelectObject(pic.dc(), wide), pen);
    EXPECT_EQ(DeleteObject(pen), 1) << "no longer selected";
    EXPECT_EQ(DeleteObject(wide), 0) << "selected";
    SelectObject(pic.dc(), stock);
    EXPECT_EQ(DeleteObject(wide), 1);
}

TEST(GdiLines, TwentyFourBitPicturesGetThreeBytes)
{
    Picture pic(8, 2, 24, 0xAB);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HGDIOBJ stock = SelectObject(pic.dc(), pen);
    MoveToEx(pic.dc(), 0, 0, nullptr);
    LineTo(pic.dc(), 2, 0);
    EXPECT_EQ(pic.Byte(0), 3); // blue, green, red
    EXPECT_EQ(pic.Byte(1), 2);
    EXPECT_EQ(pic.Byte(2), 1);
    EXPECT_EQ(pic.Byte(5), 1);
    EXPECT_EQ(pic.Byte(6), 0xAB) << "the third pixel is untouched";
    EXPECT_EQ(CreateSurfaceDC(PixelSurface{nullptr, 8, 2, 24, 24}, nullptr), nullptr);
    EXPECT_EQ(CreateSurfaceDC(PixelSurface{reinterpret_cast<BYTE *>(&pen), 8, 2, 16, 16}, nullptr), nullptr);
    SelectObject(pic.dc(), stock);
    DeleteObject(pen);
}

struct TextRun {
    int height;
    int pixels;
    bool inside;
};

TextRun Draw(const char *text, RECT rect, UINT format = DT_WORDBREAK | DT_EDITCONTROL, int fontHeight = 16,
             int bkMode = TRANSPARENT)
{
    Picture pic(200, 120);
    HFONT font = CreateFontA(fontHeight, 0, 0, 0, 400, 0, 0, 0, GB2312_CHARSET, 0, 0, 2, 49, "DejaVu Sans Mono");
    HGDIOBJ old = SelectObject(pic.dc(), font);
    SetBkMode(pic.dc(), bkMode);
    SetTextColor(pic.dc(), kRedRef);
    TextRun run;
    run.height = DrawTextA(pic.dc(), text, -1, &rect, format);
    run.pixels = pic.Count(kRed, &rect, &run.inside);
    SelectObject(pic.dc(), old);
    DeleteObject(font);
    return run;
}

TEST(GdiText, DrawsInsideItsRectangleWithBreaksAndDecoding)
{
    const TextRun one = Draw("ABC", RECT{10, 10, 190, 110});
    EXPECT_GT(one.height, 0);
    EXPECT_GT(one.pixels, 20);
    EXPECT_TRUE(one.inside);

    // Clipped: a rectangle narrower than the text keeps every pixel inside.
    const TextRun clipped = Draw("WWWWWWWW", RECT{10, 10, 30, 110}, 0);
    EXPECT_TRUE(clipped.inside);
    EXPECT_LT(clipped.pixels, Draw("WWWWWWWW", RECT{10, 10, 190, 110}, 0).pixels);

    // Word break: two words that do not fit on one line make two lines.
    const TextRun wrapped = Draw("HHHH HHHH", RECT{0, 0, 50, 120});
    EXPECT_EQ(wrapped.height, 2 * one.height);
    EXPECT_TRUE(wrapped.inside);
    // An edit control leaves out a last line that would show only in part.
    EXPECT_EQ(Draw("HHHH HHHH", RECT{0, 0, 50, one.height + one.height / 2}).height, one.height);
    // Line breaks start lines; a word wider than the line is broken.
    EXPECT_EQ(Draw("A\r\nB\nC", RECT{0, 0, 190, 120}).height, 3 * one.height);
    EXPECT_GE(Draw("HHHHHHHHHHHH", RECT{0, 0, 50, 120}).height, 2 * one.height);
    EXPECT_EQ(Draw("HHHHHHHHHHHH", RECT{0, 0, 50, 120}, DT_WORDBREAK).height, one.height);

    // Code page 936: one two-byte character the face lacks is one "?";
    // bytes that do not decode are "?" each, and decoding goes on.
    const int question = Draw("?", RECT{0, 0, 190, 120}).pixels;
    EXPECT_EQ(Draw("\xD6\xD0", RECT{0, 0, 190, 120}).pixels, question);
    EXPECT_EQ(Draw("\xFF" "A", RECT{0, 0, 190, 120}).pixels, Draw("?A", RECT{0, 0, 190, 120}).pixels);

    // A larger font draws more; an opaque background fills the line.
    EXPECT_GT(Draw("ABC", RECT{10, 10, 190, 110}, 0, 32).pixels, one.pixels);
    Picture pic(100, 40);
    SetTextColor(pic.dc(), kRedRef);
    RECT r{0, 0, 100, 40};
    ASSERT_GT(DrawTextA(pic.dc(), "A", 1, &r, 0), 0);
    EXPECT_GT(pic.Count(0xFFFFFF), 0) << "opaque by default: white behind the glyph";
}

TEST(GdiText, MissingFaceFileFailsAndFontsAreRecorded)
{
    CallRecorder::Clear();
    HFONT font = CreateFontA(24, 0, 0, 0, 400, 0, 0, 0, GB2312_CHARSET, 0, 0, 2, 49, "Face");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(CallRecorder::Texts("Gdi"), std::vector<std::string>{"Gdi CreateFontA(24, 0, 134, \"Face\")"});
    Picture pic(50, 50);
    HGDIOBJ stock = SelectObject(pic.dc(), font);
    gdi::testing::SetFontFile("/nonexistent/face.ttf");
    RECT r{0, 0, 50, 50};
    EXPECT_EQ(DrawTextA(pic.dc(), "A", -1, &r, 0), 0);
    gdi::testing::SetFontFile("");
    EXPECT_GT(DrawTextA(pic.dc(), "A", -1, &r, 0), 0);
    SelectObject(pic.dc(), stock);
    EXPECT_EQ(DeleteObject(font), 1);
    EXPECT_EQ(gdi::testing::LiveObjects(), 0) << "every pen and font of these tests is gone";
}

TEST(GdiBitmaps, StretchDIBitsTopDown32Bit)
{
    const uint32_t src[4] = {0x000011, 0x002200, 0x330000, 0x444444}; // 2 x 2
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    Picture pic(8, 8);
    EXPECT_EQ(StretchDIBits(pic.dc(), 1, 1, 2, 2, 0, 0, 2, 2, src, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(pic.At(1, 1), 0x000011u);
    EXPECT_EQ(pic.At(2, 1), 0x002200u);
    EXPECT_EQ(pic.At(1, 2), 0x330000u);
    EXPECT_EQ(pic.At(2, 2), 0x444444u);
    EXPECT_EQ(pic.At(0, 0), 0u);
    // Doubled, and clipped at the picture's edge.
    EXPECT_EQ(StretchDIBits(pic.dc(), 4, 4, 8, 8, 0, 0, 2, 2, src, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(pic.At(4, 4), 0x000011u);
    EXPECT_EQ(pic.At(7, 7), 0x000011u);
    // Refused: bottom-up, other depths, a source outside the bitmap.
    info.bmiHeader.biHeight = 2;
    EXPECT_EQ(StretchDIBits(pic.dc(), 0, 0, 2, 2, 0, 0, 2, 2, src, &info, DIB_RGB_COLORS, SRCCOPY), GDI_ERROR);
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biBitCount = 24;
    EXPECT_EQ(StretchDIBits(pic.dc(), 0, 0, 2, 2, 0, 0, 2, 2, src, &info, DIB_RGB_COLORS, SRCCOPY), GDI_ERROR);
    info.bmiHeader.biBitCount = 32;
    EXPECT_EQ(StretchDIBits(pic.dc(), 0, 0, 2, 2, 1, 0, 2, 2, src, &info, DIB_RGB_COLORS, SRCCOPY), GDI_ERROR);
}

} // namespace
