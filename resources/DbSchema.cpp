/*
 * Builds a new SQLite database by running a schema script on a temporary file and renaming that
 * into place. The script is read first, so an unreadable schema fails before anything on disk is
 * touched. The final name is taken only after the script has run and the database has closed
 * without error; a failure after the temporary file is made removes that file again.
 */
#include "DbSchema.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace talvix {
namespace dbschema {

namespace {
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
    // tellg gives -1 on failure, which the negative test catches.
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxSchemaBytes)
        return Fail(error, "schema too large: " + path);
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    sql = text.str();
    return true;
}
} // namespace

bool CreateDatabaseFromSchema(const std::string &schemaPath, const std::string &dbPath,
                              std::string *error)
{
    std::string sql;
    if (!ReadSchema(schemaPath, sql, error))
        return false;

    struct stat st;
    // lstat does not follow links, so even a dangling symbolic link at the target counts as
    // existing.
    if (::lstat(dbPath.c_str(), &st) == 0)
        return Fail(error, "already exists: " + dbPath);

    const std::string tmp = dbPath + ".new";
    ::unlink(tmp.c_str());
    // Made empty with mode 0600 first, so the database never exists with wider rights.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Fail(error, "cannot create " + tmp + ": " + std::strerror(errno));
    ::close(fd);

    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE, SQLite has to use the file just made, with its mode.
    bool ok = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    char *msg = nullptr;
    if (ok)
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK;
    // Copied now because the text belongs to msg or db, both released next.
    std::string why = msg ? msg : (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_free(msg);
    // A failed open can still hand back a handle, so the close runs in both cases; it accepts
    // null.
    if (sqlite3_close(db) != SQLITE_OK)
        ok = false;
    if (ok && std::rename(tmp.c_str(), dbPath.c_str()) != 0) {
        why = std::string("cannot rename: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return Fail(error, "cannot make " + dbPath + " from " + schemaPath + ": " + why);
    }
    return true;
}

} // namespace dbschema
} // namespace talvix
