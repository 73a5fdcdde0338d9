/*
 * Sends a time request for login ids other than -1 and counts only result code 0 as success.
 */
#include "SyncDeviceTime.h"

#include "endpointgate/EndpointGate.h"
#include "zezoz/Error.h"

bool RequestDeviceSyncTime(int nLoginID)
{
    if (nLoginID == -1)
        return false;
    dal::DeviceSyncTime result;
    dal::DeviceSyncTime::RequestSyncTime(result, nLoginID);
    if (result.code == 0)
        return true;
    Zezoz::Error::SetLastError(result.module, result.code);
    return false;
}
