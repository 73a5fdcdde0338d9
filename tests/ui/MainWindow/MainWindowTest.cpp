// The main window with the stand-in plug-ins: pages, tabs by skin and
// language, the size button and title, the password menu and automatic
// login, the lock, the camera rename, the layout at start and at quit, and
// the quit flow.
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPluginLoader>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "AuxiliaryWin.h"
#include "CfgTopWidget.h"
#include "BaseDBConn.h"
#include "Camera.h"
#include "ClientPasswordStore.h"
#include "ClientRestoreManager.h"
#include "DeviceWizzard.h"
#include "EventBound.h"
#include "MainMenus.h"
#include "FakeManagerPlugin.h"
#include "FirstLoginTipWidget.h"
#include "LockWidget.h"
#include "LogWidget.h"
#include "MainWindow.h"
#include "MainWindowManager.h"
#include "MainWindowSeams.h"
#include "ModifyCameraDlg.h"
#include "NLAccountLogin.h"
#include "PasswordHash.h"
#include "QuitDialog.h"
#include "ResolutionMenu.h"
#include "ScreenGeometry.h"
#include "SectionsInReach.h"
#include "ShellFixture.h"
#include "ViewStoregeManager.h"
#include "SystemManager.h"
#include "DeviceAndSystemMgr.h"
#include "SystemOptionWidget.h"
#include "SyncTimeSeam.h"
#include "AppPluginList.h"
#include "ClientRestoreManager.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/FancyTitle.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WidgetMaximizeManager.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace Talvix {
namespace test {

namespace {

talvix::IClientAppPluginAPI *LoadPlugin(const char *file)
{
    QPluginLoader loader(QStringLiteral(TALVIX_PROGRAM_DIR "plugins/") + QLatin1String(file));
    return qobject_cast<talvix::IClientAppPluginAPI *>(loader.instance());
}

ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

template <class T> T *Child(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QLatin1String(name));
    EXPECT_NE(nullptr, child) << name;
    return child;
}

// Runs action on the next turn of the event loop: it answers the popup that
// the call under test opens.
void Answer(std::function<void()> action)
{
    QTimer::singleShot(0, std::move(action));
}

// Answers the modal window of that class once it runs (for a few seconds
// at most: then the test fails).
template <class T> void AnswerModal(const std::function<void(T *)> &action, int tries = 500)
{
    QTimer::singleShot(10, [action, tries] {
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget()))
            action(window);
        else if (tries > 0)
            AnswerModal<T>(action, tries - 1);
        else
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className();
    });
}

} // namespace

class MainWindowTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(CClientPasswordStore::SetHashIterations(1000));
        CClientPasswordStore store;
        ASSERT_TRUE(store.CreatePassword("Abcdef12#", false));
        m_live = LoadPlugin("libMainViewPlugin.so");
        m_playback = LoadPlugin("libPlaybackPlugin.so");
        ASSERT_NE(nullptr, m_live);
        ASSERT_NE(nullptr, m_playback);
        for (talvix::IClientAppPluginAPI *plugin : {m_live, m_playback})
            ASSERT_TRUE(plugin->Init());
        UsePlugins({m_live, m_playback});
        m_controller = ViewBroker::CPublicClientController::CreateInstance();
        CallRecorder::Clear();
    }

    void TearDown() override
    {
        delete m_window;
        for (talvix::IClientAppPluginAPI *plugin : {m_live, m_playback})
            if (plugin != nullptr)
                plugin->Uninit();
        SetFirstLoginTipFactoryForTest(nullptr);
        SetModifyCameraDialogRunnerForTest(nullptr);
        SetEntityCameraFinderForTest(nullptr);
        CMainWindow::SetStateSaveIntervalForTest(0);
        Widgetry::CWidgetMaximizeManager::SetWidgetMaximizeMode(0);
        ViewBroker::CPublicClientController::DeleteInstance();
        Zezoz::CSingleton<talvix::CSystemManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
        Zezoz::CSingleton<talvix::CSystemDBConn>::DestroyInstanceForTest();
        Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::DestroyInstanceForTest();
        CClientPasswordStore::SetHashIterations(PasswordHash::kDefaultIterations);
        ShellTest::TearDown();
    }

    // The settings object, loaded from "System", with automatic login as given.
    talvix::CSystemConfig *UseSettings(bool autoLogin)
    {
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
        talvix::CSystemManager *manager = Zezoz::CSingleton<talvix::CSystemManager>::Instance();
        manager->Load();
        manager->GetSystemConfig()->SetEnableAutoLogin(autoLogin);
        manager->GetSystemConfig()->Save();
        return manager->GetSystemConfig();
    }

    // "Setup.xml" with these items, loaded.
    void UseConfig(const std::string &items)
    {
        std::ofstream(m_folder.Dir() + "Setup.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ClientConfig Version=\"2.7.0.1\">" << items
            << "</ClientConfig>\n";
        ASSERT_TRUE(Config()->LoadConfigXml(QString::fromStdString(m_folder.Dir() + "Setup.xml")));
    }

    // The window's close asks the application to quit, queued. Tests run no
    // main loop for it to end; taken later, it would end the next nested
    // loop (a menu's, a dialog's) at once, in whatever test runs then.
    static void DropQueuedQuit()
    {
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    // What a next run would start from: no window, fresh registries and
    // configuration (the plug-ins and the files stay).
    void Restart()
    {
        delete m_window;
        m_window = nullptr;
        Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::DestroyInstanceForTest();
        CViewStoregeManager::DestroyInstanceForTest();
        CClientRestoreManager::DestroyInstanceForTest();
    }

    CMainWindow *Make()
    {
        m_window = new CMainWindow;
        m_window->show();
        m_window->RestoreWindows();
        return m_window;
    }

    QStackedWidget *Stack() { return Child<QStackedWidget>(m_window, "stackedWidget"); }

    std::string ReadSystem(const char *sql)
    {
        TableStore::CSQRuda3Recordset rs;
        Zezoz::CSingleton<talvix::CSystemDBConn>::Instance()->Execute(sql, rs);
        return rs.IsEOF() ? std::string("none") : rs.GetString(0);
    }

    // Opens the password menu, answers with its entry texts and triggers the
    // entry of that text (none: closes it).
    QStringList UsePasswordMenu(const QString &entry)
    {
        QStringList texts;
        Answer([&texts, entry] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu == nullptr)
                return;
            for (QAction *action : menu->actions()) {
                texts << action->text();
                if (action->text() == entry)
                    action->trigger();
            }
            menu->hide();
        });
        Child<QToolButton>(m_window, "m_PasswordBtn")->click();
        return texts;
    }

    std::vector<std::string> Notices()
    {
        std::vector<std::string> notices;
        for (const std::string &call : CallRecorder::Texts("Widgetry"))
            if (call.find("CInformationDlg::ShowInformationAtScreenRightBottom") != std::string::npos)
                notices.push_back(call.substr(call.find('(')));
        return notices;
    }

    size_t Recorded(const std::string &component, const std::string &call)
    {
        const std::vector<std::string> calls = CallRecorder::Texts(component);
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), component + " " + call));
    }

    // The window lies within the screen, and so does every control of its
    // title strip that shows (at least that many), whole and not cut by the
    // strip.
    void ExpectTitleStripOnScreen(const QRect &screen, const std::string &when, int least = 10)
    {
        EXPECT_TRUE(screen.contains(m_window->frameGeometry()))
            << when << ": the window at " << m_window->x() << "," << m_window->y() << " " << m_window->width() << "x"
            << m_window->height();
        auto *strip = Child<QWidget>(m_window, "m_pTitleWidget");
        int controls = 0;
        for (QAbstractButton *control : strip->findChildren<QAbstractButton *>()) {
            if (!control->isVisible())
                continue;
            ++controls;
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            EXPECT_TRUE(screen.contains(at))
                << when << ": " << control->objectName().toStdString() << " at " << at.x() << ".." << at.right();
            // Nothing of it drawn over by a neighbour or cut by its frame.
            const QRect inStrip(control->mapTo(strip, QPoint(0, 0)), control->size());
            EXPECT_TRUE(strip->rect().contains(inStrip)) << when << ": " << control->objectName().toStdString();
        }
        EXPECT_GE(controls, least) << when;
    }

    talvix::IClientAppPluginAPI *m_live = nullptr;
    talvix::IClientAppPluginAPI *m_playback = nullptr;
    ViewBroker::CPublicClientController *m_controller = nullptr;
    CMainWindow *m_window = nullptr;
};

