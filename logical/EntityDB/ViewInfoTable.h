#pragma once
// Statements on table ViewInfo of the "Entity" database.
#include <string>
#include <vector>

#include "EntityRecords.h"
#include "EntityTransaction.h"

namespace talvix {
namespace ViewInfoTable {

// Appends one record per row; a view of the custom split type also gets its
// custom split (defaults when the split's row is missing).
bool SelectAll(std::vector<ViewInfoRecord> &records);
bool GetMaxID(int &maxId);
int GetMaxID();
// Writes the first 64 camera ids and the custom split's ID.
bool Insert(const ViewInfoRecord &record);
// The name is stored cut to 64 bytes (whole UTF-8 characters).
bool UpdateName(const std::string &name, int id);
bool UpdateViewType(int value, int id);
bool UpdateSplitType(int value, int id);
bool UpdateCustomSplitID(int value, int id);
bool UpdateCameraIDs(const std::vector<int> &cameraIds, int id);
// Leaves the view's CustomSplit row in place.
bool Delete(int id);
using EntityTransaction::Begin;
using EntityTransaction::Commit;

} // namespace ViewInfoTable
} // namespace talvix
