/*
 * Lets a test read and change a program's SQLite file directly; both functions open a connection
 * of their own on each call.
 */
#include "DatabaseQuery.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace Talvix {
namespace test {

std::vector<std::string> QueryFirstColumn(const std::string &path, const std::string &sql)
{
    std::vector<std::string> rows;
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(
            handle, sql.c_str(),
            [](void *out, int, char **values, char **) {
                // SQLite passes a null column as a null pointer, which must not be turned into a
                // std::string.
                static_cast<std::vector<std::string> *>(out)->push_back(values[0] ? values[0] : "NULL");
                return 0;
            },
            &rows, nullptr);
    // Reached after a failed open too: SQLite may still have handed out a handle then, and closing
    // a null one does nothing.
    sqlite3_close(handle);
    return rows;
}

void ExecuteSql(const std::string &path, const std::string &sql)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr)) << path;
    char *error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(handle);
}

} // namespace test
} // namespace Talvix
