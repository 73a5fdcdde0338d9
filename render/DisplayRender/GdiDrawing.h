#pragma once
// The GDI drawing both renderers offer inside a draw callback: polylines
// with a kept pen and text with a kept font. Each renderer owns one and
// hands it the device context and the target window's client size.
#include "DisplayRender/DisplayRender.h"
#include "gdi/Gdi.h"

#include <cstdint>

// A drawing colour from four floats 0..1 (red, green, blue, alpha); null
// gives the library's default, opaque white. Values outside 0..1 are
// clamped and a value that is not a number counts as 0.
struct DrawColour {
    int red, green, blue;
    float alpha;
};
DrawColour ReadColour(const float *colour);

// A float pixel coordinate as an integer: false when it is not finite;
// finite values are clamped to a range GDI can take first.
bool ToPixel(float value, int *out);

class CGdiDrawing
{
public:
    CGdiDrawing() = default;
    ~CGdiDrawing() { Release(); }
    CGdiDrawing(const CGdiDrawing &) = delete;
    CGdiDrawing &operator=(const CGdiDrawing &) = delete;

    // Lines from point to point (closed: back to the first as well when
    // there are more than two) with a solid pen width pixels wide (0: 2).
    // 0 for no points, a null or non-finite point, no target window or an
    // empty client area, a pen that cannot be made or no context.
    int32_t DrawPolyline(winshim::HDC dc, bool haveWindow, int clientWidth, int clientHeight,
                         const DR_POINTF *const *points, int32_t count, int32_t closed, const float *colour,
                         int32_t width);
    // The text in the rectangle scaled by the client size, transparent,
    // word-broken as an edit control shows it. 0 without a context, text or
    // rectangle, or for an inverted or non-finite rectangle.
    int32_t DrawText(winshim::HDC dc, int clientWidth, int clientHeight, const RegionRect *rect, const char *text,
                     int32_t fontWidth, int32_t fontHeight, const float *colour);
    // Deletes the pen and the font.
    void Release();

private:
    gdi::HPEN m_pen = nullptr;
    int m_penWidth = -1, m_penRed = -1, m_penGreen = -1, m_penBlue = -1;
    gdi::HFONT m_font = nullptr;
    int m_fontWidth = -1, m_fontHeight = -1;
};

// Checks a region rectangle: false for null, non-finite or inverted.
bool RegionRectUsable(const RegionRect *rect);
