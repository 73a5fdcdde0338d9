// The view registry, the window manager's view requests and the auxiliary
// windows, over in-process plug-ins.
#include <QCursor>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "AuxiliaryWin.h"
#include "ClientRestoreManager.h"
#include "MainWindowManager.h"
#include "ShellFixture.h"
#include "ViewRequestEvent.h"
#include "ViewStoregeManager.h"
#include "widgetry/DesktopUtil.h"

namespace Talvix {
namespace test {

namespace {

// Fetches the registry anew at each call. A pointer kept over a whole test would be left dangling
// where a test destroys the instance between its rounds.
CViewStoregeManager *Views()
{
    return CViewStoregeManager::Instance();
}

// Compares whole log entries: "MainViewPlugin.CreateView()" does not count a call that was made
// with a view name between the brackets.
size_t Count(const CallLog &log, const std::string &call)
{
    return static_cast<size_t>(std::count(log.begin(), log.end(), call));
}

// A window that records the view requests it receives.
class CHostWindow : public QWidget
{
public:
    // Consumes view requests and records them as "frame/plug-in". Everything else must reach
    // QWidget, which needs its own events to work as a window.
    bool event(QEvent *e) override
    {
        QString frameID, pluginPID;
        if (ReadViewRequestEvent(e, frameID, pluginPID)) {
            requests << frameID + QLatin1Char('/') + pluginPID;
            return true;
        }
        return QWidget::event(e);
    }
    QStringList requests;
};

} // namespace

using ViewRegistryTest = ShellTest;

// Follows a view from the provider into the registry. The first request initialises and files it,
// and later ones get the same pointer back without another Init. The order of the log entries does
// not matter here, just how often each one appears.
TEST_F(ViewRegistryTest, GetViewRegistersWhatAProviderGivesAndInitialisesItOnce)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    CFakeView main(m_log, "PrimaryLiveView");
    live.provider.mainView = &main;
    live.provider.furtherNames = {"SecondLiveView"};
    UsePlugins({&live});

    talvix::IAbstractWidget *view = Views()->GetView("PrimaryLiveView", "MainViewPlugin");
    EXPECT_EQ(&main, view);
    EXPECT_EQ(&main, Views()->GetView("PrimaryLiveView", "MainViewPlugin"));
    EXPECT_EQ(1u, Count(m_log, "PrimaryLiveView.Init"));
    EXPECT_EQ(0u, Count(m_log, "MainViewPlugin.CreateView(PrimaryLiveView)")) << "the main view carries the name";

    // An empty name asks for a further view, registered under the plug-in.
    talvix::IAbstractWidget *further = Views()->GetView(QString(), "MainViewPlugin");
    // The name asked for was empty, so the view's own name is what it is filed under; the lookup
    // by "SecondLiveView" below finds it without creating another.
    ASSERT_NE(nullptr, further);
    EXPECT_EQ("SecondLiveView", further->GetName());
    EXPECT_EQ(1u, Count(m_log, "MainViewPlugin.CreateView()"));
    EXPECT_EQ(further, Views()->GetView("SecondLiveView", "MainViewPlugin"));
    EXPECT_EQ(1u, Count(m_log, "SecondLiveView.Init"));

