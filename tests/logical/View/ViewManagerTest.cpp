// The view manager: first and later starts, rows written by hand, creation,
// deletion, lists and the removal of a camera from every view.
#include <algorithm>
#include <functional>
#include <thread>

#include "BaseDBConn.h"
#include "EntityErrors.h"
#include "FullDisk.h"
#include "HubTransaction.h"
#include "RefuseNextCommit.h"
#include "ViewDelegate.h"
#include "ViewFixture.h"
#include "zezoz/Error.h"

using namespace talvix;
using namespace talvix::test;

namespace {
// Checks the view manager by comparing three things after each operation: the views in memory, the
// rows read back with SQL, and the notifications the recorders received. Most tests begin with
// Load(), which attaches a recorder and makes the default views 1 to 4; tests of stored rows
// insert them first. Notifications arrive through a loop, so ManagerEvents() and ViewEvents()
// flush it before they return the list. Failures are produced by a full disk, refused writes or a
// refused commit, after which memory, rows and events must be as before. The last test runs the
// same operations from several threads.
class ViewManagerTest : public ViewTestBase
{
};
} // namespace

TEST_F(ViewManagerTest, FirstStartMakesTheFourDefaultViewsAndALaterStartReadsThem)
{
    Load();
    std::vector<ViewRef> views;
    ASSERT_TRUE(Views()->GetViews(views));
    ASSERT_EQ(IdsOf(views), (std::vector<ID>{1, 2, 3, 4}));
    // Split types of views 1 to 4 in id order; view 3, for example, gets type 4, which the second
    // start checks again.
    const int splitTypes[] = {0, 1, 4, 6};
    for (size_t i = 0; i < views.size(); ++i) {
        ViewInfoRecord info;
        views[i]->GetViewInfo(info);
        EXPECT_EQ(info.Name, "");
        EXPECT_EQ(info.ViewType, 0);
        EXPECT_EQ(info.SplitType, splitTypes[i]);
        EXPECT_EQ(info.CameraIDs, Padded({}));
        EXPECT_EQ(info.CustomSplit.ID, -1);
        EXPECT_TRUE(views[i]->IsDefaultViewType());
        // A view without cameras is stored as 64 entries of -1, not as an empty text.
        EXPECT_EQ(StoredCameraIDs(views[i]->GetID()), Joined({}));
        EXPECT_EQ(StoredSplitID(views[i]->GetID()), -1);
        EXPECT_EQ(ReadInt("SELECT SplitType FROM ViewInfo WHERE ID = " + std::to_string(i + 1)),
                  splitTypes[i]);
    }
    const auto events = ManagerEvents();
    ASSERT_EQ(events.size(), 4u);
    for (size_t i = 0; i < events.size(); ++i) {
        // Type 0 announces a new view; the deletion test below sees type 1.
        EXPECT_EQ(events[i].type, 0);
        EXPECT_EQ(events[i].id, static_cast<ID>(i + 1));
    }

    // A second start reads the rows back and makes nothing.
    views.clear();
    Views()->RemoveObserverSync(&m_managerEvents);
    // The next Instance() call builds a new manager over the same database. As the old references
    // are cleared too, the ids and split types checked below can only come from the rows.
    Zezoz::CSingleton<CViewManager>::DestroyInstanceForTest();
    ViewManagerRecorder second;
    Views()->AddObserver(&second);
    Views()->Load();
    Views()->GetViews(views);
    EXPECT_EQ(IdsOf(views), (std::vector<ID>{1, 2, 3, 4}));
    EXPECT_EQ(views[2]->GetSplitType(), 4);
    EXPECT_EQ(Count("ViewInfo"), 4);
    FlushNotifications();
    // Views read from rows are not announced, only those newly made.
    EXPECT_TRUE(second.Events().empty());
    // The recorder is a local object, while TearDown still flushes notifications and destroys the
    // manager after it is gone.
    Views()->RemoveObserverSync(&second);
}