TEST_F(MainWindowTest, BuildsTheTwoPagesInOrderAndRegistersItself)
{
    Make();
    EXPECT_EQ((QStringList{"PrimaryLiveView", "Playback"}), m_window->GetPageViewNames());
    ASSERT_EQ(2, Stack()->count());
    EXPECT_EQ(m_live->GetViewProvider()->GetMainView()->GetWidget(), Stack()->widget(0));
    EXPECT_EQ(m_playback->GetViewProvider()->GetMainView()->GetWidget(), Stack()->widget(1));
    EXPECT_EQ(0, Stack()->currentIndex());
    EXPECT_EQ("TalvixRuda", m_window->windowTitle());
    EXPECT_TRUE(m_window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(m_window, CMainWindowManager::Instance()->GetMainWindow());
    EXPECT_EQ(m_window, m_controller->GetMainWindowPtr());
    // The cloud button is named after the account's state; nobody is logged in.
    EXPECT_EQ("Duzed E2R", Child<QToolButton>(m_window, "m_pNLBtn_NotLogin")->toolTip());
    EXPECT_NE(nullptr, m_window->findChild<Talvix::CNLAccountLogin *>());
    EXPECT_EQ("Lock", Child<QToolButton>(m_window, "m_LockBtn")->toolTip());
    QMenu *menu = Child<QToolButton>(m_window, "m_MenuBtn")->menu();
    ASSERT_NE(nullptr, menu);
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(QStringList({"&File", "&System", "&View", "&Tools", "&Help", "-", "Auxiliary Screen"}), entries);
    EXPECT_EQ(1u, Recorded("MainViewPlugin", "IAbstractWidget::Init(\"PrimaryLiveView\")"));
    EXPECT_EQ(1u, Recorded("MainViewPlugin", "IPluginViewProvider::OnWindowsRestored()"));

    auto *download = Child<QFrame>(m_window, "m_pDownLoadFrame");
    EXPECT_FALSE(download->isVisible());
    emit m_controller->SignalDownloadingChanged(true);
    EXPECT_TRUE(download->isVisible());
    emit m_controller->SignalDownloadingChanged(false);
    EXPECT_FALSE(download->isVisible());

    // No layout file: 1024 x 768 centred on screen 0, the live view.
    EXPECT_EQ(QRect(448, 156, 1024, 768), m_window->geometry());
    QPointer<QWidget> page = Stack()->widget(0);
    delete m_window;
    m_window = nullptr;
    EXPECT_EQ(nullptr, CMainWindowManager::Instance()->GetMainWindow());
    ASSERT_FALSE(page.isNull()) << "the pages' widgets outlive the window";
    EXPECT_EQ(nullptr, page->parent());
}

TEST_F(MainWindowTest, WithoutAPlugInOrItsViewThePagesThatNeedItAreLeftOut)
{
    CFakeAppPlugin fakeLive(m_log, "MainViewPlugin");
    CFakeView disabled(m_log, "PrimaryLiveView");
    disabled.enabled = false;
    fakeLive.provider.mainView = &disabled;
    CFakeAppPlugin providerless(m_log, "PlaybackPlugin", false);
    const struct
    {
        const char *name;
        std::vector<talvix::IClientAppPluginAPI *> plugins;
        QStringList pages;
    } cases[] = {
        {"no live-view plug-in", {m_playback}, {}},
        {"a live view not enabled", {&fakeLive, m_playback}, {}},
        {"no playback plug-in", {m_live}, {"PrimaryLiveView"}},
        {"a playback plug-in without provider", {m_live, &providerless}, {"PrimaryLiveView"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UsePlugins(c.plugins);
        Widgetry::CWidgetMaximizeManager::SetWidgetMaximizeMode(7);
        UseSettings(false);
        Make();
        EXPECT_EQ(c.pages, m_window->GetPageViewNames());
        EXPECT_EQ(c.pages.size(), Stack()->count());
        EXPECT_EQ(c.pages.isEmpty(), Widgetry::CWidgetMaximizeManager::GetWidgetMaximizeMode() == 7)
            << "the maximise mode is set only with pages";
        Child<QToolButton>(m_window, "m_DeviceMgrBtn")->click();
        EXPECT_EQ(c.pages.isEmpty() ? -1 : 0, Stack()->currentIndex()) << "a tab of a missing page selects nothing";
        // The quit completes whatever is missing.
        m_window->QuitConfirmed();
        DropQueuedQuit();
        EXPECT_FALSE(m_window->isVisible());
        Restart();
    }
}

TEST_F(MainWindowTest, TabsSelectTheirPagesAndTakeTheSkinsSheets)
{
    const struct
    {
        const char *name;
        std::string items;
        bool styled;
        const char *accent;
        const char *menuPressed;
    } cases[] = {
        {"no skin item", "", true, "112, 0, 0", "MenuTabcli.png"},
        {"BlackRedSkin", "<Skin><Value>BlackRedSkin</Value></Skin>", true, "112, 0, 0", "MenuTabcli.png"},
        {"GreyRedSkin", "<Skin><Value>GreyRedSkin</Value></Skin>", true, "104, 103, 104", "MenuTabnor.png"},
        {"another skin", "<Skin><Value>BlueSkin</Value></Skin>", false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.items.empty()) {
            ASSERT_NO_FATAL_FAILURE(UseConfig(c.items));
        }
        Make();
        const char *tabs[] = {"m_PreViewBtn", "m_PlayBackBtn", "m_DeviceMgrBtn"};
        const QImage liveIcon = Child<QToolButton>(m_window, "m_PreViewBtn")->icon().pixmap(24, 24).toImage();
        Child<QToolButton>(m_window, "m_PlayBackBtn")->click();
        EXPECT_EQ(1, Stack()->currentIndex());
        EXPECT_EQ(liveIcon, Child<QToolButton>(m_window, "m_PreViewBtn")->icon().pixmap(24, 24).toImage())
            << "the icons stay";
        EXPECT_FALSE(Child<QToolButton>(m_window, "m_PlayBackBtn")->icon().isNull());
        for (const char *tab : tabs) {
            const QString sheet = Child<QToolButton>(m_window, tab)->styleSheet();
            if (!c.styled) {
                EXPECT_TRUE(sheet.isEmpty()) << tab;
                continue;
            }
            const bool selected = std::string(tab) == "m_PlayBackBtn";
            EXPECT_EQ(selected, !sheet.contains(":hover")) << tab << ": " << sheet.toStdString();
            EXPECT_TRUE(sheet.contains(QStringLiteral("QToolButton#%1{").arg(tab))) << sheet.toStdString();
            EXPECT_TRUE(sheet.contains(QStringLiteral("background-color: rgb(%1);").arg(c.accent))) << sheet.toStdString();
            if (!selected) {
                EXPECT_TRUE(sheet.contains(QStringLiteral("QToolButton:hover#%1{").arg(tab))) << sheet.toStdString();
            }
        }
        if (c.styled && std::string(c.name) == "BlackRedSkin") {
            EXPECT_EQ("QToolButton#m_PlayBackBtn{padding-left:5px; font: 14px;color: rgb(255, 255, 255);border:2px solid  "
                      "rgb(112, 0, 0); background-color: rgb(112, 0, 0);}QToolButton:focus#m_PlayBackBtn{border-color: "
                      "white;}",
                      Child<QToolButton>(m_window, "m_PlayBackBtn")->styleSheet());
            EXPECT_EQ("QToolButton#m_PreViewBtn{ padding-left:12px; color: rgb(204, 204, 204);font: 14px;border-image:"
                      "transparent;border:2px solid transparent;}QToolButton:hover#m_PreViewBtn{padding-left:12px;font: "
                      "14px;color: rgb(255, 255, 255);border:2px solid  rgb(112, 0, 0); background-color: rgb(112, 0, "
                      "0);}QToolButton:focus#m_PreViewBtn{border-color: white;}",
                      Child<QToolButton>(m_window, "m_PreViewBtn")->styleSheet());
        }
        const QString menuSheet = Child<QToolButton>(m_window, "m_MenuBtn")->styleSheet();
        if (c.styled) {
            EXPECT_TRUE(menuSheet.contains(QLatin1String(c.menuPressed))) << menuSheet.toStdString();
        } else {
            EXPECT_TRUE(menuSheet.isEmpty()) << menuSheet.toStdString();
        }
        Child<QToolButton>(m_window, "m_PreViewBtn")->click();
        EXPECT_EQ(0, Stack()->currentIndex());
        Restart();
    }
}

TEST_F(MainWindowTest, EachTabIsAsWideAsItsTextNeedsAndTheTitleStripStillFits)
{
    for (int language : {0, 1, 19}) {
        SCOPED_TRACE(language);
        ASSERT_NO_FATAL_FAILURE(UseConfig("<Language><Value>" + std::to_string(language) + "</Value></Language>"));
        Make();
        for (int page : {0, 2}) {
            m_window->ShowRestoredPage(page);
            for (const char *name : {"m_PreViewBtn", "m_PlayBackBtn", "m_DeviceMgrBtn"}) {
                auto *tab = Child<QToolButton>(m_window, name);
                // What the tab draws its text in: a narrower tab elides it.
                const int text = QFontMetrics(tab->font()).horizontalAdvance(tab->text());
                EXPECT_GE(tab->width(), text + tab->iconSize().width()) << name << " on page " << page;
                EXPECT_GE(tab->width(), tab->sizeHint().width()) << name << " on page " << page;
                EXPECT_GE(tab->width(), 105) << name;
            }
        }
        EXPECT_LE(m_window->minimumSizeHint().width(), 1024) << "the title strip fits the smallest screen";
        Restart();
    }
}

TEST_F(MainWindowTest, ThePasswordMenuSwitchesAutomaticLoginInBothTablesWithItsNotice)
{
    UseSettings(false);
    Make();
    EXPECT_EQ((QStringList{"Modify Password", "Start automatic login"}), UsePasswordMenu("Start automatic login"));
    EXPECT_EQ("1", ReadSystem("SELECT AutoLogin FROM ClientPassword WHERE ID = 0"));
    EXPECT_EQ("1", ReadSystem("SELECT EnableAutoLogin FROM System"));
    EXPECT_TRUE(m_window->IsAutoLoginEnabled());
    EXPECT_EQ(nullptr, Child<QToolButton>(m_window, "m_PasswordBtn")->menu()) << "the menu is taken off again";

    EXPECT_EQ((QStringList{"Modify Password", "Cancel automatic login"}), UsePasswordMenu("Cancel automatic login"));
    EXPECT_EQ("0", ReadSystem("SELECT AutoLogin FROM ClientPassword WHERE ID = 0"));
    EXPECT_EQ("0", ReadSystem("SELECT EnableAutoLogin FROM System"));
    EXPECT_EQ((std::vector<std::string>{"(\"Start auto login successfully.\", \"CMainWindow\", false, false, false)",
                                        "(\"Cancel auto login successfully.\", \"CMainWindow\", false, false, false)"}),
              Notices());
    EXPECT_TRUE(m_window->ApplyAutoLogin(true)) << "the value read back";
    EXPECT_EQ("1", ReadSystem("SELECT EnableAutoLogin FROM System"));

    // The row is gone: the update writes nothing and says so.
    Zezoz::CSingleton<talvix::CSystemDBConn>::Instance()->Execute("DELETE FROM ClientPassword");
    CallRecorder::Clear();
    UsePasswordMenu("Cancel automatic login");
    EXPECT_EQ((std::vector<std::string>{"(\"Failed to cancel auto login.\", \"CMainWindow\", false, false, false)"}), Notices());
}

TEST_F(MainWindowTest, WithoutSettingsOnlyTheClientPasswordRowChanges)
{
    Make();
    EXPECT_FALSE(m_window->IsAutoLoginEnabled());
    EXPECT_FALSE(m_window->ApplyAutoLogin(true));
    EXPECT_EQ((QStringList{"Modify Password", "Start automatic login"}), UsePasswordMenu("Start automatic login"));
    EXPECT_EQ((QStringList{"Modify Password", "Start automatic login"}), UsePasswordMenu("Start automatic login"))
        << "without settings the menu always offers the start";
    EXPECT_EQ("1", ReadSystem("SELECT AutoLogin FROM ClientPassword WHERE ID = 0"));
    EXPECT_NE("1", ReadSystem("SELECT EnableAutoLogin FROM System"));
    EXPECT_EQ(2u, Notices().size());
    EXPECT_EQ("(\"Start auto login successfully.\", \"CMainWindow\", false, false, false)", Notices()[0]);
    emit m_controller->SignalPlayWindowScaleType(3); // no settings: nothing, and no crash
}

TEST_F(MainWindowTest, ModifyPasswordRunsOneDialogInItsPasswordMode)
{
    Make();
    for (int round = 0; round < 2; ++round) {
        bool seen = false;
        AnswerModal<CLogWidget>([&seen](CLogWidget *dialog) {
            seen = dialog->GetLogMode() == CLogWidget::kModifyPassword;
            dialog->reject();
        });
        UsePasswordMenu("Modify Password");
        EXPECT_TRUE(seen) << round;
    }
    EXPECT_EQ(1, m_window->findChildren<CLogWidget *>().size());
}

TEST_F(MainWindowTest, TheLockHidesTheTitleFramesUntilItEndsAccepted)
{
    Make();
    bool hiddenWhileLocked = false;
    AnswerModal<CLockWidget>([this, &hiddenWhileLocked](CLockWidget *lock) {
        hiddenWhileLocked = !m_window->findChild<QFrame *>("m_PreviewFrame")->isVisible() &&
                            !m_window->findChild<QFrame *>("m_CloseFrame")->isVisible();
        lock->accept();
    });
    Child<QToolButton>(m_window, "m_LockBtn")->click();
    EXPECT_TRUE(hiddenWhileLocked);
    EXPECT_TRUE(Child<QFrame>(m_window, "m_PreviewFrame")->isVisible());
    EXPECT_TRUE(Child<QFrame>(m_window, "m_IcomFrame")->isVisible());
}

TEST_F(MainWindowTest, ARenamedCameraEmitsItsGUIDThroughTheController)
{
    talvix::CameraRef camera(new talvix::CCamera(7, "Door", nullptr, 0, 0, 0, 0, 0, 0, 0, "channel-7", 0));
    int finds = 0;
    SetEntityCameraFinderForTest([&](talvix::ID id) {
        ++finds;
        return id == 7 ? camera : talvix::CameraRef();
    });
    QString shownName, title;
    int answer = 1;
    SetModifyCameraDialogRunnerForTest([&](const talvix::CameraRef &c, QWidget *parent, const QString &caption,
                                           const QString &name, QString &edited) {
        EXPECT_EQ(camera.get(), c.get());
        EXPECT_EQ(m_window, parent);
        title = caption;
        shownName = name;
        edited = "Front door";
        return answer;
    });
    Make();
    std::vector<std::pair<std::string, QString>> relayed;
    QObject::connect(m_controller, &ViewBroker::CPublicClientController::SignalChannelNameChanged, m_window,
                     [&relayed](const std::string &guid, const QString &name) { relayed.emplace_back(guid, name); });
    emit m_controller->SignalModifyCamera(7);
    EXPECT_EQ("Modify Camera", title);
    EXPECT_EQ("Door", shownName);
    ASSERT_EQ(1u, relayed.size());
    EXPECT_EQ("channel-7", relayed[0].first);
    EXPECT_EQ("Front door", relayed[0].second);
    EXPECT_EQ(2, finds) << "looked up again after the dialog";

    answer = 0;
    emit m_controller->SignalModifyCamera(7);
    emit m_controller->SignalModifyCamera(8);
    EXPECT_EQ(1u, relayed.size()) << "a cancelled dialog or an unknown camera: nothing";
}

TEST_F(MainWindowTest, TheCameraRequestOpensTheCameraDialogWithTheCamerasName)
{
    talvix::CameraRef camera(new talvix::CCamera(7, "Door", nullptr, 0, 0, 0, 0, 0, 0, 0, "channel-7", 0));
    SetEntityCameraFinderForTest([&](talvix::ID id) { return id == 7 ? camera : talvix::CameraRef(); });
    Make();
    std::vector<QString> relayed;
    QObject::connect(m_controller, &ViewBroker::CPublicClientController::SignalChannelNameChanged, m_window,
                     [&relayed](const std::string &, const QString &name) { relayed.push_back(name); });
    struct Case
    {
        bool accept;
        size_t relayed;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        QString title, name;
        AnswerModal<CModifyCameraDlg>([&](CModifyCameraDlg *dialog) {
            title = dialog->GetTitle();
            name = dialog->GetCameraName();
            dialog->findChild<QLineEdit *>("m_pEditName")->setText("  Front door ");
            // Accepted as the dialog's own OK does once it has saved.
            c.accept ? dialog->accept() : dialog->reject();
        });
        emit m_controller->SignalModifyCamera(7);
        EXPECT_EQ("Modify Camera", title);
        EXPECT_EQ("Door", name);
        ASSERT_EQ(c.relayed, relayed.size()) << "accepted: " << c.accept;
    }
    EXPECT_EQ("Front door", relayed[0]);
}

TEST_F(MainWindowTest, TheSizeButtonAfterAFullScreenRestoreGivesACentredNormalWindowThenToggles)
{
    WriteLayout("<ClientRestoreConfig><MainViews Screen=\"0\" WindowFullScreen=\"1\" X=\"0\" Y=\"0\" Width=\"1920\" "
                "Height=\"1080\" WidgetShow=\"1\"/></ClientRestoreConfig>");
    Make();
    EXPECT_TRUE(m_window->IsMaximized());
    EXPECT_EQ(1, Stack()->currentIndex());
    auto *size = Child<QToolButton>(m_window, "m_pMaxNormalSwitchBtn");
    EXPECT_TRUE(size->styleSheet().contains("Normal.png"));
    size->click();
    EXPECT_FALSE(m_window->IsMaximized());
    EXPECT_EQ(QRect((1920 - 1024) / 2, (1080 - 768) / 2, 1024, 768), m_window->geometry());
    EXPECT_TRUE(size->styleSheet().contains("FullScreen.png"));
    size->click();
    EXPECT_TRUE(m_window->IsMaximized()) << "later clicks toggle through the title";
    size->click();
    EXPECT_FALSE(m_window->IsMaximized());
    EXPECT_EQ(QSize(1024, 768), m_window->size());

    // A size the size menu has no entry for, smaller than the screen, marks
    // no entry.
    m_window->resize(1366, 700);
    emit Child<Widgetry::CFancyTitle>(m_window, "m_pTitleWidget")->SignalWndSizeStatusChanged();
    auto *menu = m_window->findChild<CResolutionMenu *>();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(nullptr, menu->GetCheckedAction());
}

TEST_F(MainWindowTest, TheSavedPageAndSizeComeBack)
{
    const struct
    {
        int widgetShow;
        int width, height;
        int index;
        QRect geometry;
    } cases[] = {
        {1, 1280, 1024, 1, QRect(30, 40, 1280, 1024)},
        {7, 1440, 900, 0, QRect(30, 40, 1440, 900)},
        // No entry of that size: the screen's size, moved onto the screen.
        {0, 1366, 700, 0, QRect(0, 0, 1920, 1080)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.widgetShow);
        WriteLayout("<ClientRestoreConfig><MainViews Screen=\"0\" WindowFullScreen=\"0\" X=\"30\" Y=\"40\" Width=\"" +
                    std::to_string(c.width) + "\" Height=\"" + std::to_string(c.height) + "\" WidgetShow=\"" +
                    std::to_string(c.widgetShow) + "\"/></ClientRestoreConfig>");
        Make();
        EXPECT_EQ(c.index, Stack()->currentIndex());
        EXPECT_EQ(c.geometry, m_window->geometry());
        Restart();
    }
}

// The View menu marks the size the window has, whatever gave it: a start
// after a close on a smaller screen (a saved size without an entry, the
// window then the screen's size), one saved larger than the screen, the
// screen changing under it, the size button both ways. "Maximize" marks a
// window maximised or covering its screen's available area (a panel's
// screen holds it lower than the screen); a size without an entry, smaller
// than that area, marks none.
TEST_F(MainWindowTest, TheViewMenuMarksTheSizeTheWindowHas)
{
    const std::unique_ptr<QObject> watch = KeepWindowsOnChangingScreens();
    const QRect screen(0, 0, 1280, 1024);
    const auto marked = [this] {
        auto *menu = m_window->findChild<CResolutionMenu *>();
        return menu != nullptr && menu->GetCheckedAction() != nullptr
                   ? menu->GetCheckedAction()->text().toStdString()
                   : std::string("none");
    };
    const struct
    {
        int width, height;
        QSize size;
        const char *mark;
    } restores[] = {
        {800, 600, QSize(1280, 1024), "1280*1024"},
        {1680, 1050, QSize(1280, 1024), "1280*1024"},
        {1024, 768, QSize(1024, 768), "1024*768"},
    };
    for (const auto &c : restores) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " saved");
        SetScreenGeometriesForTest({screen});
        WriteLayout("<ClientRestoreConfig><MainViews Screen=\"0\" WindowFullScreen=\"0\" X=\"0\" "
                    "Y=\"0\" Width=\"" +
                    std::to_string(c.width) + "\" Height=\"" + std::to_string(c.height) +
                    "\" WidgetShow=\"0\"/></ClientRestoreConfig>");
        Make();
        EXPECT_EQ(c.size, m_window->size());
        EXPECT_FALSE(m_window->IsMaximized());
        EXPECT_EQ(c.mark, marked());
        Restart();
    }

    Make();
    const struct
    {
        QRect screen;
        QSize size;
        const char *mark;
    } screens[] = {
        {QRect(0, 0, 1024, 768), QSize(1024, 768), "1024*768"},
        {QRect(0, 0, 800, 600), QSize(800, 600), "Maximize"},
    };
    for (const auto &c : screens) {
        SCOPED_TRACE(std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()) +
                     " screen");
        SetScreenGeometriesForTest({c.screen});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->size() == c.size; }, talvix::test::kEventBoundMs))
            << m_window->width() << "x" << m_window->height();
        EXPECT_EQ(c.mark, marked());
    }
    // Back on the larger screen the window keeps the 800x600 screen's height
    // (widened for its strip), its size button offering to maximise.
    SetScreenGeometriesForTest({screen});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->width() > 800; }, talvix::test::kEventBoundMs));
    EXPECT_EQ(QSize(1002, 600), m_window->size());
    EXPECT_FALSE(m_window->IsMaximized());
    EXPECT_EQ("none", marked());
    auto *size = Child<QToolButton>(m_window, "m_pMaxNormalSwitchBtn");
    size->click();
    EXPECT_TRUE(m_window->IsMaximized());
    EXPECT_EQ("Maximize", marked());
    size->click();
    EXPECT_FALSE(m_window->IsMaximized());
    EXPECT_EQ(QSize(1002, 600), m_window->size());
    EXPECT_EQ("none", marked());
    m_window->ShowNormal(1024, 768);
    EXPECT_EQ("1024*768", marked());
    size->click();
    EXPECT_TRUE(m_window->IsMaximized());
    EXPECT_EQ("Maximize", marked());
    size->click();
    EXPECT_EQ(QSize(1024, 768), m_window->size());
    EXPECT_EQ("1024*768", marked());

    // A panel on a 1024x768 screen: the window takes the 1024x740 it leaves.
    const QRect panelled(0, 0, 1024, 740);
    SetScreenGeometriesForTest({QRect(0, 0, 1024, 768)}, {panelled});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->geometry() == panelled; }, talvix::test::kEventBoundMs))
        << m_window->width() << "x" << m_window->height();
    EXPECT_FALSE(m_window->IsMaximized());
    EXPECT_EQ("Maximize", marked());
}

