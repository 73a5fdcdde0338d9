/*
 * Builds the title bars of the main and auxiliary windows and carries out what their buttons ask.
 * CWindowTitle makes the shared widgets and actions; the two derived constructors add their own
 * parts, call CreateButtonGroup and hand the pieces to the layout manager's title API for placing.
 * Size changes come back through SignalWndSizeStatusChanged, which refreshes the size button and
 * the resolution menu. Minimising, closing and the size button's update look the window up on each
 * call and do nothing without one.
 */
#include "WindowTitle.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "BasePlayWnd.h"
#include "LayoutManager.h"
#include "LockDlg.h"
#include "MainMenus.h"
#include "ManagerSeam.h"
#include "MenuSeam.h"
#include "ResolutionMenu.h"
#include "SystemConfig.h"
#include "SystemStatusWidget.h"
#include "TimeFrame.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "widgetry/KeyRules.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WidgetMaximizeManager.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

// The installation's own logo (custom value 2: a picture, or its encoded
// bytes); null when none is set or it does not decode.
QPixmap CustomLogo()
{
    const QVariant value = Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->GetCustomValue(2);
    if (value.isNull())
        return QPixmap();
    // Bytes are kept away from the variant's own conversion and go to the picture decoder below.
    if (value.canConvert<QPixmap>() && value.userType() != QMetaType::QByteArray)
        return value.value<QPixmap>();
    QPixmap picture;
    picture.loadFromData(value.toByteArray());
    return picture;
}

// The title's player: made again once it is gone with its window.
QPointer<CBasePlayWnd> g_pTitlePlayWnd;

} // namespace

// Creates the parts both derived titles share but lays nothing out; that is left to the derived
// constructors, which differ in what they show.
CWindowTitle::CWindowTitle(QWidget *pParent)
    : Widgetry::CFancyTitle(pParent), Widgetry::CWidgetSizeFactory(this),
      m_pResolutionMenu(new CResolutionMenu(this)), m_pLogoLabel(new QLabel(this)),
      m_pExitAction(new QAction(QIcon(QStringLiteral(":/Talvix/Menu/Images/System/Menu/Exit.png")), tr("Exit"), this)),
      m_pLockAction(
          new QAction(QIcon(QStringLiteral(":/Talvix/Menu/Images/System/Menu/LockUser.png")), tr("Lock"), this)),
      m_pLockBtn(new QToolButton(this)), m_pMinimizeBtn(new QToolButton(this)), m_pCloseBtn(new QToolButton(this)),
      m_pSizeBtn(new QToolButton(this))
{
    SetOpenDoubleClickEnable(true);

    for (QToolButton *button : {m_pLockBtn, m_pMinimizeBtn, m_pCloseBtn, m_pSizeBtn})
        button->setFixedHeight(30);
    QPixmap logo = CustomLogo();
    if (logo.isNull())
        logo = QPixmap(Config()->GetVersionType() == 0
                           ? QStringLiteral(":/Talvix/Title/Images/System/Title/Eye.png")
                           : QStringLiteral(":/Talvix/Title/Images/System/Title/EyeWardlineExpert.png"));
    m_pLogoLabel->setPixmap(logo);
    m_pLockBtn->setObjectName(QStringLiteral("m_pLockBtn"));
    // The default action supplies icon and text and is triggered by a click, so the lock and close
    // buttons need no clicked connection of their own.
    m_pLockBtn->setDefaultAction(m_pLockAction);
    m_pMinimizeBtn->setObjectName(QStringLiteral("m_pMinimizeBtn"));
    m_pCloseBtn->setObjectName(QStringLiteral("m_pCloseBtn"));
    m_pCloseBtn->setDefaultAction(m_pExitAction);
    // Must follow setDefaultAction: that call sets the button's text, and setting the text resets
    // the shortcut.
    m_pCloseBtn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // Stops of Tab's as every button, the focus shown by an edge over them.
    for (QToolButton *button : {m_pMinimizeBtn, m_pCloseBtn, m_pSizeBtn})
        Widgetry::TakeFocusAsAButton(button);

    connect(m_pExitAction, &QAction::triggered, this, &CWindowTitle::OnCloseWindow);
    connect(m_pLockAction, &QAction::triggered, this, &CWindowTitle::OnLockUser);
    connect(m_pMinimizeBtn, &QToolButton::clicked, this, &CWindowTitle::OnShowSmall);
    connect(this, &CWindowTitle::SignalShowSize, m_pResolutionMenu, &CResolutionMenu::OnShowResolution);
    // Queued, so that the window's state is read from the event loop, after the code that emitted
    // the signal has returned.
    connect(this, &CWindowTitle::SignalWndSizeStatusChanged, this, &CWindowTitle::OnUpdateResolutionBtn,
            Qt::QueuedConnection);
    connect(this, &CWindowTitle::SignalWndSizeStatusChanged, m_pResolutionMenu, &CResolutionMenu::OnUpdateResolution,
            Qt::QueuedConnection);

    // Gives the size button its first object name without waiting for a size signal.
    OnUpdateResolutionBtn();
    m_pLogoLabel->installEventFilter(this);
}