// Rows the program did not write are brought into range, not dropped: every
// window keeps an entry of the 64-entry list.
TEST_F(ViewManagerTest, RowsOutOfRangeAreNormalisedWhenLoaded)
{
    // The rows have to be in place before Load(), since an empty table would bring in the default
    // views. One GridNum lies above the range of 0 to 64 and the next one below it.
    Exec("INSERT INTO CustomSplit VALUES (1, 100, 1, 1, '0,0,1,1')");
    Exec("INSERT INTO CustomSplit VALUES (2, -3, 1, 1, '')");
    std::string seventy;
    // Builds "1,2,...,70", six ids more than a view holds.
    for (int i = 1; i <= 70; ++i)
        seventy += (i > 1 ? "," : "") + std::to_string(i);
    Exec("INSERT INTO ViewInfo VALUES (3, 'short', 1, 4, '3,5', -1)");
    // The last column names the custom split: this view uses the row with GridNum 100, the next
    // one the row with -3.
    Exec("INSERT INTO ViewInfo VALUES (4, 'long', 1, 200, '" + seventy + "', 1)");
    Exec("INSERT INTO ViewInfo VALUES (5, 'negative', 1, 200, '', 2)");
    Load();

    std::vector<ViewRef> views;
    Views()->GetViews(views);
    ASSERT_EQ(IdsOf(views), (std::vector<ID>{3, 4, 5})) << "no default views beside stored ones";

    ViewInfoRecord info;
    EXPECT_EQ(views[0]->GetViewInfo(info).CameraIDs, Padded({3, 5}));
    std::vector<int> cameras;
    views[0]->GetCameras(cameras);
    // Type 4 shows nine windows, so the first nine of the 64 entries come back: 3, 5 and seven
    // times -1.
    EXPECT_EQ(cameras, (std::vector<int>{3, 5, -1, -1, -1, -1, -1, -1, -1}));

    views[1]->GetViewInfo(info);
    EXPECT_EQ(info.CameraIDs.size(), 64u);
    // Entry 64 is the last one kept; 65 to 70 are cut off.
    EXPECT_EQ(info.CameraIDs.back(), 64);
    EXPECT_EQ(info.CustomSplit.GridNum, 64);
    cameras.clear();
    views[1]->GetCameras(cameras);
    EXPECT_EQ(cameras.size(), 64u);
    // GridNum was brought down from 100 to 64, so exactly 64 ids fit this view now.
    std::vector<int> sixtyFour(64, 9);
    EXPECT_TRUE(views[1]->SetCameraIDs(sixtyFour));

    CustomSplitRecord split;
    // -3 becomes 0, and a custom split with no windows lists no cameras.
    EXPECT_EQ(views[2]->GetCustomSplit(split).GridNum, 0);
    cameras.clear();
    views[2]->GetCameras(cameras);
    EXPECT_TRUE(cameras.empty());
}

