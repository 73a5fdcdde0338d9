// Every window of the program that a widget test can build, rendered under
// the program's own style sheets on a 1024x768 screen: each visible text
// reads against what is behind it, each push button stands out from what is
// around it, and each window lies within the screen.
#include <functional>
#include <memory>

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSettings>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPluginLoader>
#include <QPushButton>
#include <QStackedWidget>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest/QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "AboutDialog.h"
#include "AlarmIOControlDialog.h"
#include "AppStyle.h"
#include "AuxiliaryWin.h"
#include "BasePlayWnd.h"
#include "BroadcastDlg.h"
#include "CfgTopWidget.h"
#include "ClientPasswordStore.h"
#include "ControlsInReach.h"
#include "DeviceAndSystemMgr.h"
#include "DeviceCheckTimeDialog.h"
#include "DeviceWizzard.h"
#include "DeviceAddedByZoduLink.h"
#include "DeviceWizzardConnectResultIndexWidget.h"
#include "EventBound.h"
#include "OnlineDeviceSelectWidget.h"
#include "OnlineDeviceWidget.h"
#include "brisp/BrispTest.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "DeviceWizzardInformationDlg.h"
#include "FileChooser.h"
#include "FocusSeen.h"
#include "FakeDeviceManager.h"
#include "FakeGroupManager.h"
#include "FakeManagerPlugin.h"
#include "LockWidget.h"
#include "LogWidget.h"
#include "LoginFrame.h"
#include "LoginTip.h"
#include "MainMenus.h"
#include "MainWindow.h"
#include "MainWindowSeams.h"
#include "BaseDisplayCtrl.h"
#include "MutiPrintDialog.h"
#include "NLAccountLogin.h"
#include "PasswordHash.h"
#include "QuitDialog.h"
#include "ResolutionMenu.h"
#include "Readability.h"
#include "UpgradeServerPortConfigureDialog.h"
#include "ScreenGeometry.h"
#include "ShellFixture.h"
#include "SnapShotExplorer.h"
#include "SystemManager.h"
#include "SystemOptionWidget.h"
#include "VedioExplorer.h"
#include "AppPluginList.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SkyvaneAccountEvent.h"
#include "viewbroker/ExpandTreeView.h"
#include "widgetry/BaseDialogWithBottom.h"
#include "widgetry/HeaderView.h"
#include "widgetry/InformationDlg.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WarningDlg.h"
#include "widgetry/WidgetMaximizeManager.h"
#include "deviceplugin/DeviceManagerDelegate.h"
#include "zezoz/FileUtil.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace Talvix {
namespace test {

namespace {

const QRect kScreen(0, 0, 1024, 768);

talvix::IClientAppPluginAPI *LoadPlugin(const char *file)
{
    QPluginLoader loader(QStringLiteral(TALVIX_PROGRAM_DIR "plugins/") + QLatin1String(file));
    return qobject_cast<talvix::IClientAppPluginAPI *>(loader.instance());
}


class ReadabilityTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (HasFatalFailure())
            return;
        // A home of the test's own, as deep as a build tree's: the options'
        // save folders under it are as long as an operator's can be.
        ASSERT_NO_FATAL_FAILURE(m_folder.SetHome("build/screenshots-run/a-home-as-deep-as-a-build-tree/operator"));
        SetScreenGeometriesForTest({kScreen});
        // Qt's file dialog keeps its column widths in the user's settings:
        // ours, empty, so that no earlier run sizes them.
        ASSERT_TRUE(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        // The look as the start-up sets it: the style plug-in of the program
        // folder, the toolkit's sheets and the program's font.
        QCoreApplication::addLibraryPath(QStringLiteral(TALVIX_PROGRAM_DIR "plugins"));
        ApplyApplicationFont();
        ApplyApplicationStyle();
        ASSERT_FALSE(qApp->styleSheet().isEmpty());
        ASSERT_TRUE(CClientPasswordStore::SetHashIterations(1000));
        CClientPasswordStore store;
        ASSERT_TRUE(store.CreatePassword("Abcdef12#", false));
    }

    void TearDown() override
    {
        delete m_window;
        for (talvix::IClientAppPluginAPI *plugin : m_plugins)
            plugin->Uninit();
        SetManagerPluginsForTest({});
        SetModalRunnerForTest(nullptr);
        Widgetry::CWidgetMaximizeManager::SetWidgetMaximizeMode(0);
        ViewBroker::CPublicClientController::DeleteInstance();
        Zezoz::CSingleton<talvix::CSystemManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
        Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::DestroyInstanceForTest();
        CClientPasswordStore::SetHashIterations(PasswordHash::kDefaultIterations);
        qApp->setStyleSheet(QString());
        ShellTest::TearDown();
    }

    // The main window as main builds it, with the stand-in views, the
    // settings and a device plug-in, at its size without a layout file.
    CMainWindow *MakeMainWindow()
    {
        for (const char *file : {"libMainViewPlugin.so", "libPlaybackPlugin.so"}) {
            talvix::IClientAppPluginAPI *plugin = LoadPlugin(file);
            EXPECT_NE(nullptr, plugin) << file;
            if (plugin != nullptr && plugin->Init())
                m_plugins.push_back(plugin);
        }
        UsePlugins(m_plugins);
        ViewBroker::CPublicClientController::CreateInstance();
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
        Zezoz::CSingleton<talvix::CSystemManager>::Instance()->Load();
        SetManagerPluginsForTest({&m_device});
        m_window = new CMainWindow;
        m_window->show();
        m_window->RestoreWindows();
        return m_window;
    }

    // Checks the window as it is on the screen now.
    // centred: a dialog opens centred over its parent (the lock, say, has
    // its own place).
    void Expect(QWidget *window, const QString &name, bool centred = true)
    {
        QCoreApplication::processEvents();
        CReadabilityCheck check;
        const std::vector<ReadabilityFinding> findings = check.Check(window, name);
        EXPECT_TRUE(findings.empty()) << Describe(findings);
        EXPECT_GT(check.Texts(), 0) << name.toStdString() << ": no text measured";
        if (window->isWindow()) {
            EXPECT_TRUE(kScreen.contains(window->frameGeometry()))
                << name.toStdString() << " at " << window->frameGeometry().x() << ',' << window->frameGeometry().y()
                << ' ' << window->frameGeometry().width() << 'x' << window->frameGeometry().height()
                << " is not within the 1024x768 screen";
        }
        // A dialog opens centred over the window it belongs to (Qt keeps it
        // on the real screen, the offscreen 800x600 one: a larger dialog
        // may be moved).
        auto *dialog = qobject_cast<QDialog *>(window);
        QWidget *owner = dialog != nullptr ? dialog->parentWidget() : nullptr;
        const QRect over = owner != nullptr ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()) : QRect();
        QRect middle = dialog != nullptr ? dialog->frameGeometry() : QRect();
        middle.moveCenter(over.center());
        if (centred && owner != nullptr && owner->isVisible() &&
            QGuiApplication::primaryScreen()->availableGeometry().contains(middle)) {
            const QPoint off = dialog->frameGeometry().center() - over.center();
            EXPECT_LE(off.manhattanLength(), 2) << name.toStdString() << " is not centred over "
                                                << owner->metaObject()->className() << " (" << off.x() << ", "
                                                << off.y() << " off)";
        }
        const QByteArray pictures = qgetenv("TALVIX_LOOK_PICTURES");
        if (!pictures.isEmpty() && QDir().mkpath(QString::fromLocal8Bit(pictures)))
            check.Picture().save(QString::fromLocal8Bit(pictures) + QLatin1Char('/') +
                                 QString(name).replace(QRegExp(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_")) +
                                 QStringLiteral(".png"));
    }

    // Runs open, which runs a modal window of its own, and checks that
    // window while it runs, then closes it.
    void ExpectModal(const std::function<void()> &open, const QString &name)
    {
        bool seen = false;
        std::function<void()> look;
        look = [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                QTimer::singleShot(10, look);
                return;
            }
            seen = true;
            Expect(modal, name);
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        };
        QTimer::singleShot(0, look);
        open();
        EXPECT_TRUE(seen) << name.toStdString();
    }

    QTemporaryDir m_settings;
    std::vector<talvix::IClientAppPluginAPI *> m_plugins;
    FakeManagerPlugin m_device{"DevicePlugin"};
    CMainWindow *m_window = nullptr;
};

template <class T> T *Child(QObject *parent, const char *name = nullptr)
{
    T *child = name != nullptr ? parent->findChild<T *>(QLatin1String(name)) : parent->findChild<T *>();
    EXPECT_NE(nullptr, child) << (name != nullptr ? name : T::staticMetaObject.className());
    return child;
}

// The main menu's menu of class T (the Tools menu, the File menu).
template <class T> QMenu *MainMenuOf(CMainWindow *window)
{
    for (QAction *entry : window->GetMainMenu()->actions())
        if (qobject_cast<T *>(entry->menu()) != nullptr)
            return entry->menu();
    ADD_FAILURE() << "no " << T::staticMetaObject.className();
    return nullptr;
}

// As the operator chooses the menu's entry of that text.
void Trigger(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            action->trigger();
}

} // namespace

namespace {

// What the window shows of the widget.
RegionColours PanelColours(const QImage &picture, QWidget *window, QWidget *widget, int inset = 0)
{
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return MeasureRegion(picture, area.adjusted(inset, inset, -inset, -inset));
}

// The colour that covers most of the widget where the window shows it.
QColor Panel(const QImage &picture, QWidget *window, QWidget *widget, int inset = 0)
{
    return PanelColours(picture, window, widget, inset).background;
}

bool Light(const QColor &colour)
{
    return RelativeLuminance(colour) > 0.4;
}

// A region of a window that must be light, or dark (colour: its background
// or the colour farthest from it, both measured in colours): a failure
// names the window, the widget and both colours, as the check's findings do.
::testing::AssertionResult Looks(bool bLight, const QColor &colour, const std::string &window, const QWidget *widget,
                                 const char *what, const RegionColours &colours)
{
    if (Light(colour) == bLight)
        return ::testing::AssertionSuccess();
    const QString name =
        widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
    return ::testing::AssertionFailure() << window << ": " << name.toStdString() << ' ' << what << ' '
                                         << colour.name().toStdString() << " is not " << (bLight ? "light" : "dark")
                                         << " (background " << colours.background.name().toStdString()
                                         << ", farthest from it " << colours.farthest.name().toStdString() << ')';
}

} // namespace

TEST_F(ReadabilityTest, TheLoginWindowInBothModes)
{
    for (int mode : {0, 1}) {
        CLoginFrame login;
        login.SetLoginMode(mode);
        login.show();
        login.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&login, talvix::test::kEventBoundMs));
        if (mode == 0) {
            // As the operator types the first password: the field has the
            // focus and the password rules' tip shows, clear of the field.
            Child<QLineEdit>(&login, "pPassword")->setFocus();
            QWidget *tip = login.findChild<CLoginTip *>();
            ASSERT_NE(nullptr, tip);
            ASSERT_TRUE(tip->isVisible());
        }
        Expect(&login, mode == 0 ? QStringLiteral("login, first start") : QStringLiteral("login"));
    }
}

