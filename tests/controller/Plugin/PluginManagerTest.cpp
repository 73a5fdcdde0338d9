// The plug-in host against real plug-ins: progress, call orders, dropped
// plug-ins, database names, the binding of stored groups between the two
// loading loops, the unload sequence and refused file names and links.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include "BaseDBConn.h"
#include "EntityFixture.h"
#include "InterfaceSet.h"
#include "PluginManager.h"
#include "TestPluginHub.h"
#include "UnsavedCameras.h"
#include "WriteLockHolder.h"
#include "zezoz/FileUtil.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using talvix::fakes::FakeChannelValues;
using talvix::fakes::FakeDeviceManager;
namespace fs = std::filesystem;
namespace hub = talvix::plugintest;

namespace {

// Runs the real plug-in manager against copies of built test plug-ins. A test installs libraries
// with a script beside each, writes the list, stores rows or devices where it needs them, and then
// calls Init, which loads the plug-ins and binds the stored groups. The plug-ins report their
// calls to the hub, the capture keeps the log and the callback fills the progress list, and the
// checks read these three and the database. Whatever Init is to find must therefore be in place
// before it is called.
typedef std::vector<std::pair<int, int>> Progress;
typedef std::vector<std::string> Texts;

CPluginManager *PM() { return Zezoz::CSingleton<CPluginManager>::Instance(); }
CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }

// The id stands before the type because the list is read by attribute position; the other way
// round the entry would be skipped.
std::string ManagerEntry(const std::string &file)
{
    return R"(<Plugin id="m" type="manager">)" + file + "</Plugin>";
}

// The extra text follows the type directly, so a drag attribute passed here becomes the third one,
// the position where it counts. It must bring its own leading blank.
std::string AppEntry(const std::string &file, const std::string &extra = std::string())
{
    return R"(<Plugin id="a" type="application")" + extra + ">" + file + "</Plugin>";
}

// The second argument is raw JSON put behind the name: Script("B", "\"init\": false") gives
// {"name": "B", "init": false}. An empty one adds no comma.
std::string Script(const std::string &name, const std::string &more = std::string())
{
    return R"({"name": ")" + name + "\"" + (more.empty() ? "" : ", " + more) + "}";
}

// The calls of one plug-in, without its name.
Texts CallsOf(const std::string &name)
{
    Texts calls;
    // The colon is part of the comparison, so a name that begins another one does not match it:
    // "EvilApp:Created" is no call of "Evil". What is kept starts behind the colon, so "A:Init"
    // becomes "Init".
    for (const std::string &call : hub::Calls())
        if (call.compare(0, name.size() + 1, name + ":") == 0)
            calls.push_back(call.substr(name.size() + 1));
    return calls;
}