    // Found only under the plug-in it was filed under; an empty plug-in
    // name asks no plug-in.
    const size_t calls = m_log.size();
    // Both lookups miss: one has no plug-in name and the other differs in upper and lower case,
    // which is significant. The unchanged log length proves that no provider was asked for either
    // of them.
    EXPECT_EQ(nullptr, Views()->GetView("PrimaryLiveView", QString()));
    EXPECT_EQ(nullptr, Views()->GetView("PrimaryLiveView", "mainviewplugin"));
    EXPECT_EQ(calls, m_log.size());
    std::vector<RegisteredView> all;
    Views()->GetAllViews(all);
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ("MainViewPlugin", all[1].pluginName);
}

TEST_F(ViewRegistryTest, PlugInsOfOneNameAreTriedInOrderAndOnesWithoutProviderSkipped)
{
    CFakeAppPlugin none(m_log, "MainViewPlugin", false);
    CFakeAppPlugin empty(m_log, "MainViewPlugin");
    // This plug-in has a provider that gives no view, which is a different case from the one above
    // without any provider. Neither may end the search.
    empty.provider.creates = false;
    CFakeAppPlugin giving(m_log, "MainViewPlugin");
    UsePlugins({&none, &empty, &giving});

    talvix::IAbstractWidget *view = Views()->GetView("Lobby", "MainViewPlugin");
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(giving.provider.View("Lobby"), view);
    // The first two entries come from the provider that gives nothing, the next two from the one
    // that succeeds. The plug-in without a provider leaves no trace, and Init runs once, on the
    // view that was found.
    EXPECT_EQ((CallLog{"MainViewPlugin.GetMainView", "MainViewPlugin.CreateView(Lobby)", "MainViewPlugin.GetMainView",
                       "MainViewPlugin.CreateView(Lobby)", "Lobby.Init"}),
              m_log);
    EXPECT_EQ(nullptr, Views()->GetView("Lobby", "PlaybackPlugin"));
}

TEST_F(ViewRegistryTest, StateCallsReachTheFirstLiveViewPlugInOnly)
{
    CFakeAppPlugin playback(m_log, "PlaybackPlugin");
    CFakeAppPlugin first(m_log, "MainViewPlugin");
    CFakeAppPlugin second(m_log, "MainViewPlugin");
    UsePlugins({&playback, &first, &second});
    Views()->SaveMainViewState();
    Views()->NotifyWindowsRestored("MainViewPlugin");
    // Both live view plug-ins write the same name into the log, so it is the length of the list
    // that shows that just one of them was called. The comparison covers the order of the two
    // calls as well.
    EXPECT_EQ((CallLog{"MainViewPlugin.SaveState", "MainViewPlugin.OnWindowsRestored"}), m_log);
    m_log.clear();
    Views()->NotifyWindowsRestoredAll();
    // The call for all reaches the three plug-ins, including the second one of the same name that
    // the call by name leaves out.
    EXPECT_EQ(3u, m_log.size());

    CFakeAppPlugin noProvider(m_log, "MainViewPlugin", false);
    // The plug-in called first is now second in the list. It could save its state, but the search
    // stops at the first match by name and does not go on to the next.
    UsePlugins({&noProvider, &first});
    m_log.clear();
    Views()->SaveMainViewState();
    EXPECT_TRUE(m_log.empty()) << "the first plug-in of the name has no provider: nothing";
}

TEST_F(ViewRegistryTest, ShowViewRunsADialogOnTheMainWindowAndAnnouncesOthersToTheirHost)
{
    CFakeAppPlugin plugin(m_log, "ToolPlugin");
    // The two fakes stand for the two ways of showing a view: this one is run as a dialog, while
    // the page has to be taken in by a host window.
    CFakeView dialog(m_log, "SystemOption");
    CFakePageView page(m_log, "Map");
    plugin.provider.mainView = &dialog;
    UsePlugins({&plugin});
    QWidget main;
    CMainWindowManager::Instance()->SetMainWindow(&main);

    CMainWindowManager::Instance()->ShowView("SystemOption", "ToolPlugin");
    EXPECT_EQ(1u, Count(m_log, "SystemOption.Exec"));
    EXPECT_EQ(&main, dialog.execParent);

    // A view that is no dialog, and no host: nothing.
    plugin.provider.mainView = &page;
    CMainWindowManager::Instance()->ShowView("Map", "ToolPlugin");
    // The view is fetched and initialised even though no window can take it; the request then ends
    // quietly.
    EXPECT_EQ(1u, Count(m_log, "Map.Init"));

    // With a host registered, the request goes to the host that holds the
    // pair, else to the first host.
    CHostWindow first, holder;
    CClientRestoreManager::Instance()->AddWriter(&first, &first);
    CClientRestoreManager::Instance()->AddWriter(&holder, &holder);
    CMainWindowManager::Instance()->ShowView("Map", "ToolPlugin");
    // No host holds the pair yet, so the request falls to the host that was registered first.
    EXPECT_EQ(QStringList{"Map/ToolPlugin"}, first.requests);
    // After the move the second host holds the pair, and the same request goes there although
    // another host comes before it in the list.
    CClientRestoreManager::Instance()->MovePairTo(&holder, 0, "Map", "ToolPlugin");
    CMainWindowManager::Instance()->ShowView("Map", "ToolPlugin");
    EXPECT_EQ(QStringList{"Map/ToolPlugin"}, holder.requests);
    // The hosts are local variables, so their records are removed before they are destroyed;
    // otherwise the manager would keep pointers to dead windows for the next test.
    CClientRestoreManager::Instance()->RemoveWriter(&first);
    CClientRestoreManager::Instance()->RemoveWriter(&holder);
}

TEST_F(ViewRegistryTest, EachAuxiliaryScreenRequestOpensANewWindowForAFurtherView)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    live.provider.furtherNames = {"SecondLiveView", "ThirdLiveView"};
    UsePlugins({&live});
    QWidget main;
    CMainWindowManager::Instance()->SetMainWindow(&main);