TEST_F(ViewManagerTest, CreateViewChecksTheNumberOfIds)
{
    Load();
    std::vector<int> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The list must be empty or have one id per window. Type 4 has nine windows, so nine ids or
    // none are accepted and five are refused. Type 200 without a custom split has no windows, so
    // even one id is too many, and type 99 behaves the same way.
    struct Case
    {
        int splitType;
        std::vector<int> ids;
        bool made;
    } cases[] = {
        {4, nine, true},  {4, {1, 2, 3, 4, 5}, false},
        {4, {}, true},    {200, {1}, false},
        {200, {}, true},  {99, {}, true},
        {99, {1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "split " << c.splitType << ", " << c.ids.size() << " ids");
        // No view is deleted here, so ids and row count run together: with four rows the next view
        // is 5, and a refused case leaves both as they are.
        const int rows = Count("ViewInfo");
        ViewRef view = Views()->CreateView("v", c.splitType, c.ids);
        ASSERT_EQ(static_cast<bool>(view), c.made);
        EXPECT_EQ(Count("ViewInfo"), rows + (c.made ? 1 : 0));
        if (!view)
            continue;
        EXPECT_EQ(view->GetID(), static_cast<ID>(rows + 1));
        EXPECT_FALSE(view->IsDefaultViewType());
        EXPECT_EQ(Views()->GetView(view->GetID()), view);
        EXPECT_EQ(StoredCameraIDs(view->GetID()), Joined(c.ids));
        EXPECT_EQ(StoredSplitID(view->GetID()), -1);
        CustomSplitRecord split;
        EXPECT_EQ(view->GetCustomSplit(split).ID, -1);
    }
    EXPECT_EQ(Count("CustomSplit"), 0);
    const auto events = ManagerEvents();
    // Four of the seven cases make a view, ids 5 to 8; the refused ones announce nothing.
    ASSERT_EQ(events.size(), 4u + 4u) << "defaults and the four views made";
    EXPECT_EQ(events.back().type, 0);
    EXPECT_EQ(events.back().id, 8u);
}

TEST_F(ViewManagerTest, CreateViewWithCustomSplitGivesTheSplitARowOfItsOwn)
{
    Load();
    // Raises the highest split id to 6, so that the expected 7 differs both from the first id of
    // an empty table and from the 3 the caller passes in.
    Exec("INSERT INTO CustomSplit VALUES (6, 2, 0, 0, '')");

    ViewRef view = Views()->CreateViewWithCustomSplit("c", 200, {7, 8, 9, 10}, Split(4, 3));
    ASSERT_TRUE(view);
    CustomSplitRecord split;
    view->GetCustomSplit(split);
    EXPECT_EQ(split.ID, 7) << "MAX(ID) + 1";
    EXPECT_EQ(split.GridNum, 4);
    EXPECT_EQ(split.GridPositions, Split(4).GridPositions);
    EXPECT_EQ(StoredSplitID(view->GetID()), 7);
    // Positions are joined by semicolons, each as four numbers. Split() lays them out two to a
    // row: index 2 gives 2 / 2 = 1 and 2 % 2 = 0, hence "1,0,1,1".
    EXPECT_EQ(ReadText("SELECT GridPositions FROM CustomSplit WHERE ID = 7"),
              "0,0,1,1;0,1,1,1;1,0,1,1;1,1,1,1");
    std::vector<int> cameras;
    view->GetCameras(cameras);
    EXPECT_EQ(cameras, (std::vector<int>{7, 8, 9, 10}));

    // The split's GridNum is the window count of the custom split type only.
    EXPECT_FALSE(
        Views()->CreateViewWithCustomSplit("c", 200, {1, 2, 3, 4, 5, 6, 7, 8, 9}, Split(4)));
    // 0 and 64 are the ends of the accepted range; 65 and -1 below lie just outside it.
    EXPECT_TRUE(Views()->CreateViewWithCustomSplit("c", 200, {}, Split(0)));
    EXPECT_TRUE(Views()->CreateViewWithCustomSplit("c", 200, std::vector<int>(64, 1), Split(64)));
    // GridNum beyond the 64 windows, or below 0, is refused before anything is written.
    const int rows = Count("ViewInfo"), splits = Count("CustomSplit");
    EXPECT_FALSE(Views()->CreateViewWithCustomSplit("c", 200, {}, Split(65)));
    EXPECT_FALSE(Views()->CreateViewWithCustomSplit("c", 200, {}, Split(-1)));
    // The range of GridNum is checked for type 4 as well, although its window count does not come
    // from the split.
    EXPECT_FALSE(Views()->CreateViewWithCustomSplit("c", 4, {}, Split(-1)));
    EXPECT_EQ(Count("ViewInfo"), rows);
    EXPECT_EQ(Count("CustomSplit"), splits);

    // Another split type writes no split row and keeps no id the caller
    // brought, so that the new view never changes the row of view `view`.
    ViewRef other = Views()->CreateViewWithCustomSplit("o", 4, {}, Split(4, 7));
    ASSERT_TRUE(other);
    other->GetCustomSplit(split);
    EXPECT_EQ(split.ID, -1);
    // The split itself is kept in memory, only without an id or a row.
    EXPECT_EQ(split.GridNum, 4);
    EXPECT_EQ(StoredSplitID(other->GetID()), -1);
    EXPECT_EQ(Count("CustomSplit"), splits);
    // The caller's id 7 belongs to the row of the first view. Had it been used, that row's GridNum
    // would have changed from 4 to 0.
    EXPECT_TRUE(other->SetCustomSplit(Split(0, 7)));
    EXPECT_EQ(ReadInt("SELECT GridNum FROM CustomSplit WHERE ID = 7"), 4);
}

TEST_F(ViewManagerTest, DeleteViewRefusesDefaultAndUnknownViews)
{
    Load();
    ViewRef view = Views()->CreateView("gone", 1, {1, 2, 3, 4});
    ASSERT_TRUE(view);
    // Gives the view a split row, so that the check after the deletion has one to find.
    ASSERT_TRUE(view->SetCustomSplit(Split(2)));
    // Called for its flush: all earlier notifications must have arrived before they are counted.
    ManagerEvents();
    const size_t before = m_managerEvents.Events().size();

    EXPECT_FALSE(Views()->DeleteView(1));
    EXPECT_FALSE(Views()->DeleteView(42));
    EXPECT_EQ(ManagerEvents().size(), before);
    EXPECT_TRUE(Views()->GetView(1));

    ASSERT_TRUE(Views()->DeleteView(view->GetID()));
    EXPECT_FALSE(Views()->GetView(view->GetID())) << "gone from the manager at once";
    EXPECT_FALSE(Views()->DeleteView(view->GetID()));
    // Count() appends its argument to the SQL text, so a condition can follow the table name.
    EXPECT_EQ(Count("ViewInfo WHERE ID = 5"), 0);
    EXPECT_EQ(Count("CustomSplit"), 1) << "the split row is left in place";
    const auto events = ManagerEvents();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().type, 1);
    EXPECT_EQ(events.back().id, 5u);

    // A reference held elsewhere keeps the view, which refuses changes and
    // still answers from memory.
    EXPECT_FALSE(view->IsValid());
    EXPECT_EQ(view->GetName(), "gone");
    EXPECT_FALSE(view->SetName("back"));
    EXPECT_FALSE(view->SetSplitType(4));
    EXPECT_FALSE(view->SetCameraIDs({1, 2, 3, 4}));
    EXPECT_FALSE(view->SetCustomSplit(Split(3)));
    // ContainsCamera answers no for a deleted view, even though GetCameras below still lists
    // camera 1.
    EXPECT_FALSE(view->ContainsCamera(1));
    std::vector<int> cameras;
    view->GetCameras(cameras);
    EXPECT_EQ(cameras, (std::vector<int>{1, 2, 3, 4}));
}

