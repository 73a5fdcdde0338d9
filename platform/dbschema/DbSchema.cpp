/*
 * Turns an SQL schema file into a SQLite database, either as bytes in memory or as a new file on
 * disk. The schema text is read under a size limit and run on an in-memory connection, whose
 * serialized image is then handed back or written out. Failures return false, with a reason in the
 * caller's string if one was given.
 */
#include "DbSchema.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "vyr/vyr.h"

namespace talvix {
namespace dbschema {

namespace {
// Inclusive limit: 1048576 bytes pass, 1048577 are refused.
constexpr std::streamoff kMaxSchemaBytes = 1 << 20;

bool Fail(std::string *error, const std::string &why)
{
    if (error)
        *error = why;
    return false;
}

bool ReadSchema(const std::string &path, std::string &sql, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(error, "cannot read schema " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the negative check refuses that too.
    if (size < 0 || size > kMaxSchemaBytes)
        return Fail(error, "schema too large: " + path);
    // Without this rewind the copy would start at the end and yield no text.
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    sql = text.str();
    return true;
}
} // namespace

// Leaves image untouched on failure.
bool DatabaseImageFromSchema(const std::string &schemaPath, std::string &image, std::string *error)
{
    std::string sql;
    if (!ReadSchema(schemaPath, sql, error))
        return false;
    // Built in memory, so that the file is written whole.
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    char *msg = nullptr;
    if (ok)
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK;
    // Copied before the close below, since sqlite3_errmsg's text belongs to the connection.
    std::string why = msg ? msg : (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_free(msg);
    sqlite3_int64 size = 0;
    // The serialized buffer is separate from the connection, so it outlives the close and needs
    // its own sqlite3_free.
    unsigned char *bytes = ok ? sqlite3_serialize(db, "main", &size, 0) : nullptr;
    if (ok && bytes == nullptr && size > 0) {
        why = "out of memory";
        ok = false;
    }
    sqlite3_close(db);
    if (ok)
        image.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size));
    sqlite3_free(bytes);
    if (!ok)
        return Fail(error, "cannot make a database from " + schemaPath + ": " + why);
    return true;
}

bool CreateDatabaseFromSchema(const std::string &schemaPath, const std::string &dbPath,
                              std::string *error)
{
    std::string image;
    if (!DatabaseImageFromSchema(schemaPath, image, error))
        return false;
    // Written whole through the private-file writer, so the file never
    // exists half made or with wider rights.
    if (VYR_WritePrivateFile(dbPath.c_str(), image.data(), image.size(), VYR_PRIVATE_NO_REPLACE) != 0) {
        // Fetched first, before building the message can disturb it.
        const int err = VYR_GetLastError();
        return Fail(error, "cannot make " + dbPath + " from " + schemaPath + ": " +
                               (err == EEXIST ? "already exists" : std::strerror(err)));
    }
    return true;
}

} // namespace dbschema
} // namespace talvix
