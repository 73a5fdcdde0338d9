#pragma once
// A device of the simulated network as most tests want it: activated, at
// port 8000 of its address, with the user "admin".
#include <string>

#include "devicesim/DeviceTable.h"

namespace talvix {
namespace test {

inline DeviceSim::Device SimDevice(const std::string &serial, const std::string &mac,
                                   const std::string &address,
                                   const std::string &password = "test-only")
{
    DeviceSim::Device d;
    d.serial = serial;
    d.mac = mac;
    d.address = address;
    d.port = 8000;
    d.activated = true;
    d.user = "admin";
    d.password = password;
    return d;
}

} // namespace test
} // namespace talvix
