/*
 * Finds the planes of a frame in the caller's buffer and moves them to a surface or converts them
 * to RGB32. ReadPlanar and ReadNv12 turn the buffer into plane pointers and strides, which
 * WriteYv12, WriteNv12 or ConvertToRgb32 then use. None of these checks its input, so
 * FrameSizeFits and, for a source window, CropWindowFits must have passed first. Nothing is kept
 * between calls.
 */
#include "DisplayRender/FrameCopy.h"

#include "ImageProc/ImageProc.h"

#include <algorithm>
#include <cstring>

namespace {

// Goes row by row because the two strides may differ; bytes beyond the row's picture data in dst
// stay as they were.
void CopyRows(uint8_t *dst, size_t dstPitch, const uint8_t *src, size_t srcStride, size_t bytes, size_t rows)
{
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(dst + r * dstPitch, src + r * srcStride, bytes);
}

// Writes a frame's chroma (rows of `samples` samples of `bytes` bytes each,
// `rows` rows) into surface rows that hold (W+1)/2 samples and (H+1)/2
// rows: the sample and the row a frame of odd size lacks repeat the ones
// beside them.
void WriteChroma(uint8_t *dst, size_t dstPitch, const uint8_t *src, size_t srcStride, size_t samples, size_t rows,
                 size_t bytes, int width, int height)
{
    // A 5 x 5 frame brings 2 x 2 samples but the surface takes 3 x 3: the third row reads source
    // row 1 again, and the third sample copies sample 1.
    const size_t outSamples = (static_cast<size_t>(width) + 1) / 2, outRows = (static_cast<size_t>(height) + 1) / 2;
    for (size_t r = 0; r < outRows; ++r) {
        uint8_t *out = dst + r * dstPitch;
        // rows - 1 is unsigned and would wrap at 0, as would samples - 1 below; the minimum size
        // of 2 for 4:2:0 frames keeps both at 1 or more.
        std::memcpy(out, src + std::min(r, rows - 1) * srcStride, samples * bytes);
        for (size_t s = samples; s < outSamples; ++s)
            std::memcpy(out + s * bytes, out + (samples - 1) * bytes, bytes);
    }
}

// The picture the frame is read from, and where the frame starts in it.
struct Picture {
    size_t rowLength, rows, left, top;
};

Picture PictureOf(int width, int height, const DR_SOURCE_WINDOW *crop)
{
    if (!crop)
        return Picture{static_cast<size_t>(width), static_cast<size_t>(height), 0, 0};
    // A negative left or top would turn into a huge offset in these casts; CropWindowFits refuses
    // them.
    return Picture{static_cast<size_t>(crop->rowLength), static_cast<size_t>(crop->height),
                   static_cast<size_t>(crop->left), static_cast<size_t>(crop->top)};
}

} // namespace

// Compares whole values, so a combination of flags does not count as 4:2:0.
bool IsYuv420(uint32_t flags)
{
    return flags == DR_FORMAT_YV12 || flags == DR_FORMAT_NV12 || flags == DR_FORMAT_I420 ||
           flags == DR_FORMAT_I420_B;
}

bool FrameSizeFits(uint32_t flags, int width, int height)
{
    const int least = IsYuv420(flags) ? 2 : 1;
    return width >= least && width <= 9999 && height >= least && height <= 9999;
}

bool CropWindowFits(const DR_SOURCE_WINDOW &crop, int width, int height)
{
    if (crop.rowLength < 1 || crop.height < 1 || crop.rowLength > 65536 || crop.height > 65536)
        return false;
    if (crop.left < 0 || crop.top < 0)
        return false;
    // Added in 64 bits, since a left near the int maximum would overflow. In a row of 1920, a
    // width of 640 fits at left 1280 but not at 1281.
    return static_cast<int64_t>(crop.left) + width <= crop.rowLength &&
           static_cast<int64_t>(crop.top) + height <= crop.height;
}

PlanarFrame ReadPlanar(const uint8_t *data, int width, int height, bool vFirst, const DR_SOURCE_WINDOW *crop)
{
    const Picture p = PictureOf(width, height, crop);
    const size_t cStride = p.rowLength / 2;
    const uint8_t *first = data + p.rowLength * p.rows;
    const uint8_t *second = first + cStride * (p.rows / 2);
    // For an 8 x 4 picture with left and top 2, Y starts at 18, the chroma planes at 32 and 40,
    // and cOffset is 5. YV12 then gives V at 37 and U at 45.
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
    // Halving and doubling left rounds it down to a whole pair: left 3 starts at byte 2, as byte 3
    // would swap U and V.
    f.uv = data + p.rowLength * p.rows + (p.top / 2) * p.rowLength + (p.left / 2) * 2;
    f.yStride = p.rowLength;
    f.uvStride = p.rowLength;
    return f;
}

bool ConvertToRgb32(uint32_t flags, const uint8_t *data, int width, int height, const DR_SOURCE_WINDOW *crop,
                    uint8_t *rgb)
{
    switch (flags) {
    case DR_FORMAT_YV12:
    case DR_FORMAT_I420:
    case DR_FORMAT_I420_B: {
        const PlanarFrame p = ReadPlanar(data, width, height, flags == DR_FORMAT_YV12, crop);
        return ImageProc::I420ToRGB32Strided(p.y, static_cast<int>(p.yStride), p.u, p.v, static_cast<int>(p.cStride),
                                             rgb, width * 4, width, height) == 1;
    }
    case DR_FORMAT_NV12: {
        const Nv12Frame f = ReadNv12(data, width, height, crop);
        return ImageProc::NV12ToRGB32Strided(f.y, static_cast<int>(f.yStride), f.uv, static_cast<int>(f.uvStride), rgb,
                                             width * 4, width, height) == 1;
    }
    default:
        // Other formats count as success with rgb untouched, so true does not prove that the
        // buffer was filled.
        return true;
    }
}

void WriteYv12(uint8_t *bits, size_t pitch, size_t surfaceHeight, const PlanarFrame &frame, int width, int height)
{
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    uint8_t *v = bits + pitch * surfaceHeight;
    // Plane positions follow the surface height, not the frame height. With pitch 8 and surface
    // height 5, V starts at 40 and U at 40 + 4 * 3 = 52.
    uint8_t *u = v + (pitch / 2) * ((surfaceHeight + 1) / 2);
    if (pitch == w && frame.yStride == w)
        std::memcpy(bits, frame.y, w * h); // one block when the rows meet
    else
        CopyRows(bits, pitch, frame.y, frame.yStride, w, h);
    WriteChroma(v, pitch / 2, frame.v, frame.cStride, w / 2, h / 2, 1, width, height);
    WriteChroma(u, pitch / 2, frame.u, frame.cStride, w / 2, h / 2, 1, width, height);
}

void WriteNv12(uint8_t *bits, size_t pitch, size_t surfaceHeight, const Nv12Frame &frame, int width, int height)
{
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    CopyRows(bits, pitch, frame.y, frame.yStride, w, h);
    // A sample here is a two-byte pair, so an odd size repeats U and V together.
    WriteChroma(bits + pitch * surfaceHeight, pitch, frame.uv, frame.uvStride, w / 2, h / 2, 2, width, height);
}
