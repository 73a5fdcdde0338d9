#pragma once
// GDI drawing over pixel memory: device contexts over 32- and 24-bit
// pictures (rows top-down, blue, green, red[, fourth byte]), solid pens of
// any width, text through FreeType with one fixed-pitch face, and 32-bit
// device-independent bitmaps. Window contexts come from winshim's GetDC.
//
// Pens and fonts are recorded ("Gdi CreatePen(...)", "Gdi CreateFontA(...)")
// in the shared call recorder, so tests can see when they are made.
#include "winshim/Types.h"

#include <memory>
#include <mutex>
#include <string>

namespace gdi {

using winshim::BOOL;
using winshim::BYTE;
using winshim::DWORD;
using winshim::HDC;
using winshim::LONG;
using winshim::POINT;
using winshim::RECT;
using winshim::UINT;
using winshim::WORD;

using HGDIOBJ = void *;
using HPEN = HGDIOBJ;
using HFONT = HGDIOBJ;
using COLORREF = DWORD; // 0x00BBGGRR

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

constexpr int PS_SOLID = 0;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr DWORD GB2312_CHARSET = 134;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int GDI_ERROR = -1;

// Pointer-free: Windows sizes.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: rows top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER keeps its Windows size");

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44, "BITMAPINFO keeps its Windows size");

// Solid pens only; width 0 or 1 draws one pixel wide.
HPEN CreatePen(int style, int width, COLORREF colour);
// A logical font. Every face is drawn with the fixed-pitch face file (see
// testing::SetFontFile); height > 0 is the cell height, < 0 the character
// height, 0 a default of 16; width 0 keeps the face's proportions.
// Character set 134 reads texts as code page 936, any other as UTF-8.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char *faceName);
// Fails (0) while the object is selected into a context.
BOOL DeleteObject(HGDIOBJ object);
// Returns the object of the same kind selected before, null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

BOOL MoveToEx(HDC dc, int x, int y, POINT *previous);
// Draws from the current position up to, not including, the point with the
// selected pen and makes the point current. Clipped to the picture.
BOOL LineTo(HDC dc, int x, int y);

int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF colour);
// Draws count bytes (-1: up to the zero) into the rectangle, left and top
// aligned: lines end at line breaks, with DT_WORDBREAK also before a word
// that would pass the right edge (with DT_EDITCONTROL a word wider than
// the rectangle is broken between characters, and a last line that would
// only partly show is left out). Clipped to the rectangle unless
// DT_NOCLIP. Bytes that do not decode, and characters the face lacks,
// are drawn as "?". Returns the height of the text drawn, 0 on failure.
int DrawTextA(HDC dc, const char *text, int count, RECT *rect, UINT format);

// 32-bit bitmaps only (top-down with a negative height), stretched with the
// nearest source pixel. Returns the number of source rows, or GDI_ERROR.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage,
                  DWORD rop);

// For the stand-ins that own pixel memory (windows, surfaces).
struct PixelSurface {
    BYTE *bits;
    int width;
    int height;
    int pitch;        // bytes from one row to the next
    int bitsPerPixel; // 32 or 24
};
// A context over the memory. The owner keeps the memory alive for as long
// as the context lives; the lock, when given, is held around each drawing
// operation. Null for a format other than 32 or 24 bits, or a bad size.
HDC CreateSurfaceDC(const PixelSurface &surface, std::shared_ptr<void> owner, std::mutex *lock = nullptr);
// Ends a context made by CreateSurfaceDC; its selections are undone.
BOOL DeleteSurfaceDC(HDC dc);

namespace testing {
// The face file that every font draws with (DejaVu Sans Mono by default).
void SetFontFile(const std::string &path);
std::string FontFile();
// Live pens and fonts, to check that callers free what they make.
int LiveObjects();
} // namespace testing

} // namespace gdi
