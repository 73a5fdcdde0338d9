#pragma once
// Types shared by the logic layer, its interfaces and the plug-ins.
#include <string>

namespace talvix {

// Entity identifier: the primary key of an entity's row.
typedef unsigned int ID;
// A device or channel GUID, held as a narrow string.
typedef std::string StrGUID;

// The value of an ID that names nothing (all bits set).
const ID INVALID_ID = static_cast<ID>(-1);

} // namespace talvix
