// A sibling renderer library for the hand-over tests. It records every call
// and answers with scripted results. Built twice: complete, and without
// its region-option entry point.
#include "DisplayRender/SiblingRender.h"

#include <map>
#include <mutex>
#include <string>

namespace {
// Guards the log, its copy, the scripted results and the port counter. It is not recursive, so a
// function that holds it must not call Record.
std::mutex g_mutex;
std::string g_log;
// Backs the pointer VRXTest_Log hands out. Record may reallocate g_log at any time, while this
// string changes only at the next VRXTest_Log call.
std::string g_logCopy;
std::map<std::string, int32_t> g_results;
// VRXTest_Reset leaves this counter alone, so port numbers keep rising from one test to the next
// while the library stays loaded.
uint32_t g_nextPort = 0x5001;

// Appends one line per call, for example "DestroyPort(20481)" for port 0x5001, and returns the
// scripted result, or 1 when none is set for that name.
int32_t Record(const std::string &name, const std::string &args)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log += name + "(" + args + ")\n";
    auto it = g_results.find(name);
    return it == g_results.end() ? 1 : it->second;
}

// Joins the values in decimal. A negative int32_t is sign-extended by the callers' casts, so with
// 64-bit pointers -1 is logged as 18446744073709551615.
std::string Args(std::initializer_list<uintptr_t> values)
{
    std::string out;
    for (uintptr_t v : values) {
        if (!out.empty())
            out += ",";
        out += std::to_string(v);
    }
    return out;
}
} // namespace

#define VRX_EXPORT extern "C" __attribute__((visibility("default")))

VRX_EXPORT uint32_t VRX_CreatePort(void)
{
    // A scripted 0 makes creation fail; any other result gives the next port number, not the
    // scripted value. Record has released the mutex before it is taken again below.
    if (!Record("CreatePort", ""))
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_nextPort++;
}

VRX_EXPORT int32_t VRX_InitPort(uint32_t port, uint32_t flags, int32_t type, int32_t extra)
{
    return Record("InitPort", Args({port, flags, static_cast<uintptr_t>(type), static_cast<uintptr_t>(extra)}));
}

VRX_EXPORT int32_t VRX_ExtCallB(uint32_t port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d)
{
    return Record("ExtCallB", Args({port, a, b, c, d}));
}

VRX_EXPORT int32_t VRX_DestroyPort(uint32_t port)
{
    return Record("DestroyPort", Args({port}));
}

VRX_EXPORT int32_t VRX_SetParam(uint32_t port, int32_t code, const void *value)
{
    // Logs just the first byte behind the pointer; null gives 0, the same as a zero byte.
    const uintptr_t byte = value ? *static_cast<const uint8_t *>(value) : 0;
    return Record("SetParam", Args({port, static_cast<uintptr_t>(code), byte}));
}

VRX_EXPORT int32_t VRX_ExtCallC(uint32_t port, uintptr_t a, uintptr_t b)
{
    return Record("ExtCallC", Args({port, a, b}));
}

VRX_EXPORT int32_t VRX_ExtCallA(uint32_t port, uintptr_t a, uintptr_t b, uintptr_t c)
{
    return Record("ExtCallA", Args({port, a, b, c}));
}

VRX_EXPORT int32_t VRX_ExtCallD(uint32_t port, uintptr_t a, uintptr_t b, uintptr_t c)
{
    return Record("ExtCallD", Args({port, a, b, c}));
}

VRX_EXPORT int32_t VRX_CreateRegion(uint32_t port, uint32_t index, int32_t shaderType)
{
    return Record("CreateRegion", Args({port, index, static_cast<uintptr_t>(shaderType)}));
}

VRX_EXPORT int32_t VRX_DeleteRegion(uint32_t port, uint32_t index)
{
    return Record("DeleteRegion", Args({port, index}));
}

VRX_EXPORT int32_t VRX_SetRegionRects(uint32_t port, uint32_t index, const RegionRect *source,
                                      const RegionRect *destination)
{
    // Addresses differ from run to run, so the log shows whether each rectangle was passed.
    return Record("SetRegionRects", Args({port, index, source ? 1u : 0u, destination ? 1u : 0u}));
}

VRX_EXPORT int32_t VRX_SetRegionDrawCallback(uint32_t port, uint32_t index, int32_t mode,
                                             DR_DRAWCALLBACK callback, uintptr_t user)
{
    return Record("SetRegionDrawCallback",
                  Args({port, index, static_cast<uintptr_t>(mode), callback ? 1u : 0u, user}));
}

#ifndef TEST_SIBLING_LACKS_ENTRY
VRX_EXPORT int32_t VRX_SetRegionOption(uint32_t port, uint32_t index, int32_t value)
{
    return Record("SetRegionOption", Args({port, index, static_cast<uintptr_t>(value)}));
}
#endif

// Test controls.
VRX_EXPORT void VRXTest_SetResult(const char *name, int32_t result)
{
    // The name is the one given to Record, without the VRX_ prefix, such as "CreatePort". It holds
    // until replaced or reset.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_results[name] = result;
}

VRX_EXPORT const char *VRXTest_Log(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_logCopy = g_log;
    return g_logCopy.c_str();
}

VRX_EXPORT void VRXTest_Reset(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.clear();
    g_results.clear();
}
