#include "MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QTimer>

#include "AppPluginList.h"
#include "AuxiliaryWin.h"
#include "ClientRestoreManager.h"
#include "DeviceAndSystemMgr.h"
#include "NLAccountLogin.h"
#include "PageScrollArea.h"
#include "DeviceWizzard.h"
#include "DownLoadLabel.h"
#include "LockWidget.h"
#include "LogWidget.h"
#include "MainWindowManager.h"
#include "MainWindowSeams.h"
#include "ManagerSeam.h"
#include "PluginViewProvider.h"
#include "QuitDialog.h"
#include "MainMenus.h"
#include "InView.h"
#include "ResolutionMenu.h"
#include "ScreenGeometry.h"
#include "SystemConfig.h"
#include "SystemOptionWidget.h"
#include "SystemStatusWidget.h"
#include "TimeFrame.h"
#include "ViewStoregeManager.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/Action.h"
#include "widgetry/FancyTitle.h"
#include "widgetry/KeyRules.h"
#include "widgetry/File.h"
#include "widgetry/InformationDlg.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WidgetMaximizeManager.h"

namespace Talvix {

namespace {

const char kLiveViewName[] = "PrimaryLiveView";
const char kMainViewPlugin[] = "MainViewPlugin";
const char kPlaybackPlugin[] = "PlaybackPlugin";
const char kPlaybackView[] = "Playback";
const char kDevicePlugin[] = "DevicePlugin";
const char kDefaultSkin[] = "BlackRedSkin";
// The form's widths of a title tab, the tab strip and the icon frame.
const int kTabWidth = 105;
const int kTabStripWidth = 400;
const int kIconFrameWidth = 300;
const int kCloseFrameWidth = 300;
// The screen the pages are made for.
const QSize kSmallestScreen(1024, 768);

int g_stateSaveIntervalMs = 0; // 0: the shipped period

ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

CViewStoregeManager *Views()
{
    return CViewStoregeManager::Instance();
}

CClientRestoreManager *Restore()
{
    return CClientRestoreManager::Instance();
}

QString ConfigValue(int nKey, const QString &strFallback)
{
    const auto item = Config()->GetClientConfig(nKey);
    return item ? item->GetValue() : strFallback;
}

// A tab's sheets. selectedColour: the skin's accent; idleColour: its idle
// text; padding: the tab's left padding ("" for none). Every state keeps a
// two-pixel edge, which turns white while the tab has the focus (as a dark
// box's buttons show it): the tab neither grows nor moves its words then.
QString SelectedTabSheet(const QString &name, const QString &padding, const QString &accent)
{
    const QString pad = padding.isEmpty() ? QString() : QStringLiteral("padding-left:%1; ").arg(padding);
    return QStringLiteral("QToolButton#%1{%2font: 14px;color: rgb(255, 255, 255);border:2px solid  rgb(%3); "
                          "background-color: rgb(%3);}"
                          "QToolButton:focus#%1{border-color: white;}")
        .arg(name, pad, accent);
}

QString IdleTabSheet(const QString &name, const QString &padding, const QString &accent, const QString &idleText)
{
    const QString pad = padding.isEmpty() ? QString() : QStringLiteral("padding-left:%1; ").arg(padding);
    const QString hoverPad = padding.isEmpty() ? QString() : QStringLiteral("padding-left:%1;").arg(padding);
    return QStringLiteral("QToolButton#%1{ %2color: rgb(%3);font: 14px;border-image:transparent;"
                          "border:2px solid transparent;}"
                          "QToolButton:hover#%1{%4font: 14px;color: rgb(255, 255, 255);border:2px solid  rgb(%5); "
                          "background-color: rgb(%5);}"
                          "QToolButton:focus#%1{border-color: white;}")
        .arg(name, pad, idleText, hoverPad, accent);
}

QString MenuButtonSheet(int nIndex, bool bGrey)
{
    const QString pressed = bGrey ? QStringLiteral("MenuTabnor.png") : QStringLiteral("MenuTabcli.png");
    const QString radius = QStringLiteral("border-top-left-radius:2px; border-top-right-radius:2px;"
                                          "border-bottom-left-radius:2px;border-bottom-right-radius:2px;");
    const QString folder = QStringLiteral(":/Talvix/Menu/Images/System/Menu/");
    // As the other buttons of the strip: white edges while it has the focus.
    // Its picture (22 pixels, as the button) lies under the edges at its own
    // size: as an image it would be made smaller to fit within them.
    // Its menu's mark stays in the corner, off the picture.
    const QString focus = QStringLiteral("QToolButton:focus#m_MenuBtn{border-color: white;}"
                                         "QToolButton#m_MenuBtn::menu-indicator{subcontrol-origin: border; "
                                         "subcontrol-position: bottom right;}");
    const QString picture = QStringLiteral("background-repeat: no-repeat; background-position: center; "
                                           "background-origin: border; background-image:");
    if (nIndex == 3) {
        const QString rule = QStringLiteral("{ %4 url(%1%2); border-image:transparent;"
                                            "border:2px solid transparent; "
                                            "background-color: rgb(136, 136, 136);%3}")
                                 .arg(folder, pressed, radius, picture);
        return QStringLiteral("QToolButton#m_MenuBtn") + rule + QStringLiteral("QToolButton:hover#m_MenuBtn") + rule +
               focus;
    }
    return QStringLiteral("QToolButton#m_MenuBtn{%4 url(%1MenuTabnor.png);border-image:transparent; "
                          "border:2px solid transparent;}"
                          "QToolButton:hover#m_MenuBtn{ %4 url(%1%2); border-image:transparent;"
                          "border:2px solid transparent; background-color: rgb(168, 168, 168);%3}")
               .arg(folder, pressed, radius, picture) +
           focus;
}

// The least width of a row layout with every widget in it shown, those
// hidden now too: the wizard hides the tabs and the buttons, and the
// download indicator comes and goes. A fold judged on what shows at the
// moment would no longer hold the strip once they show again. As the row
// lays itself out: a widget's set least width, else its hint as its size
// policy takes it; spacers at their least; spacing between widgets.
int RowWidthWithAllShown(const QLayout *pRow)
{
    const QMargins margins = pRow->contentsMargins();
    int width = margins.left() + margins.right();
    bool anyBefore = false;
    for (int i = 0; i < pRow->count(); ++i) {
        QLayoutItem *item = pRow->itemAt(i);
        int least = 0;
        if (const QWidget *widget = item->widget()) {
            const QSizePolicy::Policy policy = widget->sizePolicy().horizontalPolicy();
            if (widget->minimumWidth() > 0)
                least = widget->minimumWidth();
            else if (policy == QSizePolicy::Ignored)
                least = 0;
            else if (policy & QSizePolicy::ShrinkFlag)
                least = widget->minimumSizeHint().width();
            else
                least = qMax(widget->sizeHint().width(), widget->minimumSizeHint().width());
            least = qMin(least, widget->maximumWidth());
        } else if (const QLayout *inner = item->layout()) {
            least = RowWidthWithAllShown(inner);
        } else {
            width += item->minimumSize().width();
            continue;
        }
        if (anyBefore)
            width += qMax(0, pRow->spacing());
        anyBefore = true;
        width += least;
    }
    return width;
}

// Puts the widget alone into the container, without margins or spacing.
void PlaceAlone(QWidget *pContainer, QWidget *pWidget)
{
    auto *layout = new QHBoxLayout(pContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pWidget);
}

} // namespace

CMainWindow::CMainWindow(QWidget *pParent) : QWidget(pParent), Widgetry::CWidgetSizeFactory(this)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Tab goes through each page, and each step of one, as it is read
    // before it leaves for the title strip.
    TabThroughAsRead(ui.stackedWidget);

