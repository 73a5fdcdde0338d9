#pragma once
// The library's process-wide state (inside the library only).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "sgw_client_frame.h"
#include "sgw_log.h"

namespace sgw {

struct LibraryState
{
    // Read by every exported function on any thread.
    std::atomic<int> inited{0};
    // Number of SGW_Init calls not yet matched by SGW_Fini.
    int refCount = 0;
    // Serialises SGW_Init, SGW_InitEx and SGW_Fini.
    std::mutex lifecycleMutex;

    std::mutex localIpMutex;
    char stagedLocalIp[kLocalIpLen] = {};
    bool stagedLocalIpSet = false;
    char activeLocalIp[kLocalIpLen] = {};
    bool activeLocalIpSet = false;

    std::mutex settingsMutex;
    uint16_t startValues[4] = {35000, 2000, 35000, 2000};
    std::string startText;
    SgwLogSettings logSettings;
    std::string hostFolderForTest;
};

LibraryState &State();

// The staged field, for tests and the login; false when nothing is staged.
bool GetStagedLocalIP(char out[kLocalIpLen]);

} // namespace sgw
