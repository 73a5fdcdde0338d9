/*
 * Builds the File, System, View, Tools and Help menus and carries out their entries. The slots
 * open windows, run the database import and export, or ask the main window manager for a view. The
 * View menu can be rebuilt from the view element registry; its entries carry view and plug-in
 * names as properties, which the slots read back from the sender. Longer-lived windows sit in
 * guarded pointers and are reused while they exist, while short dialogs live on the stack.
 * Language and skin choices are written to the client configuration.
 */
#include "MainMenus.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QLabel>
#include <QMenuBar>
#include <QFileInfo>
#include <QUrl>

#include "AboutDialog.h"
#include "AlarmIOControlDialog.h"
#include "BasePlayWnd.h"
#include "BroadcastDlg.h"
#include "DBExportImpl.h"
#include "DBImportImpl.h"
#include "DeviceCheckTimeDialog.h"
#include "LayoutManager.h"
#include "MainWindowManager.h"
#include "ResolutionMenu.h"
#include "SnapShotExplorer.h"
#include "StartUpObject.h"
#include "VedioExplorer.h"
#include "ViewElementManager.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/Action.h"
#include "widgetry/LanguageMenu.h"
#include "widgetry/TargetPath.h"
#include "widgetry/TextConvert.h"
#include "widgetry/WarningDlg.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

const char kMenuPictures[] = ":/Talvix/Menu/Images/System/Menu/";

QIcon MenuIcon(const char *file)
{
    return QIcon(QString::fromLatin1(kMenuPictures) + QString::fromLatin1(file));
}

ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

QVariant CustomValue(int nKey)
{
    return Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->GetCustomValue(nKey);
}

// Without a controller the text is empty, so callers can pass the result on unchecked.
QString ControllerError()
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    return controller != nullptr ? controller->GetErrorInfo() : QString();
}

void Notice(const QString &strText, QWidget *pParent)
{
    ViewBroker::CInformationMgr::ShowInformationAtScreenRightBottom(strText, pParent, false, false, false);
}

// The same notice for a failure, which the log keeps too.
void Failure(const QString &strText, QWidget *pParent)
{
    ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(strText, pParent);
}

// The window that what a menu opens belongs to. A menu is a popup window of
// its own that has closed by the time a dialog shows: its windows belong to
// the window the menu hangs from, and open centred over it.
QWidget *OwnerWindow(QWidget *pMenu)
{
    QWidget *window = Widgetry::GetParentWindow(pMenu);
    // Each step goes from a popup menu to the window of its parent, so a submenu climbs through
    // the menu above it to the real window. A menu without a parent ends the climb and is returned
    // itself.
    while (qobject_cast<QMenu *>(window) != nullptr && window->parentWidget() != nullptr)
        window = window->parentWidget()->window();
    return window;
}

// Shows a window made once (while it lives) with the menu's owner window as
// parent.
template <class Window>
void ShowOnce(QPointer<Window> &window, QWidget *pMenu)
{
    // The owner window deletes its children with it, which empties the guarded pointer; the next
    // request then makes a new window. While the window lives it keeps its first parent, whichever
    // menu asks later.
    if (window.isNull())
        window = new Window(OwnerWindow(pMenu));
    window->raise();
    window->show();
}

// The process-wide windows of the menus.
QPointer<CSnapShotExplorer> g_pSnapShotExplorer;
QPointer<CVedioExplorer> g_pVedioExplorer;
QPointer<CBroadcastDlg> g_pBroadcastDlg;
QPointer<CBasePlayWnd> g_pPlayWnd;

// The menu is the action's parent, so the action goes with the menu, or earlier when the menu is
// cleared. Callers may keep or connect the returned pointer but must not delete it.
QAction *AddEntry(QMenu *pMenu, const QString &strText, const QIcon &icon)
{
    auto *action = new Widgetry::CAction(icon, strText, pMenu);
    pMenu->addAction(action);
    return action;
}

} // namespace

CFileMenu::CFileMenu(QWidget *pParent) : CMenuBase(tr("&File"), pParent)
{
    connect(AddEntry(this, tr("Open Snapshot File"), MenuIcon("SnapShot.png")), &QAction::triggered, this,
            &CFileMenu::OnOpenSnapshotFile);
    connect(AddEntry(this, tr("Open Video File"), MenuIcon("Video.png")), &QAction::triggered, this,
            &CFileMenu::OnOpenVideoFile);
}

