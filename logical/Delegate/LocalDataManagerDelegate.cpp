/*
 * Answers a local-data query by forwarding it straight to ManagerSeam.
 */
#include "LocalDataManagerDelegate.h"

#include "ManagerSeam.h"

namespace talvix {

ILocalFile *CLocalDataManagerDelegate::GetLocalFile() { return ManagerSeam::GetLocalFile(); }

} // namespace talvix