    CMainWindowManager::Instance()->SetMainWindow(this);
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    if (controller != nullptr)
        controller->SetMainWindowPtr(this);

    setStyleSheet(Widgetry::CFile::ReadAll({QStringLiteral("Talvix.qss"), QStringLiteral("ControlPanel.qss")},
                                           QStringLiteral(":/Talvix/Qss/Qss/Talvix/")));
    ui.m_pTitleWidget->SetOpenDoubleClickEnable(true);
    connect(ui.m_pTitleWidget, &Widgetry::CFancyTitle::SignalWndSizeStatusChanged, this, &CMainWindow::OnUpdateView);

    CreateMenus();
    CreatePages();

    SetTitleFramesVisible(true);
    UpdateIconSizeBtn();

    setWindowTitle(GetWindowTitle());
    ui.m_pNLBtn->setToolTip(tr("Duzed E2R"));
    AdjustTabWidths();

    connect(ui.m_pMainMinimizeBtn, &QToolButton::clicked, this, &CMainWindow::OnMinimumWindow);
    connect(ui.m_pMaxNormalSwitchBtn, &QToolButton::clicked, this, &CMainWindow::OnMaxNormalSwitch);
    connect(ui.m_pMainDialogCloseBtn, &QToolButton::clicked, this, &CMainWindow::OnAppCloseBtn);
    // Stops of Tab's as every button: their picture covers their face, an
    // edge laid over it shows the focus.
    for (QToolButton *button : {ui.m_pMainMinimizeBtn, ui.m_pMaxNormalSwitchBtn, ui.m_pMainDialogCloseBtn})
        Widgetry::TakeFocusAsAButton(button);
    // The application's filters keep Alt+F4 from ever reaching it.
    ui.m_pMainDialogCloseBtn->setShortcut(QKeySequence(Qt::ALT + Qt::Key_F4));

    connect(ui.m_PreViewBtn, &QToolButton::clicked, this, &CMainWindow::OnShowPreViewBtn);
    connect(ui.m_PlayBackBtn, &QToolButton::clicked, this, &CMainWindow::OnShowPlayBackBtn);
    connect(ui.m_DeviceMgrBtn, &QToolButton::clicked, this, &CMainWindow::OnShowDeviceMgrBtn);
    // The cloud button is the login object's: it handles the clicks itself.
    m_pNLAccountLogin = new CNLAccountLogin(ui.m_pNLBtn, this);
    connect(ui.m_LockBtn, &QToolButton::clicked, this, &CMainWindow::OnLockBtnClicked);

    m_store.Open();

    m_pPasswordMenu = new CMenuBase(this);
    connect(ui.m_PasswordBtn, &QToolButton::clicked, this, &CMainWindow::OnPasswordBtnClicked);

