// The CameraIDs and GridPositions texts come back from the "Entity" file:
// any text must read to a bounded list that writes back to a text reading
// to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EntityLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);

    const std::vector<int> ids = talvix::DecodeCameraIDs(text);
    if (ids.size() > talvix::VIEW_CAMERA_COUNT)
        std::abort();
    std::vector<int> padded = ids;
    padded.resize(talvix::VIEW_CAMERA_COUNT, -1);
    if (talvix::DecodeCameraIDs(talvix::EncodeCameraIDs(ids)) != padded)
        std::abort();

    const std::vector<talvix::GridPosition> positions = talvix::DecodeGridPositions(text);
    if (positions.size() > talvix::MAX_GRID_POSITIONS)
        std::abort();
    if (talvix::DecodeGridPositions(talvix::EncodeGridPositions(positions)) != positions)
        std::abort();
    return 0;
}
