/*
 * Asks for one line of text and sends both the confirm button and the confirming keys through one
 * check, OnOKBtnClicked, which compares the trimmed edit with the text SetInputText remembered.
 */
#include "InputInfoDlg.h"

#include <QKeyEvent>

#include "widgetry/PushButton.h"
#include "widgetry/ToolTip.h"

namespace Talvix {

CInputInfoDlg::CInputInfoDlg(QWidget *pParent) : CBaseDialogWithBottom(pParent)
{
    ui.setupUi(GetSetUpUiWidget());
    setFixedSize(324, 160);
    ui.m_pEditName->setFocus();
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnOKBtnClicked()));
    SetCloseBtnVisible(true);
}

void CInputInfoDlg::SetLabelText(const QString &strText)
{
    ui.labelName->setText(strText);
}

QString CInputInfoDlg::GetInputText() const
{
    return ui.m_pEditName->text().trimmed();
}

void CInputInfoDlg::SetInputText(const QString &strText)
{
    ui.m_pEditName->setText(strText);
    m_strOldText = strText;
}

void CInputInfoDlg::SetValidator(const QValidator *pValidator)
{
    if (pValidator == nullptr)
        return;
    ui.m_pEditName->setValidator(pValidator);
}

void CInputInfoDlg::OnOKBtnClicked()
{
    const QString text = GetInputText();
    if (text.isEmpty()) {
        Widgetry::CToolTip::ShowText(ui.m_pEditName->mapToGlobal(QPoint(0, 0)), tr("Input cannot be empty."),
                                     ui.m_pEditName);
        return;
    }
    // An unchanged name ends as a rejection, so a caller that acts only on acceptance has nothing
    // to save.
    if (text == m_strOldText)
        reject();
    else
        accept();
}

void CInputInfoDlg::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // The key is not passed on to the base class, so one press runs the check once.
        OnOKBtnClicked();
        return;
    default:
        CBaseDialogWithBottom::keyPressEvent(event);
    }
}

} // namespace Talvix
