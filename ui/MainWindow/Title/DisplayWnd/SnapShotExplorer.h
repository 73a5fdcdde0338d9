#pragma once
// "Browse Snapshot Files": the file browser over the local pictures, with
// printing.
#include "Explorer.h"

class CSnapShotExplorer : public CExplorer
{
    Q_OBJECT

public:
    explicit CSnapShotExplorer(QWidget *pParent);

public slots:
    void OnSaveBtnClicked() override { SaveAs(); }
    void OnRemoveBtnClicked() override { Remove(); }
    void OnSendEmailBtnClicked() override { SendEmail(); }
    void OnSearch() override { Search(); }
};
