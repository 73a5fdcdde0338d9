/*
 * Puts the quit form into the base dialog, titled and with its close button showing.
 */
#include "QuitDialog.h"

namespace talvix {

CQuitDialog::CQuitDialog(QWidget *pParent) : Widgetry::CBaseDialogWithBottom(pParent)
{
    ui.setupUi(GetSetUpUiWidget());
    SetTitle(tr("Exit"));
    SetCloseBtnVisible(true);
}

} // namespace talvix
