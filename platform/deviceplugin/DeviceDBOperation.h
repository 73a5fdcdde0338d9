#pragma once
// The plug-in's database operation: its database "Device", which must hold
// the device tables, and, when it lies beside the database in an unpacked
// archive, the key the device passwords in it are sealed with. The two are
// taken over together at the next start, so that the devices log in again
// in another program folder.
#include <QString>

#include "PluginDBOperationImpl.h"

namespace DevicePlugin {

class CDeviceDBOperation : public talvix::CPluginDBOperationImpl
{
public:
    CDeviceDBOperation();
    // An archive without the key (an older client's) brings the database
    // alone; a key that is not one fails the import.
    bool ImportDB(const QString &strFile) override;
};

} // namespace DevicePlugin
