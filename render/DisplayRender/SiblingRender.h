#pragma once
// The sibling renderer library that a port can be handed over to
// (DR_SetParam 0x402). It lives in the same folder as this library and
// exports these 13 entry points; the port calls them in place of its own
// renderer once the hand-over is done.
#include "DisplayRender/DisplayRender.h"

extern "C" {
typedef uint32_t (*VRX_CreatePortFn)(void);
typedef int32_t (*VRX_InitPortFn)(uint32_t port, uint32_t formatFlags, int32_t rendererType, int32_t extra);
typedef int32_t (*VRX_ExtCallBFn)(uint32_t port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
typedef int32_t (*VRX_DestroyPortFn)(uint32_t port);
typedef int32_t (*VRX_SetParamFn)(uint32_t port, int32_t code, const void *value);
typedef int32_t (*VRX_ExtCallCFn)(uint32_t port, uintptr_t a, uintptr_t b);
typedef int32_t (*VRX_ExtCallAFn)(uint32_t port, uintptr_t a, uintptr_t b, uintptr_t c);
typedef int32_t (*VRX_ExtCallDFn)(uint32_t port, uintptr_t a, uintptr_t b, uintptr_t c);
typedef int32_t (*VRX_CreateRegionFn)(uint32_t port, uint32_t index, int32_t shaderType);
typedef int32_t (*VRX_DeleteRegionFn)(uint32_t port, uint32_t index);
typedef int32_t (*VRX_SetRegionRectsFn)(uint32_t port, uint32_t index, const RegionRect *source,
                                        const RegionRect *destination);
typedef int32_t (*VRX_SetRegionDrawCallbackFn)(uint32_t port, uint32_t index, int32_t mode,
                                               DR_DRAWCALLBACK callback, uintptr_t user);
typedef int32_t (*VRX_SetRegionOptionFn)(uint32_t port, uint32_t index, int32_t value);
}

// File name of the sibling library.
constexpr const char kSiblingLibraryName[] = "libVideoRenderEx.so";

// Entry points in the order they are bound.
struct SiblingEntries {
    VRX_CreatePortFn createPort;
    VRX_InitPortFn initPort;
    VRX_ExtCallBFn extCallB;
    VRX_DestroyPortFn destroyPort;
    VRX_SetParamFn setParam;
    VRX_ExtCallCFn extCallC;
    VRX_ExtCallAFn extCallA;
    VRX_ExtCallDFn extCallD;
    VRX_CreateRegionFn createRegion;
    VRX_DeleteRegionFn deleteRegion;
    VRX_SetRegionRectsFn setRegionRects;
    VRX_SetRegionDrawCallbackFn setRegionDrawCallback;
    VRX_SetRegionOptionFn setRegionOption;
};

constexpr const char *kSiblingEntryNames[13] = {
    "VRX_CreatePort",   "VRX_InitPort",       "VRX_ExtCallB",          "VRX_DestroyPort",
    "VRX_SetParam",     "VRX_ExtCallC",       "VRX_ExtCallA",          "VRX_ExtCallD",
    "VRX_CreateRegion", "VRX_DeleteRegion",   "VRX_SetRegionRects",    "VRX_SetRegionDrawCallback",
    "VRX_SetRegionOption",
};