    m_pStateTimer = new QTimer(this);
    connect(m_pStateTimer, &QTimer::timeout, this, &CMainWindow::StartStorageCurrentStateTimer);
    m_pStateTimer->start(g_stateSaveIntervalMs > 0 ? g_stateSaveIntervalMs : kStateSaveIntervalMs);

    if (controller != nullptr) {
        connect(controller, &ViewBroker::CPublicClientController::SignalPlayWindowScaleType, this,
                &CMainWindow::OnSetPlayScale);
        connect(controller, &ViewBroker::CPublicClientController::SignalModifyCamera, this,
                &CMainWindow::OnModifyCamera);
        connect(this, &CMainWindow::SignalChannelNameChanged, controller,
                &ViewBroker::CPublicClientController::SignalChannelNameChanged);
        connect(controller, &ViewBroker::CPublicClientController::SignalDownloadingChanged, this,
                &CMainWindow::OnDownloadingChanged);
    }
    connect(m_pHelpMenu, &CHelpMenu::SignalOpenDeviceWizzard, this, &CMainWindow::OnOpenDeviceWizzard);

    ui.m_pDownLoadFrame->hide();
}

CMainWindow::~CMainWindow()
{
    // The plug-ins' widgets are theirs, not the stack's.
    for (const QPointer<QWidget> &page : m_pageWidgets)
        if (!page.isNull() && ui.stackedWidget->indexOf(page.data()) >= 0) {
            ui.stackedWidget->removeWidget(page.data());
            page->setParent(nullptr);
        }
    m_store.Close();
}

void CMainWindow::SetStateSaveIntervalForTest(int nIntervalMs)
{
    g_stateSaveIntervalMs = nIntervalMs;
}

talvix::CSystemConfig *CMainWindow::Settings()
{
    return dynamic_cast<talvix::CSystemConfig *>(talvix::ManagerSeam::GetSystemConfig());
}

void CMainWindow::CreateMenus()
{
    const QString layoutPlugin = ConfigValue(ViewBroker::CClientConfigManager::kKeyLayoutPlugin, QString());
    const int mode = layoutPlugin == QLatin1String("LadderControlPanelPlugin") ||
                             layoutPlugin == QLatin1String("NoControlPanelPlugin")
                         ? 0
                         : 1;
    PlaceAlone(ui.m_StatesFrame, new CSystemStatusWidget(this, mode));
    PlaceAlone(ui.m_pDownLoadFrame, new CDownLoadLabel(this));

    m_pResolutionMenu = new CResolutionMenu(this);
    connect(m_pResolutionMenu, &CResolutionMenu::SignalSizeChanged, this, &CMainWindow::UpdateIconSizeBtn);

    m_pMainMenu = new CMenuBase(this);
    m_pFileMenu = new CFileMenu(this);
    m_pSystemMenu = new CSystemMenu(this);
    m_pToolMenu = new CToolMenu(this);
    m_pHelpMenu = new CHelpMenu(this);
    // Parentless: deleted with the window.
    m_pViewMenu.reset(new CViewMenu(m_pResolutionMenu, nullptr));
    m_pAuxiliaryScreenAction = new Widgetry::CAction(tr("Auxiliary Screen"), this);
    connect(m_pAuxiliaryScreenAction, &QAction::triggered, this, &CMainWindow::OnShowAuxiliaryScreen);
    for (QMenu *menu : std::initializer_list<QMenu *>{m_pFileMenu, m_pSystemMenu, m_pViewMenu.get(), m_pToolMenu,
                                                      m_pHelpMenu})
        m_pMainMenu->addMenu(menu);
    m_pMainMenu->addSeparator();
    m_pMainMenu->addAction(m_pAuxiliaryScreenAction);
    ui.m_MenuBtn->setMenu(m_pMainMenu);
    ui.m_MenuBtn->setPopupMode(QToolButton::InstantPopup);

    ui.m_LockBtn->setToolTip(tr("Lock"));
    ui.m_PasswordBtn->setToolTip(tr("Password Modify"));
    ui.m_MenuBtn->setToolTip(tr("Menu"));
    ui.m_DeviceMgrBtn->setToolTip(tr("Management"));
    ui.m_pNLBtn->setToolTip(tr("Duzed E2R"));
    ui.m_pDownLoadFrame->setToolTip(tr("Download"));
}

void CMainWindow::AddPage(QWidget *pWidget, const QString &strViewName)
{
    ui.stackedWidget->addWidget(pWidget);
    m_pageWidgets.emplace_back(pWidget);
    m_pageNames << strViewName;
}

