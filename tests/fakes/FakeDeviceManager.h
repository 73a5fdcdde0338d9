#pragma once
// A device manager for tests: devices and channels behind the plug-in
// interfaces. Observers are called from the fake's own thread, never while
// it holds its own lock, with the same waiting rules as a real device
// manager: channel removal (slot 41) and AddObserver wait for a running
// walk, slot 40 works inside its own walk, and after device slot 46 returns
// no further call reaches that observer. Handles handed out and not yet
// given back are counted so tests can catch leaks.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceManagerInterface.h"

namespace talvix {
namespace fakes {

// One observer list with a walk mutex. A call that would wait for the walk
// it is called from is refused and counted instead of deadlocking the test.
template <class Observer>
class FakeObserverList
{
public:
    bool Add(Observer *observer)
    {
        if (!observer || OnWalkingThread())
            return Refuse(observer);
        std::lock_guard<std::mutex> walk(m_walkMutex);
        m_observers.push_back(observer);
        return true;
    }

    // Inside a walk on the walking thread: the entry is skipped for the rest
    // of the walk and erased after it. Elsewhere: waits for a running walk.
    bool Remove(Observer *observer)
    {
        if (!observer)
            return false;
        if (OnWalkingThread()) {
            m_removedInWalk.push_back(observer);
            return true;
        }
        std::lock_guard<std::mutex> walk(m_walkMutex);
        EraseFirst(observer);
        return true;
    }

    // Waits for a running walk; must not be called from inside one.
    bool RemoveSync(Observer *observer)
    {
        if (!observer || OnWalkingThread())
            return Refuse(observer);
        std::lock_guard<std::mutex> walk(m_walkMutex);
        EraseFirst(observer);
        return true;
    }

    template <class Call>
    void Walk(Call call)
    {
        std::lock_guard<std::mutex> walk(m_walkMutex);
        m_walker.store(std::this_thread::get_id());
        const std::vector<Observer *> snapshot = m_observers;
        for (Observer *o : snapshot) {
            if (Contains(m_removedInWalk, o) || !Contains(m_observers, o))
                continue;
            call(o);
        }
        for (Observer *o : m_removedInWalk)
            EraseFirst(o);
        m_removedInWalk.clear();
        m_walker.store(std::thread::id());
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> walk(m_walkMutex);
        return m_observers.size();
    }
    int Violations() const { return m_violations.load(); }

private:
    bool OnWalkingThread() const { return m_walker.load() == std::this_thread::get_id(); }
    bool Refuse(Observer *observer)
    {
        if (observer)
            ++m_violations;
        return false;
    }
    static bool Contains(const std::vector<Observer *> &v, Observer *o)
    {
        for (Observer *x : v)
            if (x == o)
                return true;
        return false;
    }
    void EraseFirst(Observer *o)
    {
        for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
            if (*it == o) {
                m_observers.erase(it);
                return;
            }
    }

    std::mutex m_walkMutex;
    std::atomic<std::thread::id> m_walker{std::thread::id()};
    std::vector<Observer *> m_observers;
    std::vector<Observer *> m_removedInWalk; // touched only by the walking thread
    std::atomic<int> m_violations{0};
};

class FakeDeviceManager;

// Plain values of a fake channel, settable by tests.
struct FakeChannelValues
{
    std::string elementName = "element";   // operation 0
    std::string name = "Camera";           // operation 26
    bool enabled = true;                   // operation 29
    bool flag30 = true;
    bool flag33 = false;
    bool flag34 = false;
    int values[39] = {};                   // ints by operation number
    std::string texts[39];                 // texts by operation number
    SupportedVideoLevels levels;
};

class FakeChannel : public IAbstractChannel
{
public:
    FakeChannel(const StrGUID &guid, const FakeChannelValues &values);

