#include "widgetry/BaseDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "widgetry/KeyRules.h"
#include "widgetry/PushButton.h"
#include "widgetry/WindowUtil.h"

namespace Widgetry {

namespace {
const int kTitleBarHeight = 30;
const int kCloseBtnSize = 22;
} // namespace

CBaseDialog::CBaseDialog(QWidget *pParent) : QDialog(pParent), CWidgetSizeFactory(this)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    m_pMainLayout = new QVBoxLayout(this);
    m_pMainLayout->setContentsMargins(0, 0, 0, 0);
    m_pMainLayout->setSpacing(0);

    m_pTitleBar = new QWidget(this);
    m_pTitleBar->setObjectName(QStringLiteral("BaseDialogTitleBar"));
    m_pTitleBar->setFixedHeight(kTitleBarHeight);
    // The toolkit draws its own bar, whatever style the dialog has.
    m_pTitleBar->setAttribute(Qt::WA_StyledBackground);
    m_pTitleBar->setStyleSheet(QStringLiteral(
        "QWidget#BaseDialogTitleBar{background-color: rgb(30, 30, 34);} "
        // Transparent: a dialog opened from inside another dialog's light
        // body would otherwise get that body's background under its title.
        "QLabel{color: white; background-color: transparent;} "
        // No padding: the application's buttons' padding would leave the
        // cross a dot.
        "QPushButton#BaseDialogCloseBtn{color: white; background-color: transparent; border: none; font-size: 16px;"
        " padding: 0;} "
        "QPushButton#BaseDialogCloseBtn:hover{background-color: rgb(255, 69, 81);}"));
    m_pTitleBar->installEventFilter(this);
    auto *titleLayout = new QHBoxLayout(m_pTitleBar);
    titleLayout->setContentsMargins(8, 0, 4, 0);
    titleLayout->setSpacing(0);
    m_pTitleLabel = new QLabel(m_pTitleBar);
    m_pTitleLabel->setObjectName(QStringLiteral("BaseDialogTitle"));
    titleLayout->addWidget(m_pTitleLabel);
    m_pTitleWidgetLayout = new QHBoxLayout;
    m_pTitleWidgetLayout->setContentsMargins(0, 0, 0, 0);
    m_pTitleWidgetLayout->setSpacing(0);
    // The caller's widgets take the bar's width up to the close button.
    titleLayout->addLayout(m_pTitleWidgetLayout, 1);
    m_pCloseBtn = new CPushButton(m_pTitleBar);
    m_pCloseBtn->setObjectName(QStringLiteral("BaseDialogCloseBtn"));
    m_pCloseBtn->setFixedSize(kCloseBtnSize, kCloseBtnSize);
    // A stop of Tab's as every button, the last of the dialog's
    // (showEvent), its focus shown by an edge over it.
    TakeFocusAsAButton(m_pCloseBtn);
    m_pCloseBtn->setText(QStringLiteral("\u00d7"));
    titleLayout->addWidget(m_pCloseBtn);
    connect(m_pCloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    m_pMainLayout->addWidget(m_pTitleBar);

    m_pSetUpUiWidget = new QWidget(this);
    m_pSetUpUiWidget->setObjectName(QStringLiteral("BaseDialogSetUpUiWidget"));
    // The body's light look follows it when a form renames it.
    m_pSetUpUiWidget->setProperty("dialogPart", QStringLiteral("body"));
    m_pMainLayout->addWidget(m_pSetUpUiWidget, 1);
}

void CBaseDialog::SetTitle(const QString &strTitle)
{
    m_pTitleLabel->setText(strTitle);
}

QString CBaseDialog::GetTitle() const
{
    return m_pTitleLabel->text();
}

void CBaseDialog::SetCloseBtnVisible(bool bVisible)
{
    m_pCloseBtn->setVisible(bVisible);
}

void CBaseDialog::AddTitleWidget(QWidget *pWidget)
{
    m_pTitleWidgetLayout->addWidget(pWidget);
}

bool CBaseDialog::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == m_pTitleBar) {
        if (pEvent->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(pEvent);
            if (mouse->button() == Qt::LeftButton)
                m_dragOffset = pos() - mouse->globalPos();
        } else if (pEvent->type() == QEvent::MouseButtonDblClick && m_bTitleDoubleClick) {
            if (IsMaximized())
                Restore();
            else
                Maximize();
        } else if (pEvent->type() == QEvent::MouseMove) {
            auto *mouse = static_cast<QMouseEvent *>(pEvent);
            if (mouse->buttons() == Qt::LeftButton)
                move(mouse->globalPos() + m_dragOffset);
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

QAbstractButton *CBaseDialog::EscapeButton() const
{
    return m_pCloseBtn->isVisibleTo(this) && m_pCloseBtn->isEnabled() ? m_pCloseBtn : nullptr;
}

void CBaseDialog::keyPressEvent(QKeyEvent *pEvent)
{
    if (pEvent->key() == Qt::Key_Escape && pEvent->modifiers() == Qt::NoModifier) {
        if (QAbstractButton *button = EscapeButton()) {
            if (!pEvent->isAutoRepeat())
                button->click();
            return;
        }
    }
    QDialog::keyPressEvent(pEvent);
}

void CBaseDialog::showEvent(QShowEvent *pEvent)
{
    // The close cross comes after the dialog's own controls, the first of
    // which takes the focus as the dialog opens. Qt's setTabOrder does not
    // move it behind the chain's last control in one step: behind each one
    // that follows it, in turn.
    QList<QWidget *> after;
    for (QWidget *w = m_pCloseBtn->nextInFocusChain(); w != this && w != m_pCloseBtn; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && !m_pCloseBtn->isAncestorOf(w))
            after << w;
    for (QWidget *w : after)
        setTabOrder(w, m_pCloseBtn);
    QDialog::showEvent(pEvent);
    // Qt centres a dialog before its layout has sized it, so a dialog that
    // grows when it is shown would sit off centre. One moved by code or by
    // the user (WA_Moved) stays where it is.
    if (testAttribute(Qt::WA_Moved) || parentWidget() == nullptr)
        return;
    CenterOverWindow(this, parentWidget());
}

} // namespace Widgetry
