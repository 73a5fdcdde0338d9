/*
 * Reads and writes the camera groups, whose IDs the Camera rows carry in GroupID. Texts are cut to
 * their byte bounds both on reading and on writing. A new group takes two steps, Insert and then
 * UpdateSequence, since the insert does not write the position.
 */
#include "GroupingTable.h"

#include "EntityStatements.h"

namespace talvix {
namespace GroupingTable {

using details::EntityConn;
using details::Run;

bool SelectAll(std::vector<GroupingRecord> &records)
{
    TableStore::CSQRuda3Recordset rs;
    const bool ok = EntityConn().Execute("SELECT * FROM Grouping ORDER BY Sequence", rs);
    for (; !rs.IsEOF(); rs.Next()) {
        GroupingRecord r;
        r.ID = rs.GetInt(0);
        SetRecordText(r.Name, rs.GetString(1));
        SetRecordText(r.DeviceGUID, rs.GetString(2));
        r.Sequence = rs.GetInt(3);
        records.push_back(r);
    }
    return ok;
}

bool GetMaxID(int &maxId)
{
    return details::ReadMaxID("SELECT MAX(ID) FROM Grouping ", maxId);
}

int GetMaxID()
{
    int maxId = 0;
    GetMaxID(maxId);
    return maxId;
}

bool Insert(const GroupingRecord &r)
{
    // r.Sequence is not bound, so a value set in the record is not stored by this call.
    return Run("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (?, ?, ?) ",
               {r.ID, CutUtf8(RecordText(r.Name), GROUP_NAME_MAX_BYTES),
                CutUtf8(RecordText(r.DeviceGUID), GUID_MAX_BYTES)});
}

bool UpdateName(const std::string &name, int id)
{
    return Run("UPDATE Grouping Set Name = ? WHERE ID = ? ", {CutUtf8(name, GROUP_NAME_MAX_BYTES), id});
}

bool UpdateSequence(int sequence, int id)
{
    return Run("UPDATE Grouping Set Sequence = ? WHERE ID = ? ", {sequence, id});
}

bool Delete(int id)
{
    // Names only Grouping: the group's cameras are deleted or moved through CameraTable.
    return Run("DELETE FROM Grouping WHERE ID = ? ", {id});
}

} // namespace GroupingTable
} // namespace talvix