Texts Join(Texts a, const Texts &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int Count(const Texts &texts, const std::string &text)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// The load of a manager plug-in that names no databases. The managers are handed in before Init,
// and what the plug-in offers is asked for after it. One that has database names is also asked for
// them between GetDBOperation and Start.
const Texts kManagerLoad = {"Created",          "SetSystemManager", "SetLocalDataManager",
                            "SetGroupManager",  "Init",             "GetDeviceManager",
                            "GetDBOperation",   "Start"};
// An application plug-in also gets the device, view and upgrade server managers before its Init.
// Init is the eighth entry, and a test below cuts the list there.
const Texts kAppLoad = {"Created",         "SetSystemManager", "SetLocalDataManager",
                        "SetGroupManager", "SetDeviceManager", "SetViewManager",
                        "SetUpgradeServerManager", "Init", "GetDBOperation", "Start"};

class PluginManagerTest : public talvix::test::EntityTest
{
protected:
    void SetUp() override
    {
        // Comes first because the device manager used two lines below belongs to the base fixture.
        EntityTest::SetUp();
        hub::Reset();
        // The name is what a script gives as its "deviceManager" to make a plug-in offer this
        // object. The cast fixes which base class pointer the hub keeps.
        hub::SetObject("devices", static_cast<IBaseAbstractDeviceManager *>(m_devices.get()));
        m_capture = Zezoz::CCaptureAppender::Attach();
    }

    void TearDown() override
    {
        // The plug-ins are stopped while the hub and the device manager still exist, as their Stop
        // and Uninit report to the one and the bound groups hold handles of the other. After a
        // test that has already unloaded, this call does nothing.
        PM()->Uninit();
        // The next test gets a fresh manager, without this one's progress callback, which points
        // into this fixture.
        Zezoz::CSingleton<CPluginManager>::DestroyInstanceForTest();
        hub::Reset();
        m_capture->Detach();
        EntityTest::TearDown();
    }

    // A copy of a built plug-in at name (relative to the program folder, or
    // absolute), with its script beside it.
    void Install(const char *module, const std::string &name, const std::string &script)
    {
        // Lets a test place a library outside the program folder by giving an absolute path.
        const fs::path target = fs::path(name).is_absolute() ? fs::path(name) : fs::path(m_dir) / name;
        fs::create_directories(target.parent_path());
        // A file of its own for each name makes each a library of its own to the loader. The same
        // module installed as libA.so, libB.so and libC.so thus gives three plug-ins with separate
        // state.
        fs::copy_file(module, target, fs::copy_options::overwrite_existing);
        std::ofstream(target.string() + ".json") << script;
    }

    void WriteList(const std::string &entries)
    {
        // The name is appended without a separator, so m_dir has to end in a slash. A second call
        // replaces the list.
        std::ofstream(m_dir + "Plugin.xml") << "<PluginList>" << entries << "</PluginList>";
    }

    void RecordProgress()
    {
        // Keeps each report as a pair of start and end, in the order they arrive, so that a
        // missing report shows as well as a wrong number.
        PM()->SetProgressCallback([this](int from, int to) { m_progress.emplace_back(from, to); });
    }

    Texts Messages(const std::string &level)
    {
        Texts messages;
        // Filtering by logger keeps out what the entity model and the database log at the same
        // level. The order of the events is kept, so tests can compare whole sequences.
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            if (e.level == level && e.logger == "talvix.PluginManager")
                messages.push_back(e.message);
        return messages;
    }

    void Sql(const std::string &sql)
    {
        // A failed assertion leaves this helper, not the test that called it; the statement is
        // printed with the failure.
        ASSERT_TRUE(Zezoz::CSingleton<CEntityDBConn>::Instance()->Execute(sql)) << sql;
    }

    // Door (dev1) with cameras on channels 1-3, Gate (dev2) with one.
    void StoreGroups()
    {
        // The rows go in before Init, which loads them and compares them with the devices. Which
        // of them survive depends on the channels a test gives dev1 and on whether it adds dev2.
        Sql("INSERT INTO Grouping (ID, Name, DeviceGUID, Sequence) VALUES "
            "(1, 'Door', 'dev1', 0), (2, 'Gate', 'dev2', 1)");
        Sql("INSERT INTO Camera (ID, GroupID, Name, Sequence, ChannelGUID) VALUES "
            "(1, 1, 'Door 1', 0, 'dev1-ch1'), (2, 1, 'Door 2', 1, 'dev1-ch2'), "
            "(3, 1, 'Door 3', 2, 'dev1-ch3'), (4, 2, 'Gate 1', 0, 'dev2-ch1')");
    }

    Progress m_progress;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

TEST_F(PluginManagerTest, ThreeManagerPluginsShareTheProgressRange)
{
    for (const char *name : {"A", "B", "C"})
        Install(TEST_MANAGER_PLUGIN, std::string("lib") + name + ".so", Script(name));
    WriteList(ManagerEntry("libA.so") + ManagerEntry("libB.so") + ManagerEntry("libC.so"));
    RecordProgress();

    PM()->Init();

    // The step is 50 divided by the number of entries, rounded down, counted from 40. Three
    // entries give 16, so the last report ends at 40 + 3 * 16 = 88, not at 90.
    EXPECT_EQ(m_progress, (Progress{{40, 56}, {56, 72}, {72, 88}}));
    std::vector<IClientManagerPluginAPI *> plugins;
    PM()->GetManagerPlugins(plugins);
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_EQ(plugins[0]->GetPluginName(), "A");
    EXPECT_EQ(plugins[2]->GetPluginName(), "C");
    EXPECT_EQ(PM()->FindManagerPlugin("B"), plugins[1]);
    EXPECT_EQ(PM()->FindManagerPlugin("D"), nullptr);
    Texts loadOfB = CallsOf("B");
    // Cuts off whatever was recorded after the load. A load that was too short would be filled up
    // with empty texts and still fail the comparison.
    loadOfB.resize(kManagerLoad.size());
    EXPECT_EQ(loadOfB, kManagerLoad);
}

TEST_F(PluginManagerTest, EveryManagerOutcomeReportsAndDroppedPluginsLeave)
{
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A"));
    // Names a database as well, so that the test can show that a plug-in that fails to initialise
    // leaves no name behind.
    Install(TEST_MANAGER_PLUGIN, "libB.so", Script("B", R"("init": false, "dbNames": ["B.db"])"));
    Install(WRONG_ID_PLUGIN, "libW.so", Script("W"));
    WriteList(ManagerEntry("libA.so") + ManagerEntry("libB.so") + ManagerEntry("libNone.so") + ManagerEntry("libW.so"));
    RecordProgress();

    PM()->Init();

    // Four entries give a step of 12. The plug-in that loads, the one whose init fails, the
    // missing library and the one of the wrong type each use up a step, so the bar moves on past a
    // failure.
    EXPECT_EQ(m_progress, (Progress{{40, 52}, {52, 64}, {64, 76}, {76, 88}}));
    std::vector<IClientManagerPluginAPI *> plugins;
    PM()->GetManagerPlugins(plugins);
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0]->GetPluginName(), "A");
    // A plug-in whose init fails is dropped and its library leaves the process.
    EXPECT_EQ(CallsOf("B"), (Texts{"Created", "SetSystemManager", "SetLocalDataManager",
                                   "SetGroupManager", "Init", "Destroyed", "LibraryUnloaded"}));
    // The cast to the manager interface fails right after creation, so no setter is called on this
    // plug-in before it is destroyed.
    EXPECT_EQ(CallsOf("W"), (Texts{"Created", "Destroyed", "LibraryUnloaded"}));
    EXPECT_EQ(PM()->GetDBOperation("B.db"), nullptr);
    // The messages follow the list, not the kind of failure. The two blanks before libNone.so
    // belong to the logged text.
    EXPECT_EQ(Messages("FATAL"), (Texts{"Failed to initialize plugin, libB.so",
                                        "Failed to load library,  libNone.so",
                                        "Failed to cast to IClientManagerPluginAPI, libW.so"}));
    for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
        if (e.level == "FATAL") {
            EXPECT_EQ(e.file, "controller/Plugin/PluginManager");
            EXPECT_EQ(e.function,
                      "void talvix::CPluginManager::LoadManagerPlugins(const std::vector<std::string> &)");
        }

    // Drops the calls of the load, so that what is left afterwards comes from the unload alone.
    hub::ClearCalls();
    PM()->Uninit();
    EXPECT_TRUE(CallsOf("B").empty());
    EXPECT_EQ(CallsOf("A"), (Texts{"Stop", "Uninit"}));
}

TEST_F(PluginManagerTest, MissingApplicationLibraryMakesNoReport)
{
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A"));
    Install(TEST_MANAGER_PLUGIN, "libB.so", Script("B"));
    WriteList(ManagerEntry("libA.so") + ManagerEntry("libB.so") + AppEntry("libNone.so"));
    RecordProgress();

    PM()->Init();

    // The missing application counts among the three entries, which makes the step 16, but reports
    // nothing itself. The progress ends at 72, where a missing manager library would have taken it
    // to 88.
    EXPECT_EQ(m_progress, (Progress{{40, 56}, {56, 72}}));
    // The closing line is logged even though the load failed, so it marks the end of the attempt
    // and not a success. The two managers log nothing at this level.
    EXPECT_EQ(Messages("INFO"), (Texts{"Start load plugin [libNone.so].",
                                       "load plugin [libNone.so] finished."}));
    EXPECT_EQ(Messages("FATAL"), Texts{"Failed to load library,  libNone.so"});
}

