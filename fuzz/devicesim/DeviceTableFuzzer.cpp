// Feeds arbitrary bytes to the simulated network's table parser; whatever it
// accepts (devices and cloud) must be written back and read again to the
// same table.
#include "devicesim/DeviceTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<DeviceSim::Device> devices;
    DeviceSim::CloudTable cloud;
    std::string error;
    if (!DeviceSim::ParseDeviceTable(reinterpret_cast<const char *>(data), size, devices, &error, &cloud)) {
        if (!devices.empty() || !cloud.areas.empty() || !cloud.accounts.empty() || error.empty())
            __builtin_trap();
        return 0;
    }
    if (!DeviceSim::ValidateTable(devices) || !DeviceSim::ValidateCloud(cloud, devices))
        __builtin_trap();
    const std::string text = DeviceSim::FormatDeviceTable(devices, cloud);
    std::vector<DeviceSim::Device> again;
    DeviceSim::CloudTable cloudAgain;
    if (text.empty() || !DeviceSim::ParseDeviceTable(text.data(), text.size(), again, nullptr, &cloudAgain) ||
        again != devices || !(cloudAgain == cloud))
        __builtin_trap();
    return 0;
}
