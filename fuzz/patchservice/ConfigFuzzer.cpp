// "ServerConfg.xml" lies in the program folder: any text gives a port from 1
// to 65535 or one of the two configuration errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PatchServerConfig.h"
#include "PatchService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    unsigned short port = 0;
    const int code = patchservice::ParseServerConfig(reinterpret_cast<const char *>(data), size, port);
    if (code == PS_OK ? port == 0 : (code != PS_ERR_CONFIG_FILE && code != PS_ERR_CONFIG_PORT) || port != 0)
        std::abort();
    return 0;
}
