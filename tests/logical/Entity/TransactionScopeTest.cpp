// A transaction scope whose begin another process's lock refuses: the
// refusal is told once, with the process, and nothing else is said or
// written in its name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityFixture.h"
#include "EntityTransaction.h"
#include "TransactionScope.h"
#include "WriteLockHolder.h"
#include "zezoz/LogCapture.h"

namespace talvix {
namespace test {

TEST_F(EntityTest, AScopeThatCannotBeginWritesNothingAndIsToldOnceWithTheProcess)
{
    EXPECT_EQ(EntityTransaction::Depth(), 0); // the connection open before the lock
    const std::shared_ptr<Zezoz::CCaptureAppender> capture = Zezoz::CCaptureAppender::Attach();
    std::string holder;
    bool wrote = false;
    {
        WriteLockHolder lock(m_dir + "Entity");
        ASSERT_TRUE(lock.IsHeld());
        holder = "database is locked (process " + std::to_string(lock.Pid()) + " holds its write lock)";
        {
            CEntityTransactionScope scope;
            EXPECT_FALSE(scope.Begun());
            EXPECT_FALSE(scope.Commit());
        }
        { CEntityTransactionScope ended; } // ended by its destructor
        EXPECT_FALSE(CommitWrite([&wrote] {
            wrote = true;
            return true;
        }));
        CEntityTransactionScope inactive(false);
        EXPECT_TRUE(inactive.Begun());
        EXPECT_TRUE(inactive.Commit());
    }
    capture->Detach();
    EXPECT_FALSE(wrote) << "a write outside the transaction its commit answers for";
    std::vector<std::string> lines;
    for (const Zezoz::CCapturedLogEvent &e : capture->Events())
        if (e.level == "ERROR" || e.level == "FATAL")
            lines.push_back(e.level + " " + e.message);
    const std::string refused = "ERROR data base error, error code: 5, error message: " + holder;
    EXPECT_EQ(lines, (std::vector<std::string>{refused, refused, refused}));

    // With the lock gone the same scope begins and commits.
    CEntityTransactionScope scope;
    EXPECT_TRUE(scope.Begun());
    EXPECT_TRUE(CommitWrite([] { return true; }));
    EXPECT_TRUE(scope.Commit());
}

} // namespace test
} // namespace talvix
