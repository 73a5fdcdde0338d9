// The GUI initialisation's registries: the view registry's bulk steps with
// the built-in entries, the view element records, the layout manager with
// its default layouts and its search for layout plug-ins.
#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>

#include "BuiltInViews.h"
#include "ControlPanel.h"
#include "DefaultLayouts.h"
#include "InitGuiObject.h"
#include "LayoutManager.h"
#include "MenuSeam.h"
#include "AppPluginList.h"
#include "ShellFixture.h"
#include "SyncTimeSeam.h"
#include "ViewElementManager.h"
#include "ViewStoregeManager.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/MenuBar.h"
#include "widgetry/TargetPath.h"

namespace Talvix {
namespace test {

namespace {

// Drives the shell's start-up registries through their process-wide instances, with fake plug-ins
// standing in for loaded ones. Views from the plug-in list go into the view registry together with
// the built-in entries, the element manager then builds its records from that registry, and the
// layout manager picks default layouts or a plug-in's. The registry therefore has to be filled
// before the element manager's Init, and the last test lets the start-up object run the steps
// itself. Since the instances outlive a test, TearDown releases the views and destroys the other
// instances before the base fixture goes.
class ShellRegistriesTest : public ShellTest
{
protected:
    void TearDown() override
    {
        // The test body's local fakes are already destroyed when this runs, so releasing has to
        // delete the built-in entries without following a plug-in's widget pointer.
        CViewStoregeManager::Instance()->ReleaseAll();
        CViewElementManager::DestroyInstanceForTest();
        CLayoutManager::DestroyInstanceForTest();
        CDefaultClientTitleAPI::DestroyInstanceForTest();
        CDefaultClientControlPanelAPI::DestroyInstanceForTest();
        CDefaultClientMainWindowAPI::DestroyInstanceForTest();
        ShellTest::TearDown();
    }
    // Gives "view/plug-in" per entry. An entry without a widget reads "null/PlaybackPlugin", and a
    // built-in one, having no plug-in name, ends in the slash, as in "EditFunction/".
    static QStringList Names(const std::vector<RegisteredView> &views)
    {
        QStringList names;
        for (const RegisteredView &view : views)
            names << (view.widget != nullptr ? view.widget->GetName() : QStringLiteral("null")) + QLatin1Char('/') +
                         view.pluginName;
        return names;
    }
    static QStringList Names(const std::vector<ViewElementInfo> &elements)
    {
        QStringList names;
        for (const ViewElementInfo &element : elements)
            names << element.name;
        return names;
    }
};

// The plug-in library at path is mapped in this process.
bool IsMapped(const QString &path)
{
    // RTLD_NOLOAD makes dlopen answer only for a library that is already mapped, so asking does
    // not load it and spoil the answer.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without giving it back, the
    // library would stay mapped after its owner unloads it, and later checks would be wrong.
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST_F(ShellRegistriesTest, BulkStepsRegisterInitAndReleaseOnlyTheBuiltInEntries)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    CFakeView main(m_log, "PrimaryLiveView");
    live.provider.mainView = &main;
    CFakeAppPlugin empty(m_log, "PlaybackPlugin"); // a provider without a main view
    CFakeAppPlugin none(m_log, "NoViews", false);
    UsePlugins({&live, &empty, &none});

    CViewStoregeManager *views = CViewStoregeManager::Instance();
    views->RegisterBuiltInViews();
    std::vector<RegisteredView> all;
    views->GetAllViews(all);
    // Three plug-ins give two entries: the one without a view provider adds none, while the one
    // whose provider has no main view is kept with a null widget. The built-in three follow the
    // plug-ins, which is why the code below finds them from index 2 on.
    EXPECT_EQ(QStringList({"PrimaryLiveView/MainViewPlugin", "null/PlaybackPlugin", "EditFunction/",
                           "SystemOption/", "ControlPanel/"}),
              Names(all));
    ASSERT_NE(nullptr, dynamic_cast<CAbstractDialog *>(all[2].widget)) << "EditFunction is a dialog entry";
    ASSERT_NE(nullptr, dynamic_cast<CSystemOptionInterface *>(all[3].widget));

    // The entry at index 1 has a null widget, so both steps must pass over it.
    views->InitAll();
    views->UninitAll();
    // Compares the log from the first Init to its end, so calls logged during registration do not
    // matter but any extra call afterwards fails the test. If Init was never logged, the range is
    // empty and the comparison fails too.
    EXPECT_EQ((CallLog{"PrimaryLiveView.Init", "PrimaryLiveView.Uninit"}),
              CallLog(std::find(m_log.begin(), m_log.end(), "PrimaryLiveView.Init"), m_log.end()));

    // The plug-in's view is found again; the built-in ones under an empty
    // plug-in name only.
    EXPECT_EQ(&main, views->GetView("PrimaryLiveView", "MainViewPlugin"));
    EXPECT_EQ(all[3].widget, views->GetView("SystemOption", QString()));

    views->ReleaseAll(); // deletes the three built-in entries (ASan sees any double free)
    // The vector still holds the five entries from before, so finding it empty also shows that
    // GetAllViews replaces the caller's list instead of adding to it.
    views->GetAllViews(all);
    EXPECT_TRUE(all.empty());
    // The view is a local of this test, so a registry that deleted it would be freeing stack
    // memory; reading its name shows it is still alive.
    EXPECT_EQ("PrimaryLiveView", main.GetName()) << "a plug-in's entry is never deleted";
}

TEST_F(ShellRegistriesTest, BuiltInEntriesAnswerAsDialogsAndStartTheTimeSyncOnlyWhenEnabled)
{
    CEditFunctionInterface edit;
    CSystemOptionInterface options;
    // The list type is spelled out because the two pointers have different types, from which a
    // plain braced list could not be deduced.
    for (CAbstractDialog *entry : std::initializer_list<CAbstractDialog *>{&edit, &options}) {
        EXPECT_EQ(nullptr, entry->GetWidget());
        EXPECT_TRUE(entry->IsEnabled());
        EXPECT_FALSE(entry->IsBusy());
        EXPECT_TRUE(entry->GetBusyMessage().isEmpty());
    }
    EXPECT_EQ("System Option", options.GetMenuText());
    EXPECT_EQ("ADD/Delete common functions.", edit.GetDescription());
    // Their pictures are in the program (the control panel has no panel one).
    CControlPanelFrame controlPanel;
    EXPECT_FALSE(edit.GetPanelIcon().isNull());
    EXPECT_FALSE(options.GetPanelIcon().isNull());
    EXPECT_TRUE(controlPanel.GetPanelIcon().isNull());
    for (talvix::IAbstractWidget *entry : std::initializer_list<talvix::IAbstractWidget *>{&edit, &options, &controlPanel}) {
        EXPECT_FALSE(entry->GetNavigateIcon().isNull()) << entry->GetName().toStdString();
        EXPECT_FALSE(entry->GetMenuIcon().isNull()) << entry->GetName().toStdString();
    }

    QWidget parent;
    QStringList shown;
    // The runner takes the place of the modal loop, which would otherwise wait for a user. It
    // records the title and whether the dialog got the parent passed to Exec, then returns 0 as
    // the dialog's result.
    SetModalRunnerForTest([&](QDialog *dialog) {
        shown << dialog->windowTitle() + QLatin1Char('@') + (dialog->parentWidget() == &parent ? "parent" : "other");
        return 0;
    });
    edit.Exec(&parent);
    // The runner refers to locals of this test, so it must be taken out before they go.
    SetModalRunnerForTest(nullptr);
    EXPECT_EQ(QStringList({"Edit Function@parent"}), shown);

    // Without settings the start-up action starts nothing.
    static int starts = 0;
    // A static can be changed by a lambda without captures, but it keeps its value when the test
    // is repeated in one process, hence the reset.
    starts = 0;
    SyncTimeSeam::Connect([] { ++starts; }, [] {});
    options.RunStartupAction();
    SyncTimeSeam::Connect(nullptr, nullptr);
    EXPECT_EQ(0, starts);
}

TEST_F(ShellRegistriesTest, ViewElementsFollowTheRegistryAndThePluginList)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    CFakeView main(m_log, "PrimaryLiveView");
    live.provider.mainView = &main;
    live.provider.screenMenuText = "Open on another screen";
    CFakeAppPlugin playback(m_log, "PlaybackPlugin");
    CFakeView play(m_log, "Playback");
    playback.provider.mainView = &play;
    playback.provider.screenMenuIcon = QPixmap(4, 4); // a picture without text: no entry
    UsePlugins({&live, &playback});
    // Parameters go with plug-ins by position: true belongs to the live view and false to the
    // playback. The fixed mark is the opposite of this flag, so the live view comes out as not
    // fixed and the playback as fixed.
    SetApplicationPluginParamsForTest({talvix::PluginAppParam{true}, talvix::PluginAppParam{false}});

