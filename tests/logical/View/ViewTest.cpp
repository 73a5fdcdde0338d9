// A view on its own: the setters' checks, rows and notifications, custom
// split rows, the cameras of default views, and the removal of a camera.
#include "EntityErrors.h"
#include "ViewFixture.h"
#include "zezoz/Error.h"

using namespace talvix;
using namespace talvix::test;

namespace {
// One id for each of the nine windows of split type 4. The values 11 to 19 differ from the
// single-digit ids that the tests set later, so a list that was not replaced shows up in a
// comparison.
const std::vector<int> kNine = {11, 12, 13, 14, 15, 16, 17, 18, 19};

class ViewTest : public ViewTestBase
{
protected:
    void SetUp() override
    {
        ViewTestBase::SetUp();
        Load();
        m_view = Views()->CreateView("Hall", 4, kNine);
        ASSERT_TRUE(m_view);
        // Observed only once the view exists: the exact event counts in the tests then cover the
        // setters' changes and not the creation.
        m_view->AddObserver(&m_viewEvents);
    }
    void TearDown() override
    {
        // The reference goes before the base class takes down what its own SetUp built, so the
        // fixture holds no view past that point.
        m_view = nullptr;
        ViewTestBase::TearDown();
    }
    ViewRef m_view;
};
} // namespace

TEST_F(ViewTest, DefaultViewsRefuseEverySetter)
{
    // View 3 is a default view of split type 4. The values below would suit an ordinary view:
    // kNine has the right length, and split type 1 is a real change. The refusals therefore come
    // from the kind of view and not from the arguments.
    ViewRef view = Views()->GetView(3);
    ASSERT_TRUE(view);
    view->AddObserver(&m_viewEvents);
    ViewInfoRecord before, after;
    view->GetViewInfo(before);

    EXPECT_FALSE(view->SetName("x"));
    EXPECT_FALSE(view->SetSplitType(1));
    EXPECT_FALSE(view->SetCameraIDs(kNine));
    EXPECT_FALSE(view->SetCustomSplit(Split(2)));
    view->GetViewInfo(after);
    EXPECT_EQ(after.Name, before.Name);
    EXPECT_EQ(after.SplitType, 4);
    EXPECT_EQ(after.CameraIDs, before.CameraIDs);
    // An ID of -1 marks a view without a custom split row. Together with the count of 0 below, it
    // shows that the refused split was not inserted first and rejected afterwards.
    EXPECT_EQ(after.CustomSplit.ID, -1);
    EXPECT_EQ(Count("CustomSplit"), 0);
    EXPECT_TRUE(ViewEvents().empty());
}

