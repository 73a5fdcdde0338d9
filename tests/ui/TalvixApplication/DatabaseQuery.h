#pragma once
// Plain SQLite access to a database file of a test's program folder, for
// setting up and checking what the program stored.
#include <string>
#include <vector>

namespace Talvix {
namespace test {

// The first column of each row ("NULL" for a null); no rows when the file
// cannot be opened. Opened read-write though it only reads: the last
// connection to close takes the write-ahead log with it, where a read-only
// one would leave it beside the file.
std::vector<std::string> QueryFirstColumn(const std::string &path, const std::string &sql);
// Runs the statements; a failure fails the test.
void ExecuteSql(const std::string &path, const std::string &sql);

} // namespace test
} // namespace Talvix
