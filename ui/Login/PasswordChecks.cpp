/*
 * Validates a new password typed twice, stopping at the first failed check and showing its message
 * at the field concerned.
 */
#include "PasswordChecks.h"

#include <QLineEdit>

#include "ClientPasswordStore.h"
#include "widgetry/ToolTip.h"

namespace Talvix {

void ShowFieldTip(QWidget *pField, const QString &strText)
{
    // The tip takes global coordinates, hence the mapping from the field's own origin.
    Widgetry::CToolTip::ShowText(pField->mapToGlobal(QPoint(0, 0)), strText, pField);
}

bool CheckNewPassword(QLineEdit *pPassword, QLineEdit *pVerify, const CNewPasswordTexts &texts)
{
    const QString password = pPassword->text();
    const QString verify = pVerify->text();
    if (password.isEmpty()) {
        pPassword->setFocus();
        ShowFieldTip(pPassword, texts.strEmpty);
        return false;
    }
    // Grade 0 is the refusal; any other grade passes. Unlike the other failures, this one leaves
    // the focus where it is.
    if (CClientPasswordStore::GetPasswordLevel(password) == 0) {
        ShowFieldTip(pPassword, texts.strRefused);
        return false;
    }
    if (verify.isEmpty()) {
        pVerify->setFocus();
        ShowFieldTip(pVerify, texts.strVerifyEmpty);
        return false;
    }
    if (password != verify) {
        pVerify->setFocus();
        ShowFieldTip(pVerify, texts.strMismatch);
        return false;
    }
    return true;
}

} // namespace Talvix