void CMainWindow::CreatePages()
{
    ui.m_TitleNameLabel->setText(GetWindowTitle());
    QWidget *live = GetLiveViewWidget(QLatin1String(kLiveViewName));
    if (live == nullptr)
        return;
    AddPage(live, QLatin1String(kLiveViewName));

    std::vector<talvix::IClientAppPluginAPI *> plugins;
    GetApplicationPlugins(plugins);
    for (talvix::IClientAppPluginAPI *plugin : plugins) {
        if (plugin == nullptr || plugin->GetPluginName() != kPlaybackPlugin)
            continue;
        // A plug-in without provider, main view or widget gives no page.
        talvix::IPluginViewProvider *provider = plugin->GetViewProvider();
        talvix::IAbstractWidget *view = provider != nullptr ? provider->GetMainView() : nullptr;
        QWidget *widget = view != nullptr ? view->GetWidget() : nullptr;
        if (widget != nullptr)
            AddPage(widget, view->GetName());
    }
    CreateManagementPage();

    if (talvix::CSystemConfig *settings = Settings())
        Widgetry::CWidgetMaximizeManager::SetWidgetMaximizeMode(settings->GetApplicationMaximizationType() == 1 ? 1 : 0);
    ui.stackedWidget->setCurrentIndex(0);
}

void CMainWindow::CreateManagementPage()
{
    std::vector<talvix::IClientManagerPluginAPI *> plugins;
    GetManagerPlugins(plugins);
    for (talvix::IClientManagerPluginAPI *plugin : plugins) {
        if (plugin == nullptr || plugin->GetPluginName() != kDevicePlugin)
            continue;
        m_pSystemOptionWidget = new CSystemOptionWidget(this, Qt::WindowFlags());
        auto *object = static_cast<talvix::IDeviceManagementObject *>(plugin->GetAuxiliaryObject());
        QWidget *device = object != nullptr ? object->GetDeviceManagementWidget() : nullptr;
        m_pDevAndSysMgr = new CDeviceAndSystemMgr(device, m_pSystemOptionWidget, nullptr);
        ui.stackedWidget->addWidget(m_pDevAndSysMgr);
        return;
    }
}

QWidget *CMainWindow::GetLiveViewWidget(const QString &strFrameID)
{
    talvix::IAbstractWidget *view = Views()->GetView(strFrameID, QLatin1String(kMainViewPlugin));
    if (view == nullptr || view->GetWidget() == nullptr || !view->IsEnabled())
        return nullptr;
    return view->GetWidget();
}

void CMainWindow::SetTabStyle(int nIndex)
{
    const QString skin = ConfigValue(ViewBroker::CClientConfigManager::kKeySkin, QLatin1String(kDefaultSkin));
    ui.m_PreViewBtn->setIcon(QIcon(QStringLiteral(":/Talvix/Title/Images/System/Title/LiveView.png")));
    ui.m_PlayBackBtn->setIcon(QIcon(QStringLiteral(":/Talvix/Title/Images/System/Title/RemotePlayBack.png")));
    ui.m_DeviceMgrBtn->setIcon(QIcon(QStringLiteral(":/Talvix/Title/Images/System/Title/DevAndSystem.png")));
    const bool blackRed = skin == QLatin1String("BlackRedSkin");
    const bool greyRed = skin == QLatin1String("GreyRedSkin");
    if ((!blackRed && !greyRed) || nIndex < 0 || nIndex > 3) {
        AdjustTabWidths();
        return;
    }
    const QString accent = blackRed ? QStringLiteral("112, 0, 0") : QStringLiteral("104, 103, 104");
    const QString idleText = blackRed ? QStringLiteral("204, 204, 204") : QStringLiteral("0, 0, 0");
    const struct
    {
        QToolButton *button;
        const char *padding;
    } tabs[] = {{ui.m_PreViewBtn, "12px"}, {ui.m_PlayBackBtn, "5px"}, {ui.m_DeviceMgrBtn, ""}};
    for (int i = 0; i < 3; ++i) {
        const QString name = tabs[i].button->objectName();
        const QString padding = QLatin1String(tabs[i].padding);
        tabs[i].button->setStyleSheet(i == nIndex ? SelectedTabSheet(name, padding, accent)
                                                  : IdleTabSheet(name, padding, accent, idleText));
    }
    ui.m_MenuBtn->setStyleSheet(MenuButtonSheet(nIndex, greyRed));
    AdjustTabWidths();
}

void CMainWindow::ShowTab(int nIndex)
{
    ui.stackedWidget->setCurrentIndex(nIndex);
    SetTabStyle(nIndex);
}

void CMainWindow::OnShowPreViewBtn()
{
    ShowTab(0);
}

void CMainWindow::OnShowPlayBackBtn()
{
    ShowTab(1);
}

void CMainWindow::OnShowDeviceMgrBtn()
{
    ShowTab(2);
}

void CMainWindow::OnMinimumWindow()
{
    showMinimized();
}

void CMainWindow::UpdateIconSizeBtn()
{
    m_bMaximized = IsFullScreen() || IsMaximized();
    ui.m_pMaxNormalSwitchBtn->setStyleSheet(CResolutionMenu::SizeButtonStyleSheet(m_bMaximized));
}

void CMainWindow::OnMaxNormalSwitch()
{
    if (m_bRestoreFullScreen) {
        m_bRestoreFullScreen = false;
        const QRect screen = GetScreenGeometry(m_nRestoreScreen);
        setGeometry(screen);
        m_pResolutionMenu->OnShowResolution(1024, 768);
        move((screen.width() - 1024) / 2, (screen.height() - 768) / 2);
        // A screen smaller than that puts the place off its edge.
        KeepOnScreen(GetAvailableScreenGeometry(m_nRestoreScreen));
        UpdateIconSizeBtn();
        return;
    }
    ui.m_pTitleWidget->OnImitateDoubleClick();
    UpdateIconSizeBtn();
    m_pResolutionMenu->OnUpdateResolution();
}

