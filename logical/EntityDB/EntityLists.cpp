#include "EntityLists.h"

#include "SplitJoin.h"

namespace talvix {

std::string CutUtf8(const std::string &text, size_t maxBytes)
{
    size_t end = text.find('\0');
    if (end == std::string::npos)
        end = text.size();
    if (end <= maxBytes)
        return text.substr(0, end);
    // text[maxBytes] is the first byte left out; when it continues a
    // character, drop that character's bytes before the bound as well. A
    // longer run of continuation bytes is not UTF-8: cut at the bound.
    size_t cut = maxBytes;
    for (int step = 0; step < 4; ++step) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80)
            return text.substr(0, cut);
        if (cut == 0)
            break;
        --cut;
    }
    return text.substr(0, maxBytes);
}

std::string EncodeCameraIDs(const std::vector<int> &ids)
{
    std::vector<int> window(VIEW_CAMERA_COUNT, -1);
    for (size_t i = 0; i < ids.size() && i < VIEW_CAMERA_COUNT; ++i)
        window[i] = ids[i];
    return JoinInts(window, ',');
}

std::vector<int> DecodeCameraIDs(const std::string &text)
{
    std::vector<int> ids;
    SplitToInts(text, ',', ids, VIEW_CAMERA_COUNT);
    return ids;
}

std::string EncodeGridPositions(const std::vector<GridPosition> &positions)
{
    std::vector<std::string> pieces;
    pieces.reserve(positions.size());
    for (const GridPosition &p : positions)
        pieces.push_back(JoinInts(std::vector<int>(p.values, p.values + 4), ','));
    return JoinStrings(pieces, ';');
}

std::vector<GridPosition> DecodeGridPositions(const std::string &text)
{
    std::vector<std::string> pieces;
    SplitToStrings(text, ';', pieces, MAX_GRID_POSITIONS);
    std::vector<GridPosition> positions;
    for (const std::string &piece : pieces) {
        std::vector<int> values;
        SplitToInts(piece, ',', values, 4);
        if (values.size() == 4)
            positions.emplace_back(values[0], values[1], values[2], values[3]);
    }
    return positions;
}

} // namespace talvix
