/*
 * Guards the group pointer with one mutex, held while the group is asked, so that ClearGroup waits
 * for a running GetGroupID or GetGroupName.
 */
#include "GroupElement.h"

#include "Group.h"

namespace talvix {

ID CGroupElement::GetGroupID()
{
    VYR_Guard guard(m_mutex);
    return m_pGroup ? m_pGroup->GetID() : INVALID_ID;
}

std::string CGroupElement::GetGroupName()
{
    VYR_Guard guard(m_mutex);
    return m_pGroup ? m_pGroup->GetName() : std::string();
}

void CGroupElement::SetGroup(CGroup *group)
{
    VYR_Guard guard(m_mutex);
    m_pGroup = group;
}

void CGroupElement::ClearGroup()
{
    VYR_Guard guard(m_mutex);
    m_pGroup = nullptr;
}

} // namespace talvix
