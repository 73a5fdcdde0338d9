#pragma once
// The part of a camera that knows the camera's group. The group pointer is
// not counted: the group owns its cameras, not the other way round.
#include <string>

#include "AbstractEntity.h"
#include "vyr/vyr.h"

namespace talvix {

class CGroup;

class CGroupElement : public IGroupElement
{
public:
    explicit CGroupElement(CGroup *group) : m_pGroup(group) {}
    ~CGroupElement() override = default;

    ID GetGroupID() override;            // INVALID_ID without a group
    std::string GetGroupName() override; // empty without a group

    void SetGroup(CGroup *group);
    void ClearGroup();

private:
    CGroup *m_pGroup;
    VYR_Mutex m_mutex;
};

} // namespace talvix
