/*
 * Runs a small floating bar for full-screen mode that locks and unlocks the software, leaves full
 * screen and pages through a cycling view. SetLockState is where the lock state changes: it
 * dresses the buttons for the new state and then stores the state and the locked screen in the
 * application manager, which the click and key handlers read back. State 1 means unlocked and 0
 * means locked. Page clicks are passed straight on to the public client controller, whose cycle
 * signal in turn shows or hides the page buttons. A repeating timer, restarted at each show, hides
 * the bar once the pointer is away from it.
 */
#include "FullScreenLockWidget.h"

#include <QCursor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QTimer>

#include "LockWnd.h"
#include "ScreenGeometry.h"
#include "TalvixApplicationManager.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/ToolPushButton.h"

namespace Talvix {

namespace {

const int kHideMs = 3000;
const char kButtonStyle[] = "border-image:url(:/Widgetry/Button/Images/Button/ButtonSelected.png) 4;border-width:4px;";
const char kLockIcon[] = ":/Talvix/Toolbar/Images/Public/Control/Toolbar/LockScreen.png";
const char kExitIcon[] = ":/Talvix/Toolbar/Images/Public/Control/Toolbar/ExitFullScreen.png";

CTalvixApplicationManager *Manager()
{
    return CTalvixApplicationManager::Instance();
}

Widgetry::CToolPushButton *MakeButton(QWidget *pParent, const char *name, int nWidth)
{
    auto *button = new Widgetry::CToolPushButton(pParent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(nWidth, 30);
    button->setStyleSheet(QLatin1String(kButtonStyle));
    return button;
}

// A page button: its text and picture, the picture 16 x 32.
void SetUpPageButton(Widgetry::CToolPushButton *pButton, const QString &strText, const char *icon)
{
    pButton->setText(strText);
    pButton->setIcon(QIcon(QLatin1String(icon)));
    pButton->setIconSize(QSize(16, 32));
}

// The layout that is given the item takes ownership of it, so each call must return a new one.
QSpacerItem *MakeSpacer()
{
    return new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

CFullScreenLockWidget::CFullScreenLockWidget(QWidget *pParent)
    // A tool tip has no frame on any window system; the hint says so to
    // those that would otherwise draw one around the bar.
    : QWidget(pParent, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_pLockBtn(MakeButton(this, "m_pLockBtn", 80))
    , m_pExitFullScreenBtn(MakeButton(this, "m_pExitFullScreenBtn", 120))
    , m_pLayout(new QGridLayout(this))
    , m_pNextPageBtn(MakeButton(this, "m_pNextPageBtn", 100))
    , m_pPrevPageBtn(MakeButton(this, "m_pPrevPageBtn", 100))
    , m_pHideTimer(new QTimer(this))
{
    SetUpPageButton(m_pNextPageBtn, tr("Next"), ":/Talvix/Icon/Images/Public/Icon/NextPage.png");
    SetUpPageButton(m_pPrevPageBtn, tr("Previous"), ":/Talvix/Icon/Images/Public/Icon/PrevPage.png");
    m_pHideTimer->setInterval(kHideMs);
    // The buttons in the middle of the bar, which is 45 pixels high: no
    // margins around the row of 30-pixel buttons.
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    // The expanding spacers in columns 0 and 5 share the spare width, which centres the buttons.
    // Hidden buttons take up no room, so the row closes up when only some of them are shown.
    m_pLayout->addItem(MakeSpacer(), 0, 0);
    m_pLayout->addWidget(m_pLockBtn, 0, 1);
    m_pLayout->addWidget(m_pExitFullScreenBtn, 0, 2);
    m_pLayout->addWidget(m_pPrevPageBtn, 0, 3);
    m_pLayout->addWidget(m_pNextPageBtn, 0, 4);
    m_pLayout->addItem(MakeSpacer(), 0, 5);

    connect(m_pLockBtn, SIGNAL(clicked()), this, SLOT(OnFullScreenUnLock()));
    connect(m_pExitFullScreenBtn, SIGNAL(clicked()), this, SLOT(OnExitFullScreen()));
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance()) {
        // Signal connected to signal: a click re-emits the controller's own signal, with no slot
        // here in between.
        connect(m_pPrevPageBtn, SIGNAL(clicked()), controller, SIGNAL(SingalCyclePrevPage()));
        connect(m_pNextPageBtn, SIGNAL(clicked()), controller, SIGNAL(SingalCycleNextPage()));
        connect(controller, SIGNAL(SingalCycleToFullScreen(bool)), this, SLOT(OnChangeCycleState(bool)));
    }
    connect(m_pHideTimer, SIGNAL(timeout()), this, SLOT(OnTimeOut()));
    m_pHideTimer->start(kHideMs);
    // Gives the lock and exit buttons their first text and icon, so it needs the buttons to exist.
    // It also writes "unlocked" to the manager, so creating a bar resets the shared state.
    SetLockState(1);
    setObjectName(QStringLiteral("_quillon_FullScreenLockWidget"));
}

// Takes 1 for unlocked and 0 for locked. Unlocking stores screen 0; locking stores the screen
// under the mouse pointer at that moment.
void CFullScreenLockWidget::SetLockState(int nState)
{
    int screen = 0;
    if (nState == 0) {
        // No screen to lock on: the software stays as it is.
        if (GetScreenGeometries().isEmpty())
            return;
        screen = GetScreenNumber(QCursor::pos());
    }
    if (nState == 1) {
        m_pLockBtn->setText(tr("Lock"));
        m_pLockBtn->setIcon(QIcon(QLatin1String(kLockIcon)));
        m_pLockBtn->show();
        m_pExitFullScreenBtn->setText(tr("Exit Full Screen"));
        m_pExitFullScreenBtn->setIcon(QIcon(QLatin1String(kExitIcon)));
        m_pExitFullScreenBtn->show();
        // Locking hides the page buttons whatever the cycle state, so unlocking brings them back
        // from the remembered m_bCycling.
        m_pPrevPageBtn->setVisible(m_bCycling);
        m_pNextPageBtn->setVisible(m_bCycling);
    } else if (nState == 0) {
        m_pLockBtn->setText(tr("UnLock"));
        m_pLockBtn->setIcon(QIcon(QLatin1String(kLockIcon)));
        m_pLockBtn->show();
        m_pExitFullScreenBtn->hide();
        m_pPrevPageBtn->hide();
        m_pNextPageBtn->hide();
    }
    Manager()->SetUnlocked(nState);
    Manager()->SetLockScreen(screen);
}

// Toggles the lock. Locking is immediate, while unlocking needs the modal dialog to end with 1
// (QDialog::Accepted); any other result leaves the software locked.
void CFullScreenLockWidget::OnFullScreenUnLock()
{
    if (Manager()->IsUnlocked() == 1) {
        SetLockState(0);
        return;
    }
    const QList<QRect> screens = GetScreenGeometries();
    if (screens.isEmpty())
        return;
    CLockWnd dialog(this);
    // The rectangle keeps the dialog's size and only its centre moves, to the middle of the screen
    // that GetScreenNumber gives for this bar.
    QRect rect = dialog.rect();
    rect.moveCenter(screens.value(GetScreenNumber(this)).center());
    dialog.setGeometry(rect);
    if (dialog.exec() == 1)
        SetLockState(1);
}

void CFullScreenLockWidget::OnExitFullScreen()
{
    hide();
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        controller->MWExitFullScreen();
}

// The pointer is checked only when the timer fires. With the pointer on the bar at 3 s the bar
// stays; if it leaves at 4 s, the bar hides at the next check, at 6 s.
void CFullScreenLockWidget::OnTimeOut()
{
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_pHideTimer->start(kHideMs);
        return;
    }
    m_pHideTimer->stop();
    hide();
}

void CFullScreenLockWidget::OnChangeCycleState(bool bOn)
{
    m_pPrevPageBtn->setVisible(bOn);
    m_pNextPageBtn->setVisible(bOn);
    // Kept for SetLockState, which needs it at the next unlock.
    m_bCycling = bOn;
}

void CFullScreenLockWidget::keyPressEvent(QKeyEvent *event)
{
    // Plain Escape leaves full screen only while unlocked; otherwise it would be a way around the
    // lock dialog. Other keys, and Escape while locked, go to the base class.
    if (Manager()->IsUnlocked() == 1 && event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        OnExitFullScreen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CFullScreenLockWidget::showEvent(QShowEvent *event)
{
    // OnTimeOut stops the timer when it hides the bar, so each show must start it again for a full
    // 3 seconds.
    m_pHideTimer->start(kHideMs);
    QWidget::showEvent(event);
}

} // namespace Talvix