TEST_F(MainWindowTest, CancellingTheQuitSavesNothingAndConfirmingItReleasesSavesAndCloses)
{
    Make();
    QMenu *menu = Child<QToolButton>(m_window, "m_MenuBtn")->menu();
    menu->actions().last()->trigger(); // "Auxiliary Screen"
    const QStringList frames = CClientRestoreManager::Instance()->GetWindowFrameIDs();
    ASSERT_EQ(QStringList{"SecondLiveView"}, frames);
    QPointer<QWidget> auxiliaryView = m_live->GetViewProvider()->CreateView("SecondLiveView")->GetWidget();

    AnswerModal<talvix::CQuitDialog>([](talvix::CQuitDialog *dialog) {
        EXPECT_EQ(QSize(270, 183), dialog->size());
        dialog->GetCancelBtn()->click();
    });
    Child<QToolButton>(m_window, "m_pMainDialogCloseBtn")->click();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(LayoutPath()))) << "a cancelled quit saves nothing";
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(frames, CClientRestoreManager::Instance()->GetWindowFrameIDs());
    EXPECT_EQ(0u, Recorded("MainViewPlugin", "IAbstractWidget::Uninit(\"PrimaryLiveView\")"));

    Child<QToolButton>(m_window, "m_PlayBackBtn")->click();
    CallRecorder::Clear();
    AnswerModal<talvix::CQuitDialog>([](talvix::CQuitDialog *dialog) { dialog->GetConfirmBtn()->click(); });
    Child<QToolButton>(m_window, "m_pMainDialogCloseBtn")->click();
    DropQueuedQuit();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(m_window->isVisible());
    const std::vector<std::string> order = CallRecorder::Texts();
    const auto at = [&order](const std::string &call) {
        return std::find(order.begin(), order.end(), call) - order.begin();
    };
    const std::string saved = "MainViewPlugin IPluginViewProvider::SaveState()";
    const std::string live = "MainViewPlugin IAbstractWidget::Uninit(\"PrimaryLiveView\")";
    const std::string playback = "PlaybackPlugin IAbstractWidget::Uninit(\"Playback\")";
    const std::string alarms = "ViewBroker CPublicClientController::UninitAlarmListener()";
    ASSERT_LT(at(alarms), static_cast<long>(order.size())) << "the window's close stops the alarm listener";
    EXPECT_LT(at(saved), at(live));
    EXPECT_LT(at(live), at(playback));
    EXPECT_LT(at(playback), at(alarms));
    EXPECT_TRUE(CClientRestoreManager::Instance()->GetWindowFrameIDs().isEmpty());
    ASSERT_FALSE(auxiliaryView.isNull()) << "the auxiliary window's view survives its window";
    EXPECT_EQ(nullptr, auxiliaryView->parent());
    const std::string text = LayoutText();
    EXPECT_NE(std::string::npos, text.find("WidgetShow=\"1\"")) << text;
    EXPECT_NE(std::string::npos, text.find("FrameID=\"SecondLiveView\"")) << "saved before the windows closed";
}

