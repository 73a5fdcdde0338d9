// Feeds arbitrary bytes to the cloud values file's reader. What it accepts
// must stay within the file's bound, name only cloud items (twelve at most)
// and hold values of one line each.
#include <cstddef>
#include <cstdint>

#include "CloudValuesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::map<QString, std::string> values;
    const bool read = Talvix::ParseCloudValues(QByteArray(reinterpret_cast<const char *>(data), int(size)), values);
    if (read != (size <= Talvix::kMaxCloudValuesBytes))
        __builtin_trap();
    if (values.size() > 12)
        __builtin_trap();
    for (const auto &value : values) {
        if (!Talvix::IsCloudItem(value.first) || value.second.find('\n') != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