void CMainWindow::OnUpdateView()
{
    disconnect(ui.m_pTitleWidget, &Widgetry::CFancyTitle::SignalWndSizeStatusChanged, this,
               &CMainWindow::OnUpdateView);
    m_pResolutionMenu->OnUpdateResolution();
    UpdateIconSizeBtn();
    connect(ui.m_pTitleWidget, &Widgetry::CFancyTitle::SignalWndSizeStatusChanged, this, &CMainWindow::OnUpdateView);
}

void CMainWindow::SetTitleFramesVisible(bool bVisible)
{
    m_bTitleFramesVisible = bVisible;
    for (QFrame *frame : {ui.m_PreviewFrame, ui.m_CloseFrame})
        frame->setVisible(bVisible);
    // The logo and name stay away while the strip is folded.
    ui.m_IcomFrame->setVisible(bVisible && m_nTitleFold == 0);
}

void CMainWindow::OnLockBtnClicked()
{
    SetTitleFramesVisible(false);
    const QPoint position =
        mapToGlobal(QPoint(width() / 2 + ui.m_pTitleWidget->x() - 150, ui.m_pTitleWidget->y()));
    CLockWidget lock(this);
    lock.move(position);
    lock.SetDefaultFocus();
    if (lock.exec() == QDialog::Accepted)
        SetTitleFramesVisible(true);
}

void CMainWindow::OnModifyPasswordBtnClicked()
{
    if (m_pLogWidget == nullptr)
        m_pLogWidget = new CLogWidget(this);
    m_pLogWidget->SetLogMode(CLogWidget::kModifyPassword);
    m_pLogWidget->exec();
}

void CMainWindow::OnShowAuxiliaryScreen()
{
    CMainWindowManager::Instance()->ShowAuxiliaryView(QLatin1String(kMainViewPlugin), true);
}

void CMainWindow::OnSetPlayScale(int iCurrentIndex)
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return;
    settings->SetDisplayScale(iCurrentIndex);
    settings->Save();
    SetOptionsDisplayScale(iCurrentIndex);
}

void CMainWindow::SetOptionsDisplayScale(int nIndex)
{
    if (m_pSystemOptionWidget != nullptr)
        m_pSystemOptionWidget->SetDisplayScale(nIndex);
}

void CMainWindow::SetOptionsAutoLogin(bool bEnable)
{
    if (m_pSystemOptionWidget != nullptr)
        m_pSystemOptionWidget->SetAutoLogin(bEnable);
}

void CMainWindow::SaveLayout()
{
    CollectRestoreState();
    Restore()->Save();
    Views()->SaveMainViewState();
}

void CMainWindow::StartStorageCurrentStateTimer()
{
    SaveLayout();
}

void CMainWindow::OnModifyCamera(talvix::ID idCamera)
{
    QString name;
    talvix::CameraRef camera = FindEntityCamera(idCamera);
    if (!camera)
        return;
    name = QString::fromStdString(camera->GetName());
    QString edited;
    const int result = RunModifyCameraDialog(camera, this, tr("Modify Camera"), name, edited);
    camera = nullptr;
    if (result != QDialog::Accepted)
        return;
    // Accepted only once the dialog has saved the name with the rest; the
    // relay tells those who show it.
    const talvix::CameraRef again = FindEntityCamera(idCamera);
    if (again)
        emit SignalChannelNameChanged(again->GetChannelGUID(), edited);
}

void CMainWindow::OnDownloadingChanged(bool bDownloading)
{
    ui.m_pDownLoadFrame->setVisible(bDownloading);
}

bool CMainWindow::IsAutoLoginEnabled()
{
    talvix::CSystemConfig *settings = Settings();
    return settings != nullptr && settings->GetAutoLoginFromDB();
}

bool CMainWindow::ApplyAutoLogin(bool bEnable)
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    settings->SetEnableAutoLogin(bEnable);
    SetOptionsAutoLogin(bEnable);
    // Save answers nothing: what counts is what reads back from the file.
    settings->Save();
    return settings->GetAutoLoginFromDB() == bEnable;
}

void CMainWindow::SetAutoLogin(bool bEnable)
{
    bool done = m_store.SetAutoLogin(bEnable);
    if (Settings() != nullptr)
        done = ApplyAutoLogin(bEnable) && done;
    if (!done) {
        Widgetry::CInformationDlg::ShowFailureAtScreenRightBottom(
            bEnable ? tr("Failed to start auto login.") : tr("Failed to cancel auto login."), this);
        return;
    }
    Widgetry::CInformationDlg::ShowInformationAtScreenRightBottom(
        bEnable ? tr("Start auto login successfully.") : tr("Cancel auto login successfully."), this, false, false,
        false);
}

void CMainWindow::OnCancelAutoLogin()
{
    SetAutoLogin(false);
}

void CMainWindow::OnStartAutoLogin()
{
    SetAutoLogin(true);
}

