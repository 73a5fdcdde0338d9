#pragma once
// Statements on table CustomSplit of the "Entity" database.
#include <vector>

#include "EntityRecords.h"
#include "EntityTransaction.h"

namespace talvix {
namespace CustomSplitTable {

bool SelectAll(std::vector<CustomSplitRecord> &records);
// Fills record from the row of id; without such a row the record is left
// untouched and the answer is false.
bool SelectByID(CustomSplitRecord &record, int id);
bool GetMaxID(int &maxId);
int GetMaxID();
bool Insert(const CustomSplitRecord &record);
// Updates the row of record.ID.
bool Update(const CustomSplitRecord &record);
bool Delete(int id);
using EntityTransaction::Begin;
using EntityTransaction::Commit;

} // namespace CustomSplitTable
} // namespace talvix
