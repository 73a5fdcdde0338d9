#pragma once
// The lock bar: a thin window across the top of a full-screen view's
// screen with the buttons to lock or unlock the software, leave full screen
// and turn the pages of a running page cycle. The application's event
// filter places and shows it; it hides itself once the mouse has left it
// for a tick of its timer. Locking needs no password; unlocking asks for
// the client password. GUI thread only.
#include <QWidget>

class QGridLayout;
class QTimer;

namespace Widgetry {
class CToolPushButton;
}

namespace Talvix {

class CFullScreenLockWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CFullScreenLockWidget(QWidget *pParent = nullptr);

    // 1 unlocked, 0 locked: the buttons of that state, then the program-wide
    // lock state (with its cursor) and the screen the software locked on.
    // Other values change no button. Locking without any screen does
    // nothing.
    void SetLockState(int nState);

public slots:
    // Locks at once; while locked, asks for the password and unlocks.
    void OnFullScreenUnLock();
    void OnExitFullScreen();
    // The hide timer: the bar stays while the mouse is on it.
    void OnTimeOut();
    // A page cycle runs (true) or ends: Previous and Next follow at once.
    void OnChangeCycleState(bool bOn);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Widgetry::CToolPushButton *m_pLockBtn;
    Widgetry::CToolPushButton *m_pExitFullScreenBtn;
    QGridLayout *m_pLayout;
    Widgetry::CToolPushButton *m_pNextPageBtn;
    Widgetry::CToolPushButton *m_pPrevPageBtn;
    QTimer *m_pHideTimer;
    bool m_bCycling = false;
};

} // namespace Talvix