void CFileMenu::OnOpenSnapshotFile()
{
    ShowOnce(g_pSnapShotExplorer, this);
}

void CFileMenu::OnOpenVideoFile()
{
    ShowOnce(g_pVedioExplorer, this);
}

CSystemMenu::CSystemMenu(QWidget *pParent) : CMenuBase(tr("&System"), pParent)
{
    connect(AddEntry(this, tr("Import Client Config File"), MenuIcon("ImportSql.png")), &QAction::triggered, this,
            &CSystemMenu::OnImportConfigFile);
    connect(AddEntry(this, tr("Export Client Config File"), MenuIcon("ExportSql.png")), &QAction::triggered, this,
            &CSystemMenu::OnExportConfigFile);
}

void CSystemMenu::OnImportConfigFile()
{
    const QString file = ChooseMenuFile(OwnerWindow(this), false, tr("Please Select A Database File"), QStringLiteral("."),
                                        tr("Database Files") + QStringLiteral("(*.zip *.db *.mdb)"));
    // An empty name means that no file was chosen, and the import ends without a message.
    if (file.isEmpty())
        return;
    // The operation does not own the implementation: it lives for this run.
    talvix::CDBImportImpl impl;
    // Declared after the implementation, so it is destroyed first and its pointer to it stays
    // valid to the end.
    ViewBroker::CDBImportOperation operation(&impl);
    operation.SetImportedFile(file);
    QWidget *parent = parentWidget();
    // Zero is the success value of Exec; any other result shows the controller's error text
    // together with the general failure message.
    if (operation.Exec() == 0)
        Notice(tr("Import databases successful. Please restart the software."), parent);
    else
        ViewBroker::CInformationMgr::ShowLastErrorInfo(ControllerError(), QString(),
                                                       tr("Failed to import configuration file!"), parent);
}

void CSystemMenu::OnExportConfigFile()
{
    QString file = ChooseMenuFile(OwnerWindow(this), true, tr("Export Database File"), QStringLiteral("."),
                                  tr("Config Files") + QStringLiteral("(*.zip)"));
    if (file.isEmpty())
        return;
    // A name typed without the ending gets it: "backup" becomes "backup.zip", while "backup.zip"
    // stays as it is.
    if (!file.endsWith(QLatin1String(".zip")))
        file += QStringLiteral(".zip");
    talvix::CDBExportImpl impl;
    ViewBroker::CDBExportOperation operation(&impl);
    operation.SetExportedFile(file);
    QWidget *parent = parentWidget();
    if (operation.Exec() == 0) {
        // The archive restores without what it left out; the operator is
        // told what that was.
        const QString leftOut = impl.GetLeftOutMessage();
        // The list of omissions is read while the implementation still exists. When it is empty
        // the plain success text is shown, otherwise the list follows that text after a space.
        Notice(leftOut.isEmpty() ? tr("Export databases successful.")
                                 : tr("Export databases successful.") + QLatin1Char(' ') + leftOut,
               parent);
    } else {
        ViewBroker::CInformationMgr::ShowLastErrorInfo(ControllerError(), QString(),
                                                       tr("Failed to export configuration file!"), parent);
    }
}

CViewMenu::CViewMenu(CResolutionMenu *pResolutionMenu, QWidget *pParent)
    : CMenuBase(tr("&View"), pParent), m_pResolutionMenu(pResolutionMenu)
{
    // The resolution menu is optional; without it the View menu starts with the separator alone.
    if (pResolutionMenu != nullptr) {
        addActions(pResolutionMenu->GetResolutionActions());
        // The same entries: only the sizes the window's screen holds.
        connect(this, &QMenu::aboutToShow, pResolutionMenu, &CResolutionMenu::EnableFittingSizes);
    }
    addSeparator();
}