TEST_F(PluginManagerTest, ApplicationPluginThatLoadedReportsWhateverItsOutcome)
{
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A"));
    Install(TEST_APP_PLUGIN, "libY.so", Script("Y", R"("init": false, "dbNames": ["Y.db"])"));
    Install(WRONG_ID_PLUGIN, "libW.so", Script("W"));
    Install(TEST_APP_PLUGIN, "libX.so", Script("X"));
    WriteList(ManagerEntry("libA.so") + AppEntry("libY.so") + AppEntry("libW.so") + AppEntry("libNone.so") +
              AppEntry("libX.so"));
    RecordProgress();

    PM()->Init();

    // Five entries: a step of 10; the missing library makes no report.
    EXPECT_EQ(m_progress, (Progress{{40, 50}, {50, 60}, {60, 70}, {70, 80}}));
    // Works on a copy, as the shared constant is needed whole by other tests.
    Texts load = kAppLoad;
    load.resize(8); // up to Init
    EXPECT_EQ(CallsOf("Y"), Join(load, {"Destroyed", "LibraryUnloaded"}));
    EXPECT_EQ(CallsOf("W"), (Texts{"Created", "Destroyed", "LibraryUnloaded"}));
    EXPECT_EQ(PM()->GetDBOperation("Y.db"), nullptr);
    std::vector<IClientAppPluginAPI *> apps;
    std::vector<PluginAppParam> params;
    PM()->GetAppPlugins(apps, params);
    // The plug-ins that were dropped must take their parameters along, otherwise the two lists
    // would no longer match by index.
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(params.size(), 1u);
    EXPECT_EQ(PM()->FindAppPlugin("X"), apps[0]);
    EXPECT_EQ(Messages("FATAL"), (Texts{"Failed to initialize plugin, libY.so",
                                        "Failed to cast to IClientAppPluginAPI, libW.so",
                                        "Failed to load library,  libNone.so"}));

    hub::ClearCalls();
    PM()->Uninit();
    EXPECT_TRUE(CallsOf("Y").empty());
}

TEST_F(PluginManagerTest, PluginsAreCalledInOrderAndGetTheFinalManagers)
{
    // A second device manager, offered by the first plug-in and replaced by the one that libD.so
    // brings.
    FakeDeviceManager first("First");
    hub::SetObject("first", static_cast<IBaseAbstractDeviceManager *>(&first));
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A", R"("deviceManager": "first")"));
    // With this value the plug-in offers an upgrade server manager instead of a device manager,
    // and publishes it in the hub under its own name.
    Install(TEST_MANAGER_PLUGIN, "libU.so", Script("U", R"("deviceManager": "upgrade")"));
    Install(TEST_MANAGER_PLUGIN, "libD.so", Script("D", R"("deviceManager": "devices")"));
    Install(TEST_APP_PLUGIN, "libX.so", Script("X"));
    Install(TEST_APP_PLUGIN, "libY.so", Script("Y"));
    Install(TEST_APP_PLUGIN, "libZ.so", Script("Z"));
    // Entries of both kinds mixed: each kind keeps its list order.
    WriteList(AppEntry("libX.so", R"( drag="no")") + ManagerEntry("libA.so") + AppEntry("libY.so") +
              ManagerEntry("libU.so") + AppEntry("libZ.so", R"( drag="0")") + ManagerEntry("libD.so"));

    PM()->Init();

    // The list reads X, A, Y, U, Z, D, but the managers A, U and D all finish their load before X
    // is created. Each plug-in runs through its whole load, Start included, before the next one
    // begins.
    Texts expected;
    for (const char *name : {"A", "U", "D"})
        for (const std::string &call : kManagerLoad)
            expected.push_back(std::string(name) + ":" + call);
    for (const char *name : {"X", "Y", "Z"})
        for (const std::string &call : kAppLoad)
            expected.push_back(std::string(name) + ":" + call);
    EXPECT_EQ(hub::Calls(), expected);

    // A later device manager replaces the earlier one, before any
    // application plug-in is loaded.
    IAbstractDeviceManager *devices = m_devices.get();
    auto *upgrade = static_cast<IAbstractUpgradeServerManager *>(hub::GetObject("U:UpgradeServerManager"));
    ASSERT_NE(upgrade, nullptr);
    // The manager from D has taken the place of the one from A. The one from U, loaded between
    // them, fills a slot of its own and pushes neither out.
    EXPECT_EQ(PM()->GetDeviceManager(), devices);
    EXPECT_EQ(PM()->GetUpgradeServerManager(), upgrade);
    EXPECT_EQ(Registry()->GetDeviceManager(), devices);
    EXPECT_EQ(Registry()->GetUpgradeServerManager(), upgrade);
    // The manager that was replaced must not keep an observer, since it lives only as long as this
    // test body while the unload comes later.
    EXPECT_EQ(first.Observers().Count(), 0u);
    for (const char *name : {"X", "Y", "Z"}) {
        SCOPED_TRACE(name);
        const std::string app(name);
        // X stands first in the list and D last, yet X holds the manager that D brought. That
        // works only because applications wait for the whole manager loop.
        EXPECT_EQ(hub::GetObject(app + ":SetDeviceManager"), devices);
        EXPECT_EQ(hub::GetObject(app + ":SetUpgradeServerManager"), upgrade);
        EXPECT_EQ(hub::GetObject(app + ":SetGroupManager"), PM()->GetGroupManager());
        EXPECT_EQ(hub::GetObject(app + ":SetSystemManager"), hub::GetObject("A:SetSystemManager"));
        EXPECT_EQ(hub::GetObject(app + ":SetLocalDataManager"),
                  hub::GetObject("A:SetLocalDataManager"));
        EXPECT_NE(hub::GetObject(app + ":SetViewManager"), nullptr);
    }
    EXPECT_NE(PM()->GetGroupManager(), nullptr);
    EXPECT_EQ(hub::GetObject("D:SetGroupManager"), PM()->GetGroupManager());
    EXPECT_NE(hub::GetObject("A:SetSystemManager"), nullptr);
    EXPECT_NE(hub::GetObject("A:SetLocalDataManager"), nullptr);

    std::vector<IClientAppPluginAPI *> apps;
    std::vector<PluginAppParam> params;
    PM()->GetAppPlugins(apps, params);
    ASSERT_EQ(apps.size(), 3u);
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(apps[1]->GetPluginName(), "Y");
    EXPECT_TRUE(params[0].bDrag);   // drag="no"
    EXPECT_FALSE(params[1].bDrag);  // no drag
    EXPECT_FALSE(params[2].bDrag);  // drag="0"
}

