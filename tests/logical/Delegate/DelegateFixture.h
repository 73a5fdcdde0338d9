#pragma once
// The entity fixture with the group manager loaded, a reported device whose
// channels answer a different value for every operation, and a hook that
// records which entities were destroyed.
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EntityFixture.h"
#include "EventBound.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace test {

class DelegateTest : public EntityTest
{
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        {
            std::lock_guard<std::mutex> lock(DestroyedMutex());
            Destroyed().clear();
        }
        CEntity::SetDestroyHookForTest(&OnDestroyed);
        Manager()->Load();
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        CEntity::SetDestroyHookForTest(nullptr);
    }

    // Channel i (from 1) answers 100 * i + op for each integer operation op
    // and "c<i>t<op>" for each text; flag A set, flag B clear, levels 1 and 3
    // supported.
    static fakes::FakeChannelValues ChannelValues(int i)
    {
        fakes::FakeChannelValues v;
        for (int op = 0; op < 39; ++op) {
            v.values[op] = 100 * i + op;
            v.texts[op] = "c" + std::to_string(i) + "t" + std::to_string(op);
        }
        v.name = "Camera " + std::to_string(i);
        v.elementName = "element " + std::to_string(i);
        v.enabled = true;
        v.flag30 = false;
        v.levels.levels[1] = true;
        v.levels.levels[3] = true;
        return v;
    }

    // Reports a device with that many channels; the hub makes its group.
    GroupRef AddDevice(const StrGUID &guid, const std::string &name, int channels)
    {
        auto device = m_devices->MakeDevice(guid, name, 0);
        for (int i = 1; i <= channels; ++i)
            device->channels.push_back(std::make_shared<fakes::FakeChannel>(
                guid + "-ch" + std::to_string(i), ChannelValues(i)));
        m_devices->AddDevice(device);
        Pump();
        return Manager()->FindGroupByDeviceGUID(guid);
    }

    std::vector<CameraRef> Cameras(const GroupRef &group)
    {
        std::vector<CameraRef> cameras;
        group->GetCameras(cameras);
        return cameras;
    }

    // Returns once the notify loop has rerun, after this call, every
    // destruction task it keeps: a probe posted now is kept behind them and
    // rerun after them in the same pass. An entity nothing else holds is
    // destroyed by then; one still held is not.
    void RunDestructionPass()
    {
        auto rerun = std::make_shared<std::promise<void>>();
        std::future<void> done = rerun->get_future();
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostDelayTask(
            new PassProbe(rerun));
        ASSERT_EQ(done.wait_for(std::chrono::milliseconds(talvix::test::kEventBoundMs)), std::future_status::ready);
    }
    static bool WasDestroyed(ID id)
    {
        std::lock_guard<std::mutex> lock(DestroyedMutex());
        return std::count(Destroyed().begin(), Destroyed().end(), id) != 0;
    }

private:
    class PassProbe : public Zezoz::CDelayTask
    {
    public:
        explicit PassProbe(std::shared_ptr<std::promise<void>> rerun) : m_rerun(std::move(rerun)) {}
        void Run() override
        {
            if (++m_runs < 2)
                return; // the first run, when posted: stay for the next pass
            SetStillDelay(false);
            m_rerun->set_value();
        }

    private:
        std::shared_ptr<std::promise<void>> m_rerun;
        int m_runs = 0;
    };

    static std::mutex &DestroyedMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<ID> &Destroyed()
    {
        static std::vector<ID> ids;
        return ids;
    }
    static void OnDestroyed(ID id)
    {
        std::lock_guard<std::mutex> lock(DestroyedMutex());
        Destroyed().push_back(id);
    }
};

} // namespace test
} // namespace talvix
