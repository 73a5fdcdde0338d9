/*
 * Checks the registry that passes calls on to whichever device manager is set at the moment. Each
 * test gets a registry of its own and a recording manager that holds one fake device, so it can
 * tell a call the registry refused from one that reached the manager and failed there. The
 * single-threaded tests cover the answers without a manager, the forwarding, the module-name check
 * and the records filled for the caller. The last test holds a forwarded call open on a second
 * thread while a third one removes the manager.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "EmptyUpgradeServerManager.h"
#include "FakeDeviceManager.h"
#include "InterfaceSet.h"

using namespace talvix;

namespace {
// The fake device manager with the slots the registry forwards to recorded,
// and a failed GetDeviceInfo that scribbles on the record it was given.
class RecordingManager : public fakes::FakeDeviceManager
{
public:
    using FakeDeviceManager::FakeDeviceManager;

    // Success is left to the base class. On failure the record is spoilt on purpose, so a registry
    // that passed the caller's own record through would be found out.
    bool GetDeviceInfo(AbstractDeviceStruct &info, int loginHandle) override
    {
        if (FakeDeviceManager::GetDeviceInfo(info, loginHandle))
            return true;
        info.moduleName = "scribbled";
        info.nUserID = 12345;
        return false;
    }
    // Writes two fields whatever the answer is and leaves moduleName as it came in. That lets a
    // test see which record the registry handed over.
    bool GetDeviceInfoEx(AbstractDeviceStruct &info, int value) override
    {
        info.nUserID = value;
        info.deviceGUID = "ex";
        return value > 0;
    }
    // Counted before the lookup, so a search that finds nothing counts as well.
    IAbstractDevice *FindDevice(const StrGUID &guid) override
    {
        ++findDeviceCalls;
        return FakeDeviceManager::FindDevice(guid);
    }
    IAbstractChannel *FindChannel(const StrGUID &guid) override
    {
        ++findChannelCalls;
        // Runs inside the forwarded call, after the count and before the lookup. It is empty
        // unless a test sets it, and the last test uses it to block here.
        if (onFindChannel)
            onFindChannel();
        return FakeDeviceManager::FindChannel(guid);
    }
    bool CheckManagerFlag20(int a, int b, int c) override
    {
        lastArgs = {a, b, c};
        return a + b == c;
    }
    bool CheckManagerFlag23(int a, int b) override
    {
        // The leading 23, like the 24 below, records which of the two checks was reached, since
        // both take the same kind of arguments.
        lastArgs = {23, a, b};
        return true;
    }
    bool CheckManagerFlag24(int a, int b) override
    {
        lastArgs = {24, a, b};
        return a == b;
    }

    // Atomic because the last test reaches FindChannel from a second thread. lastArgs is a plain
    // vector, as the flag checks reach the manager from the test's own thread alone.
    std::atomic<int> findDeviceCalls{0};
    std::atomic<int> findChannelCalls{0};
    std::vector<int> lastArgs;
    std::function<void()> onFindChannel;
};

class FakeUpgradeManager : public test::CEmptyUpgradeServerManager
{
public:
    // This is the module name that FindManager is expected to match.
    FakeUpgradeManager() : CEmptyUpgradeServerManager("UpgradePlugin") {}
};

class InterfaceSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "dev-1" has two channels, "dev-1-ch1" and "dev-1-ch2", and answers to login handle 7.
        // The registry is left without a manager; each test sets one when it needs it.
        m_device = m_manager.MakeDevice("dev-1", "Front", 2, 7);
        m_manager.AddDevice(m_device);
        m_manager.Flush();
    }
    // The arguments would succeed with the manager set: handle 7 is known, 1 + 2 equals 3 and 1
    // equals 1. A false or null answer can therefore only come from the missing manager.
    void ExpectEverythingRefused()
    {
        EXPECT_EQ(m_set.GetDeviceManager(), nullptr);
        EXPECT_EQ(m_set.GetAbstractDeviceManager(), nullptr);
        EXPECT_EQ(m_set.FindChannel("dev-1-ch1", ""), nullptr);
        EXPECT_EQ(m_set.FindChannelOfManager("dev-1-ch1", "DevicePlugin"), nullptr);
        EXPECT_FALSE(m_set.ReleaseChannel(m_device->channels[0].get()));
        EXPECT_FALSE(m_set.ReleaseDevice(m_device.get()));
        AbstractDeviceStruct info;
        info.moduleName = "mine";
        EXPECT_FALSE(m_set.GetDeviceInfo(info, 7));
        EXPECT_FALSE(m_set.GetDeviceInfoEx(info, 1));
        EXPECT_EQ(info.moduleName, "mine");
        EXPECT_FALSE(m_set.DeleteDeviceOfManager("dev-1", 0, "DevicePlugin"));
        EXPECT_FALSE(m_set.CheckManagerFlag20(1, 2, 3));
        EXPECT_FALSE(m_set.CheckManagerFlag23(1, 2, "DevicePlugin"));
        EXPECT_FALSE(m_set.CheckManagerFlag24(1, 1));
        EXPECT_EQ(m_set.FindManager("DevicePlugin"), nullptr);
        // Expects counters that are still at zero, so this helper has to run before a lookup has
        // reached the manager in the same test.
        EXPECT_EQ(m_manager.findChannelCalls.load() + m_manager.findDeviceCalls.load(), 0);
        EXPECT_EQ(m_device->PrepareLogoutCalls(), 0);
    }

    // Members are destroyed in reverse order, so the registry goes first, while the manager it may
    // still point to exists.
    RecordingManager m_manager;
    std::shared_ptr<fakes::FakeDevice> m_device;
    CInterfaceSet m_set;
};
} // namespace

TEST_F(InterfaceSetTest, WithoutADeviceManagerForwardersAnswerFalseOrNull)
{
    EXPECT_EQ(m_set.GetUpgradeServerManager(), nullptr);
    EXPECT_EQ(m_set.GetNetworkDataHub(), nullptr);
    EXPECT_EQ(m_set.GetObserverDataHub(), nullptr);
    ExpectEverythingRefused();
    // After the manager plug-ins are unloaded, as before they were loaded.
    m_set.SetDeviceManager(&m_manager);
    EXPECT_EQ(m_set.GetDeviceManager(), &m_manager);
    m_set.SetDeviceManager(nullptr);
    ExpectEverythingRefused();
}

TEST_F(InterfaceSetTest, ForwardersReachTheDeviceManager)
{
    m_set.SetDeviceManager(&m_manager);
    // The manager name of FindChannel is not consulted.
    IAbstractChannel *channel = m_set.FindChannel("dev-1-ch2", "anything");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetChannelGUID(), "dev-1-ch2");
    // A channel that was found counts as outstanding until it is released through the registry, so
    // each successful find here is paired with a release.
    EXPECT_EQ(m_manager.OutstandingChannelHandles(), 1);
    EXPECT_TRUE(m_set.ReleaseChannel(channel));
    EXPECT_EQ(m_manager.OutstandingChannelHandles(), 0);
    EXPECT_EQ(m_set.FindChannel("no-such-channel", ""), nullptr);

    // The checked forms call nothing unless the module name matches.
    const int before = m_manager.findChannelCalls.load();
    // The unchanged count shows that the name was compared before the lookup, and not that a
    // result was thrown away.
    EXPECT_EQ(m_set.FindChannelOfManager("dev-1-ch1", "OtherPlugin"), nullptr);
    EXPECT_EQ(m_manager.findChannelCalls.load(), before);
    channel = m_set.FindChannelOfManager("dev-1-ch1", "DevicePlugin");
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(m_set.ReleaseChannel(channel));

    // The handle is taken from the manager directly; what is tested is handing it back through the
    // registry. The second release answers false, and the count stays at 0.
    IAbstractDevice *device = m_manager.FindDevice("dev-1");
    EXPECT_TRUE(m_set.ReleaseDevice(device));
    EXPECT_FALSE(m_set.ReleaseDevice(device)); // already handed back
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 0);

    EXPECT_TRUE(m_set.CheckManagerFlag20(1, 2, 3));
    EXPECT_EQ(m_manager.lastArgs, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(m_set.CheckManagerFlag24(4, 5));
    EXPECT_EQ(m_manager.lastArgs, (std::vector<int>{24, 4, 5}));
    // Emptied so that the {24, 4, 5} of the previous check cannot pass for a call made by the next
    // one.
    m_manager.lastArgs.clear();
    EXPECT_FALSE(m_set.CheckManagerFlag23(6, 7, "OtherPlugin"));
    EXPECT_TRUE(m_manager.lastArgs.empty());
    EXPECT_TRUE(m_set.CheckManagerFlag23(6, 7, "DevicePlugin"));
    EXPECT_EQ(m_manager.lastArgs, (std::vector<int>{23, 6, 7}));
}

TEST_F(InterfaceSetTest, GetDeviceInfoCopiesOnlyOnSuccess)
{
    m_set.SetDeviceManager(&m_manager);
    AbstractDeviceStruct info;
    info.moduleName = "mine";
    info.deviceGUID = "kept";
    info.nUserID = 99;
    // The manager scribbles on the record it gets for handle 8, yet the caller's three fields
    // survive. So the registry must fill a record of its own and copy it over on success.
    EXPECT_FALSE(m_set.GetDeviceInfo(info, 8)); // unknown handle
    EXPECT_EQ(info.moduleName, "mine");
    EXPECT_EQ(info.deviceGUID, "kept");
    EXPECT_EQ(info.nUserID, 99);
    // With value 0 the manager writes "ex" and then answers false, so "kept" shows that nothing
    // was copied.
    EXPECT_FALSE(m_set.GetDeviceInfoEx(info, 0));
    EXPECT_EQ(info.deviceGUID, "kept");

    ASSERT_TRUE(m_set.GetDeviceInfo(info, 7));
    EXPECT_EQ(info.moduleName, "DevicePlugin");
    EXPECT_EQ(info.deviceGUID, "dev-1");
    EXPECT_EQ(info.nUserID, 7);
    // The record now holds "DevicePlugin" from the call before, and the manager does not touch
    // moduleName. The empty name below therefore comes from a new record that replaced the
    // caller's as a whole.
    ASSERT_TRUE(m_set.GetDeviceInfoEx(info, 3));
    EXPECT_EQ(info.deviceGUID, "ex");
    // The record starts from its defaults, not from the caller's values.
    EXPECT_EQ(info.moduleName, "");
}

TEST_F(InterfaceSetTest, DeleteDeviceOfManagerChecksTheModuleName)
{
    m_set.SetDeviceManager(&m_manager);
    // With another module name the refusal comes before the device is looked up, so neither
    // counter moves.
    EXPECT_FALSE(m_set.DeleteDeviceOfManager("dev-1", 7, "OtherPlugin"));
    EXPECT_EQ(m_manager.findDeviceCalls.load(), 0);
    EXPECT_EQ(m_device->PrepareLogoutCalls(), 0);

    EXPECT_FALSE(m_set.DeleteDeviceOfManager("dev-9", 7, "DevicePlugin"));
    EXPECT_EQ(m_device->PrepareLogoutCalls(), 0);

    // The number need not be the device's login handle: -3 works although "dev-1" has 7. The
    // device handle taken for the lookup is given back, which leaves none outstanding.
    EXPECT_TRUE(m_set.DeleteDeviceOfManager("dev-1", -3, "DevicePlugin"));
    EXPECT_EQ(m_device->PrepareLogoutCalls(), 1);
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 0);
}

TEST_F(InterfaceSetTest, FindManagerByModuleName)
{
    FakeUpgradeManager upgrade;
    m_set.SetUpgradeServerManager(&upgrade);
    EXPECT_EQ(m_set.GetUpgradeServerManager(), &upgrade);
    EXPECT_EQ(m_set.FindManager("UpgradePlugin"), &upgrade);
    // The device manager has not been set yet, so its name finds nothing, although the upgrade
    // manager is already there.
    EXPECT_EQ(m_set.FindManager("DevicePlugin"), nullptr);
    m_set.SetDeviceManager(&m_manager);
    // The cast gives the expected pointer the base type FindManager answers with. An empty name
    // matches neither manager.
    EXPECT_EQ(m_set.FindManager("DevicePlugin"), static_cast<IBaseAbstractDeviceManager *>(&m_manager));
    EXPECT_EQ(m_set.FindManager("UpgradePlugin"), &upgrade);
    EXPECT_EQ(m_set.FindManager(""), nullptr);
}

// SetDeviceManager returns only after a forwarded call into the old manager
// has ended; the registry's lock is not held during the call, so the manager
// can call back into the registry and other threads are not held up.
TEST_F(InterfaceSetTest, SetDeviceManagerWaitsOutRunningForwardedCalls)
{
    m_set.SetDeviceManager(&m_manager);

    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<bool> callFinished{false}, setReturned{false};
    // A plain bool is enough: the setter thread writes it, and it is read after that thread has
    // been joined.
    bool setSawCallFinished = false;

    // Set before the thread starts. The hook reports that it is inside the call and then blocks
    // until the test lets it go; a registry lock held during the call could deadlock on the nested
    // GetDeviceInfo.
    m_manager.onFindChannel = [&] {
        // A call back into the registry from inside a forwarded call.
        AbstractDeviceStruct info;
        EXPECT_TRUE(m_set.GetDeviceInfo(info, 7));
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        callFinished = true;
    };
    std::thread caller([&] { EXPECT_EQ(m_set.FindChannel("unknown", ""), nullptr); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The setter must not start before the call is inside the manager, or there would be no
        // running call for it to wait for.
        cv.wait(lock, [&] { return entered; });
    }
    std::thread setter([&] {
        m_set.SetDeviceManager(nullptr);
        // Read directly after SetDeviceManager returns; true means the forwarded call had ended by
        // then.
        setSawCallFinished = callFinished.load();
        setReturned = true;
    });
    // The old manager is hidden before the wait begins, so the getter turns null while the call is
    // still blocked. This loop ends at that point.
    while (m_set.GetDeviceManager() != nullptr)
        std::this_thread::yield();

    // The setter is waiting; new calls already see no manager and return.
    EXPECT_EQ(m_set.FindChannel("dev-1-ch1", ""), nullptr);
    EXPECT_FALSE(m_set.CheckManagerFlag24(1, 1));
    // The hook has not been released yet, so the setter cannot have returned. If it had, the
    // registry would not have waited for the call.
    EXPECT_FALSE(setReturned.load());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    cv.notify_all();
    caller.join();
    setter.join();
    EXPECT_TRUE(setSawCallFinished);
    // Only the blocked call reached the manager. The FindChannel made during the wait was answered
    // by the registry itself.
    EXPECT_EQ(m_manager.findChannelCalls.load(), 1);
}