    CMainWindowManager::Instance()->ShowAuxiliaryView("MainViewPlugin", true);
    CMainWindowManager::Instance()->ShowAuxiliaryView("MainViewPlugin", true);
    // Each request asks with an empty name, so the provider is asked twice and hands out its next
    // further view. The windows are therefore filled with two views and not twice with the same
    // one.
    EXPECT_EQ(2u, Count(m_log, "MainViewPlugin.CreateView()"));
    EXPECT_EQ((QStringList{"SecondLiveView", "ThirdLiveView"}), CClientRestoreManager::Instance()->GetWindowFrameIDs());
    const QList<CAuxiliaryWin *> windows = main.findChildren<CAuxiliaryWin *>();
    ASSERT_EQ(2, windows.size());
    for (CAuxiliaryWin *window : windows) {
        SCOPED_TRACE(window->GetFrameID().toStdString());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ("MainViewPlugin", window->GetPluginPID());
        // The window shows the very widget that the view made, not a copy or a wrapper around it.
        EXPECT_EQ(live.provider.View(window->GetFrameID().toStdString())->widget.data(), window->GetContent());
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        // The number in the caption is derived from the frame name: "ThirdLiveView" gives "Main
        // View ( 3 )" and "SecondLiveView" gives "Main View ( 2 )".
        const int number = window->GetFrameID() == "ThirdLiveView" ? 3 : 2;
        EXPECT_EQ(QStringLiteral("Main View ( %1 )").arg(number), window->findChild<QLabel *>("m_AuxiScreenNum")->text());
    }
}

TEST_F(ViewRegistryTest, ADisabledOrWidgetlessViewOpensNoWindowAtAll)
{
    // Each case breaks one condition and meets the other, so a window that appears shows which of
    // the two was not checked.
    const struct
    {
        bool withWidget;
        bool enabled;
    } cases[] = {{false, true}, {true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.withWidget ? "not enabled" : "no widget");
        CFakeAppPlugin live(m_log, "MainViewPlugin");
        live.provider.furtherNames = {"SecondLiveView"};
        live.provider.onCreate = [&c](CFakeView &view) {
            view.withWidget = c.withWidget;
            view.enabled = c.enabled;
        };
        UsePlugins({&live});
        QWidget main;
        CMainWindowManager::Instance()->SetMainWindow(&main);
        CMainWindowManager::Instance()->ShowAuxiliaryView("MainViewPlugin", true);
        // The view has been created by then, so the request is turned down after looking at the
        // view itself and not because nothing was found.
        EXPECT_EQ(1u, Count(m_log, "MainViewPlugin.CreateView()"));
        EXPECT_TRUE(main.findChildren<CAuxiliaryWin *>().isEmpty()) << "not even a hidden one";
        EXPECT_TRUE(CClientRestoreManager::Instance()->GetWindowFrameIDs().isEmpty());
        m_log.clear();
        // Drops the registry while the plug-in of this round still exists. The next round needs an
        // empty one, since its view has the same name and must be created again to be counted.
        CViewStoregeManager::DestroyInstanceForTest();
    }
}

TEST_F(ViewRegistryTest, WithoutADesktopTheWindowOpensNextToThePointer)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    live.provider.furtherNames = {"SecondLiveView", "ThirdLiveView"};
    UsePlugins({&live});
    QWidget main;
    CMainWindowManager::Instance()->SetMainWindow(&main);
    QCursor::setPos(300, 200);
    // Pretends that no desktop is available for this one request. It is switched back right
    // afterwards, because the setting is global and the second request below needs a desktop
    // again.
    Widgetry::SetAvailableDesktopForTest(false);
    CMainWindowManager::Instance()->ShowAuxiliaryView("MainViewPlugin", true);
    Widgetry::SetAvailableDesktopForTest(true);
    const QList<CAuxiliaryWin *> windows = main.findChildren<CAuxiliaryWin *>();
    ASSERT_EQ(1, windows.size());
    // The window opens one pixel up and left of the pointer: 300 - 1 and 200 - 1.
    EXPECT_EQ(QPoint(299, 199), windows[0]->pos());

    CMainWindowManager::Instance()->ShowAuxiliaryView("MainViewPlugin", true);
    CAuxiliaryWin *centred = nullptr;
    // Two windows exist now, so the new one is picked by its frame name and not by its place in
    // the list.
    for (CAuxiliaryWin *window : main.findChildren<CAuxiliaryWin *>())
        if (window->GetFrameID() == "ThirdLiveView")
            centred = window;
    ASSERT_NE(nullptr, centred);
    EXPECT_NE(QPoint(299, 199), centred->pos()) << "with a desktop the window is centred";
}

TEST(AuxiliaryWinNumberTest, FrameIDsGiveTheirWindowNumbers)
{
    // Three names are known, and they must match exactly. Everything else gives 2: lower case, an
    // empty name, and "LiveView5", whose digit is not read.
    const struct
    {
        const char *frameID;
        int number;
    } cases[] = {{"SecondLiveView", 2}, {"ThirdLiveView", 3}, {"FourthLiveView", 4}, {"thirdliveview", 2}, {"", 2},
                 {"LiveView5", 2}};
    for (const auto &c : cases)
        EXPECT_EQ(c.number, CAuxiliaryWin::GetScreenIndex(c.frameID)) << c.frameID;
}

