// Contexts, pens and fonts, lines and bitmaps of the GDI stand-in.
#include "gdi/Gdi.h"
#include "gdi/GdiObjects.h"

#include "callrecorder/CallRecorder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace gdi {
namespace detail {
namespace {

// Guards both sets below, the selection counts and the changes of a context's pen and font. It is
// not recursive, so Select, AsObject and AsContext must be called without it.
std::mutex g_registryMutex;
// Pens and fonts made and not yet deleted. A handle is looked up here by address before it is
// dereferenced, so a deleted or foreign one can be refused. The stock objects are not in it.
std::set<const void *> g_objects;
std::set<const void *> g_contexts;

// The pen a new context starts with. It has static storage, so DeleteObject must not free it.
PenObject &StockPen()
{
    static PenObject pen = [] {
        PenObject p;
        p.kind = Object::Pen;
        p.stock = true;
        return p;
    }();
    return pen;
}

FontObject &StockFont()
{
    static FontObject font = [] {
        FontObject f;
        f.kind = Object::Font;
        f.stock = true;
        return f;
    }();
    return font;
}

Object *AsObject(HGDIOBJ handle)
{
    if (handle == &StockPen() || handle == &StockFont())
        return static_cast<Object *>(handle);
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_objects.count(handle) ? static_cast<Object *>(handle) : nullptr;
}

// Moves one selection from the object held before to the new one; DeleteObject relies on these
// counts. The null checks serve a new context, which holds nothing yet. Selecting the same object
// again takes one off and puts it back.
void Select(Context &c, Object *object)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (object->kind == Object::Pen) {
        if (c.pen)
            --c.pen->selections;
        c.pen = static_cast<PenObject *>(object);
    } else {
        if (c.font)
            --c.font->selections;
        c.font = static_cast<FontObject *>(object);
    }
    ++object->selections;
}

// Division in C++ rounds towards zero, this towards minus infinity: -7 / 2 gives -3 with a
// remainder, so the answer is -4. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The k-th of n steps from start by delta, rounded to the nearest pixel.
int64_t Step(int64_t start, int64_t delta, int64_t k, int64_t n)
{
    // Halves go towards the larger coordinate in both directions. With n = 4 and delta 2 the steps
    // 0 to 3 give 0, 1, 1, 2; with delta -2 step 1 is -0.5 and gives 0, step 3 is -1.5 and gives
    // -1.
    return start + FloorDiv(2 * k * delta + n, 2 * n);
}

// First k in [lo, hi] for which the predicate holds (it holds from some k
// on), or hi + 1.
template <class P>
int64_t FirstWhere(int64_t lo, int64_t hi, P holds)
{
    // Throughout the search the predicate fails before lo and holds from end on; the two meet at
    // the answer.
    int64_t end = hi + 1;
    while (lo < end) {
        const int64_t mid = lo + (end - lo) / 2;
        if (holds(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The union of the pen's squares at each step of the line, the end point
// left out. Row by row: the steps whose square covers the row form one run
// (the coordinates move monotonically), so each row is one span.
void DrawLine(const Context &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, COLORREF colour)
{
    const int64_t dx = x1 - x0, dy = y1 - y0;
    // One step per pixel of the longer axis, so neither coordinate moves more than one pixel a
    // step and no row is skipped. A line of no length draws nothing, since its only point is the
    // end point.
    const int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (n == 0)
        return;
    const int64_t w = std::max(width, 1);
    // An even width leans to the smaller coordinates: width 2 covers p - 1 and p, width 3 covers p
    // - 1 to p + 1.
    const int64_t a = w / 2; // the square of a point p covers [p - a, p - a + w)
    const RECT clip = WholeSurface(c);
    auto yAt = [&](int64_t k) { return Step(y0, dy, k, n); };
    auto xAt = [&](int64_t k) { return Step(x0, dx, k, n); };
    const int64_t yFirst = y0, yLast = yAt(n - 1);
    // Rows off the surface are cut here, so a line reaching far outside costs no loop over them.
    const int64_t top = std::max<int64_t>(std::min(yFirst, yLast) - a, 0);
    const int64_t bottom = std::min<int64_t>(std::max(yFirst, yLast) - a + w - 1, c.surface.height - 1);
    for (int64_t row = top; row <= bottom; ++row) {
        // Steps whose y lies in [row + a - w + 1, row + a].
        const int64_t lo = row + a - w + 1, hi = row + a;
        // FirstWhere needs a predicate that turns true once and stays so, hence the mirrored
        // comparisons for a rising line. From (0,0) to (4,2) with width 1 the steps have y = 0, 1,
        // 1, 2, so row 1 gets kFrom 1 and kTo 2.
        int64_t kFrom, kTo;
        if (dy >= 0) {
            kFrom = FirstWhere(0, n - 1, [&](int64_t k) { return yAt(k) >= lo; });
            kTo = FirstWhere(0, n - 1, [&](int64_t k) { return yAt(k) > hi; }) - 1;
        } else {
            kFrom = FirstWhere(0, n - 1, [&](int64_t k) { return yAt(k) <= hi; });
            kTo = FirstWhere(0, n - 1, [&](int64_t k) { return yAt(k) < lo; }) - 1;
        }
        if (kFrom > kTo)
            continue;
        // x may run either way along the steps, so the ends are sorted before the pen's width is
        // added. Steps at x = 1 and 2 with width 3 fill 0 to 3.
        const int64_t xa = xAt(kFrom), xb = xAt(kTo);
        FillSpan(c, static_cast<int>(row), std::min(xa, xb) - a, std::max(xa, xb) - a + w - 1, colour, clip);
    }
}

} // namespace

// The registry lock ends with this call, so the caller must see to it that no other thread deletes
// the context while it is in use.
Context *AsContext(HDC dc)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_contexts.count(dc) ? static_cast<Context *>(dc) : nullptr;
}

// Both x0 and x1 are drawn, while the clip's right and bottom edges are not, hence the - 1 below:
// with clip.right 10, an x1 of 15 stops at 9. A span wholly outside gives from > to and draws
// nothing. It takes no lock; LineTo holds the pixel lock around it.
void FillSpan(const Context &c, int y, long x0, long x1, COLORREF colour, const RECT &clip)
{
    if (y < std::max<long>(clip.top, 0) || y >= std::min<long>(clip.bottom, c.surface.height))
        return;
    const long from = std::max<long>({x0, clip.left, 0});
    const long to = std::min<long>({x1, static_cast<long>(clip.right) - 1, static_cast<long>(c.surface.width) - 1});
    for (long x = from; x <= to; ++x)
        PutPixel(c, static_cast<int>(x), y, colour, clip);
}

} // namespace detail

using namespace detail;

HPEN CreatePen(int style, int width, COLORREF colour)
{
    CallRecorder::Record("Gdi", "CreatePen",
                         std::to_string(style) + ", " + std::to_string(width) + ", " + std::to_string(colour));
    // Refused before anything is allocated. Width 0 is accepted and kept, and DrawLine draws it
    // one pixel wide.
    if (style != PS_SOLID || width < 0)
        return nullptr;
    auto *pen = new PenObject();
    pen->kind = Object::Pen;
    pen->width = width;
    pen->colour = colour & 0xFFFFFF;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_objects.insert(pen);
    return pen;
}

// Only height, width and character set are kept in the object; the face name goes to the call
// record alone.
HFONT CreateFontA(int height, int width, int /*escapement*/, int /*orientation*/, int /*weight*/,
                  DWORD /*italic*/, DWORD /*underline*/, DWORD /*strikeOut*/, DWORD charSet,
                  DWORD /*outPrecision*/, DWORD /*clipPrecision*/, DWORD /*quality*/,
                  DWORD /*pitchAndFamily*/, const char *faceName)
{
    CallRecorder::Record("Gdi", "CreateFontA",
                         std::to_string(height) + ", " + std::to_string(width) + ", " + std::to_string(charSet) +
                             ", " + CallRecorder::Quote(faceName));
    if (width < 0)
        return nullptr;
    auto *font = new FontObject();
    font->kind = Object::Font;
    font->height = height;
    font->width = width;
    font->charSet = charSet;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_objects.insert(font);
    return font;
}

// The mutex is held from the check to the delete, so no context can select the object in between.
BOOL DeleteObject(HGDIOBJ handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (handle == &StockPen() || handle == &StockFont())
        return 1;
    if (!g_objects.count(handle))
        return 0;
    auto *object = static_cast<Object *>(handle);
    // An object still selected is refused, otherwise a context would keep a pointer to freed
    // memory. Select another in its place or delete the context first.
    if (object->selections > 0)
        return 0;
    g_objects.erase(handle);
    if (object->kind == Object::Pen)
        delete static_cast<PenObject *>(object);
    else
        delete static_cast<FontObject *>(object);
    return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle)
{
    Context *c = AsContext(dc);
    Object *object = AsObject(handle);
    if (!c || !object)
        return nullptr;
    // Read before Select overwrites it. The caller gets the previous object of the same kind and
    // can select it again later, a stock one included.
    HGDIOBJ previous = object->kind == Object::Pen ? static_cast<HGDIOBJ>(c->pen) : static_cast<HGDIOBJ>(c->font);
    Select(*c, object);
    return previous;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT *previous)
{
    Context *c = AsContext(dc);
    if (!c)
        return 0;
    if (previous)
        *previous = c->position;
    c->position = POINT{x, y};
    return 1;
}

// The end pixel is left out but becomes the new position, so with a chain of lines the next line
// paints the joint and the last end stays unpainted.
BOOL LineTo(HDC dc, int x, int y)
{
    Context *c = AsContext(dc);
    if (!c)
        return 0;
    {
        PixelLock lock(*c);
        DrawLine(*c, c->position.x, c->position.y, x, y, c->pen->width, c->pen->colour);
    }
    c->position = POINT{x, y};
    return 1;
}

int SetBkMode(HDC dc, int mode)
{
    Context *c = AsContext(dc);
    if (!c || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    const int previous = c->bkMode;
    c->bkMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    Context *c = AsContext(dc);
    if (!c)
        return 0xFFFFFFFF; // CLR_INVALID
    const COLORREF previous = c->textColour;
    // The top byte is dropped, so a colour set here cannot be mistaken for the failure value when
    // it is answered later.
    c->textColour = colour & 0xFFFFFF;
    return previous;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop)
{
    Context *c = AsContext(dc);
    if (!c || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY)
        return GDI_ERROR;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    // A negative height means rows stored from the top down, the one layout taken here. Rows of
    // 32-bit pixels need no padding, so the stride below is simply the width times 4.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight >= 0 || h.biHeight == INT32_MIN)
        return GDI_ERROR;
    const int64_t bmWidth = h.biWidth, bmHeight = -static_cast<int64_t>(h.biHeight);
    // The source rectangle must lie wholly inside the bitmap, unlike the destination, which is
    // clipped. The sums are 64-bit, so a large offset cannot wrap past the check.
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || xSrc < 0 || ySrc < 0 ||
        xSrc + static_cast<int64_t>(srcWidth) > bmWidth || ySrc + static_cast<int64_t>(srcHeight) > bmHeight)
        return GDI_ERROR;
    const auto *src = static_cast<const BYTE *>(bits);
    // 4 or 3. On a 24-bit surface the copy takes the first three bytes of each source pixel and
    // leaves out the fourth.
    const int bytes = c->surface.bitsPerPixel / 8;
    PixelLock lock(*c);
    const int64_t yFrom = std::max<int64_t>(yDest, 0);
    const int64_t yTo = std::min<int64_t>(static_cast<int64_t>(yDest) + destHeight, c->surface.height);
    const int64_t xFrom = std::max<int64_t>(xDest, 0);
    const int64_t xTo = std::min<int64_t>(static_cast<int64_t>(xDest) + destWidth, c->surface.width);
    for (int64_t y = yFrom; y < yTo; ++y) {
        // The source pixel whose centre is nearest the destination's.
        const int64_t sy = ySrc + ((2 * (y - yDest) + 1) * srcHeight) / (2 * static_cast<int64_t>(destHeight));
        const BYTE *srow = src + sy * bmWidth * 4;
        BYTE *drow = c->surface.bits + y * c->surface.pitch;
        for (int64_t x = xFrom; x < xTo; ++x) {
            // Measured from the unclipped xDest, so cutting off the left side does not shift or
            // rescale the picture. Two source pixels over four give 0, 0, 1, 1; four over two give
            // 1 and 3. The result stays below srcWidth.
            const int64_t sx = xSrc + ((2 * (x - xDest) + 1) * srcWidth) / (2 * static_cast<int64_t>(destWidth));
            std::memcpy(drow + x * bytes, srow + sx * 4, static_cast<size_t>(bytes));
        }
    }
    return srcHeight;
}

// The context does not copy the pixels: owner is held until DeleteSurfaceDC, and the mutex behind
// lock stays the caller's and must outlive the context. The pitch must hold at least one full row.
HDC CreateSurfaceDC(const PixelSurface &surface, std::shared_ptr<void> owner, std::mutex *lock)
{
    if (!surface.bits || (surface.bitsPerPixel != 32 && surface.bitsPerPixel != 24) || surface.width <= 0 ||
        surface.height <= 0 || surface.pitch < surface.width * (surface.bitsPerPixel / 8))
        return nullptr;
    auto *c = new Context();
    c->surface = surface;
    c->owner = std::move(owner);
    c->lock = lock;
    // Done before the registry is locked, because Select locks it itself. The context is
    // registered only once it has a pen and a font, which LineTo uses unchecked.
    Select(*c, &StockPen());
    Select(*c, &StockFont());
    std::lock_guard<std::mutex> guard(g_registryMutex);
    g_contexts.insert(c);
    return c;
}

BOOL DeleteSurfaceDC(HDC dc)
{
    Context *c = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_registryMutex);
        if (!g_contexts.erase(dc))
            return 0;
        c = static_cast<Context *>(dc);
        // Gives back both selections, so the pen and font can be deleted afterwards.
        --c->pen->selections;
        --c->font->selections;
    }
    // Outside the registry lock, since dropping owner may run a destructor, and one that called
    // back into these functions would block on the mutex.
    delete c;
    return 1;
}

namespace testing {
// Counts created pens and fonts not yet deleted, without stock objects or contexts, so a test can
// compare it before and after to find a leak.
int LiveObjects()
{
    std::lock_guard<std::mutex> guard(g_registryMutex);
    return static_cast<int>(g_objects.size());
}
} // namespace testing

} // namespace gdi