// View edits on a full disk are refused, also while a device's burst of
// camera changes is open (an edit joined to it would only be written with the
// burst, later and with nobody told), and the view stays as its row.
TEST_F(ViewManagerTest, ViewEditsThatCannotReachTheDiskChangeNothing)
{
    Load();
    ViewRef view = Views()->CreateView("kept", 1, {1, 2, 3, 4});
    ASSERT_TRUE(view);
    const ID id = view->GetID();
    const std::string stored = StoredCameraIDs(id);
    ManagerEvents();
    const size_t before = m_managerEvents.Events().size();
    // Each edit has a name for the trace and a function to run. As every one of them must fail and
    // change nothing, the same view can serve all eight rounds, four without a burst and four
    // within one.
    const std::vector<std::pair<const char *, std::function<bool()>>> edits = {
        {"rename", [&] { return view->SetName("renamed"); }},
        {"split", [&] { return view->SetSplitType(4); }},
        {"cameras", [&] { return view->SetCameraIDs({4, 3, 2, 1}); }},
        {"delete", [&] { return Views()->DeleteView(id); }},
    };
    for (bool burst : {false, true})
        for (const auto &edit : edits) {
            SCOPED_TRACE(std::string(edit.first) + (burst ? " in a burst" : ""));
            if (burst)
                HubTransaction()->Begin();
            {
                // The disk is full only inside this block. The checks after it and the final
                // deletion run with space available again.
                FullDisk disk;
                ASSERT_TRUE(disk.IsFull());
                EXPECT_FALSE(edit.second());
            }
            // A failed edit must also end the burst it met, or later writes would join a
            // transaction that nobody commits.
            EXPECT_FALSE(HubTransaction()->IsOpen());
            EXPECT_EQ(Views()->GetView(id), view);
            EXPECT_TRUE(view->IsValid());
            EXPECT_EQ(view->GetName(), "kept");
            EXPECT_EQ(view->GetSplitType(), 1);
            EXPECT_EQ(ReadText("SELECT Name FROM ViewInfo WHERE ID = " + std::to_string(id)), "kept");
            EXPECT_EQ(ReadInt("SELECT SplitType FROM ViewInfo WHERE ID = " + std::to_string(id)), 1);
            EXPECT_EQ(StoredCameraIDs(id), stored);
        }
    EXPECT_EQ(ManagerEvents().size(), before);
    // The same deletion now succeeds, which shows that it was the full disk that stopped it
    // before.
    EXPECT_TRUE(Views()->DeleteView(id));
    EXPECT_EQ(Count("ViewInfo WHERE ID = " + std::to_string(id)), 0);
}

