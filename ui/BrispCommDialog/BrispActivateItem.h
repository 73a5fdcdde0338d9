#pragma once
// One device's activation order; also what the activation dialog fills for
// the next batch.
#include <QString>

namespace BrispCommDialog {

struct tagBrispActivateItem
{
    QString strIP;         // the row's IPv4 address text; the name its reports carry
    QString strSerial;     // names the device to the discovery library
    QString strPassword;   // the new administrator password
    bool bCloudSupported = false;
    bool bEnableCloud = false;
};

} // namespace BrispCommDialog
