#include "UpgradeServerHandle.h"

#include <new>

#include "UpgradeServerTasks.h"

namespace FwAgentPlugin {

namespace {

// Copies the list into a task with a reference to the session and posts it;
// the work runs later, on the worker loop. False when the task cannot be
// made or the loop refuses it.
template <class Task, class List>
bool PostCopy(const UpgradeServerRef &server, const List &list)
{
    try {
        return PostToWorker(new Task(server, list));
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

bool CUpgradeServerHandle::PostAddDevices(std::vector<talvix::UpgradeDeviceInfo> &devices)
{
    return PostCopy<CAddDevicesTask>(m_server, devices);
}

bool CUpgradeServerHandle::PostDelDevices(std::vector<std::string> &guids)
{
    return PostCopy<CDelDevicesTask>(m_server, guids);
}

bool CUpgradeServerHandle::PostSetDeviceUpdate(std::vector<talvix::UpgradeRequestInfo> &requests)
{
    return PostCopy<CSetDeviceUpdateTask>(m_server, requests);
}

} // namespace FwAgentPlugin
