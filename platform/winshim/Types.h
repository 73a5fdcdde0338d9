#pragma once
// Windows scalar and record types used by the stand-in, in their Linux form.
#include <cstddef>
#include <cstdint>

namespace winshim {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using SIZE_T = size_t;
using LPARAM = intptr_t;

// A window is a stand-in window id; a monitor a stand-in monitor id.
using HWND = uintptr_t;
using HMONITOR = uintptr_t;
using HDC = void *;
using HANDLE = void *;
using HDESK = void *;
using HMODULE = void *;
using FARPROC = void (*)();

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
static_assert(sizeof(RECT) == 16, "RECT keeps its Windows size");

struct POINT {
    LONG x;
    LONG y;
};
static_assert(sizeof(POINT) == 8, "POINT keeps its Windows size");

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID keeps its Windows size");

} // namespace winshim
