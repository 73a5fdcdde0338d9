/*
 * Tests that a singleton is made once, deleted at exit in reverse order of creation, and
 * replaceable in tests. Counters outside the instances record constructions and destructions,
 * while the exit order is read from what the destructors write to stderr in a child process. Each
 * test uses types of its own, so no instance is left over from another test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "zezoz/Singleton.h"

using namespace Zezoz;

namespace {
std::atomic<int> g_made{0};

struct CSlowToMake
{
    CSlowToMake()
    {
        ++g_made;
        std::this_thread::yield(); // widen the window for a second maker
    }
};

// The three destructors write to stderr because EXPECT_EXIT matches its pattern against the
// child's stderr.
struct CFirst
{
    ~CFirst() { std::fputs("first-gone\n", stderr); }
};
struct CSecond
{
    ~CSecond() { std::fputs("second-gone\n", stderr); }
};
struct CThird
{
    ~CThird() { std::fputs("third-gone\n", stderr); }
};

struct CResettable
{
    CResettable() { ++made; }
    ~CResettable() { ++destroyed; }
    static int made, destroyed;
};
int CResettable::made = 0;
int CResettable::destroyed = 0;
} // namespace

TEST(Singleton, MadeOnceUnderContention)
{
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<CSlowToMake *> seen(16, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            {
                // Holds the threads at a gate until go is set, so that they ask for the instance
                // as close together as possible. The predicate also lets through a thread that
                // arrives after notify_all().
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return go; });
            }
            seen[i] = CSingleton<CSlowToMake>::Instance();
        });
    {
        std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(g_made.load(), 1);
    for (auto *p : seen)
        EXPECT_EQ(p, seen[0]);
}

TEST(Singleton, DeletedAtExitInReverseOrderOfCreation)
{
    // This style runs the test program anew for the child instead of only forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Created as second, first, third, so the expected order of deletion is third, first, second.
    // It follows neither the names nor the order of declaration.
    EXPECT_EXIT(
        {
            CSingleton<CSecond>::Instance();
            CSingleton<CFirst>::Instance();
            CSingleton<CThird>::Instance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "third-gone\nfirst-gone\nsecond-gone\n");
}

TEST(Singleton, DestroyInstanceForTestGivesAFreshInstance)
{
    // The counters are static and keep their values when the test is repeated in one process, so
    // the checks compare with these starting values.
    const int made = CResettable::made, destroyed = CResettable::destroyed;
    CResettable *a = CSingleton<CResettable>::Instance();
    EXPECT_EQ(CSingleton<CResettable>::Instance(), a);
    CSingleton<CResettable>::DestroyInstanceForTest();
    EXPECT_EQ(CResettable::destroyed, destroyed + 1);
    CSingleton<CResettable>::Instance();
    EXPECT_EQ(CResettable::made, made + 2);
    CSingleton<CResettable>::DestroyInstanceForTest();
    CSingleton<CResettable>::DestroyInstanceForTest(); // nothing left: harmless
    EXPECT_EQ(CResettable::destroyed, destroyed + 2);
}
