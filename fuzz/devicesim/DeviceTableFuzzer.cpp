// Feeds arbitrary bytes to the simulated network's table parser; whatever it
// accepts must be written back and read again to the same table.
#include "devicesim/DeviceTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<DeviceSim::Device> devices;
    std::string error;
    if (!DeviceSim::ParseDeviceTable(reinterpret_cast<const char *>(data), size, devices, &error)) {
        if (!devices.empty() || error.empty())
            __builtin_trap();
        return 0;
    }
    if (!DeviceSim::ValidateTable(devices))
        __builtin_trap();
    const std::string text = DeviceSim::FormatDeviceTable(devices);
    std::vector<DeviceSim::Device> again;
    if (text.empty() || !DeviceSim::ParseDeviceTable(text.data(), text.size(), again) || again != devices)
        __builtin_trap();
    return 0;
}
