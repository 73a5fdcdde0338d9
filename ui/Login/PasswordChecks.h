#pragma once
// What the windows of the client password share: a message at a field, and
// the checks of a new password typed twice. Texts come translated by the
// window that shows them.
#include <QString>

class QLineEdit;
class QWidget;

namespace Talvix {

// The toolkit's tool tip at the global position of the field's top-left
// corner.
void ShowFieldTip(QWidget *pField, const QString &strText);

struct CNewPasswordTexts
{
    QString strEmpty;       // the password field is empty
    QString strRefused;     // the grade refuses the password
    QString strVerifyEmpty; // the verification field is empty
    QString strMismatch;    // the two differ
};

// The checks in order: password empty (focus to it), refused by the grade,
// verification empty (focus to it), the two different (focus to the
// verification). The first that fails shows its text at its field and
// answers false.
bool CheckNewPassword(QLineEdit *pPassword, QLineEdit *pVerify, const CNewPasswordTexts &texts);

} // namespace Talvix
