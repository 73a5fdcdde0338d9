#pragma once
// Makes a database file from a shipped schema. Used by the build to lay out
// the program folder and by the database check to restore a missing file.
#include <string>

namespace talvix {
namespace dbschema {

// Creates `dbPath` (mode 0600) from the SQL statements in `schemaPath`.
// The file appears whole or not at all, so a failure leaves no half-made
// database; an existing file (or link) is never overwritten.
// On failure returns false and puts a reason in `*error` (when given).
bool CreateDatabaseFromSchema(const std::string &schemaPath, const std::string &dbPath,
                              std::string *error = nullptr);

// The bytes of the database file the SQL statements in `schemaPath` make,
// in `image`, for a caller that writes the file itself. On failure returns
// false and puts a reason in `*error` (when given).
bool DatabaseImageFromSchema(const std::string &schemaPath, std::string &image, std::string *error = nullptr);

} // namespace dbschema
} // namespace talvix