TEST_F(MainWindowTest, ARoundTripOfTheMainViewAndTwoWindows)
{
    SetScreenGeometriesForTest({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    Make();
    QMenu *menu = Child<QToolButton>(m_window, "m_MenuBtn")->menu();
    menu->actions().last()->trigger();
    menu->actions().last()->trigger();
    const QList<CAuxiliaryWin *> windows = m_window->findChildren<CAuxiliaryWin *>();
    ASSERT_EQ(2, windows.size());
    for (CAuxiliaryWin *window : windows) {
        window->setFixedSize(1000, 600);
        window->move(window->GetFrameID() == "SecondLiveView" ? QPoint(2000, 30) : QPoint(100, 120));
    }
    Child<QToolButton>(m_window, "m_PlayBackBtn")->click();
    m_window->move(60, 70);
    m_window->QuitConfirmed();
    DropQueuedQuit();
    delete m_window;
    m_window = nullptr;

    // The next run: the plug-ins start again, the file is read anew.
    for (talvix::IClientAppPluginAPI *plugin : {m_live, m_playback}) {
        plugin->Uninit();
        ASSERT_TRUE(plugin->Init());
    }
    CViewStoregeManager::DestroyInstanceForTest();
    CClientRestoreManager::DestroyInstanceForTest();
    Make();
    EXPECT_EQ(1, Stack()->currentIndex());
    EXPECT_EQ(QPoint(60, 70), m_window->pos());
    EXPECT_EQ((QStringList{"SecondLiveView", "ThirdLiveView"}), CClientRestoreManager::Instance()->GetWindowFrameIDs());
    for (CAuxiliaryWin *window : m_window->findChildren<CAuxiliaryWin *>()) {
        SCOPED_TRACE(window->GetFrameID().toStdString());
        EXPECT_EQ(QSize(1000, 600), window->size());
        EXPECT_EQ(window->GetFrameID() == "SecondLiveView" ? QPoint(2000, 30) : QPoint(100, 120), window->pos());
        EXPECT_NE(nullptr, window->GetContent());
        EXPECT_EQ(m_live->GetViewProvider()->CreateView(window->GetFrameID().toStdString())->GetWidget(),
                  window->GetContent());
    }
}

TEST_F(MainWindowTest, ASavedWindowOfAViewShownAlreadyIsNotRestored)
{
    WriteLayout("<ClientRestoreConfig><Views Screen=\"0\" X=\"10\" Y=\"10\" Width=\"400\" Height=\"300\">"
                "<View FrameID=\"PrimaryLiveView\" PluginPID=\"MainViewPlugin\"/></Views>"
                "<Views Screen=\"0\" X=\"10\" Y=\"10\" Width=\"400\" Height=\"300\">"
                "<View FrameID=\"Gone\" PluginPID=\"MainViewPlugin\"/></Views></ClientRestoreConfig>");
    Make();
    EXPECT_EQ(m_live->GetViewProvider()->GetMainView()->GetWidget(), Stack()->widget(0)) << "the page keeps its view";
    EXPECT_EQ(QStringList{"Gone"}, CClientRestoreManager::Instance()->GetWindowFrameIDs());
}

TEST_F(MainWindowTest, AWindowRestoredNarrowerThanItsTitleKeepsItsButtons)
{
    const QRect screen(0, 0, 1024, 768);
    SetScreenGeometriesForTest({screen});
    WriteLayout("<ClientRestoreConfig><Views Screen=\"0\" X=\"20\" Y=\"30\" Width=\"600\" Height=\"120\">"
                "<View FrameID=\"SecondLiveView\" PluginPID=\"MainViewPlugin\"/></Views></ClientRestoreConfig>");
    Make();
    QCoreApplication::processEvents();
    const QList<CAuxiliaryWin *> windows = m_window->findChildren<CAuxiliaryWin *>();
    ASSERT_EQ(1, windows.size());
    CAuxiliaryWin *window = windows.front();
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    for (const char *name : {"m_LockBtn", "m_pMaxNormalBtn", "m_pMainDialogCloseBtn"}) {
        SCOPED_TRACE(name);
        auto *button = Child<QToolButton>(window, name);
        ASSERT_NE(nullptr, button);
        EXPECT_TRUE(button->isVisible());
        const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window->rect().contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x"
                                                 << at.height() << " in a window " << window->width() << " wide";
    }
}

// Saved half off the screen, or larger than it, a window (main or
// auxiliary) comes back within the screen with its name and buttons on it.
TEST_F(MainWindowTest, RestoredWindowsComeBackWithinTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    SetScreenGeometriesForTest({screen});
    const struct
    {
        int x, y, width, height;
        QRect auxiliary;
    } cases[] = {
        {-300, 40, 800, 500, QRect(0, 40, 800, 500)},
        {600, 500, 1680, 1050, screen},
        {100, 60, 1280, 1024, screen},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        const std::string place = "X=\"" + std::to_string(c.x) + "\" Y=\"" + std::to_string(c.y) + "\" Width=\"" +
                                  std::to_string(c.width) + "\" Height=\"" + std::to_string(c.height) + "\"";
        WriteLayout("<ClientRestoreConfig><MainViews Screen=\"0\" WindowFullScreen=\"0\" " + place +
                    " WidgetShow=\"0\"/><Views Screen=\"0\" " + place +
                    "><View FrameID=\"SecondLiveView\" PluginPID=\"MainViewPlugin\"/></Views></ClientRestoreConfig>");
        Make();
        QCoreApplication::processEvents();
        // No size of the menu, or one larger than the screen: the screen's.
        EXPECT_EQ(m_window->frameGeometry(), screen);
        const QList<CAuxiliaryWin *> windows = m_window->findChildren<CAuxiliaryWin *>();
        ASSERT_EQ(1, windows.size());
        CAuxiliaryWin *window = windows.front();
        // (Never narrower than its title strip.)
        EXPECT_EQ(window->frameGeometry(),
                  QRect(c.auxiliary.topLeft(), c.auxiliary.size().expandedTo(window->minimumSizeHint())));
        for (const char *name : {"m_Icon", "m_AuxiTitleNameLabel", "m_pMaxNormalBtn", "m_pMainDialogCloseBtn"}) {
            auto *part = Child<QWidget>(window, name);
            ASSERT_NE(nullptr, part);
            EXPECT_TRUE(screen.contains(QRect(part->mapToGlobal(QPoint(0, 0)), part->size()))) << name;
        }
        Restart();
    }
}

TEST_F(MainWindowTest, TheStateTimerSavesTheLayoutPeriodically)
{
    CMainWindow::SetStateSaveIntervalForTest(20);
    Make();
    AnswerModal<talvix::CQuitDialog>([](talvix::CQuitDialog *dialog) { dialog->GetCancelBtn()->click(); });
    Child<QToolButton>(m_window, "m_pMainDialogCloseBtn")->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return QFile::exists(QString::fromStdString(LayoutPath())); }, talvix::test::kEventBoundMs))
        << "a cancelled quit leaves the timer running";
    EXPECT_GE(Recorded("MainViewPlugin", "IPluginViewProvider::SaveState()"), 1u);
}

