/*
 * Implements the group interface by passing each call to the one group whose reference the
 * delegate holds. No state is kept besides that reference, so several delegates of one group give
 * the same view of it.
 */
#include "GroupDelegate.h"

namespace talvix {

// The reference must not be empty: the methods use it without a test.
CGroupDelegate::CGroupDelegate(const GroupRef &group) : m_group(group) {}

// The held reference goes with the member; the last one destroys the group.
CGroupDelegate::~CGroupDelegate() = default;

ID CGroupDelegate::GetID() { return m_group->GetID(); }
std::string CGroupDelegate::GetName() { return m_group->GetName(); }
StrGUID CGroupDelegate::GetDeviceGUID() { return m_group->GetDeviceGUID(); }
int CGroupDelegate::GetDeviceValue4() { return m_group->GetDeviceValue4(); }
GroupInfo CGroupDelegate::GetGroupInfo() { return m_group->GetGroupInfo(); }
// The group keeps the registration, so releasing this delegate does not take the observer off.
bool CGroupDelegate::AddObserver(IGroupObserver *observer) { return m_group->AddObserver(observer); }
bool CGroupDelegate::RemoveObserver(IGroupObserver *observer)
{
    return m_group->RemoveObserver(observer);
}
bool CGroupDelegate::RemoveObserverSync(IGroupObserver *observer)
{
    return m_group->RemoveObserverSync(observer);
}

} // namespace talvix