TEST_F(PluginManagerTest, UnloadStopsApplicationsThenManagersWithTheManagersWithdrawn)
{
    // Device and rows are stored before the load, so that Init binds the group and its camera and
    // the unload has something to give back.
    auto device = m_devices->MakeDevice("dev1", "Door", 1);
    m_devices->AddDevice(device);
    m_devices->Flush();
    Sql("INSERT INTO Grouping (ID, Name, DeviceGUID, Sequence) VALUES (1, 'Door', 'dev1', 0)");
    Sql("INSERT INTO Camera (ID, GroupID, Name, Sequence, ChannelGUID) VALUES "
        "(1, 1, 'Door 1', 0, 'dev1-ch1')");
    Install(TEST_MANAGER_PLUGIN, "libA.so",
            Script("A", R"("deviceManager": "devices", "dbNames": ["Device"])"));
    Install(TEST_MANAGER_PLUGIN, "libB.so", Script("B", R"("deviceManager": "upgrade")"));
    Install(TEST_APP_PLUGIN, "libX.so", Script("X", R"("dbNames": ["Views"])"));
    Install(TEST_APP_PLUGIN, "libY.so", Script("Y"));
    WriteList(ManagerEntry("libA.so") + ManagerEntry("libB.so") + AppEntry("libX.so") + AppEntry("libY.so"));
    PM()->Init();
    // Makes the zero counts checked during the unload mean something: one handle is held for the
    // group and one for the camera's channel.
    ASSERT_EQ(m_devices->OutstandingDeviceHandles(), 1);
    ASSERT_EQ(m_devices->OutstandingChannelHandles(), 1);

    // Both flags start false, so a hook that is not reached at the expected call fails the test.
    bool managersWhileAppsStop = false;
    bool withdrawnBeforeManagersStop = false;
    hub::ClearCalls();
    // The hook runs as a plug-in reports a call, which shows the state in the middle of Uninit.
    // Afterwards everything is withdrawn and the order could no longer be told.
    hub::SetHook([&](const std::string &call) {
        // While the first application stops, the device manager and the databases of the manager
        // plug-ins still have to answer.
        if (call == "X:Stop")
            managersWhileAppsStop = Registry()->GetDeviceManager() == m_devices.get() &&
                                    PM()->GetDBOperation("Device") != nullptr;
        // Before the first manager plug-in stops, registry, database names, handles and observers
        // must already be cleared, since the objects behind them belong to plug-ins about to shut
        // down.
        if (call == "A:Stop") {
            std::vector<std::string> names;
            PM()->GetDBOperationNames(names);
            withdrawnBeforeManagersStop =
                Registry()->GetDeviceManager() == nullptr &&
                Registry()->GetUpgradeServerManager() == nullptr &&
                PM()->GetDeviceManager() == nullptr && PM()->GetUpgradeServerManager() == nullptr &&
                names.empty() && m_devices->OutstandingDeviceHandles() == 0 &&
                m_devices->OutstandingChannelHandles() == 0 && m_devices->Observers().Count() == 0;
        }
    });

    PM()->Uninit();

    // Stop and Uninit come as a pair for each plug-in, in load order and not reversed: B is
    // stopped after A has finished its Uninit.
    EXPECT_EQ(hub::Calls(), (Texts{"X:Stop", "X:Uninit", "Y:Stop", "Y:Uninit", "A:Stop",
                                   "A:Uninit", "B:Stop", "B:Uninit"}));
    EXPECT_TRUE(managersWhileAppsStop);
    EXPECT_TRUE(withdrawnBeforeManagersStop);
    std::vector<IClientAppPluginAPI *> apps;
    std::vector<PluginAppParam> params;
    PM()->GetAppPlugins(apps, params);
    std::vector<IClientManagerPluginAPI *> managers;
    PM()->GetManagerPlugins(managers);
    EXPECT_TRUE(apps.empty());
    EXPECT_TRUE(params.empty());
    EXPECT_TRUE(managers.empty());
    EXPECT_EQ(PM()->GetGroupManager(), nullptr);
    // The groups stay, unbound, for the logic stop.
    EXPECT_EQ(Manager()->GetGroupCount(), 1);
}

TEST_F(PluginManagerTest, DatabaseNameStaysWithTheFirstPluginThatClaimsIt)
{
    // "Shared" is claimed by A and then B, "Device" by A and then X, so a clash is covered both
    // between two managers and between a manager and an application.
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A", R"("dbNames": ["Device", "Shared"])"));
    Install(TEST_MANAGER_PLUGIN, "libB.so", Script("B", R"("dbNames": ["Shared", "B.db"])"));
    Install(TEST_APP_PLUGIN, "libX.so", Script("X", R"("dbNames": ["X.db", "Device"])"));
    WriteList(ManagerEntry("libA.so") + ManagerEntry("libB.so") + AppEntry("libX.so"));

    PM()->Init();

    auto *a = static_cast<IAbstractDBOperation *>(hub::GetObject("A:DBOperation"));
    auto *b = static_cast<IAbstractDBOperation *>(hub::GetObject("B:DBOperation"));
    auto *x = static_cast<IAbstractDBOperation *>(hub::GetObject("X:DBOperation"));
    ASSERT_TRUE(a && b && x);
    // The stale entry shows that the call replaces the content of the list instead of adding to
    // it.
    std::vector<std::string> names = {"stale"};
    PM()->GetDBOperationNames(names);
    // The names come out sorted, not in load order: B.db from the second plug-in stands before
    // Device from the first.
    EXPECT_EQ(names, (Texts{"B.db", "Device", "Shared", "X.db"}));
    CPluginManager::DBOperationMap map = {{"stale", nullptr}};
    PM()->GetDBOperationMap(map);
    EXPECT_EQ(map, (CPluginManager::DBOperationMap{
                       {"B.db", b}, {"Device", a}, {"Shared", a}, {"X.db", x}}));
    EXPECT_EQ(PM()->GetDBOperation("Unknown"), nullptr);

    hub::ClearCalls();
    // The call goes through the shared name and has to arrive at A, which claimed it first, and at
    // nobody else.
    EXPECT_TRUE(PM()->GetDBOperation("Shared")->ImportDB("/tmp/unpacked/Shared"));
    EXPECT_EQ(hub::Calls(), Texts{"A:ImportDB"});
}