TEST_F(MainWindowTest, TheFirstLoginTipIsOfferedOnlyOnTheFirstLogin)
{
    int made = 0;
    SetFirstLoginTipFactoryForTest([&made](QWidget *parent) {
        ++made;
        return new QWidget(parent);
    });
    Make();
    EXPECT_TRUE(m_window->IsFirstLogin());
    EXPECT_EQ(1, made);
    QWidget *tip = m_window->findChild<QWidget *>("m_pGuideTip");
    ASSERT_NE(nullptr, tip);
    EXPECT_TRUE(tip->isVisible());
    auto *closeFrame = Child<QFrame>(m_window, "m_CloseFrame");
    EXPECT_EQ(closeFrame->mapTo(closeFrame->parentWidget(), QPoint(0, 0)) + QPoint(10, 27), tip->pos());
    m_window->ShowFirstLoginTipIfNeeded();
    EXPECT_EQ(1, made) << "made once";

    delete m_window;
    m_window = nullptr;
    CClientPasswordStore store;
    ASSERT_TRUE(store.RecordAutoLogin());
    CViewStoregeManager::DestroyInstanceForTest();
    Make();
    EXPECT_FALSE(m_window->IsFirstLogin());
    EXPECT_EQ(1, made);
}

} // namespace test
} // namespace Talvix

namespace Talvix {
namespace test {

TEST_F(MainWindowTest, TheHelpMenusDeviceWizzardEntryOpensTheWizardPage)
{
    Make();
    QAction *entry = nullptr;
    for (QAction *action : m_window->GetHelpMenu()->actions())
        if (action->text() == "DeviceWizzard")
            entry = action;
    ASSERT_NE(nullptr, entry);
    Stack()->setCurrentIndex(0);
    entry->trigger();
    EXPECT_NE(nullptr, qobject_cast<DeviceWizzard::CDeviceWizzard *>(Stack()->currentWidget()));
}

TEST_F(MainWindowTest, TheFirstLoginTipOpensTheWizardPageAndLeavingItRestoresThePage)
{
    Make();
    auto *tip = m_window->findChild<CFirstLoginTipWidgetForDeviceWizzard *>("m_pGuideTip");
    ASSERT_NE(nullptr, tip);
    Stack()->setCurrentIndex(1);
    const char *buttons[] = {"m_PreViewBtn", "m_PlayBackBtn", "m_DeviceMgrBtn", "m_pNLBtn_NotLogin",
                             "m_MenuBtn", "m_PasswordBtn"};
    tip->OnGotIt();
    auto *wizard = qobject_cast<DeviceWizzard::CDeviceWizzard *>(Stack()->currentWidget());
    ASSERT_NE(nullptr, wizard);
    EXPECT_EQ(Stack()->count(), 3);
    for (const char *name : buttons)
        EXPECT_TRUE(Child<QToolButton>(m_window, name)->isHidden()) << name;

    m_answer = 1;
    wizard->GetUiForTest()->ExitWizzardBtn->click();
    EXPECT_EQ(Stack()->currentIndex(), 1);
    for (const char *name : buttons)
        EXPECT_FALSE(Child<QToolButton>(m_window, name)->isHidden()) << name;

    // A second request shows the same wizard again.
    Stack()->setCurrentIndex(0);
    tip->OnGotIt();
    EXPECT_EQ(Stack()->currentWidget(), wizard);
    EXPECT_EQ(Stack()->count(), 3);
    wizard->GetUiForTest()->ExitWizzardBtn->click();
    EXPECT_EQ(Stack()->currentIndex(), 0);
    m_window->MoveWizzard();
    EXPECT_EQ(wizard->pos(), QPoint(200, 200));
}

TEST_F(MainWindowTest, TheManagementPageHoldsTheDevicePlugInsWidgetAndTheOptions)
{
    FakeManagerPlugin upgrade("FwAgentPlugin");
    FakeManagerPlugin device("DevicePlugin");
    SetManagerPluginsForTest({&upgrade, &device});
    UseSettings(false);
    Make();
    ASSERT_EQ(3, Stack()->count());
    CDeviceAndSystemMgr *page = m_window->GetManagementPage();
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(page, Stack()->widget(2));
    EXPECT_TRUE(upgrade.m_widget.isNull()) << "only the first \"DevicePlugin\" is asked";
    Child<QToolButton>(m_window, "m_DeviceMgrBtn")->click();
    EXPECT_EQ(2, Stack()->currentIndex());
    ASSERT_FALSE(device.m_widget.isNull());
    EXPECT_TRUE(device.m_widget->isVisible());
    page->GetForm().m_SystemMgrWidgetBtn->click();
    EXPECT_TRUE(m_window->GetOptionsWidget()->isVisible());
    EXPECT_FALSE(device.m_widget->isVisible());

    // The menus reach the options without saving there.
    UsePasswordMenu("Start automatic login");
    EXPECT_TRUE(m_window->GetOptionsWidget()->GetForm().m_pChkAutoLogin->isChecked());
    emit m_controller->SignalPlayWindowScaleType(2);
    EXPECT_EQ(2, m_window->GetOptionsWidget()->GetForm().m_pCmbDisplayScale->currentIndex());

    // The system page comes back with the layout.
    m_window->CollectRestoreState();
    CClientRestoreManager::Instance()->Save();
    Restart();
    Make();
    EXPECT_EQ(2, Stack()->currentIndex());
    EXPECT_EQ(3, m_window->GetManagementPage()->GetCurrentPage());
    delete m_window;
    m_window = nullptr;
    EXPECT_FALSE(device.m_widget.isNull()) << "the plug-in's widget is not deleted with the window";
}

// Once the window is up, the start runs what each view starts on its own:
// each registered entry once (the plug-ins' views are filed again by the
// GUI initialisation's registration), and the options' entry starts the
// daily clock synchronisation where it is on, registered or not.
TEST_F(MainWindowTest, TheStartUpActionsRunOnceEachAndStartTheDailySyncWhereItIsOn)
{
    static int starts = 0;
    starts = 0;
    SyncTimeSeam::Connect([] { ++starts; }, [] {});
    talvix::CSystemConfig *settings = UseSettings(false);
    Make();
    CViewStoregeManager *views = CViewStoregeManager::Instance();
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered);
        if (registered)
            views->RegisterBuiltInViews();
        for (const bool on : {false, true}) {
            settings->SetEnableAutoSyncTime(on);
            starts = 0;
            CallRecorder::Clear();
            views->RunStartupActionAll();
            EXPECT_EQ(on ? 1 : 0, starts) << on;
            EXPECT_EQ(1u, Recorded("MainViewPlugin", "IAbstractWidget::RunStartupAction(\"PrimaryLiveView\")"));
            EXPECT_EQ(1u, Recorded("PlaybackPlugin", "IAbstractWidget::RunStartupAction(\"Playback\")"));
        }
    }
    views->ReleaseAll();
    SyncTimeSeam::Connect(nullptr, nullptr);
}

