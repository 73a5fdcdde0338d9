#pragma once
// Row records of the "Entity" database, copied by value. Plain records keep
// their byte layout (signed 32-bit integers, zero-terminated text fields).
#include <cstddef>
#include <string>
#include <vector>

#include "ViewInfo.h"

namespace talvix {

// Byte bounds of the stored texts (the fields hold one more byte for the
// terminator).
const size_t CAMERA_NAME_MAX_BYTES = 128;
const size_t GROUP_NAME_MAX_BYTES = 64;
const size_t GUID_MAX_BYTES = 64;
const size_t VIEW_NAME_MAX_BYTES = 64;

// Declared order differs from the column order; readers map by column.
struct CameraRecord
{
    int ID = -1;
    int GroupID = -1;
    char Name[CAMERA_NAME_MAX_BYTES + 1] = {};
    int StreamType = 0;
    int RotateType = 0;
    int ProtocolType = 0;
    int StreamProtocolType = 0;
    int Sequence = -1;
    char ChannelGUID[GUID_MAX_BYTES + 1] = {};
    int PlaybackStreamType = 0;
    int VideoLevel = 2;
    int StreamTypeDisplay = 7;
};
static_assert(offsetof(CameraRecord, Name) == 8, "CameraRecord layout");
static_assert(offsetof(CameraRecord, StreamType) == 140, "CameraRecord layout");
static_assert(offsetof(CameraRecord, Sequence) == 156, "CameraRecord layout");
static_assert(offsetof(CameraRecord, ChannelGUID) == 160, "CameraRecord layout");
static_assert(offsetof(CameraRecord, PlaybackStreamType) == 228, "CameraRecord layout");
static_assert(sizeof(CameraRecord) == 240, "CameraRecord layout");

struct GroupingRecord
{
    int ID = -1;
    char Name[GROUP_NAME_MAX_BYTES + 1] = {};
    char DeviceGUID[GUID_MAX_BYTES + 1] = {};
    int Sequence = -1;
};
static_assert(offsetof(GroupingRecord, DeviceGUID) == 69, "GroupingRecord layout");
static_assert(offsetof(GroupingRecord, Sequence) == 136, "GroupingRecord layout");
static_assert(sizeof(GroupingRecord) == 140, "GroupingRecord layout");

// The longest head of text that fits in maxBytes without cutting a UTF-8
// character; the text ends at its first zero byte, as a stored field does.
std::string CutUtf8(const std::string &text, size_t maxBytes);

// Fills a text field of a record with text, cut as CutUtf8 does; the rest
// of the field is zero.
template <size_t N>
void SetRecordText(char (&field)[N], const std::string &text)
{
    const std::string cut = CutUtf8(text, N - 1);
    size_t i = 0;
    for (; i < cut.size(); ++i)
        field[i] = cut[i];
    for (; i < N; ++i)
        field[i] = '\0';
}

// The text of a record's field, up to its terminator (or its whole size).
template <size_t N>
std::string RecordText(const char (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

} // namespace talvix