TEST_F(ReadabilityTest, TheMainWindowOnEveryPageWithItsMenusAndAnAuxiliaryWindow)
{
    CMainWindow *window = MakeMainWindow();
    Expect(window, QStringLiteral("main window, live view"));
    Child<QToolButton>(window, "m_PlayBackBtn")->click();
    Expect(window, QStringLiteral("main window, playback"));
    Child<QToolButton>(window, "m_DeviceMgrBtn")->click();
    ASSERT_NE(nullptr, window->GetManagementPage());
    Expect(window, QStringLiteral("main window, device management"));

    // The options page, each section scrolled to the top in turn.
    window->GetManagementPage()->ShowPage(3);
    CSystemOptionWidget *options = window->GetOptionsWidget();
    ASSERT_NE(nullptr, options);
    for (int section = 0; section < options->GetSectionView()->GetItemCount(); ++section) {
        options->GetSectionView()->OnUpdate(section);
        options->GetNavigator()->OnUpdate(section);
        Expect(window, QStringLiteral("main window, options section %1").arg(section));
    }
    // The toolbar section's strips show every picture with its caption
    // without scrolling, and its hints are not cut at the page's edge (the
    // pages sit in a graphics scene, not among the window's children).
    const auto named = [](const char *name) {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name))
                return w;
        ADD_FAILURE() << "no widget " << name;
        return static_cast<QWidget *>(nullptr);
    };
    for (const char *name : {"m_pListWidgetPreview", "m_pListWidgetPlayback"}) {
        auto *strip = qobject_cast<QListWidget *>(named(name));
        ASSERT_NE(nullptr, strip) << name;
        for (int i = 0; i < strip->count(); ++i)
            EXPECT_TRUE(strip->viewport()->rect().contains(strip->visualItemRect(strip->item(i))))
                << name << " item " << strip->item(i)->text().toStdString();
    }
    for (const char *name : {"label_30", "label_31"}) {
        auto *hint = qobject_cast<QLabel *>(named(name));
        ASSERT_NE(nullptr, hint) << name;
        const QRect needed = hint->fontMetrics().boundingRect(hint->contentsRect(), Qt::TextWordWrap, hint->text());
        EXPECT_TRUE(hint->wordWrap() ? needed.height() <= hint->contentsRect().height()
                                     : hint->fontMetrics().horizontalAdvance(hint->text()) <= hint->contentsRect().width())
            << name;
    }

    // The main menu and each of its menus, open.
    Child<QToolButton>(window, "m_PreViewBtn")->click();
    QMenu *menu = window->GetMainMenu();
    menu->popup(window->mapToGlobal(QPoint(700, 40)));
    Expect(menu, QStringLiteral("main menu"));
    for (QAction *entry : menu->actions()) {
        if (entry->menu() == nullptr)
            continue;
        entry->menu()->popup(menu->mapToGlobal(menu->actionGeometry(entry).topRight()));
        Expect(entry->menu(), QStringLiteral("menu %1").arg(entry->menu()->title().remove(QLatin1Char('&'))));
        entry->menu()->hide();
    }
    menu->hide();

    // The password dialog and the lock as the title's buttons open them.
    CLogWidget password(window);
    password.SetLogMode(CLogWidget::kModifyPassword);
    password.show();
    Expect(&password, QStringLiteral("password dialog"));
    CLockWidget lock(window);
    lock.move(window->mapToGlobal(QPoint(window->width() / 2 - 150, 0)));
    lock.show();
    Expect(&lock, QStringLiteral("lock"), false);

    for (QAction *entry : menu->actions())
        if (entry->text() == QLatin1String("Auxiliary Screen"))
            entry->trigger();
    QCoreApplication::processEvents();
    auto *auxiliary = window->findChild<CAuxiliaryWin *>();
    ASSERT_NE(nullptr, auxiliary);
    Expect(auxiliary, QStringLiteral("auxiliary window"));
    // Its size menu, as its size button opens it: the sizes the 1024x768
    // screen cannot hold are disabled, and look it.
    QMenu *sizes = auxiliary->GetResolutionMenu();
    sizes->popup(auxiliary->mapToGlobal(QPoint(auxiliary->width() / 2, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sizes, talvix::test::kEventBoundMs));
    sizes->setActiveAction(nullptr);
    int disabled = 0;
    for (QAction *entry : sizes->actions())
        disabled += entry->isEnabled() ? 0 : 1;
    EXPECT_EQ(3, disabled) << "1280*1024, 1440*900 and 1680*1050 do not fit";
    Expect(sizes, QStringLiteral("auxiliary window's size menu"));
    sizes->hide();
}

// The title strip's cloud button: unframed as its neighbours are, showing
// its cloud, and marked (3:1 where it shows) while the cloud account is
// logged in.
TEST_F(ReadabilityTest, TheCloudButtonLooksLikeItsNeighboursAndShowsTheLogin)
{
    CMainWindow *window = MakeMainWindow();
    // The first start's wizard tip hangs over the strip's lower edge.
    Child<QWidget>(window, "m_pGuideTip")->hide();
    QCoreApplication::processEvents();
    auto *strip = Child<QWidget>(window, "m_pTitleWidget");
    auto *cloud = Child<QToolButton>(window, "m_pNLBtn_NotLogin");
    ASSERT_TRUE(strip != nullptr && cloud != nullptr);
    const auto shown = [window](QWidget *button) {
        return window->grab(QRect(button->mapTo(window, QPoint(0, 0)), button->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage title = shown(strip);
    const QColor stripColour = MeasureRegion(title, title.rect()).background;
    const QImage loggedOut = shown(cloud);
    for (const char *name : {"m_PasswordBtn", "m_LockBtn", "m_pNLBtn_NotLogin"}) {
        SCOPED_TRACE(name);
        const QImage face = shown(Child<QToolButton>(window, name));
        int framed = 0;
        double glyph = 1;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const bool edge = x == 0 || y == 0 || x == face.width() - 1 || y == face.height() - 1;
                framed += edge && face.pixelColor(x, y) != stripColour ? 1 : 0;
                glyph = std::max(glyph, ContrastRatio(face.pixelColor(x, y), stripColour));
            }
        EXPECT_EQ(0, framed) << "edge pixels off the strip's " << stripColour.name().toStdString();
        EXPECT_GE(glyph, 3.0) << "no picture on the button";
    }

    auto *login = window->findChild<CNLAccountLogin *>();
    ASSERT_NE(nullptr, login);
    talvix::IAbstractSkyvaneAccountObserver::Param read;
    read.nEventKind = talvix::IAbstractSkyvaneAccountObserver::EVENT_DEVICE_LIST_READ;
    login->OnSkyvaneAccountEvent(ViewBroker::CSkyvaneAccountEvent(read));
    ASSERT_EQ(QStringLiteral("m_pNLBtn_Login"), cloud->objectName());
    QCoreApplication::processEvents();
    const QImage loggedIn = shown(cloud);
    double mark = 1;
    for (int y = 0; y < loggedIn.height() && loggedIn.size() == loggedOut.size(); ++y)
        for (int x = 0; x < loggedIn.width(); ++x)
            mark = std::max(mark, ContrastRatio(loggedIn.pixelColor(x, y), loggedOut.pixelColor(x, y)));
    EXPECT_GE(mark, 3.0) << "logged in looks as logged out";
    Expect(window, QStringLiteral("main window, logged in to the cloud"));
}

// The live view's tiles of a camera whose device is online, with its
// picture, and of one whose device is offline, which says so in words.
TEST_F(ReadabilityTest, TheLiveViewWithAnOnlineAndAnOfflineCamera)
{
    QTemporaryDir dir;
    QImage captured(352, 288, QImage::Format_RGB32);
    captured.fill(QColor(90, 140, 200));
    ASSERT_TRUE(captured.save(dir.filePath(QStringLiteral("door.png"))));
    talvix::fakes::FakeDeviceManager devices;
    auto device = devices.MakeDevice("device-4", "Gate", 0);
    talvix::fakes::FakeChannelValues door;
    door.texts[32] = dir.filePath(QStringLiteral("door.png")).toStdString();
    talvix::fakes::FakeChannelValues yard;
    yard.flag30 = false; // its device is not logged in
    device->channels.push_back(std::make_shared<talvix::fakes::FakeChannel>("channel-1", door));
    device->channels.push_back(std::make_shared<talvix::fakes::FakeChannel>("channel-2", yard));
    devices.AddDevice(device);
    talvix::fakes::FakeGroupManager groups;

    talvix::IClientAppPluginAPI *plugin = LoadPlugin("libMainViewPlugin.so");
    ASSERT_NE(nullptr, plugin);
    plugin->SetGroupManager(&groups);
    plugin->SetDeviceManager(&devices);
    ASSERT_TRUE(plugin->Init());
    const std::unique_ptr<talvix::IClientAppPluginAPI, void (*)(talvix::IClientAppPluginAPI *)> release(
        plugin, [](talvix::IClientAppPluginAPI *p) {
            p->Uninit();
            p->SetGroupManager(nullptr);
            p->SetDeviceManager(nullptr);
        });
    QWidget *page = plugin->GetViewProvider()->GetMainView()->GetWidget();
    ASSERT_NE(nullptr, page);
    page->resize(800, 600);
    page->show();
    QLabel *shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QLabel *> pictures = page->findChildren<QLabel *>(QStringLiteral("TilePicture"));
        if (pictures.size() != 2)
            return false;
        shown = pictures[1];
        return !pictures[0]->pixmap(Qt::ReturnByValue).isNull();
    }, talvix::test::kEventBoundMs));
    EXPECT_EQ(QStringLiteral("Offline"), shown->text());
    Expect(page, QStringLiteral("live view, a camera online and one offline"));
}

