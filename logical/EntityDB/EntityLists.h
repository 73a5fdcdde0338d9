#pragma once
// Text forms of the lists stored in ViewInfo.CameraIDs and
// CustomSplit.GridPositions. Both texts come back from the database file,
// so the readers bound what they keep.
#include <string>
#include <vector>

#include "EntityRecords.h"

namespace talvix {

// The first 64 ids in decimal joined by ","; a shorter list is filled up
// with -1 (an empty window), so 64 values are always written.
std::string EncodeCameraIDs(const std::vector<int> &ids);
// The ids of the text in order (empty pieces and pieces without a number
// skipped), at most 64.
std::vector<int> DecodeCameraIDs(const std::string &text);

// Each position's four integers joined by ",", the positions by ";".
std::string EncodeGridPositions(const std::vector<GridPosition> &positions);
// One position per ";" piece from its first four integers; a piece with
// fewer than four is skipped. At most 64 pieces are read.
std::vector<GridPosition> DecodeGridPositions(const std::string &text);

} // namespace talvix
