// Feeds arbitrary bytes to the parser of the program's per-user device
// state; whatever it accepts must be written back and read again to the
// same states.
#include "devicesim/DeviceTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<DeviceSim::DeviceState> states;
    std::string error;
    if (!DeviceSim::ParseDeviceState(reinterpret_cast<const char *>(data), size, states, &error)) {
        if (!states.empty() || error.empty())
            __builtin_trap();
        return 0;
    }
    const std::string text = DeviceSim::FormatDeviceState(states);
    std::vector<DeviceSim::DeviceState> again;
    if (text.empty() || !DeviceSim::ParseDeviceState(text.data(), text.size(), again) || again != states)
        __builtin_trap();
    return 0;
}