// Menus over the dark window: each stands apart by a border a shade lighter
// than its body, the entry whose submenu is open stays highlighted, and the
// current language is marked.
TEST_F(ReadabilityTest, MenusAreBorderedAndMarkTheOpenEntryAndTheCurrentLanguage)
{
    CMainWindow *window = MakeMainWindow();
    QMenu *help = window->GetHelpMenu();
    help->popup(window->mapToGlobal(QPoint(300, 60)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help, talvix::test::kEventBoundMs));
    QAction *language = nullptr;
    for (QAction *entry : help->actions())
        if (entry->menu() != nullptr)
            language = entry;
    ASSERT_NE(nullptr, language);
    QMenu *languages = language->menu();
    // Opened as the arrow key opens it.
    help->setActiveAction(language);
    QTest::keyClick(help, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([languages] { return languages->isVisible(); }, talvix::test::kEventBoundMs));
    QCoreApplication::processEvents();

    const QImage helpPicture = help->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QMenu *menu : {help, languages}) {
        SCOPED_TRACE(menu->title().toStdString());
        const QImage picture = menu == help ? helpPicture : menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor body = MeasureRegion(picture, picture.rect().adjusted(3, 3, -3, -3)).background;
        for (const QPoint edge : {QPoint(0, picture.height() / 2), QPoint(picture.width() - 1, picture.height() / 2),
                                  QPoint(picture.width() / 2, 0), QPoint(picture.width() / 2, picture.height() - 1)}) {
            const QColor border = picture.pixelColor(edge);
            EXPECT_GE(ContrastRatio(border, body), 1.5)
                << border.name().toStdString() << " at " << edge.x() << ',' << edge.y() << " beside the body "
                << body.name().toStdString();
        }
    }
    // The open entry's row is not the menu's body colour.
    const QColor body = MeasureRegion(helpPicture, helpPicture.rect().adjusted(3, 3, -3, -3)).background;
    const QColor entry = MeasureRegion(helpPicture, help->actionGeometry(language).adjusted(2, 2, -2, -2)).background;
    EXPECT_GE(ContrastRatio(entry, body), 1.5) << entry.name().toStdString() << " on " << body.name().toStdString();

    // The current language's entry looks otherwise than when it is not the
    // current one.
    QAction *current = nullptr;
    for (QAction *action : languages->actions())
        if (action->isChecked())
            current = action;
    ASSERT_NE(nullptr, current);
    languages->setActiveAction(nullptr);
    // Its band stands out from the menu (3:1) and its words from the band.
    {
        CReadabilityCheck check;
        const std::string findings = Describe(check.Check(languages, QStringLiteral("menu Language")));
        EXPECT_EQ("", findings);
        EXPECT_EQ(1, check.Controls()) << "the current language's band is measured";
    }
    const QRect row = languages->actionGeometry(current);
    const QImage marked = languages->grab(row).toImage();
    current->actionGroup()->setExclusive(false);
    current->setChecked(false);
    const QImage plain = languages->grab(row).toImage();
    current->setChecked(true);
    current->actionGroup()->setExclusive(true);
    // Marked where it shows: some pixel of the row stands out (3:1) from
    // the same pixel unmarked.
    double mark = 1;
    for (int y = 0; y < marked.height() && marked.size() == plain.size(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            mark = std::max(mark, ContrastRatio(marked.pixelColor(x, y), plain.pixelColor(x, y)));
    EXPECT_GE(mark, 3.0) << current->text().toStdString() << " is not marked";
    if (!qEnvironmentVariableIsEmpty("TALVIX_LOOK_PICTURES")) {
        marked.save(qEnvironmentVariable("TALVIX_LOOK_PICTURES") + QStringLiteral("/language_marked.png"));
        languages->grab().save(qEnvironmentVariable("TALVIX_LOOK_PICTURES") + QStringLiteral("/menu_Language.png"));
        helpPicture.save(qEnvironmentVariable("TALVIX_LOOK_PICTURES") + QStringLiteral("/menu_Help_open.png"));
    }
    languages->hide();
    help->hide();
}


// Panels side by side are on one side, light or dark: the management page's
// column and its device page; the auxiliary window's frame and its view; a
// question over the light wizard; the titled lists' frames around their
// light lists. And the column's button rows meet square, with no dots of
// the panel between their buttons.
TEST_F(ReadabilityTest, OneLookAcrossLightAndDark)
{
    CMainWindow *window = MakeMainWindow();
    Child<QToolButton>(window, "m_DeviceMgrBtn")->click();
    CDeviceAndSystemMgr *management = window->GetManagementPage();
    ASSERT_NE(nullptr, management);
    management->ShowPage(2);
    QCoreApplication::processEvents();
    QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto *column = Child<QWidget>(management, "m_leftwidget");
    auto *devices = Child<QWidget>(management, "m_Devwidget");
    ASSERT_TRUE(column != nullptr && devices != nullptr);
    EXPECT_TRUE(Looks(true, Panel(picture, window, column), "management page", column, "panel",
                      PanelColours(picture, window, column)));
    EXPECT_TRUE(Looks(true, Panel(picture, window, devices), "management page", devices, "panel",
                      PanelColours(picture, window, devices)));
    for (const char *row : {"m_DeviceMgrWidgetBtn", "m_SystemMgrWidgetBtn"}) {
        auto *text = Child<QPushButton>(management, row);
        ASSERT_NE(nullptr, text);
        QRect buttons(text->mapTo(window, QPoint(0, 0)), text->size());
        for (QPushButton *other : text->parentWidget()->findChildren<QPushButton *>())
            if (other->y() == text->y())
                buttons |= QRect(other->mapTo(window, QPoint(0, 0)), other->size());
        const QColor face = picture.pixelColor(buttons.left() + buttons.width() / 2, buttons.top());
        int dots = 0;
        for (int y : {buttons.top(), buttons.bottom()})
            for (int x = buttons.left(); x <= buttons.right(); ++x)
                dots += picture.pixelColor(x, y) != face ? 1 : 0;
        EXPECT_EQ(0, dots) << row << "'s edges are not all " << face.name().toStdString();
    }

    // The auxiliary window's view covers its frame.
    for (QAction *entry : window->GetMainMenu()->actions())
        if (entry->text() == QLatin1String("Auxiliary Screen"))
            entry->trigger();
    QCoreApplication::processEvents();
    auto *auxiliary = window->findChild<CAuxiliaryWin *>();
    ASSERT_NE(nullptr, auxiliary);
    auto *frame = Child<QWidget>(auxiliary, "m_pContentFrame");
    ASSERT_NE(nullptr, frame);
    picture = auxiliary->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inFrame(frame->mapTo(auxiliary, QPoint(0, 0)), frame->size());
    const QColor edge = MeasureRegion(picture, QRect(inFrame.topLeft(), QSize(inFrame.width(), 4))).background;
    const QColor middle = Panel(picture, auxiliary, frame, frame->width() / 4);
    EXPECT_EQ(Light(edge), Light(middle)) << "auxiliary window: " << frame->objectName().toStdString() << " edge "
                                          << edge.name().toStdString() << " around " << middle.name().toStdString();

    // A question over the light wizard is light; the titled list frames of
    // the wizard's first network step are.
    emit window->GetHelpMenu()->SignalOpenDeviceWizzard();
    auto *wizzard = Child<DeviceWizzard::CDeviceWizzard>(window);
    ASSERT_NE(nullptr, wizzard);
    QMetaObject::invokeMethod(wizzard, "OnInitAutofind");
    Ui_DeviceWizzardClass &ui = *wizzard->GetUiForTest();
    ui.stackedWidgetContentAutofind->setCurrentIndex(0);
    QCoreApplication::processEvents();
    picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int lists = 0;
    for (QWidget *panel : window->findChildren<QWidget *>(QStringLiteral("m_pWidgetOnlineDevice")))
        if (panel->isVisible()) {
            ++lists;
            const QRect at(panel->mapTo(window, QPoint(0, 0)), panel->size());
            // The frame's side, beside the list.
            const RegionColours side = MeasureRegion(picture, QRect(at.left(), at.top() + 40, 4, at.height() - 60));
            EXPECT_TRUE(Looks(true, side.background, "wizard LAN step 1", panel, "frame", side));
        }
    EXPECT_GT(lists, 0) << "no titled list on the network step";
    Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        QWidget *question = QApplication::activeModalWidget();
        ASSERT_NE(nullptr, question);
        seen = true;
        const QImage shown = question->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const RegionColours colours = MeasureRegion(shown, shown.rect());
        EXPECT_TRUE(Looks(true, colours.background, "question over the wizard", question, "panel",
                          colours));
        static_cast<QDialog *>(question)->reject();
    });
    Widgetry::CWarningDlg::CheckMessageInfo(QStringLiteral("Information"), QStringLiteral("Do you want to exit wizzard?"),
                                            wizzard);
    EXPECT_TRUE(seen);

    // So is the cloud page's question, as its "Switch Account" asks it.
    QMetaObject::invokeMethod(wizzard, "OnInitNorvlink");
    ui.stackedWidgetContentNorvlink->setCurrentIndex(0);
    ui.stackedWidgetContentNorrvlink_Step1->setCurrentWidget(ui.pageNorvlinkStep1_DeviceList);
    QCoreApplication::processEvents();
    ASSERT_TRUE(ui.m_pLabelSwitchAccount->isVisible());
    seen = false;
    QTimer::singleShot(0, [this, &seen] {
        QWidget *question = QApplication::activeModalWidget();
        ASSERT_NE(nullptr, question);
        seen = true;
        const QImage shown = question->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const RegionColours colours = MeasureRegion(shown, shown.rect());
        EXPECT_TRUE(Looks(true, colours.background, "wizard cloud switch account question", question,
                          "panel", colours));
        // Centred as Qt centres a dialog: over its parent's window, the
        // main window, whose page the wizard is.
        Expect(question, QStringLiteral("wizard cloud switch account question"), false);
        static_cast<QDialog *>(question)->reject();
    });
    QTest::mouseClick(ui.m_pLabelSwitchAccount, Qt::LeftButton);
    EXPECT_TRUE(seen);
}

