/*
 * Stores the views, each with its camera list as text and a reference to a CustomSplit row.
 * Loading joins the two tables in code, with one further query for each view of the custom type.
 * Writing touches ViewInfo alone, so the split's own row has to be written through
 * CustomSplitTable.
 */
#include "ViewInfoTable.h"

#include "CustomSplitTable.h"
#include "EntityLists.h"
#include "EntityStatements.h"

namespace talvix {
namespace ViewInfoTable {

using details::EntityConn;
using details::Run;

bool SelectAll(std::vector<ViewInfoRecord> &records)
{
    TableStore::CSQRuda3Recordset rs;
    const bool ok = EntityConn().Execute("SELECT * FROM ViewInfo ", rs);
    for (; !rs.IsEOF(); rs.Next()) {
        ViewInfoRecord r;
        r.ID = rs.GetInt(0);
        r.Name = rs.GetString(1);
        r.ViewType = rs.GetInt(2);
        r.SplitType = rs.GetInt(3);
        // A piece without a number is skipped and later ids move up: "5,x,7" gives 5 and 7, while
        // -1 keeps its window.
        r.CameraIDs = DecodeCameraIDs(rs.GetString(4));
        // Column 5 counts only for a custom split; otherwise the view has none.
        if (r.SplitType == SPLIT_TYPE_CUSTOM)
            CustomSplitTable::SelectByID(r.CustomSplit, rs.GetInt(5));
        records.push_back(r);
    }
    return ok;
}

bool GetMaxID(int &maxId)
{
    return details::ReadMaxID("SELECT MAX(ID) FROM ViewInfo ", maxId);
}

int GetMaxID()
{
    int maxId = 0;
    GetMaxID(maxId);
    return maxId;
}

// Only the ID of r.CustomSplit is written, not its grid.
bool Insert(const ViewInfoRecord &r)
{
    return Run("INSERT INTO ViewInfo (ID, Name, ViewType, SplitType, CameraIDs, CustomSplitID) "
               "VALUES (?, ?, ?, ?, ?, ?) ",
               {r.ID, CutUtf8(r.Name, VIEW_NAME_MAX_BYTES), r.ViewType, r.SplitType,
                EncodeCameraIDs(r.CameraIDs), r.CustomSplit.ID});
}

bool UpdateName(const std::string &name, int id)
{
    return Run("UPDATE ViewInfo SET Name = ? WHERE ID = ?;", {CutUtf8(name, VIEW_NAME_MAX_BYTES), id});
}

bool UpdateViewType(int value, int id)
{
    return Run("UPDATE ViewInfo SET ViewType = ? WHERE ID = ?;", {value, id});
}

// SelectAll reads CustomSplitID only for the custom type, so a switch to that type also needs
// UpdateCustomSplitID.
bool UpdateSplitType(int value, int id)
{
    return Run("UPDATE ViewInfo SET SplitType = ? WHERE ID = ?;", {value, id});
}

bool UpdateCustomSplitID(int value, int id)
{
    return Run("UPDATE ViewInfo SET CustomSplitID = ? WHERE ID = ?;", {value, id});
}

bool UpdateCameraIDs(const std::vector<int> &cameraIds, int id)
{
    // The whole list is replaced: {3, 8} is stored as 3, 8 and then 62 times -1.
    return Run("UPDATE ViewInfo SET CameraIDs = ? WHERE ID = ?;", {EncodeCameraIDs(cameraIds), id});
}

bool Delete(int id)
{
    return Run("DELETE FROM ViewInfo WHERE ID = ? ", {id});
}

} // namespace ViewInfoTable
} // namespace talvix
