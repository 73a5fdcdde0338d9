/*
 * Maps Camera rows to CameraRecord values and back with bound statements on the shared Entity
 * connection. Reading goes by column number and so depends on the table's column order, while the
 * insert and the updates name their columns. An update writes one column of one ID, so a change of
 * several columns holds together only between Begin and Commit.
 */
#include "CameraTable.h"

#include "EntityStatements.h"

namespace talvix {
namespace CameraTable {

using details::EntityConn;
using details::Run;

bool SelectByGroup(std::vector<CameraRecord> &records, int groupId)
{
    TableStore::CSQRuda3Recordset rs;
    // The flag is kept apart from the rows, because an empty group and a failed query can both
    // append nothing.
    const bool ok =
        EntityConn().Execute("SELECT * FROM Camera WHERE GroupID = ? ORDER BY Sequence", {groupId}, rs);
    for (; !rs.IsEOF(); rs.Next()) {
        CameraRecord r;
        r.ID = rs.GetInt(0);
        r.GroupID = rs.GetInt(1);
        SetRecordText(r.Name, rs.GetString(2));
        r.StreamType = rs.GetInt(3);
        r.ProtocolType = rs.GetInt(4);
        r.Sequence = rs.GetInt(5);
        r.RotateType = rs.GetInt(6);
        SetRecordText(r.ChannelGUID, rs.GetString(7));
        r.PlaybackStreamType = rs.GetInt(8);
        r.VideoLevel = rs.GetInt(9);
        r.StreamProtocolType = rs.GetInt(10);
        r.StreamTypeDisplay = rs.GetInt(11);
        records.push_back(r);
    }
    return ok;
}

bool GetMaxID(int &maxId)
{
    return details::ReadMaxID("SELECT MAX(ID) FROM Camera ", maxId);
}

int GetMaxID()
{
    int maxId = 0;
    GetMaxID(maxId);
    return maxId;
}

bool Insert(const CameraRecord &r)
{
    // A field filled to its last byte without a terminator reads as 129 bytes for Name; the cut
    // brings it back to 128 or fewer.
    return Run("INSERT INTO Camera (ID, GroupID, Name, StreamType, ProtocolType, Sequence, "
               "RotateType, ChannelGUID, PlaybackStreamType, VideoLevel, StreamProtocolType, "
               "StreamTypeDisplay) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ",
               {r.ID, r.GroupID, CutUtf8(RecordText(r.Name), CAMERA_NAME_MAX_BYTES),
                r.StreamType, r.ProtocolType, r.Sequence, r.RotateType,
                CutUtf8(RecordText(r.ChannelGUID), GUID_MAX_BYTES), r.PlaybackStreamType,
                r.VideoLevel, r.StreamProtocolType, r.StreamTypeDisplay});
}

bool UpdateName(const std::string &name, int id)
{
    // With 127 ASCII letters and a two-byte character, byte 128 continues that character, so 127
    // bytes are stored.
    return Run("UPDATE Camera Set Name = ? WHERE ID = ? ",
               {CutUtf8(name, CAMERA_NAME_MAX_BYTES), id});
}

bool UpdateStreamType(int value, int id)
{
    return Run("UPDATE Camera Set StreamType = ? WHERE ID = ? ", {value, id});
}

bool UpdateStreamTypeDisplay(int value, int id)
{
    return Run("UPDATE Camera Set StreamTypeDisplay = ? WHERE ID = ? ", {value, id});
}

bool UpdateVideoLevel(int value, int id)
{
    return Run("UPDATE Camera Set VideoLevel = ? WHERE ID = ? ", {value, id});
}

bool UpdateRotateType(int value, int id)
{
    return Run("UPDATE Camera Set RotateType = ? WHERE ID = ? ", {value, id});
}

bool UpdateProtocolType(int value, int id)
{
    return Run("UPDATE Camera Set ProtocolType = ? WHERE ID = ? ", {value, id});
}

bool UpdateStreamProtocolType(int value, int id)
{
    return Run("UPDATE Camera Set StreamProtocolType = ? WHERE ID = ? ", {value, id});
}

// Sequence keeps its value from the old group, so the place among the new group's cameras needs
// UpdateSequence as well.
bool UpdateGroupID(int groupId, int id)
{
    return Run("UPDATE Camera Set GroupID = ? WHERE ID = ? ", {groupId, id});
}

bool UpdateSequence(int sequence, int id)
{
    return Run("UPDATE Camera Set Sequence = ? WHERE ID = ? ", {sequence, id});
}

bool UpdatePlaybackStreamType(int value, int id)
{
    return Run("UPDATE Camera Set PlaybackStreamType = ? WHERE ID = ? ", {value, id});
}

// Ids listed as text in ViewInfo.CameraIDs are not touched by this statement.
bool Delete(int id)
{
    return Run("DELETE FROM Camera WHERE ID = ? ", {id});
}

} // namespace CameraTable
} // namespace talvix