void CMainWindow::OnPasswordBtnClicked()
{
    auto *cancel = new QAction(tr("Cancel automatic login"), m_pPasswordMenu);
    auto *start = new QAction(tr("Start automatic login"), m_pPasswordMenu);
    auto *modify = new QAction(tr("Modify Password"), m_pPasswordMenu);
    m_pPasswordMenu->clear();
    m_pPasswordMenu->addAction(modify);
    const bool autoLogin = IsAutoLoginEnabled();
    m_pPasswordMenu->addAction(autoLogin ? cancel : start);
    delete (autoLogin ? start : cancel);
    ui.m_PasswordBtn->setMenu(m_pPasswordMenu);
    ui.m_PasswordBtn->setPopupMode(QToolButton::InstantPopup);
    connect(modify, &QAction::triggered, this, &CMainWindow::OnModifyPasswordBtnClicked);
    if (autoLogin)
        connect(cancel, &QAction::triggered, this, &CMainWindow::OnCancelAutoLogin);
    else
        connect(start, &QAction::triggered, this, &CMainWindow::OnStartAutoLogin);
    ui.m_PasswordBtn->showMenu();
    ui.m_PasswordBtn->setMenu(nullptr);
}

void CMainWindow::OnAppCloseBtn()
{
    talvix::CQuitDialog dialog(this);
    dialog.setFixedSize(270, 183);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QuitConfirmed();
}

void CMainWindow::QuitConfirmed()
{
    m_pStateTimer->stop();
    SaveLayout();
    // Each main page that is there is released; a missing one keeps neither
    // the other nor the quit from going on.
    if (talvix::IAbstractWidget *live = Views()->GetView(QLatin1String(kLiveViewName), QLatin1String(kMainViewPlugin)))
        live->Uninit();
    if (talvix::IAbstractWidget *playback = Views()->GetView(QLatin1String(kPlaybackView), QLatin1String(kPlaybackPlugin)))
        playback->Uninit();
    Restore()->CloseAllWindows();
    close();
}

void CMainWindow::closeEvent(QCloseEvent *event)
{
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        controller->UninitAlarmListener();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    event->accept();
}

void CMainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void CMainWindow::RestoreWindows()
{
    RestoreMainView();
    CClientRestoreManager *restore = Restore();
    if (restore->HasRestoreFile()) {
        for (int i = 0; i < restore->GetReaderCount(); ++i) {
            CClientReaderProperty *reader = restore->GetCheckedReader(i);
            const QString frameID = reader->GetFrameID();
            QWidget *widget = GetLiveViewWidget(frameID);
            // A view shown already (a page of this window, say) stays where
            // it is: the file may name any view.
            if (widget != nullptr && widget->parentWidget() != nullptr)
                continue;
            auto *window = new CAuxiliaryWin(this, Qt::Dialog | Qt::FramelessWindowHint);
            window->SetContent(widget, frameID);
            // Never narrower than its title strip: its buttons would lie past
            // its right edge.
            window->setFixedSize(
                QSize(reader->GetWidth(), reader->GetHeight()).expandedTo(window->minimumSizeHint()));
            window->setGeometry(GetScreenGeometry(reader->GetScreen()));
            window->show();
            window->move(reader->GetX(), reader->GetY());
            // Saved half off its screen, or on a larger one, it would hide its
            // name or its buttons: it is kept within the screen.
            CResolutionMenu::KeepWithinArea(window, window, GetAvailableScreenGeometry(reader->GetScreen()));
            window->SetFrameID(frameID);
            window->SetPluginPID(QLatin1String(kMainViewPlugin));
            restore->AddWindow(window);
        }
    }
    Views()->NotifyWindowsRestored(QLatin1String(kMainViewPlugin));
    if (IsFirstLogin())
        ShowFirstLoginTip();
    UpdateIconSizeBtn();
}

void CMainWindow::RestoreMainView()
{
    CClientRestoreManager *restore = Restore();
    const bool saved = restore->HasRestoreFile();
    const CMainViewState state = saved ? restore->GetMainViewState() : CMainViewState();
    const int screenNumber = saved ? state.nScreen : 0;
    const QRect area = GetAvailableScreenGeometry(screenNumber);
    // The screen is judged before any page shows: a page wider than a
    // small screen would make the window wider than it for good.
    FitToScreen(area);
    if (!saved) {
        m_bRestoreFullScreen = false;
        // The tabs in their look first: the strip is fitted to the screen
        // as it will show.
        ui.stackedWidget->setCurrentIndex(0);
        SetTabStyle(0);
        const QRect screen = GetScreenGeometry(0);
        setGeometry(screen);
        m_pResolutionMenu->OnShowResolution(1024, 768);
        move((screen.width() - 1024) / 2, (screen.height() - 768) / 2);
        KeepOnScreen(area);
        return;
    }
    if (state.nFullScreen == 1) {
        ShowRestoredPage(state.nWidgetShow);
        setGeometry(GetScreenGeometry(state.nScreen));
        m_nRestoreScreen = state.nScreen;
        m_bRestoreFullScreen = true;
        m_pResolutionMenu->OnShowResolution(-1, -1);
        return;
    }
    setGeometry(GetScreenGeometry(state.nScreen));
    m_pResolutionMenu->OnShowResolution(state.nWidth, state.nHeight);
    move(state.nX, state.nY);
    m_bRestoreFullScreen = false;
    ShowRestoredPage(state.nWidgetShow);
    KeepOnScreen(area);
}