TEST_F(PluginManagerTest, InitAndUninitRunOnceAndASecondLoadStartsClean)
{
    PM()->Uninit(); // never initialised: nothing happens
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A"));
    Install(TEST_APP_PLUGIN, "libX.so", Script("X"));
    // Three entries make the step 16, and the missing application gives no report, so a complete
    // load shows two.
    WriteList(ManagerEntry("libA.so") + AppEntry("libX.so", R"( drag="1")") + AppEntry("libNone.so"));
    RecordProgress();

    PM()->Init();
    // A second Init without an unload between must neither load again nor report, which the two
    // checks below count.
    PM()->Init();
    EXPECT_EQ(Count(CallsOf("A"), "Init"), 1);
    EXPECT_EQ(m_progress, (Progress{{40, 56}, {56, 72}}));

    PM()->Uninit();
    PM()->Uninit();
    EXPECT_EQ(Count(CallsOf("A"), "Stop"), 1);
    EXPECT_EQ(Count(CallsOf("X"), "Uninit"), 1);

    // The libraries stayed loaded; the same plug-ins come in again, and the
    // progress and the application list start over.
    m_progress.clear();
    PM()->Init();
    EXPECT_EQ(Count(CallsOf("A"), "Init"), 2);
    // Uninit stops the plug-ins but does not unload their libraries, unlike the dropping of a
    // plug-in whose init fails.
    EXPECT_EQ(Count(hub::Calls(), "A:LibraryUnloaded"), 0);
    EXPECT_EQ(m_progress, (Progress{{40, 56}, {56, 72}}));
    std::vector<IClientAppPluginAPI *> apps;
    std::vector<PluginAppParam> params;
    PM()->GetAppPlugins(apps, params);
    EXPECT_EQ(apps.size(), 1u);
    // Still one entry after the second load: parameters left over from the first would make two
    // here.
    ASSERT_EQ(params.size(), 1u);
    EXPECT_TRUE(params[0].bDrag);
}

TEST_F(PluginManagerTest, NullManagerObjectAndNoCallbackLeaveTheRestAlone)
{
    StoreGroups();
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A", R"("dbNames": ["A.db"])"));
    Install(TEST_MANAGER_PLUGIN, "libB.so", Script("B"));
    WriteList(ManagerEntry("libA.so") + ManagerEntry("libB.so"));
    // No callback until B is being loaded: A's report still counts.
    hub::SetHook([this](const std::string &call) {
        // Init of B runs before the report for B, so this is the first report the callback can
        // see.
        if (call == "B:Init")
            RecordProgress();
    });

    PM()->Init();

    // Two entries give a step of 25. The report of A, from 40 to 65, had no listener but still
    // moved the start of the next one.
    EXPECT_EQ(m_progress, (Progress{{65, 90}}));
    // No manager object: not asked for its type, but still started.
    EXPECT_EQ(CallsOf("A"), (Texts{"Created", "SetSystemManager", "SetLocalDataManager",
                                   "SetGroupManager", "Init", "GetDeviceManager", "GetDBOperation",
                                   "GetDBNames", "Start"}));
    std::vector<IClientManagerPluginAPI *> plugins;
    PM()->GetManagerPlugins(plugins);
    EXPECT_EQ(plugins.size(), 2u);
    EXPECT_EQ(PM()->GetDBOperation("A.db"), hub::GetObject("A:DBOperation"));
    EXPECT_EQ(PM()->GetDeviceManager(), nullptr);
    EXPECT_EQ(Registry()->GetDeviceManager(), nullptr);

    // Nothing could be found without a device manager: the stored groups
    // and cameras stay as they are.
    EXPECT_EQ(Manager()->GetGroupCount(), 2);
    EXPECT_EQ(Manager()->GetCameraCount(), 4);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping"), 2);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 4);
    EXPECT_TRUE(Messages("ERROR").empty());
}

TEST_F(PluginManagerTest, WithoutAListNothingLoadsButTheGroupsDo)
{
    StoreGroups();
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A"));
    RecordProgress(); // no "Plugin.xml" at all

    PM()->Init();

    EXPECT_TRUE(hub::Calls().empty());
    EXPECT_TRUE(m_progress.empty());
    EXPECT_EQ(Registry()->GetDeviceManager(), nullptr);
    // The groups are loaded by the plug-in manager's Init itself and do not depend on a plug-in
    // being there.
    EXPECT_EQ(Manager()->GetGroupCount(), 2);
}

TEST_F(PluginManagerTest, StoredGroupsAreBoundToWhatTheDeviceManagerStillHas)
{
    StoreGroups();
    // dev1 now has two channels, the second not enabled; dev2 is gone.
    auto device = m_devices->MakeDevice("dev1", "Door", 2);
    device->channels[1]->SetEnabled(false);
    m_devices->AddDevice(device);
    m_devices->Flush();
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A", R"("deviceManager": "devices")"));
    WriteList(ManagerEntry("libA.so"));

    PM()->Init();
    // Lets pending notifications finish before the groups, rows and observers are looked at.
    FlushNotifications();

    ASSERT_EQ(Manager()->GetGroupCount(), 1);
    GroupRef door = Manager()->FindGroup(1);
    ASSERT_TRUE(door);
    std::vector<CameraRef> cameras;
    door->GetCameras(cameras);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0]->GetChannelGUID(), "dev1-ch1");
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping"), 1);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 1);
    EXPECT_EQ(ReadText("SELECT ChannelGUID FROM Camera"), "dev1-ch1");
    // The group observes its device and the camera its channel.
    EXPECT_EQ(device->Observers().Count(), 1u);
    EXPECT_EQ(device->channels[0]->Observers().Count(), 1u);
    // Kept: the device (group), channel 1 (camera) and channel 2, which the
    // group watches until it is enabled. The handle of channel 2 that the
    // binding asked for was handed back.
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 1);
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), 2);
    // Channel 2 exists but is not enabled, and the binding logs it in the same words as channel 3,
    // which is missing. The cameras of dev1 come before the device of the second group, in stored
    // order.
    EXPECT_EQ(Messages("ERROR"),
              (Texts{"Failed to find IAbstractChannel from plugin, IAbstractChannel guid: dev1-ch2, "
                     "plugin id: ",
                     "Failed to find IAbstractChannel from plugin, IAbstractChannel guid: dev1-ch3, "
                     "plugin id: ",
                     "Failed to find IAbstractDevice from plugin, IAbstractDevice guid: dev2"}));

    // After the unload the group and the camera no longer hold their handles, nor does the watch
    // on channel 2.
    PM()->Uninit();
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), 0);
    EXPECT_EQ(m_devices->ObserverViolations(), 0);
}

