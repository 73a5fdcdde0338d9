/*
 * Forwards both configuration getters to ManagerSeam and hands back its pointers without keeping
 * them.
 */
#include "SystemManagerDelegate.h"

#include "ManagerSeam.h"

namespace talvix {

ISystemConfig *CSystemManagerDelegate::GetSystemConfig() { return ManagerSeam::GetSystemConfig(); }
IToolbarConfig *CSystemManagerDelegate::GetToolbarConfig() { return ManagerSeam::GetToolbarConfig(); }

} // namespace talvix
