/*
 * Gives the discovery dialogs one place for user feedback: tips at a wrong input field, error
 * texts looked up by code, and notices that are passed on to the information manager.
 */
#include "BrispUiCommon.h"

#include <QWidget>

#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/ToolTip.h"

namespace BrispCommDialog {

void ShowFieldTip(QWidget *pField, const QString &strText)
{
    pField->setFocus();
    Widgetry::CToolTip::ShowText(pField->mapToGlobal(QPoint(0, 0)), strText, pField);
}

QString BrispErrorText(unsigned int uCode)
{
    // The empty text returned without a controller still leaves the dialog's failure notice its
    // number, as in "(7)".
    const ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    return controller ? controller->GetErrorInfoByCode(ViewBroker::CErrorInfo::kModuleBrisp, static_cast<int>(uCode))
                      : QString();
}

void ShowNotice(const QString &strText, QWidget *pWidget)
{
    ViewBroker::CInformationMgr::ShowInformationAtScreenRightBottom(strText, pWidget, false, false, false);
}

void ShowFailureNotice(const QString &strText, QWidget *pWidget)
{
    ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(strText, pWidget);
}

} // namespace BrispCommDialog
