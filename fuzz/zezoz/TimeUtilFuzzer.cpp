// Date-time texts come back from database files: any text must be either
// refused or read to a time that writes back as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zezoz/TimeUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const int64_t t = Zezoz::TimeUtil::StrDatetime2TimeT(text);
    if (t != -1 && Zezoz::TimeUtil::TimeT2StrDatetime(t) != text)
        std::abort();
    if (size >= sizeof(int64_t)) {
        int64_t v;
        __builtin_memcpy(&v, data, sizeof v);
        const std::string written = Zezoz::TimeUtil::TimeT2StrDatetime(v);
        if (!written.empty() && Zezoz::TimeUtil::StrDatetime2TimeT(written) != v)
            std::abort();
    }
    return 0;
}
