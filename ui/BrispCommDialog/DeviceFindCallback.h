#pragma once
// What the program makes of one report of the LAN discovery library.
#include "brisp/Brisp.h"

namespace BrispCommDialog {

// The discovery library's callback (BRISP_DEVICE_FIND_CALLBACK): runs on the
// library's thread and touches nothing but its own stack; it turns one
// report into a CBrispEvent posted to pUser, the receiving QObject (pass it
// as a QObject pointer), which gets it on its own thread. A null report or
// receiver, a report without a readable text or with an unknown result code
// is dropped. The receiver must outlive discovery: stop it (BRISP_Stop)
// before the receiver goes.
void DeviceFindCallback(const BrispDiscoveryRecord *pDeviceInfo, void *pUser);

} // namespace BrispCommDialog
