#pragma once
// The activation password form: the administrator password that inactive
// devices found on the network are activated with, its strength while it is
// typed, and whether the cloud service is switched on on the devices that
// support it. The online device table builds it over its activation
// template; the device wizard shows the form's content on its own page
// (CreateContentWidget) and calls CheckPassword before it activates. The
// dialog itself is never shown.
#include "BrispActivateItem.h"
#include "widgetry/BaseDialogWithBottom.h"

namespace Ui {
class CActiveDeviceDialog;
}

namespace BrispCommDialog {

class CActiveDeviceDialog : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    // pItem: where CheckPassword writes; the caller's, it must outlive the
    // dialog.
    CActiveDeviceDialog(QWidget *pParent, tagBrispActivateItem *pItem);
    ~CActiveDeviceDialog() override;

    // A new parentless widget that takes over the form's layout and with it
    // every field; the caller owns it. The dialog keeps serving the fields.
    QWidget *CreateContentWidget();

    // Refuses a password of strength 0 or a confirmation that differs, with
    // a tool tip at the field; otherwise writes the password and the cloud
    // choice into the item and answers true.
    bool CheckPassword();

private slots:
    void OnTextChanged(const QString &strText);

private:
    void UpdateStrengthMeter(int iLevel);

    Ui::CActiveDeviceDialog *m_pUi;
    tagBrispActivateItem *m_pItem;
};

} // namespace BrispCommDialog