using AuxiliaryWinTest = ShellTest;

TEST_F(AuxiliaryWinTest, ClosingABusyViewAsksAndOnlyYesStopsItAndCloses)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    live.provider.furtherNames = {"SecondLiveView"};
    UsePlugins({&live});
    QWidget main;
    CMainWindowManager::Instance()->SetMainWindow(&main);
    CMainWindowManager::Instance()->ShowAuxiliaryView("MainViewPlugin", true);
    QPointer<CAuxiliaryWin> window = main.findChild<CAuxiliaryWin *>();
    ASSERT_FALSE(window.isNull());
    CFakeView *view = live.provider.View("SecondLiveView");
    // A busy view is what brings up the question when its window is closed.
    view->busy = true;
    QPointer<QWidget> widget = view->widget;

    m_answer = 0;
    window->findChild<QToolButton *>("m_pMainDialogCloseBtn")->click();
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_EQ("SecondLiveView records. Stop it now?", m_messages[0].strText);
    EXPECT_TRUE(m_messages[0].bQuestion);
    // The deferred deletes are run here too, so that a window merely waiting for its deletion
    // would not pass as still open.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull()) << "the window stays open";
    EXPECT_TRUE(view->busy);
    // After the refusal the widget must still sit in the window: asking comes before anything is
    // detached.
    EXPECT_EQ(window.data(), widget->window());

    m_answer = 1;
    window->findChild<QToolButton *>("m_pMainDialogCloseBtn")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "the window deleted itself";
    ASSERT_FALSE(widget.isNull()) << "the view's widget survives";
    // The widget has no parent any more. This is why it outlives the window: Qt deletes the
    // children that are still attached when their parent goes.
    EXPECT_EQ(nullptr, widget->parent());
    EXPECT_FALSE(view->busy);
    EXPECT_EQ(1u, Count(m_log, "SecondLiveView.StopWork"));
    EXPECT_EQ(1u, Count(m_log, "SecondLiveView.OnDetached"));
    EXPECT_TRUE(CClientRestoreManager::Instance()->GetWindowFrameIDs().isEmpty());
    // Closing takes the window out of the manager's records, and saving writes those records, so
    // the layout text shows that the window will not come back at the next start.
    ASSERT_TRUE(CClientRestoreManager::Instance()->Save());
    EXPECT_EQ(std::string::npos, LayoutText().find("SecondLiveView")) << "the next save leaves it out";
}

// No plug-in is set up here, so the frame and plug-in names lead to no view that could be asked or
// stopped. Closing has to work without one and must still let go of the widget.
TEST_F(AuxiliaryWinTest, AWindowWhoseViewIsGoneClosesAndKeepsTheWidgetOut)
{
    QWidget main;
    QPointer<QWidget> content = new QWidget;
    auto *window = new CAuxiliaryWin(&main, Qt::Dialog | Qt::FramelessWindowHint);
    window->SetContent(content, "SecondLiveView");
    window->SetFrameID("SecondLiveView");
    window->SetPluginPID("MainViewPlugin");
    CClientRestoreManager::Instance()->AddWindow(window);
    QPointer<CAuxiliaryWin> guard = window;
    window->OnClose();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    ASSERT_FALSE(content.isNull());
    EXPECT_EQ(nullptr, content->parent());
    // With the window gone and no parent left, the widget belongs to the test, which has to delete
    // it.
    delete content.data();
}

TEST_F(AuxiliaryWinTest, AViewRequestIsConsumedAndChangesNothing)
{
    QWidget main;
    // The window lives on the stack and, as checked below, deletes itself on closing, so this test
    // must not close it.
    CAuxiliaryWin window(&main, Qt::Dialog | Qt::FramelessWindowHint);
    QWidget content;
    window.SetContent(&content, "ThirdLiveView");
    window.SetFrameID("ThirdLiveView");
    std::unique_ptr<QEvent> request(CreateViewRequestEvent("Other", "MainViewPlugin"));
    EXPECT_TRUE(QApplication::sendEvent(&window, request.get()));
    QEvent restored(static_cast<QEvent::Type>(kWindowsRestoredEventType));
    EXPECT_TRUE(QApplication::sendEvent(&window, &restored));
    // The request named another view, but being consumed does not mean being carried out: the
    // frame name, the content and the size all stay as they were.
    EXPECT_EQ("ThirdLiveView", window.GetFrameID());
    EXPECT_EQ(&content, window.GetContent());
    EXPECT_EQ(QSize(1024, 768), window.size());
    EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));
    // The content was declared after the window and is destroyed before it, so it is taken out
    // first and the window does not keep a pointer to a dead widget.
    window.DetachContent();
}

} // namespace test
} // namespace Talvix