TEST_F(MainWindowTest, WithoutTheDevicePlugInThereIsNoManagementPageAndTheSlotsStillRun)
{
    FakeManagerPlugin other("FwAgentPlugin");
    SetManagerPluginsForTest({&other});
    talvix::CSystemConfig *settings = UseSettings(false);
    Make();
    EXPECT_EQ(2, Stack()->count());
    EXPECT_EQ(nullptr, m_window->GetManagementPage());
    EXPECT_EQ(nullptr, m_window->GetOptionsWidget());
    emit m_controller->SignalPlayWindowScaleType(3);
    EXPECT_EQ(3, settings->GetDisplayScale());
    UsePasswordMenu("Start automatic login");
    EXPECT_EQ("1", ReadSystem("SELECT EnableAutoLogin FROM System"));
    m_window->SetOptionsAutoLogin(true);
    m_window->SetOptionsDisplayScale(1);
}

// On a screen smaller than 1024x768 (the operator chose to start anyway)
// every control of the title strip lies within the screen, on each page,
// in the device wizard and back, and after the lock: the strip folds (the
// logo and name go, then the tabs' names, kept in their tool tips). The
// close button and the menu work from there. The fold is judged on all the
// strip can show, so it is the same at every step, whatever is hidden at
// the moment; and it goes no further than it must: what a fold needs is
// the least width of the strip laid out with it, and no screen that wide
// takes a further fold (the tabs' widths follow the fonts, so the folds a
// screen takes are measured, not written down).
TEST_F(MainWindowTest, OnASmallScreenEveryControlOfTheTitleStripIsOnIt)
{
    FakeManagerPlugin device("DevicePlugin");
    SetManagerPluginsForTest({&device});
    UseSettings(false);
    std::map<int, int> needs;                  // fold: the width the window needs with it
    std::vector<std::pair<int, int>> taken;    // screen width: the fold it took
    for (const QRect screen : {QRect(0, 0, 1024, 768), QRect(0, 0, 800, 600), QRect(0, 0, 700, 525),
                               QRect(0, 0, 640, 480)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        SetScreenGeometriesForTest({screen});
        Make();
        QCoreApplication::processEvents();
        const int fold = m_window->GetTitleFoldForTest();
        auto *strip = Child<QWidget>(m_window, "m_pTitleWidget");
        needs[fold] = strip->minimumSizeHint().width() + m_window->width() - strip->width();
        taken.emplace_back(screen.width(), fold);
        if (screen.width() >= 1024) {
            EXPECT_EQ(0, fold) << "the screen the pages are made for";
        }
        const auto expectOnScreen = [&](const char *when, int least = 10) {
            ExpectTitleStripOnScreen(screen, when, least);
            EXPECT_EQ(fold, m_window->GetTitleFoldForTest()) << when;
            EXPECT_EQ(fold == 0, Child<QFrame>(m_window, "m_IcomFrame")->isVisible()) << when;
        };
        for (int page : {0, 1, 2}) {
            m_window->ShowRestoredPage(page);
            QCoreApplication::processEvents();
            expectOnScreen(page == 0 ? "live view" : page == 1 ? "playback" : "management");
        }
        // The device wizard needs more than 800x600: it scrolls in the
        // window rather than make it larger (and shows the window's buttons
        // only). Opened from the live view and from the management page.
        for (int page : {0, 2}) {
            m_window->ShowRestoredPage(page);
            emit m_window->GetHelpMenu()->SignalOpenDeviceWizzard();
            QCoreApplication::processEvents();
            expectOnScreen("device wizard", 4);
            auto *wizard = qobject_cast<DeviceWizzard::CDeviceWizzard *>(Stack()->currentWidget());
            ASSERT_NE(nullptr, wizard);
            m_answer = 1;
            wizard->GetUiForTest()->ExitWizzardBtn->click();
            QCoreApplication::processEvents();
            expectOnScreen("back from the wizard");
        }
        m_window->ShowRestoredPage(0);
        // A tab without its name tells it when pointed at.
        for (const char *tab : {"m_PreViewBtn", "m_PlayBackBtn", "m_DeviceMgrBtn"}) {
            auto *button = Child<QToolButton>(m_window, tab);
            EXPECT_EQ(button->text(), button->toolTip()) << tab;
            EXPECT_EQ(fold == 2 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon, button->toolButtonStyle())
                << tab;
        }
        AnswerModal<CLockWidget>([](CLockWidget *lock) { lock->accept(); });
        Child<QToolButton>(m_window, "m_LockBtn")->click();
        QCoreApplication::processEvents();
        expectOnScreen("after the lock");

        // The menu opens, and the close button asks whether to quit.
        bool menu = false;
        Answer([&menu] {
            if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menu = true;
                popup->hide();
            }
        });
        QTest::mouseClick(Child<QToolButton>(m_window, "m_MenuBtn"), Qt::LeftButton);
        EXPECT_TRUE(menu) << "the main menu";
        bool asked = false;
        AnswerModal<talvix::CQuitDialog>([&asked](talvix::CQuitDialog *dialog) {
            asked = true;
            dialog->GetCancelBtn()->click();
        });
        QTest::mouseClick(Child<QToolButton>(m_window, "m_pMainDialogCloseBtn"), Qt::LeftButton);
        EXPECT_TRUE(asked) << "the quit question";
        Restart();
    }
    for (const auto &screen : taken)
        for (const auto &need : needs)
            if (need.first < screen.second) {
                EXPECT_GT(need.second, screen.first) << "a screen " << screen.first << " wide took fold "
                                                     << screen.second << " where fold " << need.first << " fits";
            }
}

// Restored onto a page wider than a small screen (the system options),
// windowed or full screen, the window is fitted to the screen before the
// page shows: it stays within the screen with its whole title strip, and
// so it does on every page it goes to later.
TEST_F(MainWindowTest, AWindowRestoredOntoAWidePageOfASmallScreenKeepsItsTitleStripOnIt)
{
    FakeManagerPlugin device("DevicePlugin");
    SetManagerPluginsForTest({&device});
    UseSettings(false);
    const QRect screen(0, 0, 800, 600);
    SetScreenGeometriesForTest({screen});
    for (int fullScreen : {0, 1}) {
        for (int page : {3, 0}) {
            const std::string when =
                std::string(fullScreen ? "full screen" : "windowed") + " on page " + std::to_string(page);
            SCOPED_TRACE(when);
            WriteLayout("<ClientRestoreConfig><MainViews Screen=\"0\" WindowFullScreen=\"" +
                        std::to_string(fullScreen) +
                        "\" X=\"0\" Y=\"0\" Width=\"1024\" Height=\"768\" WidgetShow=\"" + std::to_string(page) +
                        "\"/></ClientRestoreConfig>");
            Make();
            QCoreApplication::processEvents();
            ExpectTitleStripOnScreen(screen, when + ", restored");
            ASSERT_NE(nullptr, m_window->GetManagementPage());
            // Management -> System, as the operator goes there.
            Child<QToolButton>(m_window, "m_DeviceMgrBtn")->click();
            m_window->GetManagementPage()->GetForm().m_SystemMgrWidgetBtn->click();
            QCoreApplication::processEvents();
            EXPECT_TRUE(m_window->GetOptionsWidget()->isVisible());
            ExpectTitleStripOnScreen(screen, when + ", then the system options");
            Restart();
        }
    }
}