// The start-up's port dialog, which has no parent and so only the
// program's own sheets: readable, its close cross whole, its body and its
// button strip one light panel.
TEST_F(ReadabilityTest, TheUpgradeServerPortDialogAsTheStartUpShowsIt)
{
    CUpgradeServerPortConfigureDialog dialog(QStringLiteral("15200"), QStringLiteral("patchserverd"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
    Expect(&dialog, QStringLiteral("upgrade server port dialog"));
    const QImage picture = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QWidget *body = dialog.GetSetUpUiWidget();
    auto *strip = Child<QWidget>(&dialog, "BaseDialogBottom");
    ASSERT_TRUE(body != nullptr && strip != nullptr);
    EXPECT_TRUE(Looks(true, Panel(picture, &dialog, body), "upgrade-server port dialog", body, "panel",
                      PanelColours(picture, &dialog, body)));
    EXPECT_TRUE(Looks(true, Panel(picture, &dialog, strip), "upgrade-server port dialog", strip,
                      "panel", PanelColours(picture, &dialog, strip)));
}

TEST_F(ReadabilityTest, TheDeviceWizzardOnEveryStep)
{
    CMainWindow *window = MakeMainWindow();
    emit window->GetHelpMenu()->SignalOpenDeviceWizzard();
    auto *wizzard = Child<DeviceWizzard::CDeviceWizzard>(window);
    ASSERT_NE(nullptr, wizzard);
    Ui_DeviceWizzardClass &ui = *wizzard->GetUiForTest();
    Expect(window, QStringLiteral("wizard home"));

    QMetaObject::invokeMethod(wizzard, "OnInitIp");
    ui.m_pLineEditDevName->setText(QStringLiteral("Gate"));
    ui.m_pIpLEdit->setText(QStringLiteral("192.0.2.20"));
    ui.BtnContentIp_ExitOrFinished->show();
    Expect(window, QStringLiteral("wizard address page"));
    for (int kind : {DeviceWizzard::CDeviceWizzardInformationDlg::kSucceed,
                     DeviceWizzard::CDeviceWizzardInformationDlg::kFailed}) {
        DeviceWizzard::CDeviceWizzardInformationDlg popup(kind, QString(), ui.WizzardWidget);
        popup.CenterOverWidget(ui.WizzardWidget);
        popup.show();
        Expect(&popup, QStringLiteral("wizard result popup %1").arg(kind));
    }

    QMetaObject::invokeMethod(wizzard, "OnInitAutofind");
    const struct
    {
        int step;
        QStackedWidget *inner;
        int innerPage;
    } lan[] = {{0, nullptr, 0},
               {1, ui.stackedWidgetContentAutofindStep2, 0},
               {1, ui.stackedWidgetContentAutofindStep2, 1},
               {2, nullptr, 0},
               {3, ui.stackedWidgetContentAutofindStep4, 0},
               {3, ui.stackedWidgetContentAutofindStep4, 1}};
    // The device's particulars beside its network form, as a camera of the
    // simulated network reports them.
    const struct
    {
        const char *label, *value;
    } particulars[] = {{"m_pLabelMac", "02:54:56:00:00:30"},
                       {"m_pLabelSoftv", "V5.6.3 build 240101"},
                       {"m_pLabelSerial", "RUDIC-000000043"}};
    for (const auto &p : particulars) {
        auto *value = Child<QLabel>(ui.widgetAutofindStep3Right, p.label);
        ASSERT_NE(nullptr, value);
        value->setText(QString::fromLatin1(p.value));
    }
    for (const auto &l : lan) {
        ui.stackedWidgetContentAutofind->setCurrentIndex(l.step);
        if (l.inner != nullptr)
            l.inner->setCurrentIndex(l.innerPage);
        Expect(window, QStringLiteral("wizard LAN step %1.%2").arg(l.step + 1).arg(l.innerPage));
    }
    // Step 4 after an add the device refused: its line, in the failure's
    // colour, above the line of one that was added.
    ui.stackedWidgetContentAutofind->setCurrentIndex(3);
    ui.stackedWidgetContentAutofindStep4->setCurrentIndex(0);
    emit ViewBroker::CPublicClientController::Instance()->SignalAddDeviceFromWizzardResult(
        true, QStringLiteral("192.0.2.31: Device added."), QStringLiteral("192.0.2.31"));
    emit ViewBroker::CPublicClientController::Instance()->SignalAddDeviceFromWizzardResult(
        false, QStringLiteral("192.0.2.30: User name or password error."), QStringLiteral("192.0.2.30"));
    ASSERT_TRUE(ui.listViewContentAutofindStep4->isVisible());
    ASSERT_EQ(2, ui.listViewContentAutofindStep4->model()->rowCount());
    Expect(window, QStringLiteral("wizard LAN step 4, a failed add"));

    QMetaObject::invokeMethod(wizzard, "OnInitNorvlink");
    const struct
    {
        int step;
        QStackedWidget *inner;
        int innerPage;
    } cloud[] = {{0, ui.stackedWidgetContentNorrvlink_Step1, 0},
                 {0, ui.stackedWidgetContentNorrvlink_Step1, 1},
                 {1, nullptr, 0},
                 {2, ui.stackedWidgetContentNorvlkStep3, 0},
                 {2, ui.stackedWidgetContentNorvlkStep3, 1}};
    for (const auto &c : cloud) {
        ui.stackedWidgetContentNorvlink->setCurrentIndex(c.step);
        if (c.inner != nullptr)
            c.inner->setCurrentIndex(c.innerPage);
        Expect(window, QStringLiteral("wizard cloud step %1.%2").arg(c.step + 1).arg(c.innerPage));
    }
    // The cloud page's result popups, as the page opens them when the
    // controller answers its add (the address page's are checked above).
    ui.stackedWidgetContentNorvlink->setCurrentIndex(1);
    for (const bool added : {true, false})
        ExpectModal(
            [added] {
                emit ViewBroker::CPublicClientController::Instance()->SignalAddDeviceFromWizzardResult(
                    added, QString(), QString());
            },
            QStringLiteral("wizard cloud result popup %1").arg(added ? 0 : 1));

    // Step 2's online-device picker with the LAN's devices, as its button
    // opens it: light as the wizard, its title whole (wrapped) and each
    // device's type and serial whole, on the screen.
    DeviceWizzard::CDeviceAddedByZoduLink *cloudPage = nullptr;
    for (DeviceWizzard::CBaseDeviceWizzard *page : wizzard->GetPagesForTest())
        if (auto *candidate = qobject_cast<DeviceWizzard::CDeviceAddedByZoduLink *>(page))
            cloudPage = candidate;
    ASSERT_NE(nullptr, cloudPage);
    std::string error;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().LoadFile(DEVICESIM_SHIPPED_TABLE, &error)) << error;
    BrispTest::Reset();
    BrispTest::SetScanInterval(std::chrono::milliseconds(0));
    ui.stackedWidgetContentNorvlink->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ui.m_pBtnNLOnlineDevice->click();
    BrispCommDialog::COnlineDeviceSelectWidget *picker = cloudPage->GetOnlineDevicePopupForTest();
    ASSERT_NE(nullptr, picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker, talvix::test::kEventBoundMs));
    ASSERT_TRUE(BrispTest::Scan());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(5, picker->GetOnlineDeviceWidget()->GetModel()->rowCount());
    Expect(picker, QStringLiteral("wizard cloud online-device picker"), false);
    const QImage pickerShown = picker->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const RegionColours pickerColours = MeasureRegion(pickerShown, pickerShown.rect());
    EXPECT_TRUE(Looks(true, pickerColours.background, "wizard cloud online-device picker", picker,
                      "panel", pickerColours));
    picker->hide();
    BrispTest::Reset();
    DeviceSim::CDeviceNetwork::Instance().ResetForTest();

    // Step 3 tested: a row that failed, with its reason as the pointer on its
    // cell shows it, and one that passed.
    ui.stackedWidgetContentNorvlink->setCurrentIndex(2);
    ui.stackedWidgetContentNorvlkStep3->setCurrentIndex(0);
    QStandardItemModel *rows = cloudPage->GetDomainModelForTest();
    const char *const devices[][3] = {{"Front Gate", "000000011", "frontgate"},
                                      {"Main Recorder", "000000020", "mainrecorder"}};
    for (const auto &device : devices) {
        QList<QStandardItem *> row;
        row << new QStandardItem << new QStandardItem(QLatin1String(device[0]))
            << new QStandardItem(QLatin1String(device[1])) << new QStandardItem(QLatin1String(device[2]));
        row.front()->setCheckable(true);
        row.front()->setCheckState(Qt::Checked);
        rows->appendRow(row);
    }
    ui.m_pRadioBtnNLAuto->click(); // the port column hidden, as the step opens
    // The domain column widened, as for a long domain, until the results'
    // column is left no more than its title's width: less than a result
    // needs.
    QTableView *step3 = ui.tableViewContentNorvlink_Step3;
    QCoreApplication::processEvents();
    QHeaderView *columns = step3->horizontalHeader();
    columns->resizeSection(3, step3->viewport()->width() - columns->sectionSizeHint(5) -
                                  (columns->length() - columns->sectionSize(3) - columns->sectionSize(5)));
    QCoreApplication::processEvents();
    const QString reason = ViewBroker::CPublicClientController::Instance()->GetErrorInfoByCode(1, DLK_ERR_PASSWORD);
    ASSERT_FALSE(reason.isEmpty());
    QModelIndex failedCell = rows->index(0, 5);
    QModelIndex passedCell = rows->index(1, 5);
    emit cloudPage->SignalInsertIndexWidgetWithConnectResult(failedCell, 1, reason);
    emit cloudPage->SignalInsertIndexWidgetWithConnectResult(passedCell, 0);
    auto *failed = qobject_cast<DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *>(step3->indexWidget(failedCell));
    ASSERT_NE(nullptr, failed);
    QCoreApplication::processEvents();
    // Both results whole in their column and in sight, without scrolling.
    const QString step3Name = QStringLiteral("wizard cloud step 3, a row failed and one passed");
    for (const QModelIndex &result : {failedCell, passedCell}) {
        QWidget *cell = step3->indexWidget(result);
        ASSERT_NE(nullptr, cell);
        const QRect column = step3->visualRect(result);
        int texts = 0;
        for (QLabel *label : cell->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            ++texts;
            const QRect at(label->mapTo(step3->viewport(), QPoint(0, 0)), label->size());
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            const std::string where = step3Name.toStdString() + ": \"" + label->text().toStdString() + "\" in " +
                                      step3->objectName().toStdString();
            EXPECT_GE(label->width(), needed) << where << " is cut: " << label->width() << " of " << needed << " px";
            EXPECT_TRUE(at.left() >= column.left() && at.right() <= column.right())
                << where << " is cut by its column (" << at.left() << ".." << at.right() << " in " << column.left()
                << ".." << column.right() << ")";
            EXPECT_TRUE(step3->viewport()->rect().contains(at)) << where << " is not in sight";
        }
        EXPECT_EQ(1, texts) << step3Name.toStdString() << ": row " << result.row() << " shows no result";
    }
    Expect(window, step3Name);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(failed, &enter);
    DeviceWizzard::CDeviceWizzardConnectResultInformationDlg *why = failed->GetDetailPopup();
    ASSERT_NE(nullptr, why);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(why, talvix::test::kEventBoundMs));
    Expect(why, QStringLiteral("wizard cloud step 3 reason popup"), false);
    // Dark text on the light face the popup draws, with the face's light
    // between the text and the face's edge.
    auto *text = Child<QLabel>(why, "labelError");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(reason, text->text());
    const QImage whyShown = why->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect textArea(text->mapTo(why, QPoint(0, 0)), text->size());
    const RegionColours onFace = MeasureRegion(whyShown, textArea);
    const std::string popup = "wizard cloud step 3 reason popup";
    EXPECT_TRUE(Looks(true, onFace.background, popup, text, "face", onFace));
    EXPECT_TRUE(Looks(false, onFace.farthest, popup, text, "text", onFace));
    const QRect margin(6, textArea.top(), textArea.left() - 6, textArea.height());
    ASSERT_GE(margin.width(), 8) << "the text touches the face's edge";
    const RegionColours edge = MeasureRegion(whyShown, margin);
    EXPECT_TRUE(Looks(true, edge.background, popup, text, "margin", edge));
    EXPECT_TRUE(Looks(true, edge.farthest, popup, text, "margin", edge));
    why->hide();
}

// The management page's device list of the real device plug-in, with a
// device added by address and one added through the cloud account: both
// online while their devices are, read as the operator reads them.
TEST_F(ReadabilityTest, TheDeviceListWithADeviceAddedThroughTheCloud)
{
    std::string error;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().LoadFile(DEVICESIM_SHIPPED_TABLE, &error)) << error;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder.Dir()) + QStringLiteral("schema")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DEVICEPLUGIN_SCHEMA),
                            QString::fromStdString(m_folder.Dir()) + QStringLiteral("schema/Device.sql")));
    Zezoz::FileUtil::SetCurExeDirForTest(m_folder.Dir());
    QPluginLoader loader(QStringLiteral(TALVIX_PROGRAM_DIR "plugins/libDevicePlugin.so"));
    auto *plugin = qobject_cast<talvix::IClientManagerPluginAPI *>(loader.instance());
    ASSERT_NE(nullptr, plugin);
    ASSERT_TRUE(plugin->Init());
    plugin->Start();
    auto *devices = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(plugin->GetDeviceManager());
    ASSERT_NE(nullptr, devices);
    DevicePlugin::DeviceLoginParam recorder;
    recorder.address = "192.0.2.20";
    recorder.port = 8000;
    recorder.user = "admin";
    recorder.password = "Simulated#2024";
    recorder.nickname = "Main Recorder";
    talvix::StrGUID guid;
    Zezoz::ErrorCode refused;
    EXPECT_TRUE(devices->AddDevice(recorder, guid, refused)) << refused.module << "/" << refused.code;
    ASSERT_TRUE(devices->SetCloudAccount(talvix::CloudAccountRecord{
        "192.0.2.101", "demo@example.com", DeviceSim::CDeviceNetwork::Instance().IssueCloudToken("demo@example.com")}));
    devices->WaitForReports();
    EXPECT_TRUE(devices->AddCloudDevice("000000011", "FGATE7", guid, refused)) << refused.module << "/" << refused.code;
    devices->WaitForReports();
    m_device.m_widget = static_cast<talvix::IDeviceManagementObject *>(plugin->GetAuxiliaryObject())
                            ->GetDeviceManagementWidget();

    CMainWindow *window = MakeMainWindow();
    Child<QToolButton>(window, "m_DeviceMgrBtn")->click();
    CDeviceAndSystemMgr *management = window->GetManagementPage();
    ASSERT_NE(nullptr, management);
    management->GetForm().m_DeviceMgrWidgetBtn->click();
    QCoreApplication::processEvents();
    auto *list = Child<QTreeWidget>(window, "DeviceList");
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(list->isVisible());
    QStringList states;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        states << list->topLevelItem(row)->text(0) + QLatin1Char(' ') + list->topLevelItem(row)->text(4);
    EXPECT_EQ(states, (QStringList{"Main Recorder Online", "Front Gate Online"}));
    Expect(window, QStringLiteral("main window, device list with a device added through the cloud"));

    delete m_window;
    m_window = nullptr;
    delete m_device.m_widget.data();
    plugin->Stop();
    plugin->Uninit();
    Zezoz::FileUtil::SetCurExeDirForTest(std::string());
    DeviceSim::CDeviceNetwork::Instance().ResetForTest();
}