    CViewStoregeManager::Instance()->RegisterBuiltInViews();
    CViewElementManager *elements = CViewElementManager::Instance();
    elements->Init();

    std::vector<ViewElementInfo> list;
    elements->GetElements(list);
    EXPECT_EQ(QStringList({"PrimaryLiveView", "Playback", "EditFunction", "SystemOption", "ControlPanel"}), Names(list));
    ASSERT_NE(nullptr, elements->FindElement("Playback", "PlaybackPlugin"));
    EXPECT_EQ(nullptr, elements->FindElement("Playback", "MainViewPlugin"));
    EXPECT_TRUE(elements->ContainsElement("SystemOption", QString()));

    std::vector<PluginViewInfo> pluginViews;
    elements->GetPluginViews(pluginViews);
    // The control panel comes first, ahead of the two plug-in views; the edit function and the
    // system option are elements but not plug-in views.
    ASSERT_EQ(3u, pluginViews.size());
    EXPECT_EQ("ControlPanel", pluginViews[0].viewName);
    EXPECT_TRUE(pluginViews[0].fixed);
    EXPECT_FALSE(elements->IsPluginViewFixed("PrimaryLiveView", "MainViewPlugin")) << "its pages may be dragged";
    EXPECT_TRUE(elements->IsPluginViewFixed("Playback", "PlaybackPlugin"));
    // An unknown pair answers false as well, so false alone does not prove that the view exists
    // and can be dragged.
    EXPECT_FALSE(elements->IsPluginViewFixed("Playback", "Nobody"));

