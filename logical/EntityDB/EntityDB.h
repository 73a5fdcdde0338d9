#pragma once
// The "Entity" database: row records, list encodings and table statements.
#include "CameraTable.h"
#include "CustomSplitTable.h"
#include "EntityLists.h"
#include "EntityRecords.h"
#include "GroupingTable.h"
#include "SplitJoin.h"
#include "ViewInfoTable.h"