TEST_F(ReadabilityTest, TheDialogsAndNoticesOverTheMainWindow)
{
    CMainWindow *window = MakeMainWindow();
    // The menus' modal dialogs are shown, checked and answered.
    SetModalRunnerForTest([this](QDialog *dialog) {
        dialog->show();
        Expect(dialog, QString::fromLatin1(dialog->metaObject()->className()));
        return 0;
    });
    QMenu *tools = MainMenuOf<CToolMenu>(window);
    QMenu *help = window->GetHelpMenu();
    QMenu *file = MainMenuOf<CFileMenu>(window);
    ASSERT_NE(nullptr, tools);
    ASSERT_NE(nullptr, file);
    Trigger(help, QStringLiteral("About"));
    Trigger(tools, QStringLiteral("Broadcast"));
    Trigger(tools, QStringLiteral("Batch SyncTime"));
    Trigger(tools, QStringLiteral("I/O Control"));
    Expect(Child<CAlarmIOControlDialog>(window), QStringLiteral("I/O control"));
    Trigger(tools, QStringLiteral("Player"));
    Expect(Child<CBasePlayWnd>(window), QStringLiteral("player"));
    // The time under the controls keeps the controls' distance from the
    // window's edge.
    if (auto *time = Child<QLabel>(Child<CBasePlayWnd>(window), "m_pLabelState")) {
        EXPECT_GE(time->mapTo(time->window(), time->contentsRect().topLeft()).x() + std::max(0, time->indent()) +
                      time->margin(),
                  6);
    }
    Trigger(file, QStringLiteral("Open Snapshot File"));
    Expect(Child<CSnapShotExplorer>(window), QStringLiteral("picture explorer"));
    Trigger(file, QStringLiteral("Open Video File"));
    Expect(Child<CVedioExplorer>(window), QStringLiteral("clip explorer"));

    {
        talvix::CQuitDialog quit(window);
        quit.setFixedSize(270, 183);
        quit.show();
        Expect(&quit, QStringLiteral("quit dialog"));
    }
    {
        // As the picture explorer opens it: from inside its light body.
        auto *explorer = Child<CSnapShotExplorer>(window);
        ASSERT_NE(nullptr, explorer);
        CMutiPrintDialog print(explorer->GetDisplayCtrl());
        print.show();
        Expect(&print, QStringLiteral("print dialog"));
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile archive(folder.filePath(QStringLiteral("client-config.zip")));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    for (bool save : {false, true}) {
        QFileDialog chooser(window, save ? QStringLiteral("Export Database File") : QStringLiteral("Please Select A Database File"),
                            folder.path(), QStringLiteral("Config Files(*.zip)"));
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        chooser.setViewMode(QFileDialog::Detail);
        FitFileDialog(chooser);
        chooser.show();
        auto *details = chooser.findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(nullptr, details);
        ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) > 0; }, talvix::test::kEventBoundMs))
            << "the folder's file is not listed";
        Expect(&chooser, save ? QStringLiteral("export dialog") : QStringLiteral("import dialog"));
        // Every column in view at once, each date whole in its column.
        QHeaderView *header = details->header();
        EXPECT_LE(header->length(), details->viewport()->width());
        const QModelIndex date = details->model()->index(0, 3, details->rootIndex());
        EXPECT_GT(header->sectionSize(3), details->fontMetrics().horizontalAdvance(date.data().toString()) + 12)
            << date.data().toString().toStdString();
    }
    QWidget *notice = Widgetry::CInformationDlg::PopUpAtScreenRightBottom(
        QStringLiteral("Failed to import configuration file!"), window);
    ASSERT_NE(nullptr, notice);
    Expect(notice, QStringLiteral("failure notice"));
    delete notice;
    Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    ExpectModal([window] { Widgetry::CWarningDlg::CheckMessageInfo(QStringLiteral("Information"),
                                                                  QStringLiteral("Do you want to exit wizzard?"), window); },
                QStringLiteral("question"));
}


// Return answers the button that has the focus: its ring shows which one,
// on every kind of panel a box's or dialog's buttons stand on (the
// toolkit's dark box and light one, a toolkit dialog's light bottom, the
// main window's red buttons in its light and dark boxes and its quit
// dialog). The pixels the focus changes on a button stand out (3:1) from
// its face and from the panel around it, and go round its text; the button
// keeps its size.
TEST_F(ReadabilityTest, TheFocusedButtonShowsItsRingOnEveryPanel)
{
    CMainWindow *window = MakeMainWindow();
    // Each button of the dialog without the focus, then with it.
    const auto judge = [](QDialog *dialog) {
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, talvix::test::kEventBoundMs));
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        int judged = 0;
        for (QPushButton *button : buttons) {
            if (!button->isVisible() || button->focusPolicy() == Qt::NoFocus)
                continue;
            SCOPED_TRACE(button->text().toStdString());
            ++judged;
            for (QPushButton *other : buttons)
                if (other != button && other->isVisible() && other->focusPolicy() != Qt::NoFocus)
                    other->setFocus();
            QCoreApplication::processEvents();
            ASSERT_FALSE(button->hasFocus());
            const QImage without = button->grab().toImage();
            // The panel: what the dialog shows just around the button.
            const QRect at(button->mapTo(dialog, QPoint(0, 0)), button->size());
            const QImage around = dialog->grab(at.adjusted(-3, -3, 3, 3)).toImage();
            const QColor panel = MeasureRegion(around, QRect(0, 0, around.width(), 2)).background;
            const QSize size = button->size();
            button->setFocus();
            QCoreApplication::processEvents();
            ASSERT_TRUE(button->hasFocus());
            EXPECT_EQ(size, button->size()) << "the button keeps its size";
            const QImage with = button->grab().toImage();
            ASSERT_EQ(without.size(), with.size());
            const QColor face = MeasureRegion(without, without.rect().adjusted(3, 3, -3, -3)).background;
            QRect ring;
            int standOut = 0;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x) {
                    const QColor colour(with.pixel(x, y));
                    if (with.pixel(x, y) != without.pixel(x, y) && ContrastRatio(colour, face) >= 3.0 &&
                        ContrastRatio(colour, panel) >= 3.0) {
                        ++standOut;
                        ring |= QRect(x, y, 1, 1);
                    }
                }
            EXPECT_GE(standOut, 2 * button->fontMetrics().height())
                << "the focus changes too little of the button that stands out (face " << face.name().toStdString()
                << ", panel " << panel.name().toStdString() << ")";
            const QRect text = button->fontMetrics().boundingRect(button->text().remove(QLatin1Char('&')));
            EXPECT_GT(ring.width(), text.width() + 4) << "the ring does not go round the text";
            EXPECT_GT(ring.height(), text.height()) << "the ring does not go round the text";
        }
        EXPECT_GE(judged, 2) << "the buttons Tab moves between";
    };
    // A box is judged while it waits for its answer.
    const auto box = [&judge](QWidget *parent, const char *look) {
        Widgetry::CWarningDlg::SetWaitingHook([&judge, look](QDialog *dialog, const Widgetry::CWarningDlg::Message &) {
            QTimer::singleShot(0, dialog, [&judge, dialog, look] {
                EXPECT_EQ(QString(look), dialog->property("look").toString());
                judge(dialog);
                dialog->done(0);
            });
        });
        Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
        Widgetry::CWarningDlg::CheckMessageInfo(QStringLiteral("Information"),
                                                QStringLiteral("Do you want to recover default system settings?"),
                                                parent);
        Widgetry::CWarningDlg::SetWaitingHook(Widgetry::CWarningDlg::WaitingHook());
    };
    {
        SCOPED_TRACE("the toolkit's dark box");
        box(nullptr, "dark");
    }
    {
        SCOPED_TRACE("the toolkit's light box, over a light panel");
        QPixmap white(400, 300);
        white.fill(Qt::white);
        QLabel panel;
        panel.setPixmap(white);
        panel.show();
        box(&panel, "light");
    }
    {
        SCOPED_TRACE("a toolkit dialog's light bottom");
        Widgetry::CBaseDialogWithBottom dialog;
        dialog.show();
        judge(&dialog);
    }
    {
        SCOPED_TRACE("the main window's box over its live view");
        Child<QToolButton>(window, "m_PreViewBtn")->click();
        QCoreApplication::processEvents();
        box(window, "dark");
    }
    {
        SCOPED_TRACE("the main window's box over its system options");
        Child<QToolButton>(window, "m_DeviceMgrBtn")->click();
        CDeviceAndSystemMgr *management = window->GetManagementPage();
        ASSERT_NE(nullptr, management);
        management->GetForm().m_SystemMgrWidgetBtn->click();
        QCoreApplication::processEvents();
        ASSERT_NE(nullptr, window->GetOptionsWidget());
        box(window->GetOptionsWidget(), "light");
    }
    {
        SCOPED_TRACE("the quit dialog over the main window");
        talvix::CQuitDialog quit(window);
        quit.show();
        judge(&quit);
    }
}

namespace {

// Tab goes round the window as an operator presses it: it stops somewhere,
// and every stop shows the focus as a box's buttons show it (the pixels the
// focus changes 3:1 from the control's face and from the panel around it).
void ExpectFocusSeen(QWidget *window, const std::string &name)
{
    QCoreApplication::processEvents();
    const TabWalk walk = WalkTheTabs(window, kScreen);
    EXPECT_FALSE(walk.stops.empty()) << name << ": Tab stops nowhere";
    EXPECT_EQ("", walk.trap) << name << ": a Tab trap";
    EXPECT_EQ("", walk.unseen) << name << ": Tab stops that do not show the focus";
}

} // namespace

// The pages and the wizard's steps: the title strip's tool buttons, the
// wizard's red buttons and lists, the management column's buttons, the
// options' check boxes; the scroll areas that only frame a page take no
// focus.
TEST_F(ReadabilityTest, EveryTabStopOfThePagesAndTheWizardShowsTheFocus)
{
    {
        CLoginFrame login;
        login.SetLoginMode(0);
        login.show();
        ExpectFocusSeen(&login, "login, first start");
    }
    CMainWindow *window = MakeMainWindow();
    Child<QWidget>(window, "m_pGuideTip")->hide();
    ExpectFocusSeen(window, "main window, live view");
    Child<QToolButton>(window, "m_PlayBackBtn")->click();
    ExpectFocusSeen(window, "main window, playback");
    Child<QToolButton>(window, "m_DeviceMgrBtn")->click();
    ASSERT_NE(nullptr, window->GetManagementPage());
    ExpectFocusSeen(window, "main window, device management");
    window->GetManagementPage()->ShowPage(3);
    ExpectFocusSeen(window, "main window, system options");


    emit window->GetHelpMenu()->SignalOpenDeviceWizzard();
    auto *wizzard = Child<DeviceWizzard::CDeviceWizzard>(window);
    ASSERT_NE(nullptr, wizzard);
    Ui_DeviceWizzardClass &ui = *wizzard->GetUiForTest();
    ExpectFocusSeen(window, "wizard home");
    QMetaObject::invokeMethod(wizzard, "OnInitIp");
    ExpectFocusSeen(window, "wizard address page");
    QMetaObject::invokeMethod(wizzard, "OnInitAutofind");
    for (int step : {0, 1}) {
        ui.stackedWidgetContentAutofind->setCurrentIndex(step);
        ExpectFocusSeen(window, "wizard LAN step " + std::to_string(step + 1));
    }
    QMetaObject::invokeMethod(wizzard, "OnInitNorvlink");
    for (int step : {0, 2}) {
        ui.stackedWidgetContentNorvlink->setCurrentIndex(step);
        ExpectFocusSeen(window, "wizard cloud step " + std::to_string(step + 1));
    }
    // A failed test's reason, hanging from its cell with its Reconnect.
    DeviceWizzard::CDeviceWizzardConnectResultInformationDlg why(QStringLiteral("Password error."),
                                                                 ui.tableViewContentNorvlink_Step3->viewport());
    why.ShowPointingAt(ui.tableViewContentNorvlink_Step3->mapToGlobal(QPoint(100, 40)));
    ExpectFocusSeen(&why, "wizard cloud step 3 reason popup");
    why.hide();

    // An auxiliary window's strip.
    Trigger(window->GetMainMenu(), QStringLiteral("Auxiliary Screen"));
    QCoreApplication::processEvents();
    auto *auxiliary = window->findChild<CAuxiliaryWin *>();
    ASSERT_NE(nullptr, auxiliary);
    ExpectFocusSeen(auxiliary, "auxiliary window");
}

