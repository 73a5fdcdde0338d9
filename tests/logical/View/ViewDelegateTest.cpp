// The view and view manager delegates, called through their interfaces in
// declared order, and the references they hold.
#include <algorithm>
#include <mutex>

#include "ViewDelegate.h"
#include "ViewFixture.h"
#include "zezoz/MessageLoop.h"

using namespace talvix;
using namespace talvix::test;

namespace {
// Drives the view and view manager through abstract interface pointers and checks every answer
// against the entity, the database rows or recorded notifications. Load() first makes the default
// views 1 to 4, so the first view a test creates gets id 5. Pointers from GetView and the view
// lists are held until ReleaseView takes them back. For the lifetime test a destroy hook writes
// ids into a list guarded by a mutex, and the test body counts them there.
std::mutex g_destroyedMutex;
std::vector<ID> g_destroyed;
void OnDestroyed(ID id)
{
    std::lock_guard<std::mutex> lock(g_destroyedMutex);
    g_destroyed.push_back(id);
}
// Counts instead of answering yes or no, so that a view destroyed twice shows up as 2.
size_t TimesDestroyed(ID id)
{
    std::lock_guard<std::mutex> lock(g_destroyedMutex);
    return static_cast<size_t>(std::count(g_destroyed.begin(), g_destroyed.end(), id));
}

class ViewDelegateTest : public ViewTestBase
{
protected:
    // The hook goes first because the base class then destroys the view manager. Views that end
    // there would otherwise be added to g_destroyed, which is not emptied between tests although
    // their ids repeat.
    void TearDown() override
    {
        CEntity::SetDestroyHookForTest(nullptr);
        ViewTestBase::TearDown();
    }
    static std::vector<ID> IdsOf(const std::vector<IView *> &views)
    {
        std::vector<ID> ids;
        for (IView *v : views)
            ids.push_back(v->GetID());
        return ids;
    }
    static std::vector<int> IdsOf(const std::vector<ViewInfoRecord> &infos)
    {
        std::vector<int> ids;
        for (const ViewInfoRecord &i : infos)
            ids.push_back(i.ID);
        return ids;
    }

    CViewManagerDelegate m_delegate;
    IViewManager *m_manager = &m_delegate;
};
} // namespace