// The pages share one scroll area on a small screen: each page shows from
// its own top-left, whatever the page before was scrolled to. The device
// wizard, opened from the system options and scrolled to its far corner,
// leaves them where they start, and so does the live view after it.
TEST_F(MainWindowTest, OnASmallScreenEachPageShowsFromItsOwnTopLeftAfterAScrolledOne)
{
    FakeManagerPlugin device("DevicePlugin");
    SetManagerPluginsForTest({&device});
    UseSettings(false);
    SetScreenGeometriesForTest({QRect(0, 0, 800, 600)});
    Make();
    m_window->ShowRestoredPage(3);
    QCoreApplication::processEvents();
    auto *scroll = Child<QScrollArea>(m_window, "m_pPageScroll");
    ASSERT_NE(nullptr, scroll);
    const auto scrollToTheFarCorner = [scroll] {
        EXPECT_GT(qMax(scroll->horizontalScrollBar()->maximum(), scroll->verticalScrollBar()->maximum()), 0)
            << "the page scrolls on this screen";
        for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
            bar->setValue(bar->maximum());
    };
    emit m_window->GetHelpMenu()->SignalOpenDeviceWizzard();
    QCoreApplication::processEvents();
    auto *wizard = qobject_cast<DeviceWizzard::CDeviceWizzard *>(Stack()->currentWidget());
    ASSERT_NE(nullptr, wizard);
    scrollToTheFarCorner();
    m_answer = 1;
    wizard->GetUiForTest()->ExitWizzardBtn->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_window->GetOptionsWidget()->isVisible());
    // Where the window shows the page it is back on.
    EXPECT_EQ(QPoint(0, 0), m_window->GetManagementPage()->mapTo(scroll->viewport(), QPoint(0, 0)));

    scrollToTheFarCorner();
    Child<QToolButton>(m_window, "m_PreViewBtn")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(QPoint(0, 0), Stack()->currentWidget()->mapTo(scroll->viewport(), QPoint(0, 0)));
}

// Inside a page, too, each step shows from its top-left and at its own
// size: the device wizard's steps are stacks inside its page. Each step is
// opened after the one before was scrolled to its far corner: along the
// operator's path through the tiles, then every page of every stack in the
// wizard (the steps reached only with devices among them). After the
// wizard, larger than the screen, no page scrolls further than before it,
// and the device list, which fits, not at all.
TEST_F(MainWindowTest, OnASmallScreenEachStepOfAPageShowsFromItsTopLeftAndOnlyWhatIsLargerScrolls)
{
    FakeManagerPlugin device("DevicePlugin");
    SetManagerPluginsForTest({&device});
    UseSettings(false);
    SetScreenGeometriesForTest({QRect(0, 0, 800, 600)});
    Make();
    // A device list that fits the screen.
    device.GetDeviceManagementWidget()->setMinimumSize(560, 400);
    auto *scroll = Child<QScrollArea>(m_window, "m_pPageScroll");
    ASSERT_NE(nullptr, scroll);
    QScrollBar *across = scroll->horizontalScrollBar();
    QScrollBar *down = scroll->verticalScrollBar();
    // As x,y and WxH.
    const auto offset = [across, down] {
        return std::to_string(across->value()) + "," + std::to_string(down->value());
    };
    const auto range = [across, down] {
        return std::to_string(across->maximum()) + "x" + std::to_string(down->maximum());
    };
    const auto toTheFarCorner = [across, down] {
        across->setValue(across->maximum());
        down->setValue(down->maximum());
    };
    std::map<int, std::string> before; // page: how far it scrolls before the wizard
    for (int page : {0, 1, 2}) {
        m_window->ShowRestoredPage(page);
        QCoreApplication::processEvents();
        before[page] = range();
    }
    EXPECT_EQ("0x0", before[2]) << "the device list fits the screen";

    emit m_window->GetHelpMenu()->SignalOpenDeviceWizzard();
    QCoreApplication::processEvents();
    auto *wizard = qobject_cast<DeviceWizzard::CDeviceWizzard *>(Stack()->currentWidget());
    ASSERT_NE(nullptr, wizard);
    Ui_DeviceWizzardClass &form = *wizard->GetUiForTest();
    // A tile of the wizard, clicked on its caption.
    const auto tile = [wizard](const char *caption) {
        QLabel *label = nullptr;
        for (QLabel *candidate : wizard->findChildren<QLabel *>())
            if (candidate->text() == QLatin1String(caption))
                label = candidate;
        ASSERT_NE(nullptr, label) << caption;
        QTest::mouseClick(label, Qt::LeftButton);
    };
    const auto exitAdding = [this, tile] {
        m_answer = 1;
        tile("ExitAdding");
    };
    // A step opened after the step before was scrolled to its far corner.
    const auto open = [&](const std::string &step, const std::function<void()> &action) {
        SCOPED_TRACE(step);
        toTheFarCorner();
        // Every step but the wizard's home is larger than the screen.
        if (form.StackedWidgetMain->currentIndex() != 0) {
            EXPECT_GT(across->value(), 0) << "the step before scrolls across";
            EXPECT_GT(down->value(), 0) << "the step before scrolls down";
        }
        action();
        QCoreApplication::processEvents();
        EXPECT_EQ("0,0", offset()) << "opens scrolled";
    };
    const struct
    {
        const char *step;
        std::function<void()> action;
    } path[] = {
        {"the address step", [&] { tile("IPDomainName"); }},
        {"the home after the address step", exitAdding},
        {"the LAN step", [&] { tile("OnlineDevice"); }},
        {"LAN step 2", [&] { form.stackedWidgetContentAutofind->setCurrentIndex(1); }},
        {"LAN step 3", [&] { form.stackedWidgetContentAutofind->setCurrentIndex(2); }},
        {"the home after the LAN steps", exitAdding},
        {"the cloud step", [&] { tile("ZaradaZ2I"); }},
        {"cloud step 2", [&] { form.stackedWidgetContentNorvlink->setCurrentIndex(1); }},
        {"cloud step 3", [&] { form.stackedWidgetContentNorvlink->setCurrentIndex(2); }},
        {"the home after the cloud steps", exitAdding},
    };
    for (const auto &s : path)
        open(s.step, s.action);

    const QList<QStackedWidget *> stacks = wizard->findChildren<QStackedWidget *>();
    EXPECT_GE(stacks.size(), 9) << "the wizard's stacks";
    for (QStackedWidget *stack : stacks)
        for (int page = 0; page < stack->count(); ++page) {
            // The stack shows, at another of its pages.
            for (QWidget *shown = stack; shown != wizard; shown = shown->parentWidget())
                if (auto *owner = qobject_cast<QStackedWidget *>(shown->parentWidget()))
                    owner->setCurrentWidget(shown);
            stack->setCurrentIndex((page + 1) % stack->count());
            QCoreApplication::processEvents();
            open(stack->objectName().toStdString() + " page " + std::to_string(page),
                 [stack, page] { stack->setCurrentIndex(page); });
        }

    // Left from a step scrolled to its far corner.
    form.StackedWidgetMain->setCurrentIndex(1);
    QCoreApplication::processEvents();
    toTheFarCorner();
    m_answer = 1;
    form.ExitWizzardBtn->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(m_window->GetManagementPage(), Stack()->currentWidget());
    EXPECT_EQ("0x0", range()) << "the device list after the wizard scrolls";
    EXPECT_EQ("0,0", offset());
    for (int page : {0, 1, 2}) {
        m_window->ShowRestoredPage(page);
        QCoreApplication::processEvents();
        EXPECT_EQ(before[page], range()) << "page " << page << " after the wizard";
    }
}