// The dialogs: a list without a selection, the player's picture buttons on
// its light panel and its dark title, the print preview's document, the
// toolkit's file dialog, a box's text that scrolls, a light dialog's fields.
TEST_F(ReadabilityTest, EveryTabStopOfTheDialogsShowsTheFocus)
{
    CMainWindow *window = MakeMainWindow();
    SetModalRunnerForTest([](QDialog *dialog) {
        dialog->show();
        return 0;
    });
    QMenu *tools = MainMenuOf<CToolMenu>(window);
    QMenu *file = MainMenuOf<CFileMenu>(window);
    ASSERT_NE(nullptr, tools);
    ASSERT_NE(nullptr, file);
    Trigger(tools, QStringLiteral("I/O Control"));
    ExpectFocusSeen(Child<CAlarmIOControlDialog>(window), "I/O control");
    Trigger(tools, QStringLiteral("Player"));
    ExpectFocusSeen(Child<CBasePlayWnd>(window), "player");
    Trigger(file, QStringLiteral("Open Snapshot File"));
    auto *explorer = Child<CSnapShotExplorer>(window);
    ASSERT_NE(nullptr, explorer);
    {
        CMutiPrintDialog print(explorer->GetDisplayCtrl());
        print.show();
        ExpectFocusSeen(&print, "print dialog");
    }
    {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QFileDialog chooser(window, QStringLiteral("Please Select A Database File"), folder.path(),
                            QStringLiteral("Config Files(*.zip)"));
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        FitFileDialog(chooser);
        chooser.show();
        ExpectFocusSeen(&chooser, "import dialog");
    }
    {
        // As the cloud account's login asks over the wizard: a window of its
        // own, under the toolkit's sheets alone.
        QDialog light;
        light.setProperty("look", QStringLiteral("light"));
        auto *layout = new QFormLayout(&light);
        layout->addRow(QStringLiteral("Account:"), new QLineEdit(&light));
        layout->addRow(QStringLiteral("Password:"), new QLineEdit(&light));
        light.show();
        ExpectFocusSeen(&light, "a light dialog's fields");
    }
    // A box whose text is longer than the screen holds, dark over the live
    // view and light over the options: the text takes the focus, the keys
    // scroll it.
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("Picture %1 of an import that waits.").arg(i + 1);
    for (bool light : {false, true}) {
        QWidget *over = window;
        if (light) {
            Child<QToolButton>(window, "m_DeviceMgrBtn")->click();
            ASSERT_NE(nullptr, window->GetManagementPage());
            window->GetManagementPage()->ShowPage(3);
            over = window->GetOptionsWidget();
        }
        bool judged = false;
        Widgetry::CWarningDlg::SetWaitingHook([&judged](QDialog *dialog, const Widgetry::CWarningDlg::Message &) {
            QTimer::singleShot(0, dialog, [&judged, dialog] {
                auto *text = dialog->findChild<QWidget *>(QStringLiteral("WarningDlgText"));
                EXPECT_TRUE(text != nullptr && text->focusPolicy() != Qt::NoFocus) << "the text does not scroll";
                ExpectFocusSeen(dialog, "a " + dialog->property("look").toString().toStdString() + " box's long text");
                judged = true;
                dialog->done(0);
            });
        });
        Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
        Widgetry::CWarningDlg::ShowMessageInfo(QStringLiteral("Information"), lines.join(QLatin1Char('\n')), over);
        EXPECT_TRUE(judged);
    }
    Widgetry::CWarningDlg::SetWaitingHook(Widgetry::CWarningDlg::WaitingHook());
}

// The check itself, on small windows of known colours.
TEST(ReadabilityCheckTest, NamesEachUnreadableTextAndUnseenButtonWithItsColours)
{
    const struct
    {
        const char *name;
        const char *sheet;
        bool label, button, cell;
        const char *finding; // empty: the window passes
    } cases[] = {
        {"dark text on white", "QWidget { color: #333333; background: white; }", true, false, false, ""},
        {"light text on white", "QWidget { color: #e6e6e6; background: white; }", true, false, false,
         "light text on white: caption text #e6e6e6 on #ffffff"},
        {"light cell on white", "QWidget { color: #e6e6e6; background: white; }", false, false, true,
         "light cell on white: table cell 0,0 \"Gate\" text #e6e6e6 on #ffffff"},
        {"white button on white", "QWidget { color: #333333; background: white; } QPushButton { border: none; }",
         false, true, false, "white button on white: ok button #ffffff beside #ffffff"},
        {"outlined button on white",
         "QWidget { color: #333333; background: white; } QPushButton { border: 1px solid #767676; }", false, true,
         false, ""},
        {"red button on white", "QWidget { color: #333333; background: white; }"
                                "QPushButton { color: white; background: rgb(200, 40, 48); border: none; }",
         false, true, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setStyleSheet(QLatin1String(c.sheet));
        window.resize(300, 200);
        if (c.label) {
            auto *label = new QLabel(QStringLiteral("Nick Name:"), &window);
            label->setObjectName(QStringLiteral("caption"));
            label->setGeometry(10, 10, 200, 24);
        }
        if (c.button) {
            auto *button = new QPushButton(QStringLiteral("Add"), &window);
            button->setObjectName(QStringLiteral("ok"));
            button->setGeometry(40, 60, 150, 26);
        }
        if (c.cell) {
            auto *table = new QTableWidget(1, 1, &window);
            table->setObjectName(QStringLiteral("table"));
            table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Gate")));
            table->setCurrentItem(nullptr);
            table->setFocusPolicy(Qt::NoFocus);
            table->setGeometry(10, 40, 280, 150);
        }
        window.show();
        QCoreApplication::processEvents();
        CReadabilityCheck check;
        const std::string findings = Describe(check.Check(&window, QLatin1String(c.name)));
        if (*c.finding == 0)
            EXPECT_EQ("", findings);
        else
            EXPECT_NE(std::string::npos, findings.find(c.finding)) << findings;
    }
    // A button narrower than its text.
    {
        QWidget window;
        window.setStyleSheet(QStringLiteral("QWidget { color: #333333; background: white; }"
                                            "QPushButton { color: white; background: rgb(200, 40, 48); }"));
        window.resize(300, 200);
        auto *button = new QPushButton(QStringLiteral("Add and Continue"), &window);
        button->setObjectName(QStringLiteral("narrow"));
        button->setGeometry(10, 10, 40, 26);
        // A label narrower than its line, one cut by its parent, one that
        // fits; a column narrower than its title.
        auto *label = new QLabel(QStringLiteral("RUDIC-000000043"), &window);
        label->setObjectName(QStringLiteral("serial"));
        label->setGeometry(10, 40, 60, 20);
        auto *panel = new QWidget(&window);
        panel->setGeometry(200, 40, 50, 20);
        auto *clipped = new QLabel(QStringLiteral("02:54:56:00:00:30"), panel);
        clipped->setObjectName(QStringLiteral("mac"));
        clipped->setGeometry(0, 0, 200, 20);
        // A button whose text runs to its edges.
        auto *tight = new QPushButton(QStringLiteral("Refresh"), &window);
        tight->setObjectName(QStringLiteral("tight"));
        tight->setStyleSheet(QStringLiteral("padding: 0; border: none;"));
        tight->setGeometry(120, 64, tight->fontMetrics().horizontalAdvance(tight->text()) + 4, 26);
        auto *fits = new QLabel(QStringLiteral("Port"), &window);
        fits->setObjectName(QStringLiteral("port"));
        fits->setGeometry(10, 64, 100, 20);
        QStandardItemModel columns(0, 2);
        columns.setHorizontalHeaderLabels({QStringLiteral("Device Serial Number"), QStringLiteral("IP")});
        columns.appendRow({new QStandardItem(QStringLiteral("RUDIC-000000043")),
                           new QStandardItem(QStringLiteral("192.0.2.30"))});
        auto *table = new QTableView(&window);
        table->setModel(&columns);
        table->setGeometry(10, 100, 280, 80);
        table->horizontalHeader()->resizeSection(0, 30);
        window.show();
        QCoreApplication::processEvents();
        CReadabilityCheck check;
        const std::string findings = Describe(check.Check(&window, QStringLiteral("cut")));
        for (const char *cut : {"cut: narrow text cut", "cut: serial text cut", "cut: mac text cut",
                                "header Device Serial Number text cut", "cell 0,0 \"RUDIC",
                                "cut: tight text 2 px from the button's edges"})
            EXPECT_NE(std::string::npos, findings.find(cut)) << cut << '\n' << findings;
        EXPECT_EQ(std::string::npos, findings.find("port text cut")) << findings;
        EXPECT_EQ(std::string::npos, findings.find("header IP text cut")) << findings;
        EXPECT_EQ(std::string::npos, findings.find("cell 0,1")) << findings;
    }
    // A caption touching its field or value; one with room beside its field.
    // A field 2 pixels from the button beside it; one 6 pixels from it.
    {
        QWidget window;
        window.setStyleSheet(QStringLiteral("QWidget { color: #333333; background: white; }"));
        window.resize(400, 160);
        const auto caption = [&window](const char *name, const char *text, int y) {
            auto *label = new QLabel(QLatin1String(text), &window);
            label->setObjectName(QLatin1String(name));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setGeometry(10, y, 100, 24);
        };
        caption("nick", "Nick Name:", 10);
        auto *name = new QLineEdit(QStringLiteral("Gate"), &window);
        name->setObjectName(QStringLiteral("name"));
        name->setGeometry(110, 10, 150, 24);
        caption("home", "Home Page:", 40);
        auto *page = new QLabel(QStringLiteral("https://www.example.com"), &window);
        page->setObjectName(QStringLiteral("page"));
        page->setGeometry(110, 40, 200, 24);
        caption("port", "Port:", 70);
        auto *port = new QLineEdit(QStringLiteral("8000"), &window);
        port->setObjectName(QStringLiteral("port_field"));
        port->setGeometry(118, 70, 150, 24);
        const auto beside = [&window](const char *field, const char *button, int y, int gap) {
            auto *edit = new QLineEdit(QStringLiteral("000000020"), &window);
            edit->setObjectName(QLatin1String(field));
            edit->setGeometry(10, y, 150, 26);
            auto *push = new QPushButton(QStringLiteral("Online Device"), &window);
            push->setObjectName(QLatin1String(button));
            push->setGeometry(160 + gap, y + 1, 130, 24);
        };
        beside("serial", "online", 100, 2);
        beside("serial_apart", "online_apart", 130, 6);
        window.show();
        QCoreApplication::processEvents();
        CReadabilityCheck check;
        const std::string findings = Describe(check.Check(&window, QStringLiteral("captions")));
        EXPECT_NE(std::string::npos, findings.find("captions: nick touches name")) << findings;
        EXPECT_NE(std::string::npos, findings.find("captions: home touches page")) << findings;
        EXPECT_NE(std::string::npos, findings.find("captions: serial touches online (2 px apart)")) << findings;
        EXPECT_EQ(std::string::npos, findings.find("port touches")) << findings;
        EXPECT_EQ(std::string::npos, findings.find("serial_apart touches")) << findings;
    }
    // A tip placed by hand over a field hides what is typed there; beside
    // the field, or a placed panel that draws nothing over it, hides
    // nothing.
    {
        QWidget window;
        window.setStyleSheet(QStringLiteral("QWidget { color: #333333; background: white; }"
                                            "QFrame#tip { background: #3a3a3e; }"
                                            "QFrame#tip QLabel { color: white; background: transparent; }"
                                            "QWidget#panel { background: transparent; }"));
        window.resize(400, 200);
        auto *layout = new QVBoxLayout(&window);
        auto *password = new QLineEdit(QStringLiteral("Abcdef12#"), &window);
        password->setObjectName(QStringLiteral("password"));
        layout->addWidget(new QLabel(QStringLiteral("Password:"), &window));
        layout->addWidget(password);
        layout->addStretch();
        auto *tip = new QFrame(&window);
        tip->setObjectName(QStringLiteral("tip"));
        auto *rules = new QLabel(QStringLiteral("Valid password range [8-16]."), tip);
        rules->move(10, 10);
        rules->adjustSize();
        tip->resize(rules->width() + 20, rules->height() + 20);
        auto *panel = new QWidget(&window); // transparent: it draws nothing
        panel->setObjectName(QStringLiteral("panel"));
        window.show();
        QCoreApplication::processEvents();
        const QRect field = password->geometry();
        panel->setGeometry(field.adjusted(-4, -4, 4, 4));
        for (const bool over : {true, false}) {
            SCOPED_TRACE(over ? "over the field" : "beside it");
            tip->move(over ? field.topLeft() + QPoint(40, -10) : QPoint(field.left(), field.bottom() + 10));
            tip->raise();
            panel->raise();
            QCoreApplication::processEvents();
            CReadabilityCheck check;
            const std::string findings = Describe(check.Check(&window, QStringLiteral("covered")));
            if (over)
                EXPECT_NE(std::string::npos, findings.find("covered: tip over password (")) << findings;
            else
                EXPECT_EQ("", findings);
            EXPECT_EQ(std::string::npos, findings.find("panel over")) << findings;
            EXPECT_TRUE(tip->isVisible());
            EXPECT_EQ(nullptr, tip->graphicsEffect()) << "the tip is left as it was";
        }
    }
    // Pictures: a glyph as light as the white panel it is drawn on is not
    // seen, whether a label, a tool button or a list item shows it, nor is
    // a grey one at 2.5:1; a dark one is.
    for (const char *glyph : {"#eff0f1", "#a4a4a4", "#232629"}) {
        SCOPED_TRACE(glyph);
        QPixmap picture(48, 48);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.fillRect(14, 14, 20, 20, QColor(QLatin1String(glyph)));
        }
        QWidget window;
        window.setStyleSheet(QStringLiteral("QWidget { color: #333333; background: white; }"
                                            "QToolButton { border: none; }"));
        window.resize(400, 200);
        auto *label = new QLabel(&window);
        label->setObjectName(QStringLiteral("tile"));
        label->setPixmap(picture);
        label->setGeometry(10, 10, 60, 60);
        auto *tool = new QToolButton(&window);
        tool->setObjectName(QStringLiteral("tool"));
        tool->setIcon(QIcon(picture));
        tool->setIconSize(picture.size());
        tool->setGeometry(80, 10, 60, 60);
        auto *strip = new QListWidget(&window);
        strip->setObjectName(QStringLiteral("strip"));
        strip->setViewMode(QListView::IconMode);
        strip->setIconSize(picture.size());
        strip->setFrameShape(QFrame::NoFrame);
        strip->addItem(new QListWidgetItem(QIcon(picture), QStringLiteral("PTZ Control")));
        strip->setGeometry(150, 10, 240, 180);
        window.show();
        QCoreApplication::processEvents();
        CReadabilityCheck check;
        const std::string findings = Describe(check.Check(&window, QStringLiteral("pictures")));
        EXPECT_EQ(3, check.Pictures());
        if (QLatin1String(glyph) == QLatin1String("#232629")) {
            EXPECT_EQ("", findings);
            continue;
        }
        const std::string colour = glyph;
        for (const std::string &finding : {"pictures: tile picture " + colour + " on #ffffff",
                                          "pictures: tool icon picture " + colour + " on #ffffff",
                                          "pictures: strip cell 0,0 \"PTZ Control\" picture " + colour + " on #ffffff"})
            EXPECT_NE(std::string::npos, findings.find(finding)) << finding << '\n' << findings;
        EXPECT_EQ(colour == "#eff0f1", findings.find("(1.14:1)") != std::string::npos) << findings;
    }
    EXPECT_NEAR(21.0, ContrastRatio(Qt::black, Qt::white), 1e-9);
    EXPECT_NEAR(1.25, ContrastRatio(QColor(0xe6, 0xe6, 0xe6), Qt::white), 0.01);
}

