#include "AuxiliaryWin.h"

#include <QVBoxLayout>

#include "ClientRestoreManager.h"
#include "LockWidget.h"
#include "ResolutionMenu.h"
#include "ViewRequestEvent.h"
#include "ViewStoregeManager.h"
#include "widgetry/File.h"
#include "widgetry/KeyRules.h"
#include "widgetry/WarningDlg.h"

namespace Talvix {

CAuxiliaryWin::CAuxiliaryWin(QWidget *pParent, Qt::WindowFlags flags)
    : QFrame(pParent, flags), Widgetry::CWidgetSizeFactory(this), m_pResolutionMenu(new CResolutionMenu(this))
{
    ui.setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(Widgetry::CFile::ReadAll({QStringLiteral("Talvix.qss"), QStringLiteral("ControlPanel.qss")},
                                           QStringLiteral(":/Talvix/Qss/Qss/Talvix/")));
    ui.m_pMaxNormalBtn->setMenu(m_pResolutionMenu);
    ui.m_pMaxNormalBtn->setPopupMode(QToolButton::InstantPopup);
    connect(ui.m_pMainDialogCloseBtn, &QToolButton::clicked, this, &CAuxiliaryWin::OnClose);
    // Stops of Tab's as every button, the focus shown by an edge over them.
    for (QToolButton *button : {ui.m_pMaxNormalBtn, ui.m_pMainDialogCloseBtn})
        Widgetry::TakeFocusAsAButton(button);
    connect(m_pResolutionMenu, &CResolutionMenu::SignalSizeChanged, this, &CAuxiliaryWin::OnUpdateIconSizeBtn);
    connect(ui.m_LockBtn, &QToolButton::clicked, this, &CAuxiliaryWin::OnLockSoft);
    // The strip as the form lays it out, every part of it shown.
    m_nStripWidth = ui.m_pTitleWidget->minimumSizeHint().width();
    setFixedSize(1024, 768);
    OnUpdateIconSizeBtn();
    ui.m_SnapMainViewName->hide();
}

void CAuxiliaryWin::resizeEvent(QResizeEvent *pEvent)
{
    FitTitleStrip();
    QFrame::resizeEvent(pEvent);
}

void CAuxiliaryWin::FitTitleStrip()
{
    // The frames beside the window number keep the form's width where the
    // window holds the strip so; in a narrower window (on a small screen)
    // each takes what it holds, no more, and the lock, size and close
    // buttons stay within the window.
    const QMargins margins = ui.gridLayout_2->contentsMargins();
    const bool narrow = width() - margins.left() - margins.right() < m_nStripWidth;
    for (QFrame *frame : {ui.m_IcomFrame, ui.m_CloseFrame})
        frame->setFixedWidth(narrow ? frame->layout()->minimumSize().width() : kTitleFrameWidth);
}

CAuxiliaryWin::~CAuxiliaryWin()
{
    // However the window goes, the view's widget is the plug-in's.
    DetachContent();
}

int CAuxiliaryWin::GetScreenIndex(const QString &strFrameID)
{
    if (strFrameID == QLatin1String("ThirdLiveView"))
        return 3;
    if (strFrameID == QLatin1String("FourthLiveView"))
        return 4;
    return 2;
}

void CAuxiliaryWin::SetContent(QWidget *pWidget, const QString &strFrameID)
{
    ui.m_AuxiTitleNameLabel->setText(GetWindowTitle());
    // A window given a view again keeps its one layout; the view it held
    // before is the plug-in's and goes back out.
    auto *layout = qobject_cast<QVBoxLayout *>(ui.m_pContentFrame->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(ui.m_pContentFrame);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (m_pContent != pWidget)
        DetachContent();
    if (pWidget != nullptr)
        layout->addWidget(pWidget);
    m_pContent = pWidget;
    ui.m_AuxiScreenNum->setText(tr("Main View") + QStringLiteral(" ( ") +
                                QString::number(GetScreenIndex(strFrameID)) + QStringLiteral(" )"));
}

QWidget *CAuxiliaryWin::DetachContent()
{
    QWidget *content = m_pContent.data();
    if (content != nullptr && content->parent() != nullptr && isAncestorOf(content))
        content->setParent(nullptr);
    m_pContent = nullptr;
    return content;
}

bool CAuxiliaryWin::event(QEvent *event)
{
    const int type = static_cast<int>(event->type());
    if (type == kViewRequestEventType) {
        QString frameID, pluginPID;
        ReadViewRequestEvent(event, frameID, pluginPID);
        return true;
    }
    if (type == kWindowsRestoredEventType)
        return true;
    return QFrame::event(event);
}

void CAuxiliaryWin::OnClose()
{
    talvix::IAbstractWidget *view = CViewStoregeManager::Instance()->GetView(m_strFrameID, m_strPluginPID);
    if (view != nullptr && view->IsBusy()) {
        const int answer = Widgetry::CWarningDlg::CheckMessageInfo(
            tr("Information"), view->GetBusyMessage() + tr("Stop it now?"), this, QString());
        if (answer != 1)
            return;
        view->StopWork();
    }
    if (view != nullptr) {
        QWidget *widget = view->GetWidget();
        if (widget != nullptr && isAncestorOf(widget))
            widget->setParent(nullptr);
    }
    // Also when the view is gone: what the window holds is the plug-in's.
    DetachContent();
    CClientRestoreManager::Instance()->RemovePair(this, m_strFrameID, m_strPluginPID);
    if (view != nullptr)
        view->OnDetached();
    CClientRestoreManager::Instance()->RemoveWindow(m_strFrameID, this);
    close();
}

void CAuxiliaryWin::OnUpdateIconSizeBtn()
{
    ui.m_pMaxNormalBtn->setStyleSheet(CResolutionMenu::SizeButtonStyleSheet(IsFullScreen() || IsMaximized()));
}

void CAuxiliaryWin::OnLockSoft()
{
    ui.m_AuxiliaryWidget->hide();
    const QPoint position = mapToGlobal(
        QPoint(width() / 2 + ui.m_pTitleWidget->x() - 150, ui.m_pTitleWidget->y()));
    CLockWidget lock(this);
    lock.move(position);
    if (lock.exec() == QDialog::Accepted)
        ui.m_AuxiliaryWidget->show();
}

} // namespace Talvix