// Rebuilds the whole menu in a fixed order: resolutions, separator, plug-in pages, then screen
// entries. clear() deletes the actions that this menu owns and no other widget shows, so the page
// and screen entries of the last run go together with their connections. The aboutToShow
// connection made in the constructor belongs to the menu, not to an entry, and needs no renewal.
void CViewMenu::OnControlPanelManagerChanged()
{
    clear();
    // The resolution menu is held by a guarded pointer because it may be gone by the time of a
    // rebuild.
    if (!m_pResolutionMenu.isNull())
        addActions(m_pResolutionMenu->GetResolutionActions());
    addSeparator();
    CViewElementManager *elements = CViewElementManager::Instance();
    std::vector<PluginViewInfo> views;
    elements->GetPluginViews(views);
    for (const PluginViewInfo &view : views) {
        const ViewElementInfo *element = elements->FindElement(view.viewName, view.pluginName);
        // Text and icon come from the element record, so a view without one gets no entry.
        if (element == nullptr)
            continue;
        QAction *action = AddEntry(this, element->navigateText, QIcon(element->menuIcon));
        // All page entries share one slot. The pair of names stored here is what ShowSendersPage
        // reads back, so the property names must match there.
        action->setProperty("Talvix-FrameID", view.viewName);
        action->setProperty("Talvix-PluginPID", view.pluginName);
        connect(action, &QAction::triggered, this, &CViewMenu::OnMenuShowPage);
    }
    std::vector<ScreenMenuInfo> screens;
    elements->GetScreenMenus(screens);
    // The second separator appears only when at least one screen entry follows it.
    if (!screens.empty())
        addSeparator();
    for (const ScreenMenuInfo &screen : screens) {
        QAction *action = AddEntry(this, screen.text, QIcon(screen.icon));
        // Only the plug-in is named, as ShowAuxiliaryView takes no view name from this entry.
        action->setProperty("Talvix-PluginPID", screen.pluginName);
        connect(action, &QAction::triggered, this, &CViewMenu::OnShowAuxiliaryScreen);
    }
}

namespace {
void ShowSendersPage(QObject *pSender)
{
    // sender() is null when a slot is called directly instead of through a signal; there is then
    // no entry to take the names from.
    if (pSender == nullptr)
        return;
    CMainWindowManager::Instance()->ShowView(pSender->property("Talvix-FrameID").toString(),
                                             pSender->property("Talvix-PluginPID").toString());
}
} // namespace

void CViewMenu::OnMenuShowPage()
{
    ShowSendersPage(sender());
}

void CViewMenu::OnShowAuxiliaryScreen()
{
    // sender() is valid only while the slot handles the signal, so the property is read here and
    // passed on at once.
    if (QObject *action = sender())
        CMainWindowManager::Instance()->ShowAuxiliaryView(action->property("Talvix-PluginPID").toString(), true);
}

CToolMenu::CToolMenu(QWidget *pParent) : CMenuBase(tr("&Tools"), pParent)
{
    connect(AddEntry(this, tr("Broadcast"), MenuIcon("BroadCast.png")), &QAction::triggered, this,
            &CToolMenu::OnBroadCast);
    connect(AddEntry(this, tr("I/O Control"), MenuIcon("IOControl.png")), &QAction::triggered, this,
            &CToolMenu::OnMenuIOControl);
    connect(AddEntry(this, tr("Batch SyncTime"),
                     QIcon(QStringLiteral(":/Talvix/Toolbar/Images/Public/Control/Toolbar/BatchSynchronization.png"))),
            &QAction::triggered, this, &CToolMenu::OnMenuSyic);
    connect(AddEntry(this, tr("Player"), MenuIcon("Video.png")), &QAction::triggered, this,
            &CToolMenu::OnMenuOpenPlayer);
}

void CToolMenu::OnMenuShowPage()
{
    ShowSendersPage(sender());
}

void CToolMenu::OnBroadCast()
{
    if (g_pBroadcastDlg.isNull())
        g_pBroadcastDlg = new CBroadcastDlg(OwnerWindow(this));
    connect(this, &CToolMenu::SignalCloseApp, g_pBroadcastDlg.data(), &CBroadcastDlg::OnCloseApp);
    RunModal(*g_pBroadcastDlg);
}

void CToolMenu::OnMenuIOControl()
{
    // Kept by this menu object rather than for the whole process as the player window is. It is
    // made on first use and made again if its owner window took it along.
    if (m_pAlarmIODialog.isNull())
        m_pAlarmIODialog = new CAlarmIOControlDialog(OwnerWindow(this));
    m_pAlarmIODialog->ShowDialog();
}

