// The port table, locks, memory gate, secure-desktop test and diagnostics
// shared by the renderer libraries.
#include "PortSupport/CriticalSection.h"
#include "PortSupport/PortTable.h"
#include "PortSupport/RenderSupport.h"
#include "winshim/Debug.h"
#include "winshim/Desktop.h"
#include "winshim/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Counts its own live instances, so a test can tell whether the table built or destroyed a port,
// not just what it reports. The counter is static and shared by the tests here, so each must leave
// it at zero. The table passes the slot number to the constructor, which index then holds.
struct CountedPort {
    static int alive;
    explicit CountedPort(int i) : index(i) { ++alive; }
    ~CountedPort() { --alive; }
    int index;
};
int CountedPort::alive = 0;

using Table = CPortTable<CountedPort>;

TEST(PortTable, AllocTakesLowestEmptySlotAndFreeReleasesIt)
{
    auto table = std::make_unique<Table>();
    // Without a place for the index, Alloc refuses and takes no slot: the loop below still starts
    // at slot 0.
    EXPECT_FALSE(table->Alloc(nullptr));
    uint32_t handles[Table::kSlotCount];
    for (int i = 0; i < Table::kSlotCount; ++i) {
        int index = -1;
        ASSERT_TRUE(table->Alloc(&index, &handles[i]));
        EXPECT_EQ(index, i);
        EXPECT_EQ(table->Get(i, handles[i])->index, i);
    }
    int index = -1;
    // The live count afterwards shows that a refused Alloc leaves no extra port behind.
    EXPECT_FALSE(table->Alloc(&index));
    EXPECT_EQ(CountedPort::alive, Table::kSlotCount);

    table->Free(7);
    EXPECT_EQ(CountedPort::alive, Table::kSlotCount - 1);
    // A slot that has held a port becomes RELEASED, distinct from the FREE of one never used.
    EXPECT_EQ(table->State(7), Table::PORT_SLOT_RELEASED);
    EXPECT_EQ(table->Find(handles[7]), -1);
    EXPECT_EQ(table->Get(7, handles[7]), nullptr);
    table->Free(7); // an empty slot keeps its state
    EXPECT_EQ(table->State(7), Table::PORT_SLOT_RELEASED);

    uint32_t again = 0;
    ASSERT_TRUE(table->Alloc(&index, &again));
    EXPECT_EQ(index, 7);
    // Slot 7 is used again under a new handle, so the old handle stays dead although the slot is
    // occupied.
    EXPECT_NE(again, handles[7]);
    EXPECT_EQ(table->Find(again), 7);
    EXPECT_EQ(table->Get(7, handles[7]), nullptr);
    EXPECT_EQ(table->State(7), Table::PORT_SLOT_USED);

    // The table does not delete ports still open when it goes away.
    handles[7] = again;
    // The pointers must be collected before the reset, as afterwards nothing else leads to the
    // ports that the test has to delete.
    std::vector<CountedPort *> open;
    for (int i = 0; i < Table::kSlotCount; ++i)
        open.push_back(table->Get(i, handles[i]));
    table.reset();
    EXPECT_EQ(CountedPort::alive, Table::kSlotCount);
    for (CountedPort *port : open)
        delete port;
    EXPECT_EQ(CountedPort::alive, 0);
}

TEST(PortTable, OutOfRangeAndForgedLookups)
{
    Table table;
    EXPECT_EQ(table.State(0), Table::PORT_SLOT_FREE);
    uint32_t handle = 0;
    int index = -1;
    ASSERT_TRUE(table.Alloc(&index, &handle));
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(table.Get(-1, handle), nullptr);
    EXPECT_EQ(table.Get(500, handle), nullptr);
    EXPECT_EQ(table.Find(0), -1);
    // Flipping bit 20 leaves the low index bits alone, so the lookup reaches the right slot and
    // must fail on the rest of the handle.
    EXPECT_EQ(table.Find(handle ^ (1u << 20)), -1); // other generation
    EXPECT_EQ(table.Find(handle + 1), -1);          // other slot, empty
    EXPECT_EQ(Table::IndexOfHandle(0x1FF), -1);     // index bits past the table
    EXPECT_EQ(table.SlotLock(500), nullptr);
    // Indexes outside the table must be ignored; only the third call destroys a port.
    table.Free(-1);
    table.Free(500);
    table.Free(index);
    EXPECT_EQ(CountedPort::alive, 0);
}

