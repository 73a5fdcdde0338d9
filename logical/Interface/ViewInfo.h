#pragma once
// The view records handed out by value through the view interfaces (and
// stored in the ViewInfo and CustomSplit tables).
#include <cstddef>
#include <string>
#include <vector>

namespace talvix {

// A view has this many windows; its camera id list always holds as many.
const size_t VIEW_CAMERA_COUNT = 64;
// Most positions a custom split can lay out (one per window).
const size_t MAX_GRID_POSITIONS = VIEW_CAMERA_COUNT;

// One window of a custom split; the meaning of the four values belongs to
// the plug-ins that lay out the windows.
struct GridPosition
{
    int values[4] = {0, 0, 0, 0};

    GridPosition() = default;
    GridPosition(int a, int b, int c, int d) : values{a, b, c, d} {}
    bool operator==(const GridPosition &o) const
    {
        return values[0] == o.values[0] && values[1] == o.values[1] &&
               values[2] == o.values[2] && values[3] == o.values[3];
    }
    bool operator!=(const GridPosition &o) const { return !(*this == o); }
};
static_assert(sizeof(GridPosition) == 16, "GridPosition layout");

struct CustomSplitRecord
{
    int ID = -1;
    int GridNum = 0;
    int RowStretch = 0;
    int ColumnStretch = 0;
    std::vector<GridPosition> GridPositions;
};

struct ViewInfoRecord
{
    int ID = -1;
    std::string Name;
    int ViewType = 0;
    int SplitType = 0;
    std::vector<int> CameraIDs = std::vector<int>(VIEW_CAMERA_COUNT, -1);
    CustomSplitRecord CustomSplit;
};

// Split type of a view laid out by its custom split.
const int SPLIT_TYPE_CUSTOM = 200;

} // namespace talvix