// Controls on a light panel show where they are by their outline (3:1):
// check boxes and radio buttons, in a form, a list or a column title,
// fields and drop-downs; so do the marks a style sheet draws on a label (a
// progress strip's steps) and a menu's band for its checked entry. Outlines
// at 1.65:1 and 2.5:1 are found, each named with its colours; at 4.5:1 (and
// the band at 3.1:1) the window passes.
// A button cut by the edges of a view it is scrolled in (a page scrolled
// partly past it) is judged by what the view shows around it, not by the
// view's dark scroll bar beyond that edge; on a page too dark for it, it
// fails all the same. Its text, scrolled out of sight but for a sliver less
// than a line high (the top of a step's buttons at the view's bottom), is
// read once it is scrolled into sight.
TEST(ReadabilityCheckTest, AButtonCutByTheEdgeOfItsScrolledViewIsJudgedByWhatTheViewShows)
{
    const struct
    {
        const char *page;
        int left, shown; // what shows of it: from the viewport's right edge, and how high
        const char *finding; // empty: the window passes
        int judged;          // buttons whose face shows enough to be judged
    } cases[] = {{"white", 12, 8, "", 1},
                 {"#2b2b2b", 12, 8, "ok button #c82830 beside #2b2b2b", 1},
                 {"white", 200, 5, "", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.shown));
        QWidget window;
        window.setStyleSheet(
            QStringLiteral("QWidget { color: #333333; background: white; } QWidget#page { background: %1; }"
                           "QPushButton { color: white; background: rgb(200, 40, 48); border: none; }"
                           "QScrollBar, QScrollBar::handle, QScrollBar::add-line, QScrollBar::sub-line,"
                           " QAbstractScrollArea::corner { background: #2b2b2b; border: none; }")
                .arg(QLatin1String(c.page)));
        window.resize(300, 200);
        auto *view = new QScrollArea(&window);
        view->setFrameShape(QFrame::NoFrame);
        view->setGeometry(0, 0, 300, 200);
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        page->setAttribute(Qt::WA_StyledBackground);
        page->resize(600, 400);
        auto *button = new QPushButton(QStringLiteral("Finished"), page);
        button->setObjectName(QStringLiteral("ok"));
        view->setWidget(page);
        window.show();
        QCoreApplication::processEvents();
        // A corner or the top of it shows, above the scroll bar.
        button->setGeometry(view->viewport()->width() - c.left, view->viewport()->height() - c.shown, 150, 26);
        QCoreApplication::processEvents();
        CReadabilityCheck check;
        const std::string findings = Describe(check.Check(&window, QStringLiteral("cut button")));
        if (*c.finding == 0)
            EXPECT_EQ("", findings);
        else
            EXPECT_NE(std::string::npos, findings.find(c.finding)) << findings;
        EXPECT_EQ(c.judged, check.Buttons()) << "the button judged";
    }
}

// The every-control check itself: a control the wheel brings whole into
// view passes (the end of a scene's section scrolled into its view); one
// that neither the wheel nor Tab brings whole (the scene ends above it, and
// it takes no focus) is named with where it lies; the view is left where it
// was.
TEST(ControlsInReachCheckTest, NamesTheControlNoWheelOrTabBringsWholeIntoView)
{
    for (const bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "the scene cut short" : "the whole scene");
        QWidget window;
        window.resize(300, 200);
        auto *view = new QGraphicsView(&window);
        view->setGeometry(0, 0, 300, 200);
        auto *scene = new QGraphicsScene(view);
        view->setScene(scene);
        auto *section = new QWidget;
        section->resize(280, 600);
        auto *box = new QCheckBox(QStringLiteral("At the end"), section);
        box->setGeometry(10, 560, 200, 20);
        box->setFocusPolicy(Qt::NoFocus);
        scene->addWidget(section);
        scene->setSceneRect(0, 0, 280, cutShort ? 300 : 600);
        window.show();
        QCoreApplication::processEvents();
        const QRect area = QGuiApplication::primaryScreen()->geometry();
        const std::string off = Talvix::test::ControlsOutOfReach(&window, area);
        if (cutShort)
            EXPECT_NE(std::string::npos, off.find("QCheckBox \"At the end\" at ")) << off;
        else
            EXPECT_EQ("", off);
        EXPECT_EQ(0, view->verticalScrollBar()->value()) << "the view left where it was";
    }
}

TEST(ReadabilityCheckTest, ControlOutlinesMarksAndMenuBandsStandOut)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct
    {
        const char *outline; // on the white panel
        const char *band;    // on the dark menu #2b2b2b
        bool passes;
    } cases[] = {{"#c9c9c9", "#474747", false}, {"#a4a4a4", "#676767", false}, {"#767676", "#767676", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outline);
        const QString outline = QLatin1String(c.outline);
        QImage ring(25, 26, QImage::Format_ARGB32);
        ring.fill(Qt::transparent);
        {
            QPainter painter(&ring);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(outline), 2));
            painter.drawEllipse(QRectF(2, 2, 21, 21));
        }
        const QString picture = folder.filePath(QStringLiteral("ring%1.png").arg(c.outline + 1));
        ASSERT_TRUE(ring.save(picture));

        QWidget window;
        window.setStyleSheet(QStringLiteral("QWidget { color: #333333; background: white; }"
                                            "QCheckBox::indicator, QRadioButton::indicator, QAbstractItemView::indicator"
                                            " { width: 12px; height: 12px; border: 1px solid %1; background: white; }"
                                            "QRadioButton::indicator { border-radius: 7px; }"
                                            "QLineEdit, QComboBox { border: 1px solid %1; background: white; }")
                                 .arg(outline));
        window.resize(400, 300);
        auto *check = new QCheckBox(QStringLiteral("Auto Login"), &window);
        check->setObjectName(QStringLiteral("check"));
        check->setGeometry(10, 10, 150, 24);
        auto *radio = new QRadioButton(QStringLiteral("Manual"), &window);
        radio->setObjectName(QStringLiteral("radio"));
        radio->setGeometry(170, 10, 150, 24);
        auto *edit = new QLineEdit(QStringLiteral("15200"), &window);
        edit->setObjectName(QStringLiteral("edit"));
        edit->setGeometry(10, 44, 150, 24);
        auto *drop = new QComboBox(&window);
        drop->setObjectName(QStringLiteral("drop"));
        drop->addItem(QStringLiteral("JPEG"));
        drop->setGeometry(170, 44, 150, 24);
        auto *mark = new QLabel(&window);
        mark->setObjectName(QStringLiteral("mark"));
        mark->setStyleSheet(QStringLiteral("image: url(%1);").arg(picture));
        mark->setGeometry(340, 40, 25, 26);
        QStandardItemModel rows(0, 1);
        auto *row = new QStandardItem(QStringLiteral("Gate"));
        row->setCheckable(true);
        rows.appendRow(row);
        rows.setHeaderData(0, Qt::Horizontal, QString());
        rows.setHeaderData(0, Qt::Horizontal, 1, Widgetry::CHeaderView::kCheckBoxRole);
        auto *table = new QTableView(&window);
        table->setObjectName(QStringLiteral("table"));
        auto *header = new Widgetry::CHeaderView(Qt::Horizontal, table);
        header->setObjectName(QStringLiteral("header"));
        table->setHorizontalHeader(header);
        table->setModel(&rows);
        table->setFocusPolicy(Qt::NoFocus);
        table->setGeometry(10, 90, 300, 120);
        window.show();
        QCoreApplication::processEvents();
        CReadabilityCheck checker;
        const std::string findings = Describe(checker.Check(&window, QStringLiteral("outlines")));
        EXPECT_EQ(7, checker.Controls()) << findings;
        if (c.passes) {
            EXPECT_EQ("", findings);
        } else {
            for (const std::string &finding :
                 {"outlines: check box " + std::string(c.outline) + " beside #ffffff",
                  // drawn smoothed: a shade off its outline colour
                  std::string("outlines: radio box #"),
                  "outlines: edit field " + std::string(c.outline) + " beside #ffffff",
                  "outlines: drop field " + std::string(c.outline) + " beside #ffffff",
                  "outlines: mark mark " + std::string(c.outline) + " on #ffffff",
                  "outlines: table cell 0,0 \"Gate\" box " + std::string(c.outline) + " beside #ffffff",
                  "outlines: header header 0 box " + std::string(c.outline) + " beside #ffffff"})
                EXPECT_NE(std::string::npos, findings.find(finding)) << finding << '\n' << findings;
        }

        QMenu languages;
        languages.setObjectName(QStringLiteral("languages"));
        languages.setStyleSheet(QStringLiteral("QMenu { color: white; background-color: #2b2b2b; border: 1px solid "
                                               "#6e6e6e; } QMenu::item:checked { color: white; background-color: %1; border-left: 3px solid white; }")
                                    .arg(QLatin1String(c.band)));
        QActionGroup group(&languages);
        for (const char *name : {"English", "Deutsch"}) {
            QAction *entry = languages.addAction(QLatin1String(name));
            entry->setCheckable(true);
            entry->setChecked(QLatin1String(name) == QLatin1String("English"));
            group.addAction(entry);
        }
        languages.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&languages, talvix::test::kEventBoundMs));
        // No entry under the pointer: the checked one shows its band.
        languages.setActiveAction(nullptr);
        QCoreApplication::processEvents();
        const std::string bands = Describe(checker.Check(&languages, QStringLiteral("menu")));
        EXPECT_EQ(1, checker.Controls()) << bands;
        if (c.passes)
            EXPECT_EQ("", bands);
        else
            EXPECT_NE(std::string::npos, bands.find("menu: languages entry English band " + std::string(c.band) +
                                                    " on #2b2b2b"))
                << bands;
        languages.hide();
    }
}

