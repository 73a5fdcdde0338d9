#pragma once
// Observer interfaces of the views and the view manager. Each has one pure
// operation taking its nested Param record.
#include <string>
#include <vector>

#include "CommonTypes.h"
// CustomSplitRecord: the custom split a view notification carries.
#include "ViewInfo.h"

namespace talvix {

class IViewObserver
{
public:
    // type 0 name changed, 1 split changed, 2 cameras changed. cameraIDs
    // holds the ids of the view's windows only (its window count).
    struct Param
    {
        Param(ID i = INVALID_ID, int t = -1, const std::string &n = std::string(), int split = 0,
              const std::vector<int> &cameras = std::vector<int>(),
              const CustomSplitRecord &custom = CustomSplitRecord())
            : id(i), type(t), name(n), splitType(split), cameraIDs(cameras), customSplit(custom)
        {
        }
        Param(const Param &other) = default;
        Param &operator=(const Param &other) = default;

        ID id;
        int type;
        std::string name;
        int splitType;
        std::vector<int> cameraIDs;
        CustomSplitRecord customSplit;
    };
    virtual void UpdateViewState(const Param &param) = 0;

protected:
    ~IViewObserver() = default;
};

class IViewManagerObserver
{
public:
    // type 0 view created, 1 view deleted.
    struct Param
    {
        Param(int t = -1, ID i = INVALID_ID) : type(t), id(i) {}
        Param(const Param &other) = default;
        Param &operator=(const Param &other) = default;

        int type;
        ID id;
    };
    virtual void UpdateViewManagerState(const Param &param) = 0;

protected:
    ~IViewManagerObserver() = default;
};

} // namespace talvix
