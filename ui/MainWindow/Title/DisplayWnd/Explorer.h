#pragma once
// The base of the two local file browsers: a camera tree over the
// encoding-device model with a start and a stop time and Search on the
// left; Print, Remove, Email (never shown) and Save As above the display
// pane and its page bar on the right. The subclass makes the pane.
#include "ui_Explorer.h"
#include "widgetry/BaseDialog.h"

class CBaseDisplayCtrl;

namespace ViewBroker {
class CEncodeLogicModel;
}

class CExplorer : public Widgetry::CBaseDialog
{
    Q_OBJECT

public:
    explicit CExplorer(QWidget *pParent);
    ~CExplorer() override;

    Ui::CExplorer &GetUi() { return m_ui; }
    CBaseDisplayCtrl *GetDisplayCtrl() const { return m_pDisplayCtrl; }
    ViewBroker::CEncodeLogicModel *GetEncodeLogicModel() const { return m_pEncodeLogicModel; }

public slots:
    virtual void OnSaveBtnClicked() = 0;
    virtual void OnRemoveBtnClicked() = 0;
    virtual void OnSendEmailBtnClicked() = 0;
    virtual void OnSearch() = 0;

protected:
    // The pane's slots, for the subclasses' buttons.
    void SaveAs();
    void Remove();
    void SendEmail();
    void Search();

    Ui::CExplorer m_ui;
    CBaseDisplayCtrl *m_pDisplayCtrl = nullptr;
    ViewBroker::CEncodeLogicModel *m_pEncodeLogicModel = nullptr;
};