    std::vector<ScreenMenuInfo> screens;
    elements->GetScreenMenus(screens);
    ASSERT_EQ(1u, screens.size());
    EXPECT_EQ("MainViewPlugin", screens[0].pluginName);

    // Kind 0 appends all but the option pages; kind 1 rebuilds the dialogs;
    // other kinds answer false and touch nothing.
    ViewElementInfo kept;
    kept.name = "Kept";
    std::vector<ViewElementInfo> out{kept};
    EXPECT_TRUE(elements->GetViewElements(0, out));
    // Of the five records three are added behind the one already there: the control panel is left
    // out along with the system option.
    EXPECT_EQ(QStringList({"Kept", "PrimaryLiveView", "Playback", "EditFunction"}), Names(out));
    EXPECT_TRUE(elements->GetViewElements(1, out));
    EXPECT_EQ(QStringList({"SystemOption"}), Names(out));
    EXPECT_FALSE(elements->GetViewElements(2, out));
    // The one record left is the system option from the call before, which shows that a refused
    // kind does not clear the list.
    EXPECT_EQ(1u, out.size());
}

TEST_F(ShellRegistriesTest, ElementRecordsAreUniqueAndAlarmEventTakesTheEighthPlace)
{
    CViewElementManager *elements = CViewElementManager::Instance();
    std::vector<ViewElementInfo> out;
    EXPECT_TRUE(elements->GetViewElements(0, out)) << "an empty registry";
    EXPECT_TRUE(out.empty());

    std::vector<std::unique_ptr<CFakeView>> views;
    auto add = [&](const char *name) {
        // Each fake is held by its own pointer, so the addresses given to the manager stay valid
        // when the vector grows.
        views.push_back(std::make_unique<CFakeView>(m_log, name));
        elements->AddWidgetElement(views.back().get(), "P");
    };
    add("AlarmEvent"); // fewer than seven records: at the end
    add("A");
    add("A");
    elements->AddWidgetElement(nullptr, "P");
    std::vector<ViewElementInfo> list;
    elements->GetElements(list);
    // The second "A" has the same name and plug-in as the first and is dropped, and the null
    // widget adds nothing.
    EXPECT_EQ(QStringList({"AlarmEvent", "A"}), Names(list));
    for (const char *name : {"B", "C", "D", "E", "F", "G"})
        add(name);
    // Eight records exist by now, from the first AlarmEvent to G. The same name under plug-in "Q"
    // is not a duplicate, so it goes in at index 7 and pushes G to the ninth place.
    views.push_back(std::make_unique<CFakeView>(m_log, "AlarmEvent"));
    elements->AddWidgetElement(views.back().get(), "Q");
    elements->GetElements(list);
    EXPECT_EQ(QStringList({"AlarmEvent", "A", "B", "C", "D", "E", "F", "AlarmEvent", "G"}), Names(list));
}

TEST_F(ShellRegistriesTest, LayoutManagerGivesDefaultsWithoutAPluginAndLoadsOnce)
{
    CLayoutManager *layouts = CLayoutManager::Instance();
    layouts->Load();
    EXPECT_TRUE(layouts->IsLoaded());
    EXPECT_NE(nullptr, dynamic_cast<CDefaultClientMainWindowAPI *>(layouts->GetMainWindowAPI()));
    EXPECT_NE(nullptr, dynamic_cast<CDefaultClientTitleAPI *>(layouts->GetTitleAPI()));
    EXPECT_EQ(2, layouts->GetTabSceneAPI()->GetTabSceneMode());
    EXPECT_EQ(0, layouts->GetTabSceneAPI()->GetDefaultTabIndex());
    EXPECT_NE(nullptr, layouts->GetDefaultMenuBar());

    // The control panel: released once, then gone.
    IClientControlPanelAPI *panel = layouts->GetControlPanelAPI();
    auto *frame = qobject_cast<CPanelFrame *>(panel->GetPanel());
    ASSERT_NE(nullptr, frame);
    CControlPanelManager first, second;
    panel->SetControlPanelManager(&first);
    panel->SetControlPanelManager(&first);
    // The first call counts one rebuild and the repeated one none; only the change to the second
    // manager brings the count to 2.
    EXPECT_EQ(1, frame->GetRebuildCount()) << "the same manager rebuilds nothing";
    panel->SetControlPanelManager(&second);
    EXPECT_EQ(2, frame->GetRebuildCount());
    // QPointer turns null when its object is destroyed. Checking it right after the release, with
    // no event loop run between, shows that the frame is deleted at once and not by a deferred
    // delete.
    QPointer<CPanelFrame> guard(frame);
    panel->ReleasePanel();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(nullptr, panel->GetPanel());
    // A second release finds no panel and has to do nothing.
    panel->ReleasePanel();
}

TEST_F(ShellRegistriesTest, FindLayoutPluginTakesTheFirstAnsweringLibraryAndUnloadsTheRefusedOnes)
{
    const QString folder = QString::fromStdString(m_folder.Dir()) + "plugins/layouts";
    ASSERT_TRUE(QDir().mkpath(folder));
    // By name: the one without the qualifier, the one with other keys, then
    // the answering one.
    const QString noQualifier = folder + "/a_noqualifier.so";
    // The capital B sorts between a and c only when case is ignored; by character code it would
    // come first.
    const QString otherKeys = folder + "/B_otherkeys.so";
    const QString answering = folder + "/c_answering.so";
    ASSERT_TRUE(QFile::copy(TEST_LAYOUT_DIR "/libNoQualifierLayout.so", noQualifier));
    ASSERT_TRUE(QFile::copy(TEST_LAYOUT_DIR "/libOtherKeysLayout.so", otherKeys));
    ASSERT_TRUE(QFile::copy(TEST_LAYOUT_DIR "/libAnsweringLayout.so", answering));

    EXPECT_EQ(nullptr, CLayoutManager::FindLayoutPlugin(QString(), folder));
    // No library answers to this name, so the search has to get past all three before it gives
    // null. That makes the checks for unmapped libraries below meaningful.
    EXPECT_EQ(nullptr, CLayoutManager::FindLayoutPlugin("Missing", folder));
    EXPECT_FALSE(IsMapped(otherKeys)) << "a refused library is unloaded again";
    EXPECT_FALSE(IsMapped(noQualifier));

    // Item 8 names the answering plug-in: its title layout wins, so there is
    // no default menu bar; the other kinds stay the defaults.
    auto *config = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement, so the configuration can load it and then save into it.
    ASSERT_TRUE(QFile(QString::fromStdString(m_folder.Dir()) + "Setup.xml").open(QIODevice::WriteOnly));
    config->LoadConfigXml(QString::fromStdString(m_folder.Dir()) + "Setup.xml");
    // The name has to be saved before Load, which picks the layout plug-in by it.
    ASSERT_TRUE(config->SaveConfigXml(ViewBroker::CClientConfigManager::kKeyLayoutPlugin, "TestLayout", false));
    CLayoutManager *layouts = CLayoutManager::Instance();
    layouts->Load();
    EXPECT_TRUE(IsMapped(answering));
    EXPECT_FALSE(IsMapped(otherKeys));
    EXPECT_EQ(nullptr, layouts->GetDefaultMenuBar());
    EXPECT_EQ(nullptr, dynamic_cast<CDefaultClientTitleAPI *>(layouts->GetTitleAPI()));
    EXPECT_NE(nullptr, dynamic_cast<CDefaultClientMainWindowAPI *>(layouts->GetMainWindowAPI()));
    // The configuration is a shared instance that this fixture's TearDown does not destroy, so the
    // plug-in name and the file path are taken back here; otherwise later tests would start with
    // them.
    config->SaveConfigXml(ViewBroker::CClientConfigManager::kKeyLayoutPlugin, "", false);
    config->LoadConfigXml(QString());
}

TEST_F(ShellRegistriesTest, DefaultTitleLayoutOrdersTheMenusByKey)
{
    CDefaultClientTitleAPI *title = CDefaultClientTitleAPI::Instance();
    QMenu file("File"), view("View"), tool("Tools"), help("Help");
    // The keys set the order whatever the order of the list: 1, 3, 4, 5 give File, View, Tools,
    // Help. The null menu under key 2 is skipped.
    title->SetMenus({{5, &help}, {1, &file}, {4, &tool}, {3, &view}, {2, nullptr}});
    auto titles = [&] {
        QStringList texts;
        for (QAction *action : title->GetMenuBar()->actions())
            texts << action->text();
        return texts;
    };
    EXPECT_EQ(QStringList({"File", "View", "Tools", "Help"}), titles());
    // The list gives both the order and the choice: 5 puts Help first, 2 has no menu, 1 adds File,
    // and menus whose keys are not named leave the bar.
    title->SortMenus({5, 2, 1});
    EXPECT_EQ(QStringList({"Help", "File"}), titles());
}

TEST_F(ShellRegistriesTest, DefaultFrameLayoutPlacesPartsWithOrWithoutItsGrid)
{
    QWidget frame, frame2;
    frame.resize(400, 300);
    auto *title = new QWidget(&frame);
    auto *content = new QWidget(&frame);
    // A child widget counts as hidden until it is shown, so without this the isHidden check below
    // would pass even if the layout did nothing.
    content->show();
    CDefaultClientMainWindowAPI *api = CDefaultClientMainWindowAPI::Instance();
    api->LayoutMainFrame(&frame, {{1, title}, {3, content}}, true);
    EXPECT_EQ(nullptr, frame.layout()) << "the flag set first makes no grid";
    // The title gets the frame's width less one pixel on either side, 400 - 2 = 398, and a height
    // of 30.
    EXPECT_EQ(QRect(1, 0, 398, 30), title->geometry());
    EXPECT_TRUE(content->isHidden());

    api->LayoutMainFrame(&frame2, {{1, title}, {3, content}}, false);
    auto *grid = qobject_cast<QGridLayout *>(frame2.layout());
    ASSERT_NE(nullptr, grid);
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(content), &row, &column, &rowSpan, &columnSpan);
    // The content sits in row 2 from column 0, one row high and two columns wide.
    EXPECT_EQ((std::vector<int>{2, 0, 1, 2}), (std::vector<int>{row, column, rowSpan, columnSpan}));
    // With a grid already there, the flag only switches it off and on again; the empty part list
    // leaves the same grid object in place.
    api->LayoutMainFrame(&frame2, {}, true);
    EXPECT_FALSE(grid->isEnabled());
    api->LayoutMainFrame(&frame2, {}, false);
    EXPECT_TRUE(grid->isEnabled());
}

TEST_F(ShellRegistriesTest, InitGuiObjectRunsItsStepsOnceAndUndoesThem)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    CFakeView main(m_log, "PrimaryLiveView");
    live.provider.mainView = &main;
    UsePlugins({&live});
    {
        CInitGuiObject gui;
        gui.Init();
        gui.Init();
        EXPECT_TRUE(CLayoutManager::Instance()->IsLoaded());
        // Init was called twice, so a count of one shows that the second call did not run the
        // steps again.
        EXPECT_EQ(1, std::count(m_log.begin(), m_log.end(), "PrimaryLiveView.Init"));
        auto *frame = qobject_cast<CPanelFrame *>(CLayoutManager::Instance()->GetControlPanelAPI()->GetPanel());
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(CInitGuiObject::GetControlPanelManager(), frame->GetControlPanelManager());
        EXPECT_TRUE(CViewElementManager::Instance()->ContainsElement("EditFunction", QString()));
    } // the destructor undoes it
    std::vector<RegisteredView> all;
    CViewStoregeManager::Instance()->GetAllViews(all);
    EXPECT_TRUE(all.empty());
    EXPECT_FALSE(CLayoutManager::Instance()->IsLoaded());
    EXPECT_EQ(nullptr, CInitGuiObject::GetControlPanelManager());
}

} // namespace test
} // namespace Talvix