// A custom split commits a device's burst left open before its own rows: a
// burst that does not reach the file fails the change like any failed save,
// and the view and its rows stay as they were.
TEST_F(ViewManagerTest, ACustomSplitThatClosesAFailedBurstChangesNothing)
{
    Load();
    ViewRef view = Views()->CreateView("kept", 1, {1, 2, 3, 4});
    ASSERT_TRUE(view);
    const ID id = view->GetID();
    HubTransaction()->Begin();
    // Gives the open burst a change of its own to commit.
    Exec("INSERT INTO Grouping (Name) VALUES ('Burst')");
    {
        // Refuses one commit on the entity connection. The first commit SetCustomSplit causes is
        // that of the burst, so the failure comes before any split row is written.
        RefuseNextCommit refuse(Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle());
        EXPECT_FALSE(view->SetCustomSplit(Split(2)));
        // Makes sure the refused commit was really reached and the change did not fail for another
        // reason.
        EXPECT_TRUE(refuse.Refused());
    }
    EXPECT_EQ(Zezoz::Error::GetLastError().code, EntityError::kDatabase);
    EXPECT_FALSE(HubTransaction()->IsOpen());
    CustomSplitRecord split;
    EXPECT_EQ(view->GetCustomSplit(split).GridNum, 0);
    EXPECT_EQ(StoredSplitID(id), -1);
    EXPECT_EQ(Count("CustomSplit"), 0);

    // The same change goes through afterwards, so the failure left nothing behind that blocks
    // later saves.
    EXPECT_TRUE(view->SetCustomSplit(Split(2)));
    EXPECT_EQ(Count("CustomSplit"), 1);
}