    std::string GetName() override;
    std::string GetChannelText2() override { return Text(2); }
    int GetChannelValue3() override { return Value(3); }
    std::string GetChannelText4() override { return Text(4); }
    int GetChannelValue5() override { return Value(5); }
    int GetChannelValue6() override { return Value(6); }
    int GetChannelValue7() override { return Value(7); }
    ChannelRecord GetChannelRecord() override;
    int GetChannelValue9() override { return Value(9); }
    bool GetChannelFlag10() override { return Value(10) != 0; }
    std::string GetChannelText11() override { return Text(11); }
    std::string GetChannelText12() override { return Text(12); }
    std::string GetChannelText13() override { return Text(13); }
    unsigned short GetChannelValue14() override { return static_cast<unsigned short>(Value(14)); }
    int GetChannelValue15() override { return Value(15); }
    bool GetChannelFlag16() override { return Value(16) != 0; }
    bool GetChannelFlag17() override { return Value(17) != 0; }
    std::string GetChannelText18() override { return Text(18); }
    std::string GetChannelText19() override { return Text(19); }
    bool GetChannelFlag20() override { return Value(20) != 0; }
    bool CheckChannelFlag21(int value) override { return Value(21) == value; }
    bool CheckChannelFlag22(int value) override { return Value(22) == value; }
    std::string GetChannelText23() override { return Text(23); }
    int GetChannelValue24() override { return Value(24); }
    StrGUID GetChannelGUID() override { return m_guid; }
    std::string GetChannelName() override;
    int GetChannelValue27() override { return Value(27); }
    int GetChannelValue28() override { return Value(28); }
    bool IsEnabled() override;
    bool GetChannelFlag30() override;
    std::string GetChannelText32() override { return Text(32); }
    bool GetChannelFlag33() override;
    bool GetChannelFlag34() override;
    int GetChannelValue35() override { return Value(35); }
    int GetChannelValue36() override { return Value(36); }
    void GetSupportedVideoLevels(SupportedVideoLevels &levels) override;
    int GetChannelValue38() override { return Value(38); }
    bool AddObserver(IAbstractChannelObserver *observer) override;
    bool RemoveObserver(IAbstractChannelObserver *observer) override;
    bool RemoveObserverSync(IAbstractChannelObserver *observer) override;

    // Test side.
    void SetValues(const FakeChannelValues &values);
    FakeChannelValues Values();
    void SetEnabled(bool enabled); // what operation 29 answers
    // How often operation 33 (a capture request) was called.
    int Flag33Calls();
    FakeObserverList<IAbstractChannelObserver> &Observers() { return m_observers; }

private:
    int Value(int op);
    std::string Text(int op);

    const StrGUID m_guid;
    std::mutex m_mutex;
    FakeChannelValues m_values;
    int m_flag33Calls = 0;
    FakeObserverList<IAbstractChannelObserver> m_observers;
};

class FakeDevice final : public IAbstractDevice
{
public:
    FakeDevice(const StrGUID &guid, const std::string &name, int loginID);

    std::string GetDeviceText0() override { return "device:" + m_guid; }
    std::string GetDeviceName() override;
    int GetDeviceValue4() override { return GetIdentity().value4; }
    int GetDeviceValue5() override { return GetIdentity().value5; }
    std::string GetDeviceIP() override;
    int GetLoginID() override { return m_loginID; }
    std::string GetDeviceSerial() override;
    std::string GetDeviceIPv4() override;
    unsigned short GetDevicePort() override { return GetIdentity().port; }
    std::string GetDeviceShortSerial() override { return GetIdentity().shortSerial; }
    void PrepareLogout() override { ++m_prepareLogoutCalls; }
    StrGUID GetDeviceGUID() override { return m_guid; }
    bool AddObserver(IAbstractDeviceObserver *observer) override { return m_observers.Add(observer); }
    bool RemoveObserver(IAbstractDeviceObserver *observer) override
    {
        return m_observers.Remove(observer);
    }

    // What the device answers of its address and serial (operations 4, 5,
    // 6, 8, 23, 24 and 32); by default values 0, address "127.0.0.1",
    // serial "SERIAL-<GUID>", the address of operation 6, port 0 and no
    // short serial.
    struct Identity
    {
        int value4 = 0;
        std::string serial;
        std::string ipv4;
        unsigned short port = 0;
        std::string shortSerial;
        int value5 = 0;
        std::string ip;
    };

