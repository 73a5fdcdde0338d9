#pragma once
// Statements on table Camera of the "Entity" database. Every operation runs
// on the Entity connection; a failed statement is logged there and answered
// false here.
#include <string>
#include <vector>

#include "EntityRecords.h"
#include "EntityTransaction.h"

namespace talvix {
namespace CameraTable {

// Appends one record per row of the group, in Sequence order.
bool SelectByGroup(std::vector<CameraRecord> &records, int groupId);
// False when the query failed: maxId is then 0 and must not be used to make
// a new id. An empty table reads 0.
bool GetMaxID(int &maxId);
// MAX(ID), or 0 when the query failed.
int GetMaxID();
// Name and ChannelGUID are stored cut to 128 and 64 bytes (whole UTF-8
// characters).
bool Insert(const CameraRecord &record);
bool UpdateName(const std::string &name, int id);
bool UpdateStreamType(int value, int id);
bool UpdateStreamTypeDisplay(int value, int id);
bool UpdateVideoLevel(int value, int id);
bool UpdateRotateType(int value, int id);
bool UpdateProtocolType(int value, int id);
bool UpdateStreamProtocolType(int value, int id);
bool UpdateGroupID(int groupId, int id);
bool UpdateSequence(int sequence, int id);
bool UpdatePlaybackStreamType(int value, int id);
bool Delete(int id);
// Transactions of the shared Entity connection.
using EntityTransaction::Begin;
using EntityTransaction::Commit;

} // namespace CameraTable
} // namespace talvix