void CToolMenu::OnMenuOpenPlayer()
{
    if (g_pPlayWnd.isNull())
        g_pPlayWnd = new CBasePlayWnd(OwnerWindow(this), 1);
    g_pPlayWnd->show();
}

void CToolMenu::OnMenuSyic()
{
    // Lives for this call only, so every opening starts with a new dialog.
    CDeviceCheckTimeDialog dialog(OwnerWindow(this));
    RunModal(dialog);
}

CHelpMenu::CHelpMenu(QWidget *pParent) : CMenuBase(tr("&Help"), pParent)
{
    m_pDeviceWizzardAction = AddEntry(this, tr("DeviceWizzard"), MenuIcon("Guide.png"));
    connect(m_pDeviceWizzardAction, &QAction::triggered, this, &CHelpMenu::OnOpenGuide);
    // Custom value 6 serves two purposes: exactly "1" removes the manual entry, and with it the F1
    // shortcut, while any other value names the manual in OnOpenUserManual. An unset value
    // converts to an empty byte array, which differs from "1", so the entry is shown.
    if (CustomValue(6).toByteArray() != "1") {
        QAction *manual = AddEntry(this, tr("User Manual"), MenuIcon("Help.png"));
        manual->setShortcut(QKeySequence(Qt::Key_F1));
        connect(manual, &QAction::triggered, this, &CHelpMenu::OnOpenUserManual);
    }
    connect(AddEntry(this, tr("About"), MenuIcon("About.png")), &QAction::triggered, this, &CHelpMenu::OnAbout);
    connect(AddEntry(this, tr("Open Source Software Licenses"), MenuIcon("OpenSourceSoftwareLicenses.png")),
            &QAction::triggered, this, &CHelpMenu::OnOpenSourceSoftwareLicenses);
    CreateLanguageMenu();
}

void CHelpMenu::CreateLanguageMenu()
{
    m_pLanguageGroup = new QActionGroup(this);
    // Exclusive, so checking one language unchecks the one before; CheckCurrentLanguage relies on
    // this and never unchecks anything itself.
    m_pLanguageGroup->setExclusive(true);
    connect(m_pLanguageGroup, &QActionGroup::triggered, this, &CHelpMenu::OnLanguageTriggered);
    auto *languages = new Widgetry::CLanguageMenu(tr("Language"), this);
    languages->setIcon(MenuIcon("Language.png"));
    for (int type : Config()->GetClientLanguages()) {
        QAction *action = languages->AddLanguageAction(type);
        // A language type for which the menu gives no action is left out of the group and cannot
        // be chosen.
        if (action == nullptr)
            continue;
        // The type travels with the action: it is compared with the configured language and is the
        // number saved when the user switches.
        action->setData(type);
        action->setCheckable(true);
        m_pLanguageGroup->addAction(action);
    }
    addMenu(languages);
    CheckCurrentLanguage();
}

// Moves the check mark to the configured language. setChecked does not emit triggered, so this
// cannot start OnLanguageTriggered again. When no entry matches, the marks stay as they are.
void CHelpMenu::CheckCurrentLanguage()
{
    const int current = Config()->GetClientLanguage();
    for (QAction *action : m_pLanguageGroup->actions()) {
        if (action->data().toInt() == current) {
            action->setChecked(true);
            return;
        }
    }
}

void CHelpMenu::OnOpenGuide()
{
    // The menu only announces the wish; opening the wizard is up to whoever is connected to the
    // signal.
    emit SignalOpenDeviceWizzard();
}

