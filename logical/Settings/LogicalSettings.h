#pragma once
// The logic layer's entity limits and client name, filled once at start-up
// and read by the group lists and the group manager from any thread.
#include <atomic>
#include <mutex>
#include <string>

#include "TALVIXString.h"

namespace talvix {

class CLogicalSettings : public Talvix::CTALVIXString
{
public:
    enum { LIMIT_COUNT = 18 };

    // Defaults; the client name is the product's display name.
    CLogicalSettings();

    // Every value other than -1 overwrites its limits: maxGroups limit 1,
    // maxCameras limits 2, 4 and 10, maxGroupCameras limits 3, 5 and 11,
    // value4 limit 12, value5 limit 13, value6 limit 16. A null or empty
    // clientName keeps the client name.
    void SetParam(int maxGroups, int maxCameras, int maxGroupCameras, int value4, int value5,
                  int value6, const char *clientName);

    unsigned int GetMaxGroupCount() const { return static_cast<unsigned int>(GetLimit(1)); }
    unsigned int GetMaxCameraCount() const { return static_cast<unsigned int>(GetLimit(2)); }
    unsigned int GetMaxGroupCameraCount() const { return static_cast<unsigned int>(GetLimit(3)); }
    // Limit number 1 to 18; 0 for any other number.
    int GetLimit(int number) const;
    std::string GetClientName() const;

private:
    void SetLimit(int number, int value);

    std::atomic<int> m_limits[LIMIT_COUNT];
    mutable std::mutex m_nameMutex;
    std::string m_clientName;
};

} // namespace talvix