    // Test side.
    void SetName(const std::string &name);
    void SetIdentity(const Identity &identity);
    int PrepareLogoutCalls() const { return m_prepareLogoutCalls.load(); }
    FakeObserverList<IAbstractDeviceObserver> &Observers() { return m_observers; }
    std::vector<std::shared_ptr<FakeChannel>> channels; // set up before the device is added

private:
    const StrGUID m_guid;
    const int m_loginID;
    Identity GetIdentity();

    std::mutex m_mutex;
    std::string m_name;
    Identity m_identity;
    std::atomic<int> m_prepareLogoutCalls{0};
    FakeObserverList<IAbstractDeviceObserver> m_observers;
};

class FakeDeviceManager : public IAbstractDeviceManager
{
public:
    explicit FakeDeviceManager(const std::string &moduleName = "DevicePlugin");
    ~FakeDeviceManager();

    int GetManagerType() override { return 0; }
    std::string GetModuleName() override { return m_moduleName; }
    bool GetDeviceInfo(AbstractDeviceStruct &info, int loginHandle) override;
    IAbstractDevice *FindDevice(const StrGUID &deviceGUID) override;
    bool ReleaseDevice(IAbstractDevice *device) override;
    // The devices known, in the order they were added.
    bool GetDeviceGUIDs(std::vector<StrGUID> &deviceGUIDs) override;
    IAbstractChannel *FindChannel(const StrGUID &channelGUID) override;
    // The About counts a test sets.
    bool GetUsedEncodingDeviceCount(int &count) override
    {
        count = usedEncodingDevices;
        return true;
    }
    bool GetResourceFigures(std::vector<unsigned int> &figures) override
    {
        figures = resourceFigures;
        return true;
    }
    int usedEncodingDevices = 0;
    std::vector<unsigned int> resourceFigures{0, 0, 0, 0, 0, 0};
    bool GetChannels(std::vector<IAbstractChannel *> &channels, const StrGUID &deviceGUID) override;
    bool ReleaseChannel(IAbstractChannel *channel) override;
    bool AddObserver(IAbstractDeviceManagerObserver *observer) override
    {
        return m_observers.Add(observer);
    }
    bool RemoveObserver(IAbstractDeviceManagerObserver *observer) override
    {
        return m_observers.Remove(observer);
    }

    // Test side. Devices stay in memory until the manager is destroyed, so a
    // handle kept by mistake never dangles while a test runs.
    std::shared_ptr<FakeDevice> MakeDevice(const StrGUID &guid, const std::string &name,
                                           int channelCount, int loginID = -1);
    // Makes the device known and announces it (event 0) on the fake's thread.
    void AddDevice(const std::shared_ptr<FakeDevice> &device);
    // Forgets the device and its channels and announces it (event 1).
    void RemoveDevice(const StrGUID &guid);
    void FireDeviceEvent(const StrGUID &deviceGUID, const IAbstractDeviceObserver::Param &param);
    void FireChannelEvent(const StrGUID &channelGUID, const IAbstractChannelObserver::Param &param);
    // Runs a function on the fake's thread, in order with the events.
    void Post(std::function<void()> work);
    // Waits until everything posted so far has run.
    void Flush();

    int OutstandingDeviceHandles();
    int OutstandingChannelHandles();
    // Calls refused because they would have waited for their own walk.
    int ObserverViolations();
    // What the callers still hold once they are done: handles not given
    // back, observers left on device and its channels, refused calls; empty
    // when nothing is.
    std::string Leftovers(const std::shared_ptr<FakeDevice> &device);
    FakeObserverList<IAbstractDeviceManagerObserver> &Observers() { return m_observers; }

private:
    void Run();
    std::shared_ptr<FakeChannel> FindChannelLocked(const StrGUID &guid);

    const std::string m_moduleName;
    std::mutex m_mutex; // guards the maps and counters below, never held while calling out
    std::map<StrGUID, std::shared_ptr<FakeDevice>> m_devices;
    std::vector<std::shared_ptr<FakeDevice>> m_everyDevice;
    std::map<IAbstractDevice *, int> m_deviceHandles;
    std::map<IAbstractChannel *, int> m_channelHandles;
    FakeObserverList<IAbstractDeviceManagerObserver> m_observers;

    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace fakes
} // namespace talvix
