/*
 * Sets up the window shared by the file browsers and passes its buttons on to the display pane. A
 * click reaches a pure virtual slot, the subclass answers it by calling SaveAs, Remove, SendEmail
 * or Search here, and these forward to the pane. The pane is null until the subclass's constructor
 * has made it, so each of them tests it first.
 */
#include "Explorer.h"

#include "BaseDisplayCtrl.h"
#include "viewbroker/LogicModel.h"
#include "viewbroker/PublicClientController.h"

CExplorer::CExplorer(QWidget *pParent) : Widgetry::CBaseDialog(pParent)
{
    m_ui.setupUi(GetSetUpUiWidget());
    resize(930, 615);
    SetCloseBtnVisible(true);

    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    ViewBroker::LogicNodeParam param;
    param.byValue0 = 0;
    param.byValue1 = 1;
    // The record's 32-bit value 256 at offset 8: its second byte set.
    param.byFlags[1] = 1;
    m_pEncodeLogicModel = new ViewBroker::CEncodeLogicModel(
        controller != nullptr ? controller->GetIGroupManager() : nullptr, this, param);
    if (m_pEncodeLogicModel != nullptr) {
        m_pEncodeLogicModel->setHeaderData(0, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter),
                                           Qt::TextAlignmentRole);
        m_ui.m_pGroupTreeViewWidget->SetModel(m_pEncodeLogicModel);
    }
    m_ui.m_pGroupTreeViewWidget->SetLabelName(tr("Camera"));

    m_ui.m_pBtnSendEmail->hide();
    m_ui.m_pSearchBtn->setDefault(true);
    // A pointer to a virtual member is resolved at the click, not here, so the subclass's override
    // runs although that part of the object is not yet built.
    connect(m_ui.m_pBtnSave, &QPushButton::clicked, this, &CExplorer::OnSaveBtnClicked);
    connect(m_ui.m_pBtnRemove, &QPushButton::clicked, this, &CExplorer::OnRemoveBtnClicked);
    connect(m_ui.m_pSearchBtn, &QPushButton::clicked, this, &CExplorer::OnSearch);
}

CExplorer::~CExplorer() = default;

void CExplorer::SaveAs()
{
    if (m_pDisplayCtrl)
        m_pDisplayCtrl->SaveAs();
}

void CExplorer::Remove()
{
    if (m_pDisplayCtrl)
        m_pDisplayCtrl->RemovePicture();
}

void CExplorer::SendEmail()
{
    if (m_pDisplayCtrl)
        m_pDisplayCtrl->SendEmail();
}

void CExplorer::Search()
{
    if (m_pDisplayCtrl)
        m_pDisplayCtrl->Search();
}