void CHelpMenu::OnTimeOutOpenGuide()
{
    // The guide tip is never enabled in this program.
    if (!CStartUpObject::IsGuideTipEnabled())
        return;
    QMenuBar *bar = CLayoutManager::Instance()->GetDefaultMenuBar();
    // Opening the menu of a bar that is not on screen has nowhere to go.
    if (bar == nullptr || !bar->isVisible() || m_pDeviceWizzardAction == nullptr)
        return;
    // The bar has to open this menu first, because mapToGlobal below works from the place the menu
    // gets on the screen.
    bar->setActiveAction(menuAction());
    setActiveAction(m_pDeviceWizzardAction);
    // Made once and then reused; as a child of the menu it is deleted with it.
    if (m_pGuideTip.isNull()) {
        // A window of its own: the tip stands below the entry, outside the menu.
        auto *tip = new QLabel(tr("You can open the wizard here."), this, Qt::ToolTip | Qt::FramelessWindowHint);
        tip->setObjectName(QStringLiteral("m_pGuideTip"));
        tip->setAttribute(Qt::WA_TranslucentBackground);
        tip->setAlignment(Qt::AlignCenter);
        tip->setStyleSheet(QStringLiteral("font:bold;color: rgb(183, 107, 26);"
                                          "border-image: url(:/Talvix/TvwallSence/Images/TvwallSence/Tip.png);"
                                          "padding-top: 8px;"));
        tip->setFixedSize(200, 48);
        m_pGuideTip = tip;
    }
    const QRect entry = actionGeometry(m_pDeviceWizzardAction);
    // The tip's top left corner goes to the entry's bottom left. With the menu at (100, 200) and
    // an entry at y 30 that is 25 high, the bottom row is 30 + 25 - 1 = 54, so the tip stands at
    // (100, 254).
    m_pGuideTip->move(mapToGlobal(entry.bottomLeft()));
    m_pGuideTip->show();
}

void CHelpMenu::OnOpenUserManual()
{
    QString name = QStringLiteral("User Manual.pdf");
    const QVariant custom = CustomValue(6);
    // A set custom value replaces the default file name: "Guide" gives "Guide.pdf". A value such
    // as "../Guide" contains a separator, so the name is cleared and the user is told that the
    // manual cannot be found.
    if (!custom.isNull()) {
        name = Widgetry::ConvertToUnicode(custom.toByteArray().toStdString()) + QStringLiteral(".pdf");
        // Only a file of the program folder itself.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
            name.clear();
    }
    const QString path = Widgetry::GetTargetPathFile(name);
    // The empty name stands for a refused one and is tested separately, because the path has
    // already been built from it.
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        Failure(tr("Cannot find the user manual."), this);
        return;
    }
    // openUrl answers false when the desktop could not open the file, which is reported here as a
    // lacking PDF reader.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        Failure(tr("Please install PDF reader first."), this);
}

void CHelpMenu::OnAbout()
{
    CAboutDialog dialog(OwnerWindow(this));
    RunModal(dialog);
}

void CHelpMenu::OnOpenSourceSoftwareLicenses()
{
    // Told on the screen as the manual's failures are.
    const QString path = Widgetry::GetTargetPathFile(QStringLiteral("Open Source Software Licenses"));
    // isFile also refuses a folder of that name, so only an existing file is handed to the
    // desktop.
    if (!QFileInfo(path).isFile()) {
        Failure(tr("Cannot find the open source software licenses."), this);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        Failure(tr("Please install a text viewer first."), this);
}

void CHelpMenu::OnLanguageTriggered(QAction *pAction)
{
    // Qt has already moved the check mark to the clicked entry when this runs. Putting it back
    // first means that a refusal or a failed save leaves the right mark: with language 1
    // configured and 3 clicked, the mark returns to 1 before the question is asked.
    CheckCurrentLanguage();
    // Choosing the configured language again needs neither a question nor a save.
    if (pAction == nullptr || pAction->data().toInt() == Config()->GetClientLanguage())
        return;
    // Only the answer 1 goes on to save; any other result leaves the configuration untouched.
    if (Widgetry::CWarningDlg::CheckMessageInfo(
            tr("Information"), tr("Switch Language will take effect after rebooting, do you want to continue?"),
            OwnerWindow(this), QString()) != 1)
        return;
    if (Config()->SaveConfigXml(ViewBroker::CClientConfigManager::kKeyLanguage, QString::number(pAction->data().toInt()),
                                false)) {
        Notice(tr("Switch Language succeeded."), nullptr);
        // Reads the configuration again after the save, so the mark follows what is configured and
        // not simply what was clicked.
        CheckCurrentLanguage();
    } else {
        ViewBroker::CInformationMgr::ShowFailureAndAddEvent(tr("Switch Language failed!"), nullptr);
    }
}

// Stores the action's data as text under the skin key and nothing more; no running window is
// restyled here.
void CHelpMenu::OnSkinTriggered(QAction *pAction)
{
    if (pAction != nullptr)
        Config()->SaveConfigXml(ViewBroker::CClientConfigManager::kKeySkin, pAction->data().toString(), false);
}

} // namespace Talvix
