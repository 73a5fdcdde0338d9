#pragma once
// Statements on table Grouping of the "Entity" database.
#include <string>
#include <vector>

#include "EntityRecords.h"
#include "EntityTransaction.h"

namespace talvix {
namespace GroupingTable {

// Appends one record per row, in Sequence order.
bool SelectAll(std::vector<GroupingRecord> &records);
// False when the query failed (maxId is then 0); an empty table reads 0.
bool GetMaxID(int &maxId);
int GetMaxID();
// Sequence is left to the column's default until UpdateSequence.
bool Insert(const GroupingRecord &record);
// The name is stored cut to 64 bytes (whole UTF-8 characters).
bool UpdateName(const std::string &name, int id);
bool UpdateSequence(int sequence, int id);
bool Delete(int id);
using EntityTransaction::Begin;
using EntityTransaction::Commit;

} // namespace GroupingTable
} // namespace talvix
