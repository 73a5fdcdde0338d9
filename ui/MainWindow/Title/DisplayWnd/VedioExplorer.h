#pragma once
// "Browse Clip Files": the file browser over the local clips, without
// printing.
#include "Explorer.h"

class CVedioExplorer : public CExplorer
{
    Q_OBJECT

public:
    explicit CVedioExplorer(QWidget *pParent);

public slots:
    void OnSaveBtnClicked() override { SaveAs(); }
    void OnRemoveBtnClicked() override { Remove(); }
    void OnSendEmailBtnClicked() override { SendEmail(); }
    void OnSearch() override { Search(); }
};
