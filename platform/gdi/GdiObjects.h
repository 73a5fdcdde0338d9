#pragma once
// Inside of the GDI stand-in: objects, contexts and pixel writes shared by
// its drawing, text and bitmap parts.
#include "gdi/Gdi.h"

#include <mutex>

namespace gdi {
namespace detail {

struct Object {
    enum Kind { Pen, Font } kind;
    bool stock = false;
    int selections = 0; // contexts it is selected into
};

struct PenObject : Object {
    int width = 1;
    COLORREF colour = 0;
};

struct FontObject : Object {
    int height = 0;
    int width = 0;
    DWORD charSet = 0;
};

struct Context {
    PixelSurface surface;
    std::shared_ptr<void> owner;
    std::mutex *lock = nullptr;
    PenObject *pen = nullptr;
    FontObject *font = nullptr;
    POINT position = {0, 0};
    int bkMode = OPAQUE;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
};

// The live context behind a handle, or null. The registry lock is held
// only inside; a context is used by one thread at a time, as in GDI.
Context *AsContext(HDC dc);

// Takes the context's own pixel lock for one drawing operation.
class PixelLock
{
public:
    explicit PixelLock(Context &c) : m_lock(c.lock)
    {
        if (m_lock)
            m_lock->lock();
    }
    ~PixelLock()
    {
        if (m_lock)
            m_lock->unlock();
    }
    PixelLock(const PixelLock &) = delete;
    PixelLock &operator=(const PixelLock &) = delete;

private:
    std::mutex *m_lock;
};

// Writes one pixel when it lies in the picture and in the clip rectangle
// (right and bottom exclusive).
inline void PutPixel(const Context &c, int x, int y, COLORREF colour, const RECT &clip)
{
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
        return;
    if (x < 0 || y < 0 || x >= c.surface.width || y >= c.surface.height)
        return;
    BYTE *p = c.surface.bits + static_cast<long>(y) * c.surface.pitch +
              static_cast<long>(x) * (c.surface.bitsPerPixel / 8);
    p[0] = static_cast<BYTE>(colour >> 16); // blue
    p[1] = static_cast<BYTE>(colour >> 8);  // green
    p[2] = static_cast<BYTE>(colour);       // red
    if (c.surface.bitsPerPixel == 32)
        p[3] = 0;
}

// Fills [x0, x1] of row y (inclusive) within the picture and the clip.
void FillSpan(const Context &c, int y, long x0, long x1, COLORREF colour, const RECT &clip);

inline RECT WholeSurface(const Context &c)
{
    return RECT{0, 0, c.surface.width, c.surface.height};
}

} // namespace detail
} // namespace gdi