TEST_F(ViewManagerTest, ListsComeInIdOrderAndSplitDefaultFromOtherViews)
{
    Load();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Views()->CreateView("u", 0, {}));
    // Takes out the middle one of views 5, 6 and 7: the lists must close the gap and keep their
    // order.
    ASSERT_TRUE(Views()->DeleteView(6));

    std::vector<ViewRef> all, defaults, others;
    // A list replaces what the vector held.
    defaults.push_back(Views()->GetView(7));
    Views()->GetViews(all);
    Views()->GetDefaultTypeViews(defaults);
    Views()->GetOtherTypeViews(others);
    EXPECT_EQ(IdsOf(all), (std::vector<ID>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(IdsOf(defaults), (std::vector<ID>{1, 2, 3, 4}));
    EXPECT_EQ(IdsOf(others), (std::vector<ID>{5, 7}));
}

// The step counts positions in the id-ordered list and wraps around its length. From view 3, at
// index 2, a step of 9 gives 11, and 11 modulo 4 is index 3, view 4. A step of -9 gives -7, which
// wraps to index 1, view 2. C++ would give -3 for -7 % 4, so negative steps need the extra turn.
TEST_F(ViewManagerTest, AdjacentViewWrapsAtBothEnds)
{
    Load(); // views 1 to 4
    struct Case
    {
        ID from;
        int step;
        ID to;
    } cases[] = {{1, 1, 2}, {4, 1, 1}, {1, -1, 4}, {2, 0, 2}, {3, 9, 4}, {3, -9, 2}, {2, 4, 2}};
    for (const Case &c : cases) {
        ViewRef view = Views()->GetAdjacentView(c.from, c.step);
        ASSERT_TRUE(view) << c.from << " " << c.step;
        EXPECT_EQ(view->GetID(), c.to) << c.from << " " << c.step;
    }
    // A start view that does not exist gives an empty reference, not the first view.
    EXPECT_FALSE(Views()->GetAdjacentView(9, 1));
}

TEST_F(ViewManagerTest, RemoveCameraFromViewsEmptiesTheFirstWindowOfEachView)
{
    Load();
    // Camera 7 fills two windows here, and only the first is emptied; the third keeps its 7. View
    // b loses its only camera, and view c, which does not show 7, is neither changed nor
    // announced.
    ViewRef a = Views()->CreateView("a", 1, {7, 3, 7, 2});
    ViewRef b = Views()->CreateView("b", 0, {7});
    ViewRef c = Views()->CreateView("c", 0, {4});
    for (const ViewRef &v : {a, b, c})
        v->AddObserver(&m_viewEvents);

    EXPECT_TRUE(Views()->RemoveCameraFromViews(7));
    EXPECT_EQ(StoredCameraIDs(a->GetID()), Joined({-1, 3, 7, 2}));
    EXPECT_EQ(StoredCameraIDs(b->GetID()), Joined({-1}));
    EXPECT_EQ(StoredCameraIDs(c->GetID()), Joined({4}));
    auto events = ViewEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, a->GetID());
    EXPECT_EQ(events[0].type, 2);
    // The event carries the four windows of split type 1, not the 64 stored entries.
    EXPECT_EQ(events[0].cameraIDs, (std::vector<int>{-1, 3, 7, 2}));
    EXPECT_EQ(events[0].customSplit.ID, -1);
    EXPECT_EQ(events[1].id, b->GetID());

    // -1 marks an empty window and is never taken for a camera.
    EXPECT_FALSE(a->ContainsCamera(INVALID_ID));
    // Succeeds without an event. Treated as a camera, -1 would match the empty windows of a and b.
    EXPECT_TRUE(Views()->RemoveCameraFromViews(INVALID_ID));
    EXPECT_EQ(ViewEvents().size(), 2u);
}

// A view whose rows cannot be written is not made: no id for the caller (a
// plug-in would hold the id of a view that is gone after a restart), no
// announcement, no custom split row left behind. The defaults of a first
// start stay in memory all the same: every start without views makes them.
TEST_F(ViewManagerTest, AViewWhoseRowsCannotBeWrittenIsNotMade)
{
    Load();
    RefuseWrites("ViewInfo");
    // Clears the last error, so that the one read below must come from this CreateView.
    Zezoz::Error::SetLastError(0, 0);
    EXPECT_FALSE(Views()->CreateView("lost", 0, {}));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, EntityError::kDatabase}));
    CViewManagerDelegate delegate;
    // Asks for a view and a split row together. As the view row is refused, the split row must not
    // remain either.
    EXPECT_EQ(static_cast<IViewManager *>(&delegate)->CreateViewWithCustomSplit("lost", 200, {}, Split(2)), -1);
    EXPECT_EQ(Count("ViewInfo"), 4);
    EXPECT_EQ(Count("CustomSplit"), 0);
    EXPECT_FALSE(Views()->GetView(5));
    EXPECT_EQ(ManagerEvents().size(), 4u) << "the default views' only";
    AllowWrites("ViewInfo");
    ViewRef next = Views()->CreateView("next", 0, {});
    ASSERT_TRUE(next);
    // Neither failed attempt used up an id.
    EXPECT_EQ(next->GetID(), 5u);
    EXPECT_EQ(Count("ViewInfo WHERE ID = 5"), 1);

    Zezoz::CSingleton<CViewManager>::DestroyInstanceForTest();
    // With no rows left, the next Load() acts as a first start, this time with writes to ViewInfo
    // refused.
    Exec("DELETE FROM ViewInfo");
    RefuseWrites("ViewInfo");
    Views()->Load();
    std::vector<ViewRef> views;
    Views()->GetDefaultTypeViews(views);
    EXPECT_EQ(IdsOf(views), (std::vector<ID>{1, 2, 3, 4}));
    EXPECT_EQ(Count("ViewInfo"), 0);
}

