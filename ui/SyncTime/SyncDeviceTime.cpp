#include "SyncDeviceTime.h"

#include "endpointgate/EndpointGate.h"
#include "zezoz/Error.h"

namespace Talvix {

bool SyncDeviceTime(int loginHandle)
{
    if (loginHandle == -1)
        return false;
    dal::DeviceSyncTime result;
    dal::DeviceSyncTime::RequestSyncTime(result, loginHandle);
    if (result.code == 0)
        return true;
    Zezoz::Error::SetLastError(result.module, result.code);
    return false;
}

} // namespace Talvix