TEST(Locks, RecursiveSectionAndNullGuard)
{
    CCriticalSection section;
    {
        CAutoLock outer(&section);
        CAutoLock inner(&section); // the owner enters again
        // Starts as true so that the later false can only come from TryLock. A second thread is
        // needed because the owner would simply enter again.
        bool otherGot = true;
        std::thread other([&] { otherGot = section.TryLock(); });
        other.join();
        EXPECT_FALSE(otherGot);
    }
    bool free = false;
    std::thread other([&] {
        // Succeeds only if both guards above gave back their entry. The thread that got the
        // section also has to leave it.
        free = section.TryLock();
        if (free)
            section.Unlock();
    });
    other.join();
    EXPECT_TRUE(free);
    CAutoLock none(nullptr); // a no-op
}

TEST(MemoryGate, BothCountersMustBeBelowTheTruncatedLimit)
{
    using winshim::testing::MemoryCounters;
    // In the last two rows, 1e12 does not fit 32 bits and is held at the maximum, 4294967295:
    // 4294967294 is below it and passes, while 5000000000 is refused. Wrapping would give
    // 3567587328 and refuse both.
    struct {
        size_t workingSet, pagefile;
        double limit;
        bool pass;
    } cases[] = {
        {999, 999, 1000.9, true},   // limit truncated to 1000
        {1000, 999, 1000.9, false}, // strict comparison
        {999, 1000, 1000.9, false},
        {0, 0, -5.0, false},        // a negative limit refuses everything
        {5000000000ull, 0, 1e12, false}, // 64-bit counters against the 32-bit limit
        {4294967294ull, 0, 1e12, true},
    };
    for (auto c : cases) {
        winshim::testing::SetProcessMemory(MemoryCounters{c.workingSet, c.pagefile});
        EXPECT_EQ(CheckProcessMemory(c.limit), c.pass) << c.workingSet << " " << c.pagefile << " " << c.limit;
    }
    // An empty optional drops the made-up counters, so the next two checks use the real ones.
    winshim::testing::SetProcessMemory(std::nullopt);
    EXPECT_TRUE(CheckProcessMemory(4e9));   // this test process is far below 4 GB
    EXPECT_FALSE(CheckProcessMemory(4096)); // and far above 4 kB
    winshim::testing::SetProcessMemoryFailure(true);
    // When the counters cannot be read the gate refuses, even with a limit that passed just
    // before.
    EXPECT_FALSE(CheckProcessMemory(4e9));
    winshim::testing::SetProcessMemoryFailure(false);
}

TEST(SecureDesktop, FollowsTheInputDesktop)
{
    EXPECT_FALSE(IsSecureDesktopActive());
    winshim::testing::SetSecureDesktopActive(true);
    EXPECT_TRUE(IsSecureDesktopActive());
    // The desktop is still set as secure here, so the failure to open it outweighs that setting.
    winshim::testing::SetOpenDesktopFails(true);
    EXPECT_FALSE(IsSecureDesktopActive()); // cannot tell: not secure
    winshim::testing::SetOpenDesktopFails(false);
    winshim::testing::SetSecureDesktopActive(false);
    EXPECT_FALSE(IsSecureDesktopActive());
}

TEST(Diagnostics, DebugPrintPrefixesAndCutsTo512Bytes)
{
    std::string got;
    // The sink holds a reference to the local string, so it must be removed before the test
    // returns.
    winshim::testing::SetDebugOutputSink([&](const std::string &text) { got = text; });
    DebugPrint("port %d opened", 3);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "[SuperThreadID: %06d] ", static_cast<int>(winshim::GetCurrentThreadId()));
    EXPECT_EQ(got, std::string(prefix) + "port 3 opened");

    DebugPrint("%s", std::string(600, 'x').c_str());
    // The 512 bytes include the prefix and the closing zero. With a six-digit thread number the
    // prefix takes 24 characters, which leaves 487 of the 600 x.
    EXPECT_EQ(got.size(), 511u);
    EXPECT_EQ(got.substr(0, std::strlen(prefix)), prefix);
    EXPECT_EQ(got.back(), 'x');
    winshim::testing::SetDebugOutputSink(nullptr);
}

TEST(Diagnostics, AppendLogAppendsCutsAndSkipsUnopenableFiles)
{
    std::string dir = (std::filesystem::temp_directory_path() / "render_log_XXXXXX").string();
    ASSERT_NE(mkdtemp(&dir[0]), nullptr);
    const std::string path = dir + "/render.log";
    AppendLog(path.c_str(), "first %d\n", 1);
    // Each call is cut by itself to 255 characters; the earlier line stays whole in front of it.
    AppendLog(path.c_str(), "%s", std::string(300, 'y').c_str());
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "first 1\n" + std::string(255, 'y'));
    AppendLog((dir + "/missing/dir/x.log").c_str(), "lost"); // nothing happens
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

} // namespace
