#include "DisplayRender/FrameCopy.h"

#include <cstring>

namespace {

size_t Half(size_t n)
{
    return (n + 1) / 2;
}

void CopyRows(uint8_t *dst, size_t dstPitch, const uint8_t *src, size_t srcStride, size_t bytes, size_t rows)
{
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(dst + r * dstPitch, src + r * srcStride, bytes);
}

// The picture the frame is read from, and where the frame starts in it.
struct Picture {
    size_t rowLength, rows, left, top;
};

Picture PictureOf(int width, int height, const DR_SOURCE_WINDOW *crop)
{
    if (!crop)
        return Picture{static_cast<size_t>(width), static_cast<size_t>(height), 0, 0};
    return Picture{static_cast<size_t>(crop->rowLength), static_cast<size_t>(crop->height),
                   static_cast<size_t>(crop->left), static_cast<size_t>(crop->top)};
}

} // namespace

bool CropWindowFits(const DR_SOURCE_WINDOW &crop, int width, int height)
{
    if (crop.rowLength < 1 || crop.height < 1 || crop.rowLength > 65536 || crop.height > 65536)
        return false;
    if (crop.left < 0 || crop.top < 0)
        return false;
    return static_cast<int64_t>(crop.left) + width <= crop.rowLength &&
           static_cast<int64_t>(crop.top) + height <= crop.height;
}

PlanarFrame ReadPlanar(const uint8_t *data, int width, int height, bool vFirst, const DR_SOURCE_WINDOW *crop)
{
    const Picture p = PictureOf(width, height, crop);
    const size_t cStride = Half(p.rowLength);
    const uint8_t *first = data + p.rowLength * p.rows;
    const uint8_t *second = first + cStride * Half(p.rows);
    const size_t cOffset = (p.top / 2) * cStride + p.left / 2;
    PlanarFrame f;
    f.y = data + p.top * p.rowLength + p.left;
    f.u = (vFirst ? second : first) + cOffset;
    f.v = (vFirst ? first : second) + cOffset;
    f.yStride = p.rowLength;
    f.cStride = cStride;
    return f;
}

Nv12Frame ReadNv12(const uint8_t *data, int width, int height, const DR_SOURCE_WINDOW *crop)
{
    const Picture p = PictureOf(width, height, crop);
    Nv12Frame f;
    f.y = data + p.top * p.rowLength + p.left;
    f.uv = data + p.rowLength * p.rows + (p.top / 2) * p.rowLength + (p.left / 2) * 2;
    f.yStride = p.rowLength;
    f.uvStride = p.rowLength;
    return f;
}

void WriteYv12(uint8_t *bits, size_t pitch, size_t surfaceHeight, const PlanarFrame &frame, int width, int height)
{
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    uint8_t *v = bits + pitch * surfaceHeight;
    uint8_t *u = v + (pitch / 2) * Half(surfaceHeight);
    if (pitch == w && frame.yStride == w)
        std::memcpy(bits, frame.y, w * h); // one block when the rows meet
    else
        CopyRows(bits, pitch, frame.y, frame.yStride, w, h);
    CopyRows(v, pitch / 2, frame.v, frame.cStride, Half(w), Half(h));
    CopyRows(u, pitch / 2, frame.u, frame.cStride, Half(w), Half(h));
}

void WriteNv12(uint8_t *bits, size_t pitch, size_t surfaceHeight, const Nv12Frame &frame, int width, int height)
{
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    CopyRows(bits, pitch, frame.y, frame.yStride, w, h);
    CopyRows(bits + pitch * surfaceHeight, pitch, frame.uv, frame.uvStride, w, Half(h));
}
