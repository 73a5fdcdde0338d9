/*
 * Puts a row of two buttons under the base dialog's form and ties them to the dialog's result. The
 * constructor appends the row to the base's main layout, so it lands below what the base put
 * there. The default bindings are ordinary signal connections, which ReConnect can replace later.
 */
#include "widgetry/BaseDialogWithBottom.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgetry/PushButton.h"

namespace Widgetry {

CBaseDialogWithBottom::CBaseDialogWithBottom(QWidget *pParent) : CBaseDialog(pParent)
{
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BaseDialogBottom"));
    auto *layout = new QHBoxLayout(bottom);
    layout->setContentsMargins(10, 6, 10, 10);
    // The stretch takes the spare width and so keeps both buttons at the right edge.
    layout->addStretch(1);
    m_pConfirmBtn = new CPushButton(tr("OK"), bottom);
    m_pConfirmBtn->setObjectName(QStringLiteral("BaseDialogConfirmBtn"));
    layout->addWidget(m_pConfirmBtn);
    m_pCancelBtn = new CPushButton(tr("Cancel"), bottom);
    m_pCancelBtn->setObjectName(QStringLiteral("BaseDialogCancelBtn"));
    layout->addWidget(m_pCancelBtn);
    GetMainLayout()->addWidget(bottom);
    connect(m_pConfirmBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void CBaseDialogWithBottom::SetConfirmBtnText(const QString &strText)
{
    m_pConfirmBtn->setText(strText);
}

void CBaseDialogWithBottom::SetCancelBtnText(const QString &strText)
{
    m_pCancelBtn->setText(strText);
}

bool CBaseDialogWithBottom::ReConnect(const QObject *pSender, const char *pSignal,
                                      const QObject *pReceiver, const char *pMethod)
{
    // Null receiver and method match any connection, so the accept or reject binding from the
    // constructor goes too.
    QObject::disconnect(pSender, pSignal, nullptr, nullptr);
    return static_cast<bool>(QObject::connect(pSender, pSignal, pReceiver, pMethod));
}

QAbstractButton *CBaseDialogWithBottom::EscapeButton() const
{
    // A hidden or disabled cancel button leaves the choice to the base.
    if (m_pCancelBtn->isVisibleTo(this) && m_pCancelBtn->isEnabled())
        return m_pCancelBtn;
    return CBaseDialog::EscapeButton();
}

} // namespace Widgetry