// The start's removal of what the device manager no longer has (cameras
// whose channels are gone, a group whose device is gone) that cannot be
// saved, as another process holds "Entity" past the wait: each is logged at
// level Error and told, the rows stay, and the next start removes them.
TEST_F(PluginManagerTest, ARemovalTheStartCannotSaveIsLoggedToldAndDoneAtTheNextStart)
{
    // With a single channel on dev1 and no dev2, the start wants to remove the cameras of channels
    // 2 and 3 and the whole group Gate.
    StoreGroups();
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 1));
    m_devices->Flush();
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A", R"("deviceManager": "devices")"));
    WriteList(ManagerEntry("libA.so"));
    Texts told;
    // The notice keeps a reference to the local list, so it is taken back at the end of the test.
    UnsavedCameras::SetNotice([&told](const Texts &names, UnsavedCameras::What what) {
        for (const std::string &name : names)
            told.push_back(name + (what == UnsavedCameras::What::kGoneChannelCameras ? ": cameras"
                                   : what == UnsavedCameras::What::kGoneDeviceGroup  ? ": group"
                                                                                     : ": new cameras"));
    });
    // Both rounds use the same database. The second finds the rows the first could not remove,
    // which is what the promise of the next start rests on.
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the removal fails" : "the next start");
        m_capture->Clear();
        told.clear();
        std::string holder;
        {
            // Declared outside the condition so that the lock lasts through Init and the
            // notifications. It is released at the end of the block, before the counts are read
            // and before the next round writes.
            std::unique_ptr<test::WriteLockHolder> lock;
            if (fails) {
                lock = std::make_unique<test::WriteLockHolder>(m_dir + "Entity");
                ASSERT_TRUE(lock->IsHeld());
                // The database names the process that holds the lock, so the expected text is
                // built from the holder's id.
                holder = "(process " + std::to_string(lock->Pid()) + " holds its write lock)";
            }
            PM()->Init();
            FlushNotifications();
        }
        // Each refused begin or statement is told at level Error, with the
        // process; a transaction that could not begin leaves nothing to
        // commit, and no line says so.
        Texts refused;
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events()) {
            EXPECT_NE(e.level, "FATAL") << e.message;
            if (e.logger == "talvix.DB")
                refused.push_back(e.level + " " + e.message);
        }
        // Refusals must appear in the failing round and must be absent from the other one.
        EXPECT_EQ(refused.empty(), !fails);
        // Searching backwards from position 0 tests whether the message starts with the text;
        // whatever follows is left open. Error code 5 is SQLite's busy result.
        for (const std::string &message : refused)
            EXPECT_EQ(message.rfind("ERROR data base error, error code: 5, error message: database is locked " + holder,
                                    0),
                      0u)
                << message;
        // Nothing is half removed: all 4 cameras and 2 groups stay while the lock is held. The
        // next start leaves the camera on channel 1 and its group.
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), fails ? 4 : 1);
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping"), fails ? 2 : 1);
        // Other errors, such as devices and channels that were not found, are logged in both
        // rounds. Only the lines about deleting differ, so they are picked out.
        Texts failed;
        for (const std::string &message : Messages("ERROR"))
            if (message.rfind("Failed to delete", 0) == 0)
                failed.push_back(message);
        EXPECT_EQ(failed, fails ? (Texts{"Failed to delete the cameras of group [Door] whose channels are gone: "
                                         "they are deleted at the next start.",
                                         "Failed to delete group [Gate], whose device is gone: it is deleted at the "
                                         "next start."})
                                : Texts{});
        EXPECT_EQ(told, fails ? (Texts{"Door: cameras", "Gate: group"}) : Texts{});
        PM()->Uninit();
        // The unload leaves the groups in memory, unbound. Clearing them makes the next round read
        // from the database, as a newly started program would.
        Manager()->Clear();
        EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);
        EXPECT_EQ(m_devices->OutstandingChannelHandles(), 0);
    }
    UnsavedCameras::SetNotice(UnsavedCameras::Notice());
}

TEST_F(PluginManagerTest, FileNamesThatLeaveTheProgramFolderAreRefused)
{
    const std::string outside = m_root + "/outside/";
    Install(TEST_MANAGER_PLUGIN, outside + "libEvil.so", Script("Evil"));
    Install(TEST_APP_PLUGIN, outside + "libEvilApp.so", Script("EvilApp"));
    Install(TEST_MANAGER_PLUGIN, "plugins/libA.so", Script("A"));
    Install(TEST_MANAGER_PLUGIN, "..libB.so", Script("B")); // dots, but no step up
    // The entries try an absolute path, a step up at the front and a step up hidden behind a
    // folder: plugins/../../outside goes into plugins, back out and then above the program folder.
    WriteList(ManagerEntry(outside + "libEvil.so") + ManagerEntry("../outside/libEvil.so") +
              ManagerEntry("plugins/../../outside/libEvil.so") + ManagerEntry("plugins/libA.so") +
              ManagerEntry("..libB.so") + AppEntry("../outside/libEvilApp.so") +
              AppEntry(outside + "libEvilApp.so"));
    RecordProgress();

    PM()->Init();

    // Not even a Created was recorded, so the library was refused before it was loaded and none of
    // its code ran as a plug-in.
    EXPECT_TRUE(CallsOf("Evil").empty());
    EXPECT_TRUE(CallsOf("EvilApp").empty());
    std::vector<IClientManagerPluginAPI *> plugins;
    PM()->GetManagerPlugins(plugins);
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins[0]->GetPluginName(), "A");
    EXPECT_EQ(plugins[1]->GetPluginName(), "B");
    // Seven entries, a step of 7: refused managers report, refused
    // applications do not.
    EXPECT_EQ(m_progress, (Progress{{40, 47}, {47, 54}, {54, 61}, {61, 68}, {68, 75}}));
    // Refusals are logged in load order: the three managers at 0 to 2, then the applications at 3
    // and 4. That is why the application given by a step up is found at 3.
    const Texts errors = Messages("ERROR");
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[1], "Refused plugin file name outside the program folder, ../outside/libEvil.so");
    EXPECT_EQ(errors[3], "Refused plugin file name outside the program folder, ../outside/libEvilApp.so");
}