// A disabled menu entry is still read, and is told apart from the entries
// a click carries out: drawn as enabled it is found, named with its colour
// and an enabled entry's; greyed too far it is unreadable; greyed within
// reach (5:1) the menu passes.
TEST(ReadabilityCheckTest, DisabledMenuEntriesReadButLookDisabled)
{
    const struct
    {
        const char *disabled; // the sheet's rule for a disabled entry
        const char *finding;  // empty: the menu passes
    } cases[] = {
        {"", "sizes: sizes entry 1680*1050 disabled, drawn as enabled: #e6e6e6 beside the enabled entries' #e6e6e6"},
        {"QMenu::item:disabled { color: #4a4a4a; }", "sizes: sizes 1680*1050 text #4a4a4a on #2b2b2b"},
        {"QMenu::item:disabled { color: #9a9a9a; }", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disabled);
        QMenu sizes;
        sizes.setObjectName(QStringLiteral("sizes"));
        sizes.setStyleSheet(QStringLiteral("QMenu { color: #e6e6e6; background-color: #2b2b2b; }") +
                            QLatin1String(c.disabled));
        sizes.addAction(QStringLiteral("1024*768"));
        sizes.addAction(QStringLiteral("1680*1050"))->setEnabled(false);
        sizes.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sizes, talvix::test::kEventBoundMs));
        sizes.setActiveAction(nullptr);
        QCoreApplication::processEvents();
        CReadabilityCheck check;
        const std::string findings = Describe(check.Check(&sizes, QStringLiteral("sizes")));
        EXPECT_EQ(2, check.Texts()) << "the disabled entry's words are measured too";
        if (*c.finding == 0)
            EXPECT_EQ("", findings);
        else
            EXPECT_NE(std::string::npos, findings.find(c.finding)) << findings;
        sizes.hide();
    }
}

// A spin box's step buttons and a date field's calendar button each show
// their arrow, a disabled field's greyed: empty faces (the field's outline
// rule alone) are found, one finding for each button; with the program's
// arrows they pass.
TEST(ReadabilityCheckTest, SpinAndCalendarButtonsShowTheirArrows)
{
    const QString field = QStringLiteral("QWidget { color: #1e1e1e; background-color: #fafafa; }"
                                         "QAbstractSpinBox { background-color: white; border: 1px solid #767676; }");
    const QString arrows = QStringLiteral(
        "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { width: 15px; border: none;"
        " border-left: 1px solid #767676; }"
        "QAbstractSpinBox::up-button { subcontrol-position: top right; }"
        "QAbstractSpinBox::down-button { subcontrol-position: bottom right; }"
        "QAbstractSpinBox::up-arrow { image: url(:/Widgetry/Images/Widgetry/SpinUpOnLight.png); }"
        "QAbstractSpinBox::down-arrow { image: url(:/Widgetry/Images/Widgetry/SpinDownOnLight.png); }"
        "QAbstractSpinBox::up-arrow:off, QAbstractSpinBox::up-arrow:disabled {"
        " image: url(:/Widgetry/Images/Widgetry/SpinUpOffOnLight.png); }"
        "QAbstractSpinBox::down-arrow:off, QAbstractSpinBox::down-arrow:disabled {"
        " image: url(:/Widgetry/Images/Widgetry/SpinDownOffOnLight.png); }");
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "with arrows" : "without");
        QWidget window;
        window.setStyleSheet(marked ? field + arrows : field);
        window.resize(400, 120);
        auto *hours = new QSpinBox(&window);
        hours->setObjectName(QStringLiteral("hours"));
        hours->setRange(0, 23); // at its least: the down step is off
        hours->setGeometry(10, 10, 120, 24);
        auto *stop = new QDateTimeEdit(&window);
        stop->setObjectName(QStringLiteral("stop"));
        stop->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        stop->setGeometry(10, 44, 180, 24);
        auto *greyed = new QTimeEdit(&window); // as the options' sync time, until it is switched on
        greyed->setObjectName(QStringLiteral("greyed"));
        greyed->setEnabled(false);
        greyed->setGeometry(140, 10, 120, 24);
        auto *start = new QDateTimeEdit(&window);
        start->setObjectName(QStringLiteral("start"));
        start->setCalendarPopup(true);
        start->setGeometry(200, 44, 180, 24);
        window.show();
        QCoreApplication::processEvents();
        CReadabilityCheck check;
        const std::vector<ReadabilityFinding> found = check.Check(&window, QStringLiteral("spins"));
        const std::string findings = Describe(found);
        if (marked) {
            EXPECT_EQ("", findings);
            continue;
        }
        for (const char *button : {"spins: hours up button arrow", "spins: hours down button arrow",
                                   "spins: stop up button arrow", "spins: stop down button arrow",
                                   "spins: greyed up button arrow", "spins: greyed down button arrow"})
            EXPECT_NE(std::string::npos, findings.find(button)) << button << '\n' << findings;
    }
}

// A wrapped label's lines need their height: one too low for them is found
// (disabled too, as a greyed hint is), one as high as its lines is not.
TEST(ReadabilityCheckTest, WrappedLabelsGetTheHeightOfTheirLines)
{
    const QString hint = QStringLiteral("Valid password range [8-16]. You can use a combination of numbers, lowercase, "
                                        "uppercase and special character for your password.");
    QWidget window;
    window.setStyleSheet(QStringLiteral("QWidget { color: #1e1e1e; background: white; }"));
    window.resize(400, 200);
    const auto wrapped = [&](const char *name, int y, int height, bool enabled) {
        auto *label = new QLabel(hint, &window);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setEnabled(enabled);
        label->setGeometry(10, y, 220, height);
        return label;
    };
    QLabel *whole = wrapped("whole", 10, 20, true);
    whole->resize(220, whole->heightForWidth(220));
    wrapped("short", 100, 20, true);
    wrapped("greyed", 130, 20, false);
    window.show();
    QCoreApplication::processEvents();
    CReadabilityCheck check;
    const std::string findings = Describe(check.Check(&window, QStringLiteral("hint")));
    for (const char *cut : {"hint: short text cut (its height is", "hint: greyed text cut (its height is"})
        EXPECT_NE(std::string::npos, findings.find(cut)) << cut << '\n' << findings;
    EXPECT_EQ(std::string::npos, findings.find("whole")) << findings;

    // Whole in a graphics view's scene, scrolled so that the view's edge
    // shows only a sliver of it: it is read once scrolled into sight.
    auto *page = new QWidget; // the scene's proxy owns it
    page->setStyleSheet(window.styleSheet());
    page->resize(300, 200);
    auto *scrolled = new QLabel(QStringLiteral("<p style=\"font-size:24pt\">%1</p>").arg(hint), page);
    scrolled->setObjectName(QStringLiteral("scrolled"));
    scrolled->setTextFormat(Qt::RichText); // large letters, below their line's top
    scrolled->setWordWrap(true);
    scrolled->setGeometry(10, 100, 220, scrolled->heightForWidth(220));
    QGraphicsScene scene;
    scene.addWidget(page);
    QGraphicsView view(&scene);
    view.setObjectName(QStringLiteral("sections"));
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.resize(300, 104);
    view.show();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum());
    QCoreApplication::processEvents();
    const std::string inView = Describe(check.Check(&view, QStringLiteral("view")));
    EXPECT_EQ(std::string::npos, inView.find("scrolled")) << inView;
}

// The device tree of the explorers and camera dialogs with its first row
// selected: the name whole across the view, white on the selection.
TEST_F(ReadabilityTest, ASelectedDeviceRowReadsWhole)
{
    QStandardItemModel devices;
    devices.appendRow(new QStandardItem(QStringLiteral("Main Recorder at the North Gate")));
    devices.appendRow(new QStandardItem(QStringLiteral("New Camera")));
    ViewBroker::CExpandTreeView tree;
    tree.setHeaderHidden(true);
    tree.setModel(&devices);
    tree.resize(300, 120);
    tree.show();
    tree.activateWindow();
    tree.setCurrentIndex(devices.index(0, 0));
    ASSERT_TRUE(tree.selectionModel()->isSelected(devices.index(0, 0)));
    Expect(&tree, QStringLiteral("device tree"));
}

TEST_F(ReadabilityTest, TheWizardsOldPanelSheetsAreCaught)
{
    // Light text on white panels, as the wizard's form once had them.
    CMainWindow *window = MakeMainWindow();
    emit window->GetHelpMenu()->SignalOpenDeviceWizzard();
    auto *wizzard = Child<DeviceWizzard::CDeviceWizzard>(window);
    ASSERT_NE(nullptr, wizzard);
    Ui_DeviceWizzardClass &ui = *wizzard->GetUiForTest();
    ui.WizzardWidget->setStyleSheet(QStringLiteral("background-color: rgb(240, 239, 239);"));
    ui.stackedWidgetContent->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    QMetaObject::invokeMethod(wizzard, "OnInitIp");
    QCoreApplication::processEvents();
    CReadabilityCheck check;
    const std::string findings = Describe(check.Check(window, QStringLiteral("wizard address page")));
    EXPECT_NE(std::string::npos, findings.find("wizard address page: label text #e6e6e6 on #ffffff")) << findings;
    EXPECT_NE(std::string::npos, findings.find("wizard address page: BtnIp_AddAndContinue button")) << findings;
}

} // namespace test
} // namespace Talvix
