// The handle registry.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include "sgw_client_handle.h"
#include "sgw_client_implement.h"
#include "sgw_client_preview.h"
#include "tgw_client_device_record.h"
#include "tgw_client_device_talk.h"
#include "vyr/VyrTest.h"

namespace {

// Counts destructions, and notes whether the registry's lock was free then.
std::atomic<int> g_destroyed{0};
std::atomic<bool> g_lockFreeAtDestruction{true};

// A preview whose destructor shows that the registry let go of its lock before releasing the
// object. The handle 1 it looks up need not exist; only the locking inside the lookup matters.
class CountedPreview : public CPreview
{
public:
    ~CountedPreview() override
    {
        // Another thread can use the registry while this runs.
        std::thread probe([] { CSgwClientHandle::Instance()->FindPreview(1); });
        // Waiting here means a registry that destroys objects while holding its lock hangs in this
        // line, as the lookup could not finish. The count below therefore rises only after a
        // lookup has succeeded in getting through.
        probe.join();
        ++g_destroyed;
    }
};

class Registry : public ::testing::Test
{
protected:
    // The counter is global, so it has to start from zero for each test.
    void SetUp() override { g_destroyed = 0; }
    void TearDown() override
    {
        // A source set by a test refers to that test's local variables, which are gone by now, so
        // it must be replaced before another handle is drawn.
        VYR_SetRandSourceForTest(nullptr);
        CSgwClientHandle::DestroyInstance();
    }
    // Fetched while the fixture is built. The pointer goes stale once DestroyInstance() has run,
    // so a test that calls it must fetch the instance again.
    CSgwClientHandle *r = CSgwClientHandle::Instance();
};

} // namespace

TEST_F(Registry, EmptyPointersAreRefused)
{
    EXPECT_EQ(-1, r->AddClient(nullptr));
    EXPECT_EQ(-1, r->AddPreview(nullptr));
    EXPECT_EQ(-1, r->AddDevicePreview(nullptr));
    EXPECT_EQ(-1, r->AddRecord(nullptr));
    EXPECT_EQ(-1, r->AddTalk(nullptr));
}

TEST_F(Registry, StreamHandlesAreUniqueAcrossBothStreamMaps)
{
    // The source repeats its numbers: a drawn handle that is taken in either
    // stream map is drawn again.
    std::vector<int> draws = {7, 7, 7, 8, 7, 8, 7, -1};
    // The draws are used up in this order: a takes 7; b draws 7, 7, then 8; c takes 7; d draws 8
    // and 7, both taken, then -1, which without its sign bit is INT_MAX.
    size_t next = 0;
    VYR_SetRandSourceForTest([&] { return draws[next++ % draws.size()]; });
    int a = r->AddPreview(std::make_shared<CPreview>());
    int b = r->AddDevicePreview(std::make_shared<CDevicePreview>());
    int c = r->AddClient(std::make_shared<CSgwClient>()); // other kinds may share a number
    EXPECT_EQ(7, a);
    EXPECT_EQ(8, b);
    EXPECT_EQ(7, c);
    int d = r->AddPreview(std::make_shared<CPreview>()); // 8 and 7 taken; -1 is masked
    EXPECT_EQ(INT_MAX, d);
}

TEST_F(Registry, FindGivesOwnReferenceThatOutlivesRemoval)
{
    int h = r->AddClient(std::make_shared<CSgwClient>());
    std::shared_ptr<CSgwClient> held = r->FindClient(h);
    ASSERT_TRUE(held);
    r->RemoveClient(h);
    EXPECT_FALSE(r->FindClient(h));
    EXPECT_EQ(1, held.use_count()); // only this test holds it now
    r->RemoveClient(h);                  // absent: ignored
    r->RemovePreview(12345);
}

TEST_F(Registry, ObjectsAreReleasedOutsideTheLock)
{
    int h = r->AddPreview(std::make_shared<CountedPreview>());
    r->RemovePreview(h); // the destructor's probe would deadlock under the lock
    EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(Registry, ClearDestroysEachObjectWhenItsLastReferenceGoes)
{
    int h1 = r->AddPreview(std::make_shared<CountedPreview>());
    r->AddPreview(std::make_shared<CountedPreview>());
    r->AddTalk(std::make_shared<CDeviceTalk>());
    r->AddRecord(std::make_shared<CDeviceRecord>());
    std::shared_ptr<CPreview> running = r->FindPreview(h1);
    // The second preview is held by the registry alone and dies here, giving a count of 1. The
    // first is also held by "running" and dies at the reset below, giving 2.
    r->Clear();
    EXPECT_EQ(1, g_destroyed.load()); // the running one stays alive
    EXPECT_FALSE(r->FindPreview(h1));
    EXPECT_EQ(0u, r->TalkCount());
    running.reset();
    EXPECT_EQ(2, g_destroyed.load());
}

TEST_F(Registry, DestroyedInstanceIsMadeAgain)
{
    int h = r->AddClient(std::make_shared<CSgwClient>());
    CSgwClientHandle::DestroyInstance();
    EXPECT_FALSE(CSgwClientHandle::Exists());
    CSgwClientHandle *again = CSgwClientHandle::Instance();
    EXPECT_FALSE(again->FindClient(h));
    r = again;
}

TEST_F(Registry, ConcurrentAddFindRemove)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                int h = r->AddPreview(std::make_shared<CPreview>());
                int d = r->AddDevicePreview(std::make_shared<CDevicePreview>());
                // A handle stays taken until this thread removes it, so whatever the other threads
                // add, h must not turn up among the device previews, nor may d equal h.
                if (h == d || !r->FindPreview(h) || r->FindDevicePreview(h) || !r->FindDevicePreview(d))
                    ++failures;
                r->RemovePreview(h);
                r->RemoveDevicePreview(d);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
}

TEST(LastError, NeverSetIsZeroAndClearAllResetsEveryThread)
{
    EXPECT_EQ(0, LastErrorStore::GetLastErrorCode());
    LastErrorStore::SetLastErrorCode(1005);
    LastErrorStore::ClearAll();
    EXPECT_EQ(0, LastErrorStore::GetLastErrorCode());
    LastErrorStore::SetLastErrorCode(1006);
    EXPECT_EQ(1006, LastErrorStore::GetLastErrorCode());
    // Reading a code also resets it: 1006 is returned once, and the next read gives 0.
    EXPECT_EQ(0, LastErrorStore::GetLastErrorCode());
}
