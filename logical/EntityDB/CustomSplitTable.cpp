/*
 * Stores custom split layouts, one row per layout, with the grid positions packed into a single
 * text column. Both selects build their records through ReadRow, and both writes pack the
 * positions with EncodeGridPositions. ViewInfoTable loads a view's layout through SelectByID.
 */
#include "CustomSplitTable.h"

#include "EntityLists.h"
#include "EntityStatements.h"

namespace talvix {
namespace CustomSplitTable {

using details::EntityConn;
using details::Run;

namespace {
CustomSplitRecord ReadRow(const TableStore::CSQRuda3Recordset &rs)
{
    CustomSplitRecord r;
    r.ID = rs.GetInt(0);
    r.GridNum = rs.GetInt(1);
    r.RowStretch = rs.GetInt(2);
    r.ColumnStretch = rs.GetInt(3);
    // Malformed pieces drop out: "0,0,1,1;1,0" gives one position, so the list can be shorter than
    // GridNum.
    r.GridPositions = DecodeGridPositions(rs.GetString(4));
    return r;
}
} // namespace

bool SelectAll(std::vector<CustomSplitRecord> &records)
{
    TableStore::CSQRuda3Recordset rs;
    const bool ok = EntityConn().Execute("SELECT * FROM CustomSplit ", rs);
    for (; !rs.IsEOF(); rs.Next())
        records.push_back(ReadRow(rs));
    return ok;
}

bool SelectByID(CustomSplitRecord &record, int id)
{
    TableStore::CSQRuda3Recordset rs;
    EntityConn().Execute("SELECT * FROM CustomSplit WHERE ID = ? ", {id}, rs);
    // The answer rests on whether a row came, so a missing row and a failed query look alike to
    // the caller.
    if (rs.IsEOF())
        return false;
    record = ReadRow(rs);
    return true;
}

bool GetMaxID(int &maxId)
{
    return details::ReadMaxID("SELECT MAX(ID) FROM CustomSplit ", maxId);
}

int GetMaxID()
{
    int maxId = 0;
    GetMaxID(maxId);
    return maxId;
}

bool Insert(const CustomSplitRecord &r)
{
    return Run("INSERT INTO CustomSplit (ID, GridNum, RowStretch, ColumnStretch, GridPositions) "
               "VALUES (?, ?, ?, ?, ?) ",
               {r.ID, r.GridNum, r.RowStretch, r.ColumnStretch, EncodeGridPositions(r.GridPositions)});
}

bool Update(const CustomSplitRecord &r)
{
    // The bindings follow the order of the question marks, so the ID comes last here but first in
    // Insert.
    return Run("UPDATE CustomSplit SET GridNum  = ?, RowStretch = ?, ColumnStretch = ?, "
               "GridPositions = ? WHERE ID = ?;",
               {r.GridNum, r.RowStretch, r.ColumnStretch, EncodeGridPositions(r.GridPositions), r.ID});
}

bool Delete(int id)
{
    return Run("DELETE FROM CustomSplit WHERE ID = ? ", {id});
}

} // namespace CustomSplitTable
} // namespace talvix