void CMainWindow::FitToScreen(const QRect &screen)
{
    // A strip wider than the screen, or a page larger than it, would leave
    // the title strip and its buttons out of reach.
    if (screen.width() < kSmallestScreen.width() || screen.height() < kSmallestScreen.height())
        LetPagesScroll();
    // The least size is the layout's again: one lowered to fit a smaller
    // screen before would hold the window narrower than its strip on a
    // larger one.
    setMinimumSize(0, 0);
    FitTitleStrip(screen.width());
}

void CMainWindow::KeepOnScreen(const QRect &screen)
{
    // So would a size saved on a larger screen, or a place half off this
    // one.
    FitToScreen(screen);
    CResolutionMenu::KeepWithinArea(this, this, screen);
}

void CMainWindow::LetPagesScroll()
{
    if (ui.stackedWidget->parentWidget() != ui.m_pContentFrame)
        return;
    // The pages scroll in the window rather than make it larger than the
    // screen (the device wizard needs more than 800x600); the area shows
    // each page, and each step of one, from its top-left at its own size.
    auto *scroll = new CPageScrollArea(ui.m_pContentFrame);
    scroll->setObjectName(QStringLiteral("m_pPageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // The layout hands back the stack's old item: it is ours to delete.
    delete ui.m_pContentFrame->layout()->replaceWidget(ui.stackedWidget, scroll);
    scroll->SetPages(ui.stackedWidget);
}

void CMainWindow::FitTitleStrip(int nRoom)
{
    m_nTitleRoom = nRoom;
    AdjustTabWidths();
    // The window's least size follows the strip now, not at the next
    // layout pass: the window is sized to the screen next.
    for (QWidget *part : {static_cast<QWidget *>(ui.m_pTitleWidget), ui.m_pRudaMainWidget}) {
        part->layout()->invalidate();
        part->updateGeometry();
    }
    layout()->invalidate();
    layout()->activate();
}

int CMainWindow::TitleStripWidth(int nFold) const
{
    // Worked out, not laid out: showing or hiding a part of the strip lays
    // the window out at once, and a window grown by a step of the fold
    // would not shrink again.
    int width = 0;
    const QLayout *boxes[] = {layout(), ui.gridLayout, ui.m_pTitleWidget->layout()};
    for (const QLayout *box : boxes) {
        const QMargins margins = box->contentsMargins();
        width += margins.left() + margins.right();
    }
    const QMargins margins = ui.m_pTitleWidget->contentsMargins();
    width += margins.left() + margins.right();
    // The frames keep their widths (fixed); the spacers between them give
    // way down to nothing.
    std::vector<const QFrame *> frames{ui.m_PreviewFrame, ui.m_CloseFrame};
    if (nFold == 0)
        frames.push_back(ui.m_IcomFrame);
    for (const QFrame *frame : frames)
        width += frame->minimumWidth();
    return width + qMax(0, ui.m_pTitleWidget->layout()->spacing()) * static_cast<int>(frames.size() - 1);
}

void CMainWindow::ShowRestoredPage(int nWidgetShow)
{
    switch (nWidgetShow) {
    case 1:
        ShowTab(1);
        break;
    case 2:
    case 3:
        ShowTab(2);
        if (m_pDevAndSysMgr != nullptr)
            m_pDevAndSysMgr->ShowPage(nWidgetShow);
        break;
    default:
        ShowTab(0);
        break;
    }
}

void CMainWindow::CollectRestoreState()
{
    CMainViewState state;
    state.nWidth = ui.m_pRudaMainWidget->width();
    state.nHeight = ui.m_pRudaMainWidget->height();
    state.nFullScreen = m_bMaximized ? 1 : 0;
    state.nX = pos().x();
    state.nY = pos().y();
    state.nScreen = GetScreenNumber(geometry());
    const int index = ui.stackedWidget->currentIndex();
    int page = 0;
    if (index == 1)
        page = 1;
    else if (index == 2)
        page = m_pDevAndSysMgr != nullptr && m_pDevAndSysMgr->GetCurrentPage() != 2 ? 3 : 2;
    state.nWidgetShow = page;
    Restore()->SetMainViewState(state);
}

bool CMainWindow::IsFirstLogin()
{
    const CClientPasswordValue<bool> first = m_store.ReadIsFirstLogin();
    return first.IsRead() && first.value;
}

void CMainWindow::ShowFirstLoginTip()
{
    if (!m_pGuideTip.isNull())
        return;
    QWidget *tip = CreateFirstLoginTipForDeviceWizzard(this);
    if (tip == nullptr)
        return;
    m_pGuideTip = tip;
    tip->setObjectName(QStringLiteral("m_pGuideTip"));
    QWidget *frameParent = ui.m_CloseFrame->parentWidget();
    tip->move(ui.m_CloseFrame->mapTo(frameParent, QPoint(0, 0)) + QPoint(10, 27));
    tip->show();
    // A tip that offers the wizard opens it.
    if (tip->metaObject()->indexOfSignal("SignalEnterWizzard()") >= 0)
        connect(tip, SIGNAL(SignalEnterWizzard()), this, SLOT(OnOpenDeviceWizzard()));
}

void CMainWindow::ShowFirstLoginTipIfNeeded()
{
    if (IsFirstLogin())
        ShowFirstLoginTip();
}

void CMainWindow::ShowNormalSize(int nWidth, int nHeight)
{
    ShowNormal(nWidth, nHeight);
}

void CMainWindow::CreateTimeFrame()
{
    auto *clock = new CTimeFrame(this);
    clock->SetMode(0);
    PlaceAlone(ui.m_TitmeFrame, clock);
}

void CMainWindow::AdjustTabWidths()
{
    const int lastFold = 2;
    for (m_nTitleFold = 0;; ++m_nTitleFold) {
        LayTitleStrip(m_nTitleFold);
        if (m_nTitleRoom <= 0 || m_nTitleFold == lastFold || TitleStripWidth(m_nTitleFold) <= m_nTitleRoom)
            break;
    }
    ui.m_IcomFrame->setVisible(m_nTitleFold == 0 && m_bTitleFramesVisible);
}

void CMainWindow::LayTitleStrip(int nFold)
{
    // Each tab as wide as its text needs in the font its sheet gives it (in
    // every language, never narrower than the form's width): a narrower tab
    // would cut its text. Folded furthest, a tab shows its picture alone.
    const bool picturesOnly = nFold >= 2;
    for (QToolButton *tab : {ui.m_PreViewBtn, ui.m_PlayBackBtn, ui.m_DeviceMgrBtn}) {
        tab->setToolButtonStyle(picturesOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        tab->setToolTip(tab->text());
        tab->ensurePolished();
        tab->setFixedWidth(picturesOnly ? tab->sizeHint().width() : qMax(kTabWidth, tab->sizeHint().width()));
    }
    if (nFold == 0) {
        // The tab strip grows to hold them and the icon frame gives up as
        // much, down to what it holds, so that the title strip keeps its
        // width.
        const int strip = qMax(kTabStripWidth, RowWidthWithAllShown(ui.m_PreviewFrame->layout()));
        ui.m_PreviewFrame->setFixedWidth(strip);
        ui.m_IcomFrame->setFixedWidth(
            qMax(RowWidthWithAllShown(ui.m_IcomFrame->layout()), kIconFrameWidth - (strip - kTabStripWidth)));
        ui.m_CloseFrame->setFixedWidth(kCloseFrameWidth);
        return;
    }
    // Folded: the frames hold what they can show, no more.
    for (QFrame *frame : {ui.m_PreviewFrame, ui.m_CloseFrame})
        frame->setFixedWidth(RowWidthWithAllShown(frame->layout()));
}

void CMainWindow::OnOpenDeviceWizzard()
{
    m_nIndexBeforeWizzard = ui.stackedWidget->currentIndex();
    if (m_pDeviceWizzard == nullptr) {
        m_pDeviceWizzard = new DeviceWizzard::CDeviceWizzard(ui.stackedWidget);
        ui.stackedWidget->addWidget(m_pDeviceWizzard);
        connect(m_pDeviceWizzard, &DeviceWizzard::CDeviceWizzard::SignalExitWizzard, this,
                &CMainWindow::OnDeviceWizzardClose);
        connect(m_pDeviceWizzard, &DeviceWizzard::CDeviceWizzard::SignalExitWizzard, this,
                &CMainWindow::OnShowDevSystemTip);
    }
    HideTitleButtons();
    ui.stackedWidget->setCurrentWidget(m_pDeviceWizzard);
    SetTabStyle(3);
}

void CMainWindow::OnDeviceWizzardClose()
{
    ShowTitleButtons();
    ui.stackedWidget->setCurrentIndex(m_nIndexBeforeWizzard);
    if (m_nIndexBeforeWizzard >= 0 && m_nIndexBeforeWizzard <= 2)
        SetTabStyle(m_nIndexBeforeWizzard);
}

void CMainWindow::OnShowDevSystemTip()
{
    if (!m_bFirstWizzardExit)
        return;
    m_bFirstWizzardExit = false;
    disconnect(m_pDeviceWizzard, &DeviceWizzard::CDeviceWizzard::SignalExitWizzard, this,
               &CMainWindow::OnShowDevSystemTip);
}

void CMainWindow::MoveWizzard()
{
    if (m_pDeviceWizzard == nullptr)
        return;
    int width = 0;
    int height = 0;
    m_pDeviceWizzard->GetWizzardSize(width, height);
    m_pDeviceWizzard->move(200, 200);
}

void CMainWindow::HideTitleButtons()
{
    for (QToolButton *button : {ui.m_PreViewBtn, ui.m_PlayBackBtn, ui.m_DeviceMgrBtn, ui.m_pNLBtn, ui.m_MenuBtn,
                                ui.m_PasswordBtn})
        button->hide();
}

void CMainWindow::ShowTitleButtons()
{
    for (QToolButton *button : {ui.m_PreViewBtn, ui.m_PlayBackBtn, ui.m_DeviceMgrBtn, ui.m_pNLBtn, ui.m_MenuBtn,
                                ui.m_PasswordBtn})
        button->show();
    // Fitted again with them in their places (the fold itself counts them
    // hidden or not).
    AdjustTabWidths();
}

} // namespace Talvix
