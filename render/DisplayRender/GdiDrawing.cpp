/*
 * Draws polylines and text through GDI for a renderer, from float colours and coordinates that are
 * checked and clamped before a GDI call sees them. One pen and one font are kept between calls and
 * remade only when their attributes change, so a run of equal draws creates nothing. Each draw
 * selects its object into the context and puts the previous one back before it returns, which is
 * why a kept object can be deleted at the next change or in Release.
 */
#include "DisplayRender/GdiDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The face the text font asks for: a fixed-pitch face.
const char kFaceName[] = "DejaVu Sans Mono";
// A power of two, so the float holds it exactly, and small enough that the rounded result fits an
// int.
constexpr float kPixelLimit = 67108864.0f; // 2^26, as far as GDI coordinates go

// Clamps before scaling, so the result stays within 0..255 and fits the BYTE casts of the callers:
// 0.5 gives 127.5, rounded to 128, and 1.7 gives 255.
int Channel(float value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::lround(std::min(1.0f, std::max(0.0f, value)) * 255.0f));
}

} // namespace

DrawColour ReadColour(const float *colour)
{
    if (!colour)
        return DrawColour{255, 255, 255, 1.0f};
    // Alpha stays a float, and one that is not finite becomes fully transparent.
    const float alpha = std::isfinite(colour[3]) ? std::min(1.0f, std::max(0.0f, colour[3])) : 0.0f;
    return DrawColour{Channel(colour[0]), Channel(colour[1]), Channel(colour[2]), alpha};
}

bool ToPixel(float value, int *out)
{
    // Infinities are refused here and not clamped; a finite 1e20 passes and becomes 67108864.
    if (!std::isfinite(value))
        return false;
    *out = static_cast<int>(std::lround(std::min(kPixelLimit, std::max(-kPixelLimit, value))));
    return true;
}

bool RegionRectUsable(const RegionRect *rect)
{
    if (!rect)
        return false;
    for (float v : {rect->top, rect->bottom, rect->left, rect->right})
        if (!std::isfinite(v))
            return false;
    // Equal edges pass, so an empty rectangle is usable.
    return rect->bottom >= rect->top && rect->right >= rect->left;
}

int32_t CGdiDrawing::DrawPolyline(winshim::HDC dc, bool haveWindow, int clientWidth, int clientHeight,
                                  const DR_POINTF *const *points, int32_t count, int32_t closed, const float *colour,
                                  int32_t width)
{
    if (!points || !points[0])
        return 0;
    // Every point is checked before anything is drawn.
    const int32_t n = std::max(count, 0);
    // A negative count has become 0 by now. With fewer than two points no line is drawn, yet the
    // call still succeeds if the pen can be selected.
    std::vector<winshim::POINT> at(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        if (!points[i] || !ToPixel(points[i]->x, &at[i].x) || !ToPixel(points[i]->y, &at[i].y))
            return 0;
    }
    const int penWidth = width == 0 ? 2 : width;
    const DrawColour c = ReadColour(colour);
    if (!haveWindow || clientWidth <= 0 || clientHeight <= 0)
        return 0;
    // The pen is kept while its width and colour stay (alpha is not part of it).
    if (!m_pen || penWidth != m_penWidth || c.red != m_penRed || c.green != m_penGreen || c.blue != m_penBlue) {
        if (m_pen)
            gdi::DeleteObject(m_pen);
        m_pen = gdi::CreatePen(gdi::PS_SOLID, penWidth,
                               gdi::RGB(static_cast<winshim::BYTE>(c.red), static_cast<winshim::BYTE>(c.green),
                                        static_cast<winshim::BYTE>(c.blue)));
        // The attributes are stored even when no pen was made; the null handle makes the next call
        // try again.
        m_penWidth = penWidth;
        m_penRed = c.red;
        m_penGreen = c.green;
        m_penBlue = c.blue;
    }
    if (!m_pen || !dc)
        return 0;
    gdi::HGDIOBJ previous = gdi::SelectObject(dc, m_pen);
    if (!previous)
        return 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        gdi::MoveToEx(dc, at[i].x, at[i].y, nullptr);
        gdi::LineTo(dc, at[i + 1].x, at[i + 1].y);
    }
    // Only the value 1 closes the figure. Two points are left out because the closing line would
    // retrace the first.
    if (closed == 1 && n > 2) {
        gdi::MoveToEx(dc, at[n - 1].x, at[n - 1].y, nullptr);
        gdi::LineTo(dc, at[0].x, at[0].y);
    }
    gdi::SelectObject(dc, previous);
    return 1;
}

int32_t CGdiDrawing::DrawText(winshim::HDC dc, int clientWidth, int clientHeight, const RegionRect *rect,
                              const char *text, int32_t fontWidth, int32_t fontHeight, const float *colour)
{
    if (!dc || !text || !RegionRectUsable(rect))
        return 0;
    // Edges truncated, as the rectangle is taken; far values clamped.
    auto edge = [](int size, float fraction) {
        // An edge at 0.5 of a 101 pixel wide client area is 50.5 and becomes 50.
        const double v = std::trunc(static_cast<double>(size) * fraction);
        return static_cast<winshim::LONG>(std::max<double>(-kPixelLimit, std::min<double>(kPixelLimit, v)));
    };
    winshim::RECT r{edge(clientWidth, rect->left), edge(clientHeight, rect->top), edge(clientWidth, rect->right),
                    edge(clientHeight, rect->bottom)};
    const DrawColour c = ReadColour(colour);
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextColor(dc, gdi::RGB(static_cast<winshim::BYTE>(c.red), static_cast<winshim::BYTE>(c.green),
                                   static_cast<winshim::BYTE>(c.blue)));
    // The font is kept while its height and width stay.
    if (!m_font || fontHeight != m_fontHeight || fontWidth != m_fontWidth) {
        if (m_font)
            gdi::DeleteObject(m_font);
        m_font = gdi::CreateFontA(fontHeight, fontWidth, 0, 0, 400, 0, 0, 0, gdi::GB2312_CHARSET, 0, 0, 2, 49, kFaceName);
        m_fontHeight = fontHeight;
        m_fontWidth = fontWidth;
    }
    // Without a font of its own the text is drawn in whatever font the context holds.
    gdi::HGDIOBJ previous = m_font ? gdi::SelectObject(dc, m_font) : nullptr;
    // The length -1 means that the text ends at its zero byte.
    gdi::DrawTextA(dc, text, -1, &r, gdi::DT_WORDBREAK | gdi::DT_EDITCONTROL);
    if (previous)
        gdi::SelectObject(dc, previous);
    return 1;
}

void CGdiDrawing::Release()
{
    if (m_pen)
        gdi::DeleteObject(m_pen);
    if (m_font)
        gdi::DeleteObject(m_font);
    // Null handles make the next draw rebuild, and let Release run again from the destructor.
    m_pen = m_font = nullptr;
    m_penWidth = m_penRed = m_penGreen = m_penBlue = -1;
    m_fontWidth = m_fontHeight = -1;
}
