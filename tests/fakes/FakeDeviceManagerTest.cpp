/*
 * Checks the fake's observer and handle rules from outside. Each test makes a device, adds it to a
 * manager, then fires events or takes handles and compares what recording observers or the leak
 * counters saw. Events are queued to the fake's thread, so the tests wait with Flush or a promise
 * before they look. Two tests hold a walk open with promises to show what a call on another thread
 * has to wait for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "FakeDeviceManager.h"

using namespace talvix;
using namespace talvix::fakes;

namespace {
// Its plain fields are written on the fake's thread without a lock; the tests read them after
// Flush, once the posted walks have ended.
struct RecordingChannelObserver : IAbstractChannelObserver
{
    std::vector<int> types;
    std::thread::id thread;
    std::function<void(const Param &)> onCall;
    void UpdateChannelState(const Param &param) override
    {
        thread = std::this_thread::get_id();
        types.push_back(param.type);
        if (onCall)
            onCall(param);
    }
};

// The count is atomic because one test reads it right after a removal returns, with no Flush in
// between. It rises before onCall runs, so the hook sees 1 during the first call.
struct RecordingDeviceObserver : IAbstractDeviceObserver
{
    std::atomic<int> calls{0};
    std::function<void()> onCall;
    void UpdateDeviceState(const Param &) override
    {
        ++calls;
        if (onCall)
            onCall();
    }
};
} // namespace

TEST(FakeDeviceManager, CallsObserversInOrderOnItsOwnThread)
{
    FakeDeviceManager manager;
    auto device = manager.MakeDevice("dev1", "Door", 2);
    manager.AddDevice(device);
    RecordingChannelObserver observer;
    ASSERT_TRUE(device->channels[0]->AddObserver(&observer));
    for (int type : {0, 2, 3})
        manager.FireChannelEvent("dev1-ch1", IAbstractChannelObserver::Param("dev1-ch1", type));
    manager.Flush();
    EXPECT_EQ(observer.types, (std::vector<int>{0, 2, 3}));
    EXPECT_NE(observer.thread, std::this_thread::get_id());
    // Locals are destroyed in reverse order, so the observer dies before the manager and has to be
    // off the list by then.
    EXPECT_TRUE(device->channels[0]->RemoveObserverSync(&observer));
}

// The walk reaches a first, as it was added first. Removing b from there marks it to be skipped
// and then erased, which leaves a count of 1; the refused removal of a is the one violation
// expected.
TEST(FakeDeviceManager, RemovalInsideItsOwnWalkSkipsAndRefusesWaiting)
{
    FakeDeviceManager manager;
    auto device = manager.MakeDevice("dev1", "Door", 1);
    manager.AddDevice(device);
    FakeChannel &channel = *device->channels[0];
    RecordingChannelObserver a, b;
    a.onCall = [&](const IAbstractChannelObserver::Param &) {
        EXPECT_TRUE(channel.RemoveObserver(&b));        // slot 40 inside the walk
        EXPECT_FALSE(channel.RemoveObserverSync(&a));   // slot 41 would wait for itself
    };
    channel.AddObserver(&a);
    channel.AddObserver(&b);
    manager.FireChannelEvent("dev1-ch1", IAbstractChannelObserver::Param("dev1-ch1", 0));
    manager.Flush();
    EXPECT_EQ(a.types.size(), 1u);
    EXPECT_TRUE(b.types.empty());
    EXPECT_EQ(channel.Observers().Count(), 1u);
    EXPECT_EQ(manager.ObserverViolations(), 1);
}

TEST(FakeDeviceManager, SyncRemovalAndAddWaitForARunningWalk)
{
    FakeDeviceManager manager;
    auto device = manager.MakeDevice("dev1", "Door", 1);
    manager.AddDevice(device);
    FakeChannel &channel = *device->channels[0];
    std::promise<void> entered, release;
    std::atomic<bool> walkEnded{false};
    RecordingChannelObserver observer, late;
    observer.onCall = [&](const IAbstractChannelObserver::Param &) {
        entered.set_value();
        release.get_future().wait();
        walkEnded = true;
    };
    channel.AddObserver(&observer);
    manager.FireChannelEvent("dev1-ch1", IAbstractChannelObserver::Param("dev1-ch1", 0));
    // The walk is known to be running from here until release is set, so neither thread below can
    // finish early, whichever of them gets going first.
    entered.get_future().wait();
    std::atomic<bool> removeSawEnd{false}, addSawEnd{false};
    std::thread remover([&] {
        channel.RemoveObserverSync(&observer);
        removeSawEnd = walkEnded.load();
    });
    std::thread adder([&] {
        channel.AddObserver(&late);
        addSawEnd = walkEnded.load();
    });
    release.set_value();
    remover.join();
    adder.join();
    manager.Flush();
    EXPECT_TRUE(removeSawEnd);
    EXPECT_TRUE(addSawEnd);
    EXPECT_TRUE(late.types.empty());
}

TEST(FakeDeviceManager, DeviceObserverRemovedIsNeverCalledAgain)
{
    FakeDeviceManager manager;
    auto device = manager.MakeDevice("dev1", "Door", 0);
    manager.AddDevice(device);
    RecordingDeviceObserver observer;
    std::promise<void> entered, release;
    observer.onCall = [&] {
        // A promise can be set once and a second set_value would throw. Two events are queued, so
        // the block must run for the first call alone.
        if (observer.calls == 1) {
            entered.set_value();
            release.get_future().wait();
        }
    };
    device->AddObserver(&observer);
    manager.FireDeviceEvent("dev1", IAbstractDeviceObserver::Param(8, "New"));
    manager.FireDeviceEvent("dev1", IAbstractDeviceObserver::Param(8, "Newer"));
    entered.get_future().wait();
    std::thread remover([&] { device->RemoveObserver(&observer); });
    release.set_value();
    remover.join();
    // Either 1 or 2, depending on whether the second walk got the mutex before the removal did.
    const int callsAtReturn = observer.calls;
    manager.FireDeviceEvent("dev1", IAbstractDeviceObserver::Param(8, "Newest"));
    manager.Flush();
    // The second event may still reach it before the removal returns; none after.
    EXPECT_GE(callsAtReturn, 1);
    EXPECT_EQ(observer.calls, callsAtReturn);
}

TEST(FakeDeviceManager, CountsHandlesNotGivenBack)
{
    FakeDeviceManager manager;
    const auto door = manager.MakeDevice("dev1", "Door", 3, 7);
    manager.AddDevice(door);
    IAbstractDevice *device = manager.FindDevice("dev1");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(manager.FindDevice("nope"), nullptr);
    std::vector<IAbstractChannel *> channels;
    ASSERT_TRUE(manager.GetChannels(channels, "dev1"));
    ASSERT_EQ(channels.size(), 3u);
    IAbstractChannel *again = manager.FindChannel("dev1-ch2");
    EXPECT_EQ(again, channels[1]);
    // Handles add up per call, not per object: three channels from GetChannels and one more for
    // the repeated dev1-ch2 make 4, while the failed search for nope adds none.
    EXPECT_EQ(manager.OutstandingDeviceHandles(), 1);
    EXPECT_EQ(manager.OutstandingChannelHandles(), 4);
    RecordingChannelObserver watcher;
    ASSERT_TRUE(channels[2]->AddObserver(&watcher));
    EXPECT_EQ(manager.Leftovers(door), "device handles: 1; channel handles: 4; observers of dev1-ch3: 1; ");
    EXPECT_TRUE(channels[2]->RemoveObserver(&watcher));
    for (IAbstractChannel *c : channels)
        EXPECT_TRUE(manager.ReleaseChannel(c));
    EXPECT_EQ(manager.OutstandingChannelHandles(), 1);
    EXPECT_TRUE(manager.ReleaseChannel(again));
    EXPECT_FALSE(manager.ReleaseChannel(again));
    EXPECT_TRUE(manager.ReleaseDevice(device));
    EXPECT_EQ(manager.OutstandingDeviceHandles(), 0);
    EXPECT_EQ(manager.Leftovers(door), "");

    AbstractDeviceStruct info;
    // 7 is the login ID given to MakeDevice above; 8 belongs to no device, and that failed lookup
    // must leave the struct as it was.
    EXPECT_TRUE(manager.GetDeviceInfo(info, 7));
    EXPECT_EQ(info.deviceGUID, "dev1");
    EXPECT_EQ(info.moduleName, manager.GetModuleName());
    AbstractDeviceStruct untouched;
    untouched.moduleName = "keep";
    EXPECT_FALSE(manager.GetDeviceInfo(untouched, 8));
    EXPECT_EQ(untouched.moduleName, "keep");
}