// Plug-in threads create, change, list and delete views at once: every
// view kept has its own id and split row, and rows end as memory ends.
TEST_F(ViewManagerTest, PlugInThreadsChangeViewsTogether)
{
    Load();
    // The shared view is 5. Type 4 gives it nine windows, and it has no custom split.
    ViewRef shared = Views()->CreateView("shared", 4, {});
    ASSERT_TRUE(shared);
    shared->AddObserver(&m_viewEvents);
    constexpr int kThreads = 4;
    constexpr int kRounds = 12;
    // One list per thread, sized before the threads start. Each thread appends only to kept[t], so
    // the lists need no lock.
    std::vector<std::vector<ViewRef>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                ViewRef view = Views()->CreateViewWithCustomSplit("t", 200, {}, Split(2));
                EXPECT_TRUE(view);
                if (!view)
                    continue;
                // Gives every thread and round an id of its own: thread 2 in round 5 uses 100 * 3
                // + 5 = 305. With 12 rounds the ranges, such as 100 to 111 and 200 to 211, do not
                // overlap.
                const int camera = 100 * (t + 1) + i;
                shared->SetCameraIDs(std::vector<int>(9, camera));
                shared->SetName("n" + std::to_string(camera));
                ViewInfoRecord info;
                shared->GetViewInfo(info);
                // One setter's ids at a time, never a mix of two.
                EXPECT_EQ(std::count(info.CameraIDs.begin(), info.CameraIDs.begin() + 9,
                                     info.CameraIDs[0]),
                          9);
                std::vector<int> cameras;
                Views()->GetView(1)->GetCameras(cameras);
                // Removes the id this thread set one round earlier, which its own SetCameraIDs has
                // just replaced; in round 0 it is an id no thread uses, such as 99. The call
                // therefore runs against the other threads without emptying a window of the shared
                // view, which would upset the nine equal ids checked above.
                Views()->RemoveCameraFromViews(static_cast<ID>(camera - 1));
                std::vector<ViewRef> all;
                Views()->GetViews(all);
                // Rounds 0, 3, 6 and 9 delete their view, so each thread keeps 8 of 12.
                if (i % 3 == 0) {
                    EXPECT_TRUE(Views()->DeleteView(view->GetID()));
                } else {
                    kept[t].push_back(view);
                }
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    std::vector<ViewRef> views;
    Views()->GetViews(views);
    // The four defaults and the shared view make 5, and the threads keep 4 * 8 = 32, so 37 views
    // remain.
    EXPECT_EQ(views.size(), 5u + kThreads * (kRounds - kRounds / 3));
    for (const auto &list : kept)
        for (const ViewRef &view : list)
            EXPECT_EQ(Views()->GetView(view->GetID()), view) << view->GetID();
    EXPECT_EQ(Count("ViewInfo"), static_cast<int>(views.size()));
    // All 48 split rows are there, because deleting a view leaves its split row in place. Two
    // threads given the same split id would leave fewer.
    EXPECT_EQ(Count("CustomSplit"), kThreads * kRounds) << "each split got a row of its own";
    for (const ViewRef &view : views) {
        CustomSplitRecord split;
        if (view->GetSplitType() == 200) {
            EXPECT_EQ(StoredSplitID(view->GetID()), view->GetCustomSplit(split).ID);
        }
    }
    ViewInfoRecord info;
    shared->GetViewInfo(info);
    // With setters running side by side, the last ids written to the row must also be the last
    // ones kept in memory. The name is compared in the same way.
    EXPECT_EQ(StoredCameraIDs(shared->GetID()), Joined(info.CameraIDs));
    EXPECT_EQ(ReadText("SELECT Name FROM ViewInfo WHERE ID = 5"), info.Name);
    // Every change of the shared view was announced, each with its own record.
    size_t changes = 0;
    for (const auto &event : ViewEvents())
        changes += event.id == shared->GetID() ? 1 : 0;
    // Only a lower bound: each round sets both the cameras and the name, and at least one event
    // per round, 48 in all, is required.
    EXPECT_GE(changes, static_cast<size_t>(kThreads * kRounds));
}