TEST_F(PluginManagerTest, LinksAreFollowedAndMustStayInsideTheProgramFolder)
{
    // Outside, and in a sibling folder whose name starts with the program
    // folder's: neither is inside it.
    const std::string sibling = m_root + "/bin2/";
    Install(TEST_MANAGER_PLUGIN, m_root + "/outside/libEvil.so", Script("Evil"));
    Install(TEST_MANAGER_PLUGIN, sibling + "libSibling.so", Script("Sibling"));
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A"));
    // No library is installed in this folder, so it has to be made before links can be put into
    // it.
    fs::create_directories(m_dir + "plugins");
    fs::create_symlink(m_root + "/outside/libEvil.so", m_dir + "plugins/libOut.so");
    // A relative link is resolved from the folder it lies in, so two steps up from plugins lead to
    // the parent of the program folder and on into bin2. Comparing paths as bare text without the
    // closing slash would take bin2 for a part of bin.
    fs::create_symlink("../../bin2/libSibling.so", m_dir + "plugins/libNext.so");
    // This link also steps up, but ends inside the program folder, so it has to be accepted.
    fs::create_symlink("../libA.so", m_dir + "plugins/libAlias.so");
    WriteList(ManagerEntry("plugins/libOut.so") + ManagerEntry("plugins/libNext.so") +
              ManagerEntry("plugins/libAlias.so"));

    PM()->Init();

    EXPECT_TRUE(CallsOf("Evil").empty());
    EXPECT_TRUE(CallsOf("Sibling").empty());
    std::vector<IClientManagerPluginAPI *> plugins;
    PM()->GetManagerPlugins(plugins);
    ASSERT_EQ(plugins.size(), 1u);
    // The script lies beside libA.so and not beside the link, so the name A comes from the file
    // the link leads to.
    EXPECT_EQ(plugins[0]->GetPluginName(), "A");
    // The message gives the name as it stands in the list, not the place the link leads to.
    EXPECT_EQ(Messages("ERROR"),
              (Texts{"Refused plugin file name outside the program folder, plugins/libOut.so",
                     "Refused plugin file name outside the program folder, plugins/libNext.so"}));
}

TEST_F(PluginManagerTest, AProgramFolderReachedThroughALinkStillLoads)
{
    Install(TEST_MANAGER_PLUGIN, "plugins/libA.so", Script("A"));
    WriteList(ManagerEntry("plugins/libA.so"));
    fs::create_directory_symlink(m_dir, m_root + "/current");
    // The program folder is now itself a link. The library's resolved path lies under the real
    // folder, so the folder has to be resolved as well before the two are compared, or every
    // plug-in would be refused.
    Zezoz::FileUtil::SetCurExeDirForTest(m_root + "/current/");

    PM()->Init();

    std::vector<IClientManagerPluginAPI *> plugins;
    PM()->GetManagerPlugins(plugins);
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0]->GetPluginName(), "A");
    EXPECT_TRUE(Messages("ERROR").empty());
}

// "./" is what the program folder reads when the running program cannot be
// found. Names relative to it would be looked up in the loader's own library
// folders (here the folder that holds them) and the current folder.
TEST_F(PluginManagerTest, AnUnknownProgramFolderLoadsNothing)
{
    Install(TEST_MANAGER_PLUGIN, "plugins/libA.so", Script("A"));
    Install(TEST_APP_PLUGIN, "plugins/libApp.so", Script("App"));
    WriteList(ManagerEntry("plugins/libA.so") + AppEntry("plugins/libApp.so"));
    // Library paths and current folder belong to the whole process and are put back below, before
    // the checks.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    // Together with the change of folder below, this makes both lookups able to find the
    // libraries. If a relative name reached the loader, the plug-ins would load and the test would
    // fail.
    QCoreApplication::setLibraryPaths(QStringList{QString::fromStdString(m_dir)});
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    Zezoz::FileUtil::SetCurExeDirForTest("./");

    PM()->Init();

    // The real folder is set again as well, so the tear-down runs with the settings it started
    // from.
    EXPECT_EQ(chdir(cwd), 0);
    QCoreApplication::setLibraryPaths(libraryPaths);
    Zezoz::FileUtil::SetCurExeDirForTest(m_dir);
    EXPECT_TRUE(CallsOf("A").empty());
    EXPECT_TRUE(CallsOf("App").empty());
    std::vector<IClientManagerPluginAPI *> plugins;
    PM()->GetManagerPlugins(plugins);
    EXPECT_TRUE(plugins.empty());
    EXPECT_EQ(Messages("ERROR"),
              (Texts{"Refused plugin file name outside the program folder, plugins/libA.so",
                     "Refused plugin file name outside the program folder, plugins/libApp.so"}));
}

} // namespace

// A plain group (one made without a device, its device GUID empty) has no
// device to find: the start keeps it, and reconciles only its cameras.
TEST_F(PluginManagerTest, APlainGroupStaysThroughTheStart)
{
    StoreGroups();
    Sql("INSERT INTO Grouping (ID, Name, DeviceGUID, Sequence) VALUES (3, 'Plain', '', 2)");
    // The camera's channel belongs to no device, so the start has something to remove inside a
    // group that itself must stay.
    Sql("INSERT INTO Camera (ID, GroupID, Name, Sequence, ChannelGUID) VALUES (5, 3, 'Gone', 0, 'gone-ch1')");
    // Three channels match the three stored cameras of Door, so no error about that group mixes
    // into the expected messages.
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 3));
    m_devices->Flush();
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A", R"("deviceManager": "devices")"));
    WriteList(ManagerEntry("libA.so"));

    PM()->Init();
    FlushNotifications();

    GroupRef plain = Manager()->FindGroup(3);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetName(), "Plain");
    EXPECT_EQ(plain->GetCameraCount(), 0);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping WHERE ID = 3"), 1);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera WHERE GroupID = 3"), 0);
    EXPECT_EQ(Manager()->GetGroupCount(), 2); // "Gate" of the gone device went
    // For the plain group no search for a device is logged, as its empty GUID is not looked up;
    // the one line about it concerns its camera. Gate comes first, following the stored sequence.
    EXPECT_EQ(Messages("ERROR"),
              (Texts{"Failed to find IAbstractDevice from plugin, IAbstractDevice guid: dev2",
                     "Failed to find IAbstractChannel from plugin, IAbstractChannel guid: gone-ch1, plugin id: "}));
    plain = GroupRef();
    PM()->Uninit();
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);
}

