// D3DXSaveTextureToFileA: level 0 of an A8R8G8B8 texture as a BMP (written
// here) or a JPG (libjpeg-turbo).
#include "d3d9/d3dx9.h"

#include "callrecorder/CallRecorder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// Handed to jpeg_set_quality, whose scale runs from 0 to 100.
constexpr int kJpegQuality = 90;

// Carries the pixels from ReadTexture to either writer. Rows are packed without padding, so pixel
// (x, y) starts at byte (y * width + x) * 3.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // red, green, blue, rows top-down
};

// Reads level 0 (a render target through a plain surface of its size).
HRESULT ReadTexture(IDirect3DTexture9 *texture, Picture &out)
{
    D3DSURFACE_DESC desc;
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (hr != D3D_OK)
        return hr;
    // Both formats take four bytes a pixel in the same order, which the copy loop below relies on.
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8)
        return D3DERR_INVALIDCALL;
    IDirect3DSurface9 *level = nullptr;
    if ((hr = texture->GetSurfaceLevel(0, &level)) != D3D_OK)
        return hr;
    // From here on one reference is owed on readable: for a plain texture it is level itself, for
    // a render target the system memory copy, with level released inside the branch.
    IDirect3DSurface9 *readable = level;
    if (desc.Usage & D3DUSAGE_RENDERTARGET) {
        IDirect3DDevice9 *device = nullptr;
        readable = nullptr;
        hr = level->GetDevice(&device);
        if (hr == D3D_OK) {
            hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                     &readable, nullptr);
            if (hr == D3D_OK)
                hr = device->GetRenderTargetData(level, readable);
            device->Release();
        }
        level->Release();
        // The plain surface may exist although copying into it failed, so it is released before
        // leaving.
        if (hr != D3D_OK) {
            if (readable)
                readable->Release();
            return hr;
        }
    }
    D3DLOCKED_RECT locked;
    if ((hr = readable->LockRect(&locked, nullptr, 0)) == D3D_OK) {
        out.width = static_cast<int>(desc.Width);
        out.height = static_cast<int>(desc.Height);
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        for (int y = 0; y < out.height; ++y) {
            // The pitch can be larger than width * 4, so the row start is computed from it and not
            // from the width.
            const uint8_t *row = static_cast<const uint8_t *>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            uint8_t *dst = &out.rgb[static_cast<size_t>(y) * out.width * 3];
            for (int x = 0; x < out.width; ++x) {
                // A pixel 0xFF102030 lies in memory as 30 20 10 FF. Taking bytes 2, 1 and 0 gives
                // 10 20 30, and alpha is dropped.
                dst[x * 3 + 0] = row[x * 4 + 2];
                dst[x * 3 + 1] = row[x * 4 + 1];
                dst[x * 3 + 2] = row[x * 4 + 0];
            }
        }
        readable->UnlockRect();
    }
    readable->Release();
    return hr;
}

// Low byte first, as BMP stores numbers: 0x1234 becomes 34 12. The caller keeps at + 1 inside the
// vector.
void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A 24-bit BMP, rows bottom-up, each padded to 4 bytes.
bool WriteBmp(FILE *file, const Picture &p)
{
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and takes (15 + 3) / 4 * 4 = 16.
    const size_t row = (static_cast<size_t>(p.width) * 3 + 3) / 4 * 4;
    const size_t image = row * p.height;
    // The header keeps the file size in 32 bits, so a larger picture is refused before a byte is
    // written.
    if (54 + image > 0xFFFFFFFFu)
        return false;
    std::vector<uint8_t> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 2, static_cast<uint32_t>(54 + image));
    Put32(header, 10, 54);
    Put32(header, 14, 40);
    Put32(header, 18, static_cast<uint32_t>(p.width));
    // A positive height declares the rows bottom-up, which is why the loop below starts at the
    // last row.
    Put32(header, 22, static_cast<uint32_t>(p.height));
    Put16(header, 26, 1);
    Put16(header, 28, 24);
    Put32(header, 34, static_cast<uint32_t>(image));
    Put32(header, 38, 2835); // 72 dots per inch
    Put32(header, 42, 2835);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size())
        return false;
    // Zeroed once: the loop fills width * 3 bytes, so the padding behind them stays zero in each
    // row.
    std::vector<uint8_t> line(row, 0);
    for (int y = p.height - 1; y >= 0; --y) {
        const uint8_t *src = &p.rgb[static_cast<size_t>(y) * p.width * 3];
        for (int x = 0; x < p.width; ++x) { // blue, green, red
            line[x * 3 + 0] = src[x * 3 + 2];
            line[x * 3 + 1] = src[x * 3 + 1];
            line[x * 3 + 2] = src[x * 3 + 0];
        }
        if (std::fwrite(line.data(), 1, row, file) != row)
            return false;
    }
    return true;
}

// The manager has to stay the first member, because OnJpegError casts libjpeg's pointer to it back
// to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf back;
};

// libjpeg's errors must not return: they jump back to the writer, which
// gives up (the caller removes the file). Nothing between the jump and its
// target has a destructor.
[[noreturn]] void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->back, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

bool WriteJpeg(FILE *file, const Picture &p)
{
    jpeg_compress_struct info;
    JpegError error;
    // Fills the manager with libjpeg's defaults, so the two handlers are replaced after it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    jpeg_create_compress(&info);
    // Returns 0 when the jump target is set and 1 when OnJpegError lands here.
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(p.width);
    info.image_height = static_cast<JDIMENSION>(p.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, so it follows the input description. It also sets default tables, so
    // the quality comes after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&p.rgb[static_cast<size_t>(info.next_scanline) * p.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

extern "C" HRESULT D3DXSaveTextureToFileA(const char *path, D3DXIMAGE_FILEFORMAT format, IDirect3DTexture9 *texture,
                                          const void *)
{
    // Recorded ahead of the checks, so refused calls are recorded too.
    CallRecorder::Record("D3DX9", "D3DXSaveTextureToFileA", CallRecorder::Args(static_cast<int>(format)));
    if (!path || !*path || !texture || (format != D3DXIFF_BMP && format != D3DXIFF_JPG))
        return D3DERR_INVALIDCALL;
    Picture picture;
    // The texture is read before the file is opened, so a failed read leaves an existing file at
    // that path untouched.
    const HRESULT hr = ReadTexture(texture, picture);
    if (hr != D3D_OK)
        return hr;
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return D3DERR_INVALIDCALL;
    bool written = format == D3DXIFF_BMP ? WriteBmp(file, picture) : WriteJpeg(file, picture);
    // The flush and the close stand left of the && so that they run even after a failed write.
    // Buffered data may meet a full disk only here.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::remove(path); // no half-written picture stays behind
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}
