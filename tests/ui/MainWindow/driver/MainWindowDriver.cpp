// Drives the program's main window the way an operator would, in a process
// of its own: the application object and the main window are built as main
// builds them, from the program folder given, with the plug-ins listed
// there. Usage:
//   talvix_mainwindow_driver <program folder> first|second|quit|tour|login|small [screenshot folder] < password
// The first run tries Alt+F4 (key and window-system close) on the main and
// an auxiliary window, goes through the tabs, the size button, the password
// menu, the lock and unlock, opens and closes an auxiliary window, opens
// another, opens the main menu, runs About, exports the configuration and
// imports it again, switches the language and back, opens the user manual
// (seen by a URL handler of the driver's) and quits by the quit dialog; the
// second run checks that the page and the window came back and quits the
// same way; "quit" only quits by the quit dialog (for lists that lack a
// plug-in). "tour" and "login" are the picture tour (Tour.h): a first start
// through every window, and a later start through the login window and the
// upgrade server's port dialog; "small" starts on a screen smaller than
// 1024x768, answers yes to the start's question about it and uses the
// title strip from there. "tour" and "login" need a HOME of their own (exit status
// 2 with the account's home: the tour's snapshot and clip go there). With a
// screenshot folder each run leaves PNGs of the windows it went through
// there. Exit status: the program's, or 1 when a check failed (each failure
// on stderr), 2 for wrong usage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "AboutDialog.h"
#include "AuxiliaryWin.h"
#include "ClientPasswordStore.h"
#include "ClientRestoreManager.h"
#include "DeviceAndSystemMgr.h"
#include "DeviceWizzard.h"
#include "LockWidget.h"
#include "MainMenus.h"
#include "MainWindow.h"
#include "MenuSeam.h"
#include "QuitDialog.h"
#include "TalvixRuda.h"
#include "Tour.h"
#include "devicesim/DeviceNetwork.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WarningDlg.h"
#include "widgetry/TargetPath.h"
#include "zezoz/FileUtil.h"

namespace {

using namespace Driver;

std::string g_password;
QString g_folder;

Talvix::CAuxiliaryWin *AuxiliaryWindow(QWidget *main, const QString &frameID)
{
    for (Talvix::CAuxiliaryWin *window : main->findChildren<Talvix::CAuxiliaryWin *>())
        if (window->GetFrameID() == frameID)
            return window;
    return nullptr;
}

QStringList OpenWindows()
{
    return Talvix::CClientRestoreManager::Instance()->GetWindowFrameIDs();
}

// Alt+F4 as a key and as the window system's close: the window stays.
void TryAltF4(QWidget *window, const std::string &which)
{
    QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
    QApplication::processEvents();
    Check(window->isVisible() && QApplication::activeModalWidget() == nullptr, "Alt+F4 key on " + which);
    if (QWindow *handle = window->windowHandle())
        handle->close();
    QApplication::processEvents();
    Check(window->isVisible(), "window-system close on " + which);
}

// Where the desktop would open a file URL: kept here instead.
class CUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void Open(const QUrl &url) { urls << url; }
};