// A camera whose row never reached "Entity" (its device's burst failed to
// save) is made at the next start: an enabled channel of a bound group's
// device that no camera carries gets one. A channel whose camera was moved
// to another group gets none, nor one that is not enabled (it is watched).
// A start that cannot save it either logs and tells that, keeps no camera of
// it in memory, and the start after makes it.
TEST_F(PluginManagerTest, AnEnabledChannelWithoutACameraGetsOneAtTheStart)
{
    Sql("INSERT INTO Grouping (ID, Name, DeviceGUID, Sequence) VALUES (1, 'Door', 'dev1', 0), "
        "(3, 'Plain', '', 1)");
    // Of the four channels, the first has its camera in the device's own group and the second in
    // the plain group. The third and fourth have none, and the fourth is not enabled, so the third
    // is the one left to be made.
    Sql("INSERT INTO Camera (ID, GroupID, Name, Sequence, ChannelGUID) VALUES "
        "(1, 1, 'Door 1', 0, 'dev1-ch1'), (2, 3, 'Door 2', 0, 'dev1-ch2')");
    auto device = m_devices->MakeDevice("dev1", "Door", 4);
    device->channels[3]->SetEnabled(false);
    m_devices->AddDevice(device);
    m_devices->Flush();
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A", R"("deviceManager": "devices")"));
    WriteList(ManagerEntry("libA.so"));
    std::vector<Texts> told;
    UnsavedCameras::SetNotice([&told](const Texts &names, UnsavedCameras::What) { told.push_back(names); });
    const auto channelsOf = [](const GroupRef &group) {
        Texts guids;
        std::vector<CameraRef> cameras;
        // A group that was not found gives an empty list, so the comparison fails instead of the
        // test crashing.
        if (group)
            group->GetCameras(cameras);
        for (const CameraRef &camera : cameras)
            guids.push_back(camera->GetChannelGUID());
        return guids;
    };

    // Lost with a failed save, while the program was down.
    for (const bool saveFails : {false, true, false}) {
        SCOPED_TRACE(saveFails ? "the start's save fails" : "the start saves");
        m_capture->Clear();
        told.clear();
        // Has to run before the lock is taken, as it writes. In the second round it removes the
        // row the first one made; in the third there is nothing to remove, because the failed save
        // left no row.
        Sql("DELETE FROM Camera WHERE ChannelGUID = 'dev1-ch3'");
        {
            std::unique_ptr<test::WriteLockHolder> lock;
            if (saveFails) {
                lock = std::make_unique<test::WriteLockHolder>(m_dir + "Entity");
                ASSERT_TRUE(lock->IsHeld());
            }
            PM()->Init();
            FlushNotifications();
        }
        GroupRef door = Manager()->FindGroup(1);
        // A camera that could not be saved must not stay in memory either, or the group would show
        // one that the database does not have.
        EXPECT_EQ(channelsOf(door), saveFails ? Texts{"dev1-ch1"} : (Texts{"dev1-ch1", "dev1-ch3"}));
        EXPECT_EQ(channelsOf(Manager()->FindGroup(3)), Texts{"dev1-ch2"});
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera WHERE ChannelGUID = 'dev1-ch3' AND GroupID = 1"),
                  saveFails ? 0 : 1);
        // The one row is the moved camera on channel 2. A second row would mean that it was made
        // again in the device's own group or that the disabled channel 4 got one.
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera WHERE ChannelGUID IN ('dev1-ch2', 'dev1-ch4')"), 1);
        EXPECT_EQ(Messages("ERROR"),
                  saveFails ? Texts{"Failed to save the missing cameras of group [Door]: they are made "
                                    "again at the next start."}
                            : Texts{});
        EXPECT_EQ(told, saveFails ? std::vector<Texts>{{"Door"}} : std::vector<Texts>{});
        // Kept: the device, a channel per camera and the channel watched.
        EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 1);
        // Channels 1, 2 and 3 are held by their cameras and channel 4 by the watch, which makes 4.
        // When the save fails, the camera of channel 3 is dropped and its handle goes back,
        // leaving 3.
        EXPECT_EQ(m_devices->OutstandingChannelHandles(), saveFails ? 3 : 4);
        door = GroupRef();
        PM()->Uninit();
        // Forces the next round to load the groups from the database again, where the missing row
        // shows.
        Manager()->Clear();
        EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);
        EXPECT_EQ(m_devices->OutstandingChannelHandles(), 0);
    }
    // The notice refers to the local list and must not outlive it.
    UnsavedCameras::SetNotice(UnsavedCameras::Notice());
    EXPECT_EQ(m_devices->ObserverViolations(), 0);
}

// A device the device manager keeps without a group (its add parted from
// its group's write) gets its group at the start, bound to it, under the
// device's name or, where other groups have that name, with the first
// number after it that none has; its enabled channels get their cameras as
// any channel without one does, and each is said naming the device.
TEST_F(PluginManagerTest, ADeviceWithoutAGroupGetsOneAtTheStartUnderAFreeName)
{
    // Both groups are plain, so their names are taken while dev1 still has no group of its own.
    Sql("INSERT INTO Grouping (ID, Name, DeviceGUID, Sequence) VALUES (1, 'Door', '', 0), (2, 'Door_1', '', 1)");
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 2));
    m_devices->AddDevice(m_devices->MakeDevice("dev2", "Gate", 1));
    m_devices->Flush();
    Install(TEST_MANAGER_PLUGIN, "libA.so", Script("A", R"("deviceManager": "devices")"));
    WriteList(ManagerEntry("libA.so"));

    PM()->Init();
    FlushNotifications();
    // Door and Door_1 are in use, so dev1 gets Door_2. Gate is free and is taken without a number.
    const struct
    {
        const char *device;
        const char *group;
        int cameras;
    } made[] = {{"dev1", "Door_2", 2}, {"dev2", "Gate", 1}};
    for (const auto &m : made) {
        SCOPED_TRACE(m.device);
        GroupRef group = Manager()->FindGroupByDeviceGUID(m.device);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->GetName(), m.group);
        EXPECT_EQ(group->GetCameraCount(), m.cameras);
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping WHERE DeviceGUID = '" + std::string(m.device) +
                          "' AND Name = '" + m.group + "'"),
                  1);
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera WHERE GroupID = " + std::to_string(group->GetID())),
                  m.cameras);
    }
    // The two stored plain groups stay beside the two new ones: neither was bound to the device
    // that shares its name.
    EXPECT_EQ(Manager()->GetGroupCount(), 4);
    // The text names the device and its group separately, since the two can differ, as with Door
    // and Door_2. These are warnings, as the start has put the matter right.
    EXPECT_EQ(Messages("WARN"),
              (Texts{"The device [Door] (guid dev1) had no group: its group [Door_2] is made, and its cameras with it.",
                     "The device [Gate] (guid dev2) had no group: its group [Gate] is made, and its cameras with it."}));
    // Kept: each device by its group, each channel by its camera.
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 2);
    // Two channels of dev1 and one of dev2, each held by the camera made for it.
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), 3);
    PM()->Uninit();
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);
}