TEST_F(ViewDelegateTest, EveryViewOperationReachesItsView)
{
    Load();
    const std::vector<int> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Split type 200 takes its window count from the split's GridNum, so nine ids need Split(9).
    const int id = m_manager->CreateViewWithCustomSplit("Hall", 200, nine, Split(9));
    ASSERT_EQ(id, 5);
    IView *view = m_manager->GetView(static_cast<ID>(id));
    ASSERT_NE(view, nullptr);
    // A second way to the same view, past the delegate: what is set through the interface is read
    // here, and the reverse.
    ViewRef entity = Views()->GetView(static_cast<ID>(id));

    EXPECT_EQ(view->GetID(), 5u);            // [1]
    EXPECT_EQ(view->GetName(), "Hall");      // [2]
    EXPECT_FALSE(view->IsDefaultViewType()); // [3]
    EXPECT_EQ(view->GetSplitType(), 200);    // [4]
    std::vector<int> cameras;
    EXPECT_TRUE(view->GetCameras(cameras)); // [5]
    EXPECT_EQ(cameras, nine);
    const CustomSplitRecord split = view->GetCustomSplit(); // [6]
    // Split(9) brings ID -1. The stored row gets 1, the first id of an empty CustomSplit table.
    EXPECT_EQ(split.ID, 1);
    EXPECT_EQ(split.GridNum, 9);
    const ViewInfoRecord info = view->GetViewInfo(); // [7]
    EXPECT_EQ(info.ID, 5);
    EXPECT_EQ(info.Name, "Hall");
    EXPECT_EQ(info.SplitType, 200);
    // The info record carries all 64 entries, nine ids and then -1, while GetCameras above gave
    // only the nine windows in use.
    EXPECT_EQ(info.CameraIDs, Padded(nine));
    EXPECT_EQ(info.CustomSplit.GridNum, 9);
    EXPECT_TRUE(view->ContainsCamera(9)); // [8]
    EXPECT_FALSE(view->ContainsCamera(10));
    EXPECT_TRUE(view->SetName("Gate")); // [9]
    EXPECT_EQ(entity->GetName(), "Gate");
    // Type 4 also has nine windows, which is why the nine reversed ids below are accepted.
    EXPECT_TRUE(view->SetSplitType(4)); // [10]
    EXPECT_EQ(entity->GetSplitType(), 4);
    EXPECT_TRUE(view->SetCameraIDs({9, 8, 7, 6, 5, 4, 3, 2, 1})); // [11]
    EXPECT_TRUE(entity->ContainsCamera(1));
    EXPECT_EQ(StoredCameraIDs(5), Joined({9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_TRUE(view->SetCustomSplit(Split(3))); // [12]
    CustomSplitRecord stored;
    EXPECT_EQ(entity->GetCustomSplit(stored).GridNum, 3);

    ViewRecorder recorder;
    FlushNotifications(); // the changes above are not the recorder's
    EXPECT_FALSE(view->AddObserver(nullptr));
    EXPECT_TRUE(view->AddObserver(&recorder)); // [13]
    ASSERT_TRUE(entity->SetName("one"));
    FlushNotifications();
    // The recorder keeps its events, so the count must stay at 1 after each removal below.
    EXPECT_EQ(recorder.Events().size(), 1u);
    EXPECT_TRUE(view->RemoveObserver(&recorder)); // [14]
    ASSERT_TRUE(entity->SetName("two"));
    FlushNotifications();
    EXPECT_EQ(recorder.Events().size(), 1u);
    // Added again so that the synchronous removal has something to take off. The recorder is a
    // local object and must be detached before the test returns.
    ASSERT_TRUE(view->AddObserver(&recorder));
    EXPECT_TRUE(view->RemoveObserverSync(&recorder)); // [15]
    ASSERT_TRUE(entity->SetName("three"));
    FlushNotifications();
    EXPECT_EQ(recorder.Events().size(), 1u);

    EXPECT_TRUE(m_manager->ReleaseView(view));
}

TEST_F(ViewDelegateTest, EveryManagerOperationReachesTheManager)
{
    Load();
    const int custom = m_manager->CreateViewWithCustomSplit("a", 200, {}, Split(2)); // [1]
    EXPECT_EQ(custom, 5);
    // 65 windows are one more than the 64 a view can have. The refused call uses up no id: the
    // next view is 6.
    EXPECT_EQ(m_manager->CreateViewWithCustomSplit("x", 200, {}, Split(65)), -1);
    const int quad = m_manager->CreateView("b", 1, {1, 2, 3, 4}); // [2]
    EXPECT_EQ(quad, 6);
    // Type 1 has four windows, so a single id does not fit. An empty list does, as the next call
    // shows.
    EXPECT_EQ(m_manager->CreateView("x", 1, {1}), -1);
    EXPECT_EQ(m_manager->CreateView("c", 0, {}), 7);
    EXPECT_FALSE(m_manager->DeleteView(1)); // [3]
    EXPECT_TRUE(m_manager->DeleteView(7));
    EXPECT_FALSE(Views()->GetView(7));

    // Three blank records go in, and exactly six must come out, so the call replaces what the
    // vector held.
    std::vector<ViewInfoRecord> infos(3);
    EXPECT_TRUE(m_manager->GetViewInfos(infos)); // [4]
    EXPECT_EQ(IdsOf(infos), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(infos[5].Name, "b");
    EXPECT_TRUE(m_manager->GetDefaultViewInfos(infos)); // [5]
    EXPECT_EQ(IdsOf(infos), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(m_manager->GetOtherViewInfos(infos)); // [6]
    EXPECT_EQ(IdsOf(infos), (std::vector<int>{5, 6}));
    EXPECT_EQ(infos[0].CustomSplit.GridNum, 2);

    EXPECT_TRUE(m_manager->RemoveCameraFromViews(2)); // [7]
    // Only the window of camera 2 is emptied; cameras 3 and 4 keep their places.
    EXPECT_EQ(StoredCameraIDs(6), Joined({1, -1, 3, 4}));

    IView *found = m_manager->GetView(6); // [8]
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "b");
    EXPECT_EQ(m_manager->GetView(7), nullptr);

    std::vector<IView *> views = {found};    // still the caller's: not deleted by the list
    EXPECT_TRUE(m_manager->GetViews(views)); // [9]
    EXPECT_EQ(IdsOf(views), (std::vector<ID>{1, 2, 3, 4, 5, 6}));
    std::vector<IView *> defaults, others;
    EXPECT_TRUE(m_manager->GetDefaultViews(defaults)); // [10]
    EXPECT_EQ(IdsOf(defaults), (std::vector<ID>{1, 2, 3, 4}));
    EXPECT_TRUE(m_manager->GetOtherViews(others)); // [11]
    EXPECT_EQ(IdsOf(others), (std::vector<ID>{5, 6}));
    // Two delegates of one view are separate objects; giving one back leaves
    // the other working.
    EXPECT_NE(others[1], found);
    EXPECT_TRUE(m_manager->ReleaseView(others[1])); // [12]
    EXPECT_EQ(found->GetName(), "b");
    EXPECT_TRUE(m_manager->ReleaseView(nullptr));
    for (IView *v : views)
        m_manager->ReleaseView(v);
    for (IView *v : defaults)
        m_manager->ReleaseView(v);
    // others[1] has already been given back above, so a loop over the whole list would release it
    // twice.
    m_manager->ReleaseView(others[0]);
    m_manager->ReleaseView(found);

    ViewManagerRecorder recorder;
    FlushNotifications();                           // the creations above are not the recorder's
    EXPECT_TRUE(m_manager->AddObserver(&recorder)); // [13]
    m_manager->CreateView("d", 0, {});
    FlushNotifications();
    ASSERT_EQ(recorder.Events().size(), 1u);
    // View 7 was deleted earlier, which leaves 6 as the highest id, so the new view is 7 again.
    EXPECT_EQ(recorder.Events()[0].id, 7u);
    EXPECT_TRUE(m_manager->RemoveObserver(&recorder)); // [14]
    m_manager->CreateView("e", 0, {});
    FlushNotifications();
    EXPECT_EQ(recorder.Events().size(), 1u);
    ASSERT_TRUE(m_manager->AddObserver(&recorder));
    EXPECT_TRUE(m_manager->RemoveObserverSync(&recorder)); // [15]
    m_manager->CreateView("f", 0, {});
    FlushNotifications();
    EXPECT_EQ(recorder.Events().size(), 1u);
}

// Also shows that the reference the manager takes for a new view's caller
// is given back: otherwise the view would never be destroyed.
TEST_F(ViewDelegateTest, ADeletedViewLivesUntilItsLastDelegateIsGivenBack)
{
    Load();
    CEntity::SetDestroyHookForTest(&OnDestroyed);
    const int created = m_manager->CreateView("gone", 0, {});
    ASSERT_GT(created, 0);
    const ID id = static_cast<ID>(created);
    // The first of two delegates of the view; GetOtherViews supplies the second. Each has to be
    // given back before the view can go.
    IView *first = m_manager->GetView(id);
    std::vector<IView *> others;
    m_manager->GetOtherViews(others);
    ASSERT_EQ(others.size(), 1u);

    ASSERT_TRUE(m_manager->DeleteView(id));
    // Lets the deletion's notification finish before counting, so that the zero is down to the two
    // delegates.
    FlushNotifications();
    EXPECT_EQ(TimesDestroyed(id), 0u);
    EXPECT_EQ(first->GetName(), "gone");
    // The deleted view still answers with its name but refuses a new one.
    EXPECT_FALSE(first->SetName("back"));

    m_manager->ReleaseView(first);
    FlushNotifications();
    EXPECT_EQ(TimesDestroyed(id), 0u);
    EXPECT_EQ(others[0]->GetID(), id);

    m_manager->ReleaseView(others[0]);
    // Waits for the notify loop to run dry, so that work still pending there cannot make the count
    // come too early.
    ASSERT_TRUE(Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->WaitForIdle());
    EXPECT_EQ(TimesDestroyed(id), 1u);
}
