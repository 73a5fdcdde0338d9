#pragma once
// IGroup over one group. The delegate holds one counted reference, so the
// group's memory outlives its removal from the manager for as long as the
// delegate lives; whether a removed group still answers is the group's
// business.
#include "Group.h"
#include "GroupInterface.h"

namespace talvix {

class CGroupDelegate : public IGroup
{
public:
    explicit CGroupDelegate(const GroupRef &group);
    ~CGroupDelegate() override;
    CGroupDelegate(const CGroupDelegate &) = delete;
    CGroupDelegate &operator=(const CGroupDelegate &) = delete;

    ID GetID() override;
    std::string GetName() override;
    StrGUID GetDeviceGUID() override;
    int GetDeviceValue4() override;
    GroupInfo GetGroupInfo() override;
    bool AddObserver(IGroupObserver *observer) override;
    bool RemoveObserver(IGroupObserver *observer) override;
    bool RemoveObserverSync(IGroupObserver *observer) override;

private:
    const GroupRef m_group;
};

} // namespace talvix