CWindowTitle::~CWindowTitle()
{
    // A button row that no layout took is ours to delete.
    if (!m_pButtonGroup.isNull() && m_pButtonGroup->parent() == nullptr)
        delete m_pButtonGroup.data();
}

QWidget *CWindowTitle::CreateButtonGroup()
{
    // The row starts without a parent. Adding the buttons to its layout makes them children of the
    // row instead of this title, so they are placed and deleted together with it.
    m_pButtonGroup = new QWidget;
    auto *box = new QHBoxLayout(m_pButtonGroup);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_pLockBtn);
    // The expanding spacer takes the spare width, which keeps the lock button at the left and the
    // other three at the right.
    box->addSpacerItem(new QSpacerItem(15, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    box->addWidget(m_pMinimizeBtn);
    box->addWidget(m_pSizeBtn);
    box->addWidget(m_pCloseBtn);
    return m_pButtonGroup;
}

bool CWindowTitle::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // Moving over the logo drags the window as the title does.
    if (pWatched == m_pLogoLabel && pEvent->type() == QEvent::MouseMove) {
        // QWidget::event hands the move to this title's own mouse handler, and returning true
        // keeps it from the label.
        QWidget::event(pEvent);
        return true;
    }
    return Widgetry::CFancyTitle::eventFilter(pWatched, pEvent);
}

void CWindowTitle::SetTitleText(const QString &strText)
{
    m_pLogoLabel->setPixmap(QPixmap());
    m_pLogoLabel->setText(strText);
    QFont font(QStringLiteral("Microsoft YaHei"), 10);
    font.setBold(true);
    m_pLogoLabel->setFont(font);
    // Without a skin setting the label keeps its present colour; text and font are already changed
    // by then.
    const auto skin = Config()->GetClientConfig(7);
    if (!skin)
        return;
    QPalette palette = m_pLogoLabel->palette();
    // Only "BlackRedSkin" gets white text; any other skin gets black.
    palette.setColor(QPalette::WindowText,
                     skin->GetValue() == QLatin1String("BlackRedSkin") ? QColor(Qt::white) : QColor(Qt::black));
    m_pLogoLabel->setPalette(palette);
}

void CWindowTitle::OnLockUser()
{
    CLockDlg dialog(Widgetry::GetParentWindow(this));
    // The dialog hangs inside the title's top right corner. For a title 1000 wide at screen
    // position 0,0 the point is 999,1, and a dialog 300 wide moves to 699,1.
    const QPoint topRight = mapToGlobal(QPoint(width() - 1, 1));
    dialog.move(topRight.x() - dialog.width(), topRight.y());
    RunModal(dialog);
}

void CWindowTitle::OnShowSmall()
{
    QWidget *window = Widgetry::GetIndependentWindow(this);
    if (window == nullptr)
        return;
    window->showMinimized();
    emit SignalShowMinSize();
}

void CWindowTitle::OnCloseWindow()
{
    QWidget *window = Widgetry::GetIndependentWindow(this);
    if (window == nullptr)
        return;
    // The signal follows whatever close() answers; in the main title it is passed on to the tool
    // menu's signal of the same name.
    window->close();
    emit SignalCloseApp();
}

void CWindowTitle::OnUpdateResolutionBtn()
{
    // The toolkit's title takes any window here: the stand-in filters
    // windows by object name, not by class.
    QWidget *window = Widgetry::GetIndependentWindow(this);
    if (window == nullptr)
        return;
    // A window that has a size factory answers for its own state; Qt's window flags count only for
    // windows without one.
    const auto *sizes = dynamic_cast<Widgetry::CWidgetSizeFactory *>(window);
    const bool filled = sizes != nullptr ? sizes->IsFullScreen() || sizes->IsMaximized()
                                         : window->isFullScreen() || window->isMaximized();
    // The object name tells style rules which look the button has. Qt does not apply a style sheet
    // again when a name changes, hence the unpolish and polish that follow.
    m_pSizeBtn->setObjectName(filled ? QStringLiteral("m_pNormalSizeBtn") : QStringLiteral("m_pFullSizeBtn"));
    m_pSizeBtn->style()->unpolish(m_pSizeBtn);
    m_pSizeBtn->style()->polish(m_pSizeBtn);
    m_pSizeBtn->update();
}

