/*
 * Marks the application locked as soon as the notice is built, and clears that state only after a
 * CLockWnd run modally from here ends accepted.
 */
#include "LockDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "LockWnd.h"
#include "ScreenGeometry.h"
#include "TalvixApplicationManager.h"
#include "widgetry/WindowUtil.h"

namespace Talvix {

CLockDlg::CLockDlg(QWidget *pParent) : QDialog(pParent)
{
    ui.setupUi(this);
    ui.pInfoLbl->setText(QCoreApplication::translate("CLockDlg", "Software currently be locked."));
    setFixedSize(ui.pInfoLbl->sizeHint().width() + 130, 70);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    connect(ui.pBtnUnlock, SIGNAL(clicked()), this, SLOT(OnUnLock()));
    setObjectName(QStringLiteral("_quillon_lockwnd"));
    CTalvixApplicationManager::Instance()->SetUnlocked(0);
}

void CLockDlg::OnUnLock()
{
    QWidget *window = Widgetry::GetIndependentWindow(this);
    const QList<QRect> screens = GetScreenGeometries();
    if (window == nullptr || screens.isEmpty())
        return;
    CLockWnd dialog(this);
    QRect rect = dialog.rect();
    rect.moveCenter(window->geometry().center());
    const QRect screen = screens.value(GetScreenNumber(window));
    // If the centred rectangle sticks out of the window's screen, it is centred on that screen
    // instead: a dialog 300 wide centred at x = 1900 on a screen 1920 wide would reach about 2050,
    // so it moves to the middle.
    if (!screen.contains(rect))
        rect.moveCenter(screen.center());
    dialog.move(rect.topLeft());
    if (dialog.exec() == 1) {
        CTalvixApplicationManager::Instance()->SetUnlocked(1);
        accept();
    }
}

void CLockDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape must not reach QDialog, whose own handling would reject the notice.
    if (!HandleLockWindowKey(event, [this] { OnUnLock(); }))
        QDialog::keyPressEvent(event);
}

void CLockDlg::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

} // namespace Talvix
