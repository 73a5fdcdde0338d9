#pragma once
// The entity fixture with the view manager: each test has its own program
// folder and "Entity" database; the view manager is destroyed before the
// notify loop and the connection.
#include <string>
#include <vector>

#include "BaseDBConn.h"
#include "EntityFixture.h"
#include "EntityTestUtil.h"
#include "ViewManager.h"
#include "ViewObserver.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace test {

class ViewRecorder : public Recorder<IViewObserver, IViewObserver::Param>
{
public:
    void UpdateViewState(const IViewObserver::Param &p) override { Record(p); }
};

class ViewManagerRecorder : public Recorder<IViewManagerObserver, IViewManagerObserver::Param>
{
public:
    void UpdateViewManagerState(const IViewManagerObserver::Param &p) override { Record(p); }
};

class ViewTestBase : public EntityTest
{
protected:
    void TearDown() override
    {
        FlushNotifications();
        Zezoz::CSingleton<CViewManager>::DestroyInstanceForTest();
        EntityTest::TearDown();
    }

    static CViewManager *Views() { return Zezoz::CSingleton<CViewManager>::Instance(); }

    // Loads with the manager's recorder attached; the four default views
    // are made unless the test put rows in first.
    void Load()
    {
        Views()->AddObserver(&m_managerEvents);
        Views()->Load();
    }

    std::vector<IViewObserver::Param> ViewEvents()
    {
        FlushNotifications();
        return m_viewEvents.Events();
    }
    std::vector<IViewManagerObserver::Param> ManagerEvents()
    {
        FlushNotifications();
        return m_managerEvents.Events();
    }

    int Count(const std::string &table) { return ReadInt("SELECT COUNT(*) FROM " + table); }
    std::string StoredCameraIDs(ID view)
    {
        return ReadText("SELECT CameraIDs FROM ViewInfo WHERE ID = " + std::to_string(view));
    }
    int StoredSplitID(ID view)
    {
        return ReadInt("SELECT CustomSplitID FROM ViewInfo WHERE ID = " + std::to_string(view));
    }

    // ids followed by -1 up to 64 entries, as the CameraIDs column holds them.
    static std::string Joined(std::vector<int> ids)
    {
        ids.resize(64, -1);
        std::string text;
        for (size_t i = 0; i < ids.size(); ++i)
            text += (i ? "," : "") + std::to_string(ids[i]);
        return text;
    }
    static std::vector<int> Padded(std::vector<int> ids)
    {
        ids.resize(64, -1);
        return ids;
    }
    static std::vector<ID> IdsOf(const std::vector<ViewRef> &views)
    {
        std::vector<ID> ids;
        for (const ViewRef &v : views)
            ids.push_back(v->GetID());
        return ids;
    }
    static CustomSplitRecord Split(int gridNum, int id = -1)
    {
        CustomSplitRecord split;
        split.ID = id;
        split.GridNum = gridNum;
        split.RowStretch = 2;
        split.ColumnStretch = 3;
        for (int i = 0; i < gridNum && i < 64; ++i)
            split.GridPositions.emplace_back(i / 2, i % 2, 1, 1);
        return split;
    }

    ViewRecorder m_viewEvents;
    ViewManagerRecorder m_managerEvents;
};

} // namespace test
} // namespace talvix