void CWindowTitle::OnOpenPlayer()
{
    // The pointer is shared by all titles, so a second title shows the player that the first one
    // made, under the first one's window.
    if (g_pTitlePlayWnd.isNull())
        g_pTitlePlayWnd = new CBasePlayWnd(Widgetry::GetIndependentWindow(this), true);
    g_pTitlePlayWnd->show();
}

void CWindowTitle::OnShowActiveStatus()
{
    // Qt raises the alert only while the window is not the active one.
    if (QWidget *window = Widgetry::GetIndependentWindow(this))
        QApplication::alert(window);
}

// The base constructor has finished by now, so the menus can take over its resolution menu and
// exit action.
CMainWindowTitle::CMainWindowTitle(QWidget *pParent)
    : CWindowTitle(pParent), m_pFileMenu(new CFileMenu(this)), m_pViewMenu(new CViewMenu(m_pResolutionMenu, this)),
      m_pToolMenu(new CToolMenu(this))
{
    m_pFileMenu->addSeparator();
    // The same action as the close button's, so both ways out end in OnCloseWindow.
    m_pFileMenu->addAction(m_pExitAction);
    connect(m_pToolMenu, &CToolMenu::SignalOpenPlayer, this, &CWindowTitle::OnOpenPlayer);
    connect(this, &CWindowTitle::SignalCloseApp, m_pToolMenu, &CToolMenu::SignalCloseApp);
    auto *help = new CHelpMenu(this);

    CLayoutManager *layouts = CLayoutManager::Instance();
    if (IClientTitleAPI *title = layouts->GetTitleAPI())
        title->SetMenus({{1, m_pFileMenu}, {3, m_pViewMenu}, {4, m_pToolMenu}, {5, help}});

    auto *userClock = new CTimeFrame(this);
    userClock->SetMode(1);
    auto *clock = new CTimeFrame(this);
    clock->SetMode(0);
    const auto panel = Config()->GetClientConfig(8);
    // A missing panel setting counts as not plain, which gives the status widget 1.
    const bool plainPanel = panel && (panel->GetValue() == QLatin1String("LadderControlPanelPlugin") ||
                                      panel->GetValue() == QLatin1String("NoControlPanelPlugin"));
    auto *status = new CSystemStatusWidget(this, plainPanel ? 0 : 1);
    // Only hidden: the widget is still handed to the layout below.
    if (ViewBroker::CDebuggingOptionMgrManager::IsDisableSystemStatusMonitor())
        status->hide();
    QWidget *buttons = CreateButtonGroup();
    // Without a title API nothing is placed; the button row then has no parent and the destructor
    // deletes it.
    if (IClientTitleAPI *title = layouts->GetTitleAPI())
        title->LayoutMainTitle(this, {{2, m_pLogoLabel}, {3, userClock}, {4, status}, {5, clock}, {6, buttons}});

    // Type 1 selects mode 1 and every other value mode 0; if the configuration is of another
    // class, the mode stays as it was.
    if (auto *settings = dynamic_cast<talvix::CSystemConfig *>(talvix::ManagerSeam::GetSystemConfig()))
        Widgetry::CWidgetMaximizeManager::SetWidgetMaximizeMode(settings->GetApplicationMaximizationType() == 1 ? 1
                                                                                                              : 0);
    // Here a click on the size button does what a double click on the title does; the auxiliary
    // title opens a menu instead.
    connect(m_pSizeBtn, &QToolButton::clicked, this, &Widgetry::CFancyTitle::OnImitateDoubleClick);
}

CAuxiliaryWindowTitle::CAuxiliaryWindowTitle(QWidget *pParent) : CWindowTitle(pParent)
{
    m_pSizeBtn->setMenu(m_pResolutionMenu);
    // With InstantPopup a press opens the resolution menu at once and the button's own click is
    // not triggered.
    m_pSizeBtn->setPopupMode(QToolButton::InstantPopup);
    QWidget *buttons = CreateButtonGroup();
    // The button stays in the row but takes no space, and an explicit hide holds when the row is
    // shown later.
    m_pMinimizeBtn->hide();
    if (IClientTitleAPI *title = CLayoutManager::Instance()->GetTitleAPI())
        title->LayoutAuxiliaryTitle(this, {{2, m_pLogoLabel}, {6, buttons}});
}

} // namespace Talvix