void FirstRun(CDriver &d)
{
    d.Add([&d] { TryAltF4(d.Window(), "the main window"); });
    const struct
    {
        const char *button;
        const char *picture;
        int index;
    } tabs[] = {{"m_PlayBackBtn", "tab-playback", 1}, {"m_DeviceMgrBtn", "tab-management", 2},
                {"m_PreViewBtn", "tab-preview", 0}};
    for (const auto &tab : tabs) {
        d.Add([&d, tab] { d.Click(tab.button); });
        d.Add([&d, tab] {
            Check(d.Stack()->currentIndex() == tab.index, std::string("page after ") + tab.button);
            Screenshot(QLatin1String(tab.picture), d.Window());
        });
    }
    d.Add([&d] {
        d.Click("m_pMaxNormalSwitchBtn");
        Check(d.Window()->IsMaximized(), "the size button maximises");
        d.Click("m_pMaxNormalSwitchBtn");
        Check(!d.Window()->IsMaximized(), "and brings the normal size back");
    });
    d.Add([&d] {
        QStringList entries;
        QTimer::singleShot(100, [&entries] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    entries << action->text();
                menu->hide();
            }
        });
        d.Click("m_PasswordBtn");
        Check(entries == QStringList({"Modify Password", "Cancel automatic login"}),
              "password menu: " + entries.join(", ").toStdString());
    });
    d.Add([&d] {
        WhenModal<Talvix::CLockWidget>([](Talvix::CLockWidget *lock) {
            Screenshot(QStringLiteral("lock"), lock);
            WhenModal<Talvix::CunLockWidget>([](Talvix::CunLockWidget *unlock) {
                unlock->GetPasswordLineEdit()->setText(QString::fromStdString(g_password));
                Child<QPushButton>(unlock, "m_unConfirmBtn")->click();
            });
            Child<QPushButton>(lock, "m_DeclockBtn")->click();
        });
        d.Click("m_LockBtn");
        Check(Child<QFrame>(d.Window(), "m_CloseFrame")->isVisible(), "the title frames are back after the unlock");
    });
    d.Add([&d] {
        d.OpenAuxiliaryScreen();
        Check(OpenWindows() == QStringList{"SecondLiveView"}, "the first auxiliary window");
    });
    d.Add([&d] {
        Talvix::CAuxiliaryWin *window = AuxiliaryWindow(d.Window(), "SecondLiveView");
        Check(window != nullptr && window->GetContent() != nullptr, "the auxiliary window shows its view");
        if (window == nullptr)
            return;
        TryAltF4(window, "an auxiliary window");
        Screenshot(QStringLiteral("auxiliary-window"), window);
        Child<QToolButton>(window, "m_pMainDialogCloseBtn")->click();
    });
    d.Add([&d] {
        Check(OpenWindows().isEmpty() && AuxiliaryWindow(d.Window(), "SecondLiveView") == nullptr,
              "the closed window is gone");
        d.OpenAuxiliaryScreen();
        Check(OpenWindows() == QStringList{"ThirdLiveView"}, "another window: " + OpenWindows().join(",").toStdString());
        d.Click("m_PlayBackBtn");
    });
    d.Add([&d] {
        bool opened = false;
        QTimer::singleShot(300, [&opened] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                opened = true;
                Screenshot(QStringLiteral("main-menu"), menu);
                menu->hide();
            }
        });
        d.Click("m_MenuBtn");
        Check(opened, "the main menu opens");
    });
    d.Add([&d] {
        bool shown = false;
        WhenModal<Talvix::CAboutDialog>([&shown](Talvix::CAboutDialog *about) {
            shown = true;
            Check(about->GetForm().m_EncodingNumLabel->text().contains(" / "), "the About counts");
            Screenshot(QStringLiteral("about"), about);
            about->reject();
        });
        Trigger(d.MainMenu<Talvix::CHelpMenu>(), QStringLiteral("About"));
        Check(shown, "About runs");
    });
    d.Add([&d] {
        Talvix::SetMenuFileHookForTest([](bool save, const QString &) {
            return g_folder + (save ? QStringLiteral("driver-config") : QStringLiteral("driver-config.zip"));
        });
        const QDir maintain(g_folder + QStringLiteral("maintain"));
        const QStringList shipped = maintain.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        Talvix::CSystemMenu *system = d.MainMenu<Talvix::CSystemMenu>();
        Trigger(system, QStringLiteral("Export Client Config File"));
        Check(Noticed(QStringLiteral("Export databases successful.")), "the export's notice");
        Trigger(system, QStringLiteral("Import Client Config File"));
        Check(Noticed(QStringLiteral("Import databases successful. Please restart the software.")),
              "the import's notice");
        Check(QFile::exists(g_folder + QStringLiteral("maintain/import/files/System")),
              "the import's set pending under maintain/import/");
        Talvix::SetMenuFileHookForTest(nullptr);
        // The next start would take the copies over: the second run starts
        // from the folder as the rest of the first run left it.
        for (const QString &entry : maintain.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (shipped.contains(entry))
                continue;
            const QString path = maintain.filePath(entry);
            if (QFileInfo(path).isDir())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
        QFile::remove(g_folder + QStringLiteral("driver-config.zip"));
    });
    d.Add([&d] {
        Talvix::CHelpMenu *help = d.MainMenu<Talvix::CHelpMenu>();
        if (help == nullptr)
            return;
        auto *config = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
        const int before = config->GetClientLanguage();
        QAction *current = nullptr;
        QAction *other = nullptr;
        for (QAction *action : help->GetLanguageGroup()->actions())
            (action->data().toInt() == before ? current : other) = action;
        Check(current != nullptr && other != nullptr, "two languages to switch between");
        if (current == nullptr || other == nullptr)
            return;
        Widgetry::CWarningDlg::SetAnswerHookForTest([](const Widgetry::CWarningDlg::Message &) { return 1; });
        other->trigger();
        Check(Noticed(QStringLiteral("Switch Language succeeded.")) && config->GetClientLanguage() != before,
              "the language switch");
        current->trigger(); // back, for the second run
        Check(config->GetClientLanguage() == before, "the language switched back");
        Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    });
    d.Add([&d] {
        const QString manual = g_folder + QStringLiteral("User Manual.pdf");
        QFile file(manual);
        Check(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4\n") > 0, "a user manual to open");
        file.close();
        CUrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        Trigger(d.MainMenu<Talvix::CHelpMenu>(), QStringLiteral("User Manual"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        Check(catcher.urls == QList<QUrl>{QUrl::fromLocalFile(manual)}, "the user manual's file URL");
        QFile::remove(manual);
    });
    d.Add([&d] { d.QuitByTheDialog(); });
}

void SecondRun(CDriver &d)
{
    d.Add([&d] {
        Check(d.Stack()->currentIndex() == 1, "the playback page came back");
        Check(OpenWindows() == QStringList{"ThirdLiveView"}, "the window came back: " + OpenWindows().join(",").toStdString());
        Talvix::CAuxiliaryWin *window = AuxiliaryWindow(d.Window(), "ThirdLiveView");
        Check(window != nullptr && window->isVisible() && window->GetContent() != nullptr,
              "the restored window shows its view");
        d.QuitByTheDialog();
    });
}

void QuitOnly(CDriver &d)
{
    d.Add([&d] { d.QuitByTheDialog(); });
}

// The start's question on a screen smaller than 1024x768, pictured and
// answered yes with a click on its button, once the application runs.
bool g_smallScreenAsked = false;
void AnswerTheSmallScreenQuestion()
{
    WhenModal(
        "QDialog",
        [](QWidget *box) {
            bool asked = false;
            for (QLabel *label : box->findChildren<QLabel *>())
                asked = asked || label->text().startsWith(QLatin1String("Display resolution less than 1024*768"));
            Check(asked, "the question about the small screen");
            g_smallScreenAsked = asked;
            Screenshot(QStringLiteral("question-small-screen"), box);
            auto *buttons = box->findChild<QDialogButtonBox *>();
            QPushButton *yes = buttons != nullptr ? buttons->button(QDialogButtonBox::Yes) : nullptr;
            Check(yes != nullptr, "the question's yes");
            if (yes != nullptr)
                QTest::mouseClick(yes, Qt::LeftButton);
        },
        3000);
}

// On a screen smaller than 1024x768, started anyway: the main window and
// every control of its title strip lie within the screen; the menu opens
// and the close button quits, each by a click where it shows.
// The main window and every control of its title strip that shows lie
// within the screen; at least that many controls show.
void CheckOnTheScreen(QWidget *window, int least, const std::string &when)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = window->frameGeometry();
    Check(screen.contains(frame), when + ": the main window within the screen: " + std::to_string(frame.x()) + "," +
                                      std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                                      std::to_string(frame.height()));
    int controls = 0;
    if (auto *strip = Child<QWidget>(window, "m_pTitleWidget"))
        for (QAbstractButton *control : strip->findChildren<QAbstractButton *>()) {
            if (!control->isVisible())
                continue;
            ++controls;
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            Check(screen.contains(at), when + ": on the screen: " + control->objectName().toStdString());
        }
    Check(controls >= least, when + ": the title strip's controls: " + std::to_string(controls));
}

void SmallScreenRun(CDriver &d)
{
    d.Add([&d] {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        Check(screen.width() < 1024 || screen.height() < 768, "a screen smaller than 1024x768");
        Check(g_smallScreenAsked, "the start asked about the small screen");
        CheckOnTheScreen(d.Window(), 10, "the page it started on");
        Screenshot(QStringLiteral("main-small-screen"), d.Window());
    });
    // The device wizard, larger than the screen, scrolls in the window.
    d.Add([&d] { Trigger(d.MainMenu<Talvix::CHelpMenu>(), QStringLiteral("DeviceWizzard")); });
    d.Add([&d] {
        CheckOnTheScreen(d.Window(), 4, "the device wizard");
        Screenshot(QStringLiteral("wizard-small-screen"), d.Window());
        WhenModal("QDialog", [](QWidget *question) {
            if (auto *box = qobject_cast<QDialog *>(question))
                box->accept();
        });
        if (auto *wizard = d.Window()->findChild<DeviceWizzard::CDeviceWizzard *>())
            wizard->GetUiForTest()->ExitWizzardBtn->click();
    });
    d.Add([&d] { CheckOnTheScreen(d.Window(), 10, "back from the wizard"); });
    // The system options, wider than the screen, scroll too; the quit
    // keeps them as the page of the next start.
    d.Add([&d] { d.Click("m_DeviceMgrBtn"); });
    d.Add([&d] {
        if (Talvix::CDeviceAndSystemMgr *page = d.Window()->GetManagementPage())
            page->GetForm().m_SystemMgrWidgetBtn->click();
    });
    d.Add([&d] {
        CheckOnTheScreen(d.Window(), 10, "the system options");
        Screenshot(QStringLiteral("options-small-screen"), d.Window());
    });
    // The menu runs a loop of its own until it closes: the click goes on a
    // turn of its own, and the steps that follow run in that loop.
    d.Add([&d] {
        if (QToolButton *button = Child<QToolButton>(d.Window(), "m_MenuBtn"))
            QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    });
    d.AddWait([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
              "the main menu opens", 10000);
    d.Add([] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        Check(QGuiApplication::primaryScreen()->geometry().contains(menu->frameGeometry()),
              "the main menu opens on the screen");
        Screenshot(QStringLiteral("menu-main-small-screen"), menu);
        menu->hide();
    });
    d.Add([&d] {
        WhenModal<talvix::CQuitDialog>([](talvix::CQuitDialog *dialog) {
            Screenshot(QStringLiteral("quit-dialog-small-screen"), dialog);
            dialog->GetConfirmBtn()->click();
        });
        if (auto *close = Child<QToolButton>(d.Window(), "m_pMainDialogCloseBtn"))
            QTest::mouseClick(close, Qt::LeftButton);
    });
}

bool Recorded(const std::vector<std::string> &calls, const std::string &call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// What the quit must have called: the alarm listener's stop, and on each
// application plug-in that was started its stop and release.
void CheckQuitCalls(const std::vector<std::string> &calls)
{
    Check(Recorded(calls, "ViewBroker CPublicClientController::UninitAlarmListener()"),
          "recorded: the alarm listener's stop");
    for (const std::string plugin : {"MainViewPlugin", "PlaybackPlugin"}) {
        if (!Recorded(calls, plugin + " IClientAppPluginAPI::Init()"))
            continue;
        for (const char *call : {" IClientAppPluginAPI::Stop()", " IClientAppPluginAPI::Uninit()"})
            Check(Recorded(calls, plugin + call), "recorded: " + plugin + call);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc >= 3 ? argv[2] : "";
    const bool tour = mode == "tour" || mode == "login";
    if (mode != "first" && mode != "second" && mode != "quit" && mode != "small" && !tour) {
        std::cerr << "usage: " << argv[0]
                  << " <program folder> first|second|quit|tour|login|small [screenshot folder] < password\n";
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    g_folder = QString::fromStdString(folder);
    if (argc > 3)
        SetScreenshotFolder(QString::fromLocal8Bit(argv[3]));
    std::getline(std::cin, g_password);
    if (tour) {
        // The tour's snapshot and clip go to the save folders under HOME:
        // never into the account's own home.
        const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
        const passwd *account = getpwuid(getuid());
        if (home.isEmpty() || !QFileInfo(home).isDir() ||
            (account != nullptr &&
             QFileInfo(home).canonicalFilePath() == QFileInfo(QString::fromLocal8Bit(account->pw_dir)).canonicalFilePath())) {
            std::cerr << "the tour needs a private HOME (a folder of its own), not \"" << home.toStdString() << "\"\n";
            return 2;
        }
        if (mode == "login")
            HoldTheUpgradePort(g_folder);
        AnswerTheLoginWindow(g_password);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The password hashes (the client password the login window makes
        // and the activated camera's) are slow on purpose, and under a
        // sanitizer every one of their allocations is traced: at the full
        // count the next start's logins took minutes. Both runs of the tour
        // make and check them at a small count.
        Talvix::CClientPasswordStore::SetHashIterations(1000);
        DeviceSim::CDeviceNetwork::SetHashIterations(1000);
#endif
    }

    if (mode == "small") {
        // Answered as soon as the application runs; a folder without
        // automatic login asks for the password after it.
        qAddPreRoutine(AnswerTheSmallScreenQuestion);
        AnswerTheLoginWindow(g_password);
    }

    // The program folder is the one given, not this program's.
    Zezoz::FileUtil::SetCurExeDirForTest(folder);
    Widgetry::SetTargetPathForTest(QString::fromStdString(folder));
    CallRecorder::Clear();
    CDriver *driver = nullptr;
    Talvix::SetMainWindowShownHookForTest([&driver, &mode, tour](Talvix::CMainWindow *window) {
        // A step that waits for a window that never comes ends the run
        // with its failures rather than leaving it waiting.
        // The bound is generous: sanitizer builds on a loaded machine are slow.
        const int bound = tour ? 900 : 300;
        QTimer::singleShot(bound * 1000, [bound] {
            std::cerr << "driver check failed: the session did not end in " << bound << " s" << std::endl;
            std::_Exit(1);
        });
        driver = new CDriver(window);
        if (mode == "tour")
            TourRun(*driver, g_password, g_folder);
        else if (mode == "login")
            LoginRun(*driver);
        else if (mode == "first")
            FirstRun(*driver);
        else if (mode == "second")
            SecondRun(*driver);
        else if (mode == "small")
            SmallScreenRun(*driver);
        else
            QuitOnly(*driver);
        driver->Run();
    });
    int programArgc = 1;
    const int status = Talvix::TalvixRudaMain(programArgc, argv);
    delete driver;
    Check(status == 0, "the program's exit status " + std::to_string(status));

    QFile layout(QString::fromStdString(folder) + QStringLiteral("ClientRestore.xml"));
    const QByteArray text = layout.open(QIODevice::ReadOnly) ? layout.readAll() : QByteArray();
    Check(text.contains("<MainViews "), "the quit saved the layout file");
    const std::vector<std::string> calls = CallRecorder::Texts();
    CheckQuitCalls(calls);
    if (mode == "first" || mode == "second") {
        Check(text.contains("WidgetShow=\"1\""), "the layout file holds the playback page");
        Check(text.contains("FrameID=\"ThirdLiveView\""), "the layout file holds the window");
        for (const char *call : {"MainViewPlugin IPluginViewProvider::SaveState()",
                                 "MainViewPlugin IAbstractWidget::Uninit(\"PrimaryLiveView\")",
                                 "PlaybackPlugin IAbstractWidget::Uninit(\"Playback\")"})
            Check(Recorded(calls, call), std::string("recorded: ") + call);
    }
    if (tour)
        CheckTourResults(mode == "tour", g_folder);
    if (!Failures().empty())
        return 1;
    std::cout << "driver " << mode << " run: all checks passed" << std::endl;
    return status;
}

#include "MainWindowDriver.moc"
