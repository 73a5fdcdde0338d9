#include "widgetry/BaseDialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "widgetry/KeyRules.h"
#include "widgetry/PushButton.h"
#include "widgetry/ReadingOrder.h"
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
    // A stop of Tab's as every button, its focus shown by an edge over it;
    // never the dialog's default (Return in a field does not close the
    // dialog), so its own keys press it. The dialog does not open on it.
    m_pCloseBtn->setAutoDefault(false);
    ClickByKeys(m_pCloseBtn, [this] { m_pCloseBtn->click(); });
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

bool CBaseDialog::focusNextPrevChild(bool bNext)
{
    // As the dialog shows now (a button shown for another size, a step).
    OrderTabsAsRead(this);
    return QDialog::focusNextPrevChild(bNext);
}

void CBaseDialog::showEvent(QShowEvent *pEvent)
{
    // Return in a field presses the button it pressed before Tab went as
    // read: the first of the chain's after the focus that answers Return
    // (Qt takes it from the chain as the dialog shows, after the chain is
    // read anew below).
    bool hasDefault = false;
    for (const QPushButton *button : findChildren<QPushButton *>())
        hasDefault = hasDefault || button->isDefault();
    QWidget *from = focusWidget() != nullptr ? focusWidget() : this;
    for (QWidget *w = from->nextInFocusChain(); !hasDefault && w != from; w = w->nextInFocusChain()) {
        auto *button = qobject_cast<QPushButton *>(w);
        if (button != nullptr && button->autoDefault() && button->focusPolicy() != Qt::NoFocus) {
            button->setDefault(true);
            hasDefault = true;
        }
    }
    // Tab goes through the dialog as it is read: the title bar's controls
    // (the close cross among them), the form, the buttons at the foot.
    OrderTabsAsRead(this);
    // It opens on the form's first control as read (the title bar's only
    // when nothing else takes the focus), not on what Qt would choose: the
    // default button, since the chain now starts with a button.
    if (focusWidget() == nullptr) {
        const QList<QWidget *> stops = TabStopsAsRead(this);
        const auto first = std::find_if(stops.begin(), stops.end(),
                                        [this](const QWidget *w) { return !m_pTitleBar->isAncestorOf(w); });
        if (first != stops.end())
            (*first)->setFocus(Qt::ActiveWindowFocusReason);
        else if (!stops.isEmpty())
            stops.first()->setFocus(Qt::ActiveWindowFocusReason);
    }
    QDialog::showEvent(pEvent);
    // Qt centres a dialog before its layout has sized it, so a dialog that
    // grows when it is shown would sit off centre. One moved by code or by
    // the user (WA_Moved) stays where it is.
    if (testAttribute(Qt::WA_Moved) || parentWidget() == nullptr)
        return;
    CenterOverWindow(this, parentWidget());
}

} // namespace Widgetry
