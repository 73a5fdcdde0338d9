// Drives the program's main window the way an operator would, in a process
// of its own: the application object and the main window are built as main
// builds them, from the program folder given, with the plug-ins listed
// there. Usage:
//   talvix_mainwindow_driver <program folder> first|second|quit|tour|login|small|changed|keys [screenshot folder] < password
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
// upgrade server's port dialog; "small" is the tour's first start on a
// small screen (800x600 or 1024x768): it answers yes to the start's
// question about a screen smaller than 1024x768, checks the title strip on
// the way and quits on the system options, where "login" on the same
// screen starts; "changed" is the same run on a larger screen, in the
// window that a change of the screen to 800x600 and back left smaller
// (1002x600 on 1280x1024). Every window pictured must lie with its close
// button on its screen, and bring every control it shows whole into view.
// "keys" is a first start on a small screen that does the operator's tasks
// by keys alone (KeysWalk.h) and quits; its pictures are named "keys-".
// "tour", "small", "changed", "keys" and "login" need a HOME of their own (exit status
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

#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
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
#include "KeysWalk.h"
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
    const bool tour = mode == "tour" || mode == "login" || mode == "small" || mode == "changed" || mode == "keys";
    if (mode != "first" && mode != "second" && mode != "quit" && !tour) {
        std::cerr << "usage: " << argv[0]
                  << " <program folder> first|second|quit|tour|login|small|changed|keys [screenshot folder] < password\n";
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    g_folder = QString::fromStdString(folder);
    if (argc > 3)
        SetScreenshotFolder(QString::fromLocal8Bit(argv[3]));
    // The keys' run checks what the keys do; the tour checks the windows.
    SetWindowsChecked(mode != "keys");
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
        // Answered as soon as the application runs, on a screen smaller
        // than 1024x768; the login window comes after it.
        qAddPreRoutine(AnswerTheSmallScreenQuestion);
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
        if (mode == "tour" || mode == "small" || mode == "changed")
            TourRun(*driver, g_password, g_folder, mode == "small", mode == "changed");
        else if (mode == "login")
            LoginRun(*driver);
        else if (mode == "keys")
            KeysRun(*driver, g_folder);
        else if (mode == "first")
            FirstRun(*driver);
        else if (mode == "second")
            SecondRun(*driver);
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
    if (mode == "keys")
        CheckKeysResults(g_folder);
    else if (tour)
        CheckTourResults(mode != "login", g_folder);
    if (!Failures().empty())
        return 1;
    std::cout << "driver " << mode << " run: all checks passed" << std::endl;
    return status;
}

#include "MainWindowDriver.moc"