TEST_F(ViewTest, SetCameraIDsTakesExactlyOneIdPerWindow)
{
    EXPECT_FALSE(m_view->SetCameraIDs({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(m_view->SetCameraIDs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Ids equal to the stored ones are a success without an event, unlike the two wrong lengths
    // above, which are failures. The empty event list below covers both cases.
    EXPECT_TRUE(m_view->SetCameraIDs(kNine)) << "the same ids again";
    EXPECT_TRUE(ViewEvents().empty());

    // The -1 is an empty window. It counts towards the nine and is stored in its place, so the ids
    // after it do not move up.
    const std::vector<int> ids = {9, -1, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_TRUE(m_view->SetCameraIDs(ids));
    EXPECT_EQ(StoredCameraIDs(m_view->GetID()), Joined(ids));
    std::vector<int> cameras = {100, 101}; // replaced, not appended to
    m_view->GetCameras(cameras);
    EXPECT_EQ(cameras, ids);

    const auto events = ViewEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, m_view->GetID());
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].name, "Hall");
    EXPECT_EQ(events[0].splitType, 4);
    EXPECT_EQ(events[0].cameraIDs, ids);
    EXPECT_EQ(events[0].customSplit.ID, -1);
}

TEST_F(ViewTest, SplitTypeChangesKeepEveryStoredId)
{
    // Split type 1 has four windows and split type 6 has sixteen. Going up, down and up again
    // shows whether ids beyond the fourth window survive while they are out of sight.
    ViewRef view = Views()->CreateView("Quad", 1, {1, 2, 3, 4});
    ASSERT_TRUE(view);
    view->AddObserver(&m_viewEvents);
    ASSERT_TRUE(view->SetSplitType(6));
    EXPECT_TRUE(view->SetSplitType(6));
    EXPECT_EQ(ReadInt("SELECT SplitType FROM ViewInfo WHERE ID = " + std::to_string(view->GetID())),
              6);
    ASSERT_TRUE(view->SetCameraIDs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    ASSERT_TRUE(view->SetSplitType(1));
    ASSERT_TRUE(view->SetSplitType(6));
    ViewInfoRecord info;
    // The record holds the whole stored list, filled up by Padded, whatever the current split type
    // shows. Had the step down to four windows cut the stored list, ids 5 to 16 would be -1 here.
    EXPECT_EQ(view->GetViewInfo(info).CameraIDs,
              Padded({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));

    const auto events = ViewEvents();
    // Five setter calls after the observer was added, four events: the repeated SetSplitType(6)
    // answers true but announces nothing.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].splitType, 6);
    EXPECT_EQ(events[0].cameraIDs,
              (std::vector<int>{1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    // An event carries the ids of the windows in the new split: four after the step down to type
    // 1, sixteen again after the step up, although the stored list stayed the same in between.
    EXPECT_EQ(events[2].cameraIDs, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(events[3].cameraIDs.size(), 16u);
}

TEST_F(ViewTest, SetNameWritesAndAnnouncesOnlyAChange)
{
    EXPECT_TRUE(m_view->SetName("Hall"));
    // The apostrophe would end a quoted SQL string early, so the name must reach the database as a
    // value for the read below to give it back whole.
    EXPECT_TRUE(m_view->SetName("Gate's"));
    EXPECT_EQ(m_view->GetName(), "Gate's");
    EXPECT_EQ(ReadText("SELECT Name FROM ViewInfo WHERE ID = 5"), "Gate's");
    const auto events = ViewEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 0);
    EXPECT_EQ(events[0].name, "Gate's");
    EXPECT_EQ(events[0].cameraIDs, kNine);
    EXPECT_EQ(events[0].customSplit.ID, -1);
}

TEST_F(ViewTest, CustomSplitRowIsInsertedUpdatedAndDeleted)
{
    // Split type 200 takes its window count from the custom split's GridNum. The view starts
    // without ids and without a split row.
    ViewRef view = Views()->CreateView("Custom", 200, {});
    ASSERT_TRUE(view);
    view->AddObserver(&m_viewEvents);
    const ID id = view->GetID();
    Exec("INSERT INTO CustomSplit VALUES (4, 1, 0, 0, '')"); // another view's row

    // The second argument is the ID that the caller puts into the split. Here it is 4, the row of
    // another view, and it must not choose the row written: the view gets a new row, 5, and row 4
    // keeps its GridNum of 1.
    ASSERT_TRUE(view->SetCustomSplit(Split(4, 4)));
    CustomSplitRecord split;
    EXPECT_EQ(view->GetCustomSplit(split).ID, 5);
    EXPECT_EQ(StoredSplitID(id), 5);
    EXPECT_EQ(ReadInt("SELECT GridNum FROM CustomSplit WHERE ID = 4"), 1) << "left alone";
    EXPECT_TRUE(view->SetCameraIDs({1, 2, 3, 4}));

    // The ID takes no part in the comparison, so this equals the stored split and posts no event.
    // The next call has another GridNum and updates row 5, again despite the 4 it carries.
    EXPECT_TRUE(view->SetCustomSplit(Split(4, 99))) << "same split, other id";
    ASSERT_TRUE(view->SetCustomSplit(Split(6, 4)));
    EXPECT_EQ(view->GetCustomSplit(split).ID, 5);
    EXPECT_EQ(ReadInt("SELECT GridNum FROM CustomSplit WHERE ID = 5"), 6);
    EXPECT_EQ(ReadInt("SELECT GridNum FROM CustomSplit WHERE ID = 4"), 1);

    EXPECT_FALSE(view->SetCustomSplit(Split(-1)));
    EXPECT_FALSE(view->SetCustomSplit(Split(65)));
    EXPECT_EQ(view->GetCustomSplit(split).GridNum, 6);

    // A GridNum of 0 is accepted and means no split: the row is deleted and the view's reference
    // to it returns to -1. The camera ids stay stored, which is why the last event below shows 1
    // and 2 again.
    ASSERT_TRUE(view->SetCustomSplit(Split(0, 5)));
    EXPECT_EQ(Count("CustomSplit WHERE ID = 5"), 0);
    EXPECT_EQ(StoredSplitID(id), -1);
    EXPECT_EQ(view->GetCustomSplit(split).ID, -1) << "the view has no row any more";

    // The caller's stale id does not stand for a row: a new one is made, and
    // it is what the next start reads.
    ASSERT_TRUE(view->SetCustomSplit(Split(2, 5)));
    EXPECT_EQ(view->GetCustomSplit(split).ID, 5);
    EXPECT_EQ(StoredSplitID(id), 5);
    EXPECT_EQ(ReadInt("SELECT GridNum FROM CustomSplit WHERE ID = 5"), 2);

    const auto events = ViewEvents();
    // The five events are the splits of 4, 6, 0 and 2 windows and the one camera change. The equal
    // split and the two refused ones, -1 and 65, add none.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].customSplit.ID, 4) << "the split the caller gave";
    EXPECT_EQ(events[0].cameraIDs, (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(events[1].type, 2);
    // Six windows and four stored ids: the last two windows are filled with -1.
    EXPECT_EQ(events[2].cameraIDs, (std::vector<int>{1, 2, 3, 4, -1, -1}));
    EXPECT_EQ(events[2].customSplit.GridNum, 6);
    EXPECT_TRUE(events[3].cameraIDs.empty());
    EXPECT_EQ(events[4].cameraIDs, (std::vector<int>{1, 2}));

    // Both references are dropped before the manager is destroyed, so the view fetched after Load
    // is built from the database and not from an object still in memory.
    view = nullptr;
    m_view = nullptr;
    Zezoz::CSingleton<CViewManager>::DestroyInstanceForTest();
    Views()->Load();
    view = Views()->GetView(id);
    ASSERT_TRUE(view);
    view->GetCustomSplit(split);
    EXPECT_EQ(split.ID, 5);
    EXPECT_EQ(split.GridNum, 2);
    EXPECT_EQ(split.RowStretch, 2);
    EXPECT_EQ(split.ColumnStretch, 3);
    EXPECT_EQ(split.GridPositions, Split(2).GridPositions);
}

// Rows that cannot be written leave the view as they are: false with
// {0, 50}, nothing posted, no custom split row left behind; once they can be
// written, the same change is.
TEST_F(ViewTest, RowsThatCannotBeWrittenLeaveTheViewAsStored)
{
    ViewRef custom = Views()->CreateView("Custom", 200, {});
    ASSERT_TRUE(custom);
    ASSERT_TRUE(custom->SetCustomSplit(Split(4)));
    // What the creation and the first split posted is delivered before the observer is added;
    // otherwise it would be counted in the empty list expected below.
    FlushNotifications();
    custom->AddObserver(&m_viewEvents);
    const ID hall = m_view->GetID();
    const std::vector<int> other = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    // The setter runs as the argument, before the body reads the last error, so the error checked
    // is the one present after that call.
    auto notWritten = [](bool answer) {
        return !answer && Zezoz::Error::GetLastError() == Zezoz::ErrorCode{0, EntityError::kDatabase};
    };

    RefuseWrites("ViewInfo");
    Zezoz::Error::SetLastError(0, 0);
    EXPECT_TRUE(notWritten(m_view->SetName("Gate")));
    EXPECT_TRUE(notWritten(m_view->SetSplitType(6)));
    EXPECT_TRUE(notWritten(m_view->SetCameraIDs(other)));
    // Its new row was written, the view could not name it: the row goes again.
    EXPECT_TRUE(notWritten(m_view->SetCustomSplit(Split(2))));
    EXPECT_TRUE(notWritten(custom->SetCustomSplit(Split(0))));
    // Refused only now: the insert for m_view above had to succeed first, so that taking the row
    // back could be tested. This call is an update of the row that custom already has.
    RefuseWrites("CustomSplit");
    EXPECT_TRUE(notWritten(custom->SetCustomSplit(Split(6))));

    ViewInfoRecord info;
    m_view->GetViewInfo(info);
    EXPECT_EQ(info.Name, "Hall");
    EXPECT_EQ(info.SplitType, 4);
    EXPECT_EQ(info.CameraIDs, Padded(kNine));
    EXPECT_EQ(info.CustomSplit.ID, -1);
    EXPECT_EQ(ReadText("SELECT Name FROM ViewInfo WHERE ID = " + std::to_string(hall)), "Hall");
    EXPECT_EQ(ReadInt("SELECT SplitType FROM ViewInfo WHERE ID = " + std::to_string(hall)), 4);
    EXPECT_EQ(StoredCameraIDs(hall), Joined(kNine));
    EXPECT_EQ(StoredSplitID(hall), -1);
    CustomSplitRecord split;
    EXPECT_EQ(custom->GetCustomSplit(split).GridNum, 4);
    EXPECT_EQ(StoredSplitID(custom->GetID()), split.ID);
    // The one row left is custom's, still with GridNum 4: the row inserted for m_view is gone, and
    // the refused removal and update changed nothing.
    EXPECT_EQ(Count("CustomSplit"), 1);
    EXPECT_EQ(ReadInt("SELECT GridNum FROM CustomSplit"), 4);
    EXPECT_TRUE(ViewEvents().empty());

    AllowWrites("ViewInfo");
    AllowWrites("CustomSplit");
    EXPECT_TRUE(m_view->SetName("Gate"));
    EXPECT_TRUE(m_view->SetCameraIDs(other));
    EXPECT_TRUE(custom->SetCustomSplit(Split(6)));
    EXPECT_EQ(ReadText("SELECT Name FROM ViewInfo WHERE ID = " + std::to_string(hall)), "Gate");
    EXPECT_EQ(StoredCameraIDs(hall), Joined(other));
    EXPECT_EQ(ReadInt("SELECT GridNum FROM CustomSplit"), 6);
    EXPECT_EQ(ViewEvents().size(), 3u);
}

TEST_F(ViewTest, DefaultViewShowsEveryCameraOfEveryGroupInGroupOrder)
{
    ViewRef single = Views()->GetView(1); // split type 0: one window
    ViewRef quad = Views()->GetView(2);   // split type 1: four windows
    std::vector<int> cameras;
    single->GetCameras(cameras);
    // With no cameras loaded, the list is a single -1, one empty window for a split of one.
    EXPECT_EQ(cameras, (std::vector<int>{-1}));

    Manager()->Load();
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 2));
    Pump();
    m_devices->AddDevice(m_devices->MakeDevice("dev2", "Yard", 1));
    Pump();
    std::vector<int> expected;
    std::vector<GroupRef> groups;
    Manager()->GetGroups(groups);
    ASSERT_EQ(groups.size(), 2u);
    for (const GroupRef &group : groups) {
        std::vector<CameraRef> list;
        group->GetCameras(list);
        for (const CameraRef &camera : list)
            expected.push_back(static_cast<int>(camera->GetID()));
    }
    ASSERT_EQ(expected.size(), 3u);

    cameras.clear();
    single->GetCameras(cameras);
    // The cameras are followed by one screenful of empty windows, not filled up to a multiple of
    // the window count: 3 + 1 = 4 entries here, and 3 + 4 = 7 for the quad view below, after the
    // 42 already there.
    EXPECT_EQ(cameras, (std::vector<int>{expected[0], expected[1], expected[2], -1}));
    // A default view appends to what the vector holds.
    cameras = {42};
    quad->GetCameras(cameras);
    EXPECT_EQ(cameras,
              (std::vector<int>{42, expected[0], expected[1], expected[2], -1, -1, -1, -1}));
}

TEST_F(ViewTest, RemoveCameraEmptiesOnlyTheFirstWindowShowingIt)
{
    ASSERT_TRUE(m_view->SetCameraIDs({1, 7, 2, 7, 3, 4, 5, 6, 8}));
    // The list is not used, and the call does not clear it: the event of SetCameraIDs is still
    // events[0] below, and the removal is events[1].
    ViewEvents();
    m_view->RemoveCamera(7);
    EXPECT_TRUE(m_view->ContainsCamera(7));
    EXPECT_EQ(StoredCameraIDs(m_view->GetID()), Joined({1, -1, 2, 7, 3, 4, 5, 6, 8}));
    // Camera 99 is in no window, so its removal posts nothing and the count stays at two.
    m_view->RemoveCamera(99);
    const auto events = ViewEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, 2);
    EXPECT_EQ(events[1].cameraIDs, (std::vector<int>{1, -1, 2, 7, 3, 4, 5, 6, 8}));
}
