/*
 * Checks that a change to an entity reaches its observers through a task on the notify loop, not
 * on the stack of the caller. CWidget::SetName stores the name and posts the task; the loop later
 * runs NotifyObservers, which walks the observer list, and a Recorder keeps what arrives. The loop
 * is a singleton shared by the whole process, so each test starts it at the moment it needs,
 * flushes it before reading results, and the fixture destroys it afterwards.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Entity.h"
#include "NotifyTask.h"
#include "ObserverList.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

using namespace talvix;

namespace {
struct IWidgetObserver
{
    struct Param
    {
        Param(ID i, int t, const std::string &s) : id(i), type(t), text(s) {}
        Param(const Param &) = default;
        ID id;
        int type;
        std::string text;
    };
    virtual void UpdateWidgetState(const Param &param) = 0;

protected:
    // Protected, so code that holds only an interface pointer cannot delete the observer through
    // it.
    ~IWidgetObserver() = default;
};

// A small notifying entity built the way the logic layer's entities are.
class CWidget : public CEntity
{
public:
    explicit CWidget(ID id) : CEntity(id), m_factory(this) {}
    bool AddObserver(IWidgetObserver *o) { return m_observers.AddObserver(o); }
    bool RemoveObserverSync(IWidgetObserver *o) { return m_observers.RemoveObserverSync(o); }

    bool SetName(const std::string &name)
    {
        // Validity comes before the comparison: an invalid widget answers false even for the name
        // it already has.
        if (!IsValid())
            return false;
        if (name == m_name)
            return true;
        m_name = name;
        // The text travels inside the Param instead of being read from m_name when the task runs,
        // so "first" is still reported after m_name has become "second".
        PostNotifyTask(m_factory, &CWidget::NotifyObservers, IWidgetObserver::Param(GetID(), 4, name));
        return true;
    }

private:
    void NotifyObservers(const IWidgetObserver::Param &param)
    {
        m_observers.Notify(&IWidgetObserver::UpdateWidgetState, param);
    }

    std::string m_name;
    CObserverList<IWidgetObserver> m_observers;
    // Declared last and so destroyed first, while m_observers still exists; a task still queued at
    // that point finds its widget gone and does nothing.
    Zezoz::CScopedRunnableMethodFactory<CWidget> m_factory;
};

struct Recorder : IWidgetObserver
{
    void UpdateWidgetState(const Param &param) override
    {
        // Updates arrive on the loop's thread while the test thread may be reading through
        // Texts().
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(param.text);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
};

class NotifyTest : public ::testing::Test
{
protected:
    Zezoz::CMessageLoopForNotify *Loop()
    {
        return Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance();
    }
    // A fresh loop per test: a stopped loop deletes what is posted to it.
    void TearDown() override
    {
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
    }
};
} // namespace

TEST_F(NotifyTest, ObserversRunOnTheNotifyLoopInPostingOrder)
{
    Loop()->Start();
    Zezoz::CScopedRefptr<CWidget> widget(new CWidget(7));
    Recorder recorder;
    widget->AddObserver(&recorder);
    EXPECT_TRUE(widget->SetName("first"));
    EXPECT_TRUE(widget->SetName("second"));
    EXPECT_TRUE(widget->SetName("second")); // unchanged: posts nothing
    ASSERT_TRUE(Loop()->Flush());
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"first", "second"}));
    for (std::thread::id t : recorder.threads)
        EXPECT_NE(t, std::this_thread::get_id());
    // The recorder is destroyed before the widget, so it must leave the list here or the list
    // would keep a dangling pointer.
    widget->RemoveObserverSync(&recorder);
}

TEST_F(NotifyTest, ObserverIsNeverCalledOnTheStackOfTheChange)
{
    // Before the loop starts nothing can run: the change returns first.
    Zezoz::CScopedRefptr<CWidget> widget(new CWidget(1));
    Recorder recorder;
    widget->AddObserver(&recorder);
    widget->SetName("renamed");
    EXPECT_TRUE(recorder.Texts().empty());
    Loop()->Start();
    ASSERT_TRUE(Loop()->Flush());
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"renamed"}));
    widget->RemoveObserverSync(&recorder);
}

TEST_F(NotifyTest, TaskOfADestroyedEntityDoesNothing)
{
    // Declared outside the block so that it outlives the widget that points to it.
    Recorder recorder;
    {
        Zezoz::CScopedRefptr<CWidget> widget(new CWidget(2));
        widget->AddObserver(&recorder);
        widget->SetName("lost");
    } // last reference gone: the entity is destroyed with its task still queued
    Loop()->Start();
    ASSERT_TRUE(Loop()->Flush());
    EXPECT_TRUE(recorder.Texts().empty());
}

TEST_F(NotifyTest, RemovedEntityRefusesChanges)
{
    Loop()->Start();
    Zezoz::CScopedRefptr<CWidget> widget(new CWidget(3));
    Recorder recorder;
    widget->AddObserver(&recorder);
    widget->SetValid(false);
    EXPECT_FALSE(widget->SetName("late"));
    ASSERT_TRUE(Loop()->Flush());
    EXPECT_TRUE(recorder.Texts().empty());
    EXPECT_EQ(widget->GetID(), 3u);
}
