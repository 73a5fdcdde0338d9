#pragma once
// A table file of count simple devices S0, S1, ... each with a MAC and an
// address of its own; the activated ones take admin / Sim#1234.
#include <cstdio>
#include <string>

namespace devicesimtest {

inline std::string GeneratedDevices(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char mac[32]; // room for the widest index the format can print
        std::snprintf(mac, sizeof mac, "02:00:00:00:%02zx:%02zx", i / 256, i % 256);
        text += "[device]\nserial = S" + std::to_string(i) + "\nmac = " + mac + "\naddress = 192.0." +
                std::to_string(i / 256) + "." + std::to_string(i % 256) +
                "\nport = 8000\ntype = encoder\nactivated = yes\nuser = admin\npassword = Sim#1234\n";
    }
    return text;
}

} // namespace devicesimtest