// A screen that changes under the open window, smaller or larger: what the
// window decided from its screen at its show is decided again. Open on the
// system options with the device wizard's LAN step over them, the screen
// goes from 1280x1024 to 800x600 and back, and from 1024x768 to 800x600: at
// each size the whole title strip lies on the screen, folded as far as that
// screen needs; the step scrolls in the window, its Next within reach; back
// on the options, each section is reached by the side list and the wheel;
// and a maximised window is maximised on the new area, a full-screen one takes the
// new screen whole.
TEST_F(MainWindowTest, AWindowOpenWhenItsScreenChangesDecidesAgainWhatItDecidedFromIt)
{
    FakeManagerPlugin device("DevicePlugin");
    SetManagerPluginsForTest({&device});
    UseSettings(false);
    // As the application keeps the open windows on changing screens.
    const std::unique_ptr<QObject> watch = KeepWindowsOnChangingScreens();
    const QRect large(0, 0, 1280, 1024), standard(0, 0, 1024, 768), small(0, 0, 800, 600);
    for (const std::vector<QRect> &sizes :
         {std::vector<QRect>{large, small, large}, std::vector<QRect>{standard, small}}) {
        SetScreenGeometriesForTest({sizes[0]});
        Make();
        m_window->ShowRestoredPage(3);
        QCoreApplication::processEvents();
        std::string when =
            std::to_string(sizes[0].width()) + "x" + std::to_string(sizes[0].height());
        for (size_t i = 1; i < sizes.size(); ++i) {
            const QRect screen = sizes[i];
            when += " -> " + std::to_string(screen.width()) + "x" + std::to_string(screen.height());
            SCOPED_TRACE(when);
            const bool smaller = screen.width() < 1024;
            emit m_window->GetHelpMenu()->SignalOpenDeviceWizzard();
            QCoreApplication::processEvents();
            auto *wizard = qobject_cast<DeviceWizzard::CDeviceWizzard *>(Stack()->currentWidget());
            ASSERT_NE(nullptr, wizard);
            Ui_DeviceWizzardClass &form = *wizard->GetUiForTest();
            for (QLabel *caption : wizard->findChildren<QLabel *>())
                if (caption->text() == QLatin1String("OnlineDevice"))
                    QTest::mouseClick(caption, Qt::LeftButton);
            QCoreApplication::processEvents();
            ASSERT_TRUE(form.BtnContentAutofind_Next->isVisible()) << "the LAN step";

            SetScreenGeometriesForTest({screen});
            // The strip folds on a screen smaller than the pages are made
            // for and unfolds on one they fit.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (m_window->GetTitleFoldForTest() > 0) == smaller; }, talvix::test::kEventBoundMs))
                << "the title strip's fold " << m_window->GetTitleFoldForTest();
            QCoreApplication::processEvents();
            ExpectTitleStripOnScreen(screen, "the LAN step", 4);
            // The step scrolls in the window, never squeezed: its Next is
            // reached by scrolling to the far corner.
            EXPECT_GE(wizard->width(), wizard->minimumSizeHint().width());
            EXPECT_GE(wizard->height(), wizard->minimumSizeHint().height());
            if (auto *scroll = m_window->findChild<QScrollArea *>(QStringLiteral("m_pPageScroll")))
                for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
                    bar->setValue(bar->maximum());
            else
                EXPECT_FALSE(smaller) << "no scrolling pages on a small screen";
            QCoreApplication::processEvents();
            QPushButton *next = form.BtnContentAutofind_Next;
            EXPECT_TRUE(screen.contains(QRect(next->mapToGlobal(QPoint(0, 0)), next->size())))
                << "Next at " << next->mapToGlobal(QPoint(0, 0)).x() << ","
                << next->mapToGlobal(QPoint(0, 0)).y();
            EXPECT_TRUE(
                m_window->rect().contains(QRect(next->mapTo(m_window, QPoint(0, 0)), next->size())))
                << "Next within the window";

            m_answer = 1;
            form.ExitWizzardBtn->click();
            QCoreApplication::processEvents();
            CSystemOptionWidget *options = m_window->GetOptionsWidget();
            ASSERT_TRUE(options->isVisible()) << "the options after the wizard";
            ExpectTitleStripOnScreen(screen, "the options");
            EXPECT_EQ(m_window->GetTitleFoldForTest() == 0,
                      Child<QFrame>(m_window, "m_IcomFrame")->isVisible());
            EXPECT_GE(options->width(), options->minimumSizeHint().width())
                << "the options squeezed";
            EXPECT_EQ("", SectionsOutOfReach(options->GetSectionView(), options->GetNavigator()));
        }
        // Maximised, it stays so on the available area of each screen it
        // goes back through; full screen, on the whole screen.
        for (const bool fullScreen : {false, true}) {
            SCOPED_TRACE(fullScreen ? "full screen" : "maximised");
            SetScreenGeometriesForTest({sizes.back()});
            QCoreApplication::processEvents();
            fullScreen ? m_window->ShowFullScreen() : m_window->ShowMaximized();
            for (auto back = sizes.rbegin() + 1; back != sizes.rend(); ++back) {
                // A panel at the screen's foot.
                const QRect available = back->adjusted(0, 0, 0, -30);
                const QRect expected = fullScreen ? *back : available;
                SetScreenGeometriesForTest({*back}, {available});
                // Waited for by the fold, decided with the new area.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return m_window->geometry() == expected &&
                               (m_window->GetTitleFoldForTest() == 0) == (back->width() >= 1024);
                    },
                    talvix::test::kEventBoundMs))
                    << "at " << m_window->x() << "," << m_window->y() << " " << m_window->width()
                    << "x" << m_window->height() << " on " << back->width() << "x" << back->height()
                    << ", strip fold " << m_window->GetTitleFoldForTest();
                EXPECT_TRUE(fullScreen ? m_window->IsFullScreen() : m_window->IsMaximized());
                ExpectTitleStripOnScreen(expected, "the new area", 4);
            }
            m_window->RestoreNormal();
        }
        Restart();
    }
}

TEST_F(MainWindowTest, AWindowRestoredOnEachPageOfASmallScreenStaysOnItAndSavesNoMoreThanItsWidth)
{
    FakeManagerPlugin device("DevicePlugin");
    SetManagerPluginsForTest({&device});
    UseSettings(false);
    const QRect screen(0, 0, 1024, 768);
    SetScreenGeometriesForTest({screen});
    for (int page : {0, 1, 2, 3}) {
        SCOPED_TRACE(page);
        WriteLayout("<ClientRestoreConfig><MainViews Screen=\"0\" WindowFullScreen=\"0\" X=\"100\" Y=\"60\" "
                    "Width=\"1024\" Height=\"768\" WidgetShow=\"" +
                    std::to_string(page) + "\"/></ClientRestoreConfig>");
        Make();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.contains(m_window->frameGeometry()))
            << m_window->frameGeometry().x() << "," << m_window->frameGeometry().y() << " "
            << m_window->frameGeometry().width() << "x" << m_window->frameGeometry().height();
        EXPECT_EQ(page < 2 ? page : 2, Stack()->currentIndex());
        if (page >= 2) {
            EXPECT_EQ(page, m_window->GetManagementPage()->GetCurrentPage());
        }
        m_window->CollectRestoreState();
        CClientRestoreManager::Instance()->Save();
        const std::string text = LayoutText();
        const size_t at = text.find("Width=\"");
        ASSERT_NE(std::string::npos, at) << text;
        EXPECT_LE(std::stoi(text.substr(at + 7)), screen.width()) << text;
        Restart();
    }
}

// The system options covered by the device wizard while the screen changes
// under them, the window maximised or not: 1280x1024 -> 800x600 ->
// 1280x1024 and 1024x768 -> 800x600 -> 1024x768 with the wizard open all
// along, then the wizard left at the smaller size and again after the screen
// grew back, and a visit of the wizard with no change. Each time the wizard
// is left, the options are as they would be had they never been covered:
// the section left at the top still there, each section brought to the
// view's top by its side list entry and reached by the wheel.
TEST_F(MainWindowTest, TheOptionsCoveredWhileTheScreenChangesShowEachSectionAfterwards)
{
    FakeManagerPlugin device("DevicePlugin");
    SetManagerPluginsForTest({&device});
    UseSettings(false);
    const std::unique_ptr<QObject> watch = KeepWindowsOnChangingScreens();
    const QRect small(0, 0, 800, 600);
    for (const bool maximised : {true, false}) {
        for (const QRect &large : {QRect(0, 0, 1280, 1024), QRect(0, 0, 1024, 768)}) {
            const std::string size =
                std::to_string(large.width()) + "x" + std::to_string(large.height());
            SCOPED_TRACE((maximised ? "maximised on " : "normal on ") + size);
            SetScreenGeometriesForTest({large});
            Make();
            m_window->ShowRestoredPage(3);
            if (maximised)
                m_window->ShowMaximized();
            QCoreApplication::processEvents();
            CSystemOptionWidget *options = m_window->GetOptionsWidget();
            ASSERT_NE(nullptr, options);
            // The operator leaves the options at a section below the first.
            const int left = 2;
            LeaveSectionsAt(options->GetNavigator(), left);
            // Under the wizard: the screens it goes through, then left.
            const auto covered = [&](const std::vector<QRect> &screens, const std::string &when) {
                emit m_window->GetHelpMenu()->SignalOpenDeviceWizzard();
                QCoreApplication::processEvents();
                auto *wizard =
                    qobject_cast<DeviceWizzard::CDeviceWizzard *>(Stack()->currentWidget());
                ASSERT_NE(nullptr, wizard);
                for (const QRect &screen : screens) {
                    SetScreenGeometriesForTest({screen});
                    // Fitted once the change has been taken in.
                    QCoreApplication::processEvents();
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] {
                            return maximised ? m_window->geometry() == screen
                                             : screen.contains(m_window->frameGeometry());
                        },
                        talvix::test::kEventBoundMs))
                        << when << ": the window on the screen of " << screen.width() << "x"
                        << screen.height();
                }
                m_answer = 1;
                wizard->GetUiForTest()->ExitWizzardBtn->click();
                QCoreApplication::processEvents();
                ASSERT_TRUE(options->isVisible()) << when;
                EXPECT_EQ("", SectionsOutOfReach(options->GetSectionView(), options->GetNavigator(),
                                                 left))
                    << when;
            };
            covered({small, large}, "the screen smaller and back under the wizard");
            covered({small}, "left at 800x600");
            covered({large}, "the screen grown back under the wizard");
            covered({}, "a visit without a change");
            Restart();
        }
    }
}

} // namespace test
} // namespace Talvix
