// Feeds arbitrary bytes to the "DESetup.xml" parser; whatever it accepts must
// be written back and read again to the same values.
#include "viewbroker/DESetupFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ViewBroker::DESetupValues values;
    if (!ViewBroker::ParseDESetup(reinterpret_cast<const char *>(data), size, values))
        return 0;
    const std::string text = ViewBroker::FormatDESetup(values);
    ViewBroker::DESetupValues again;
    if (text.empty() || !ViewBroker::ParseDESetup(text.data(), text.size(), again) || again.aes != values.aes ||
        again.strDBSecret != values.strDBSecret)
        __builtin_trap();
    return 0;
}
