#pragma once
// The pane of "Browse Snapshot Files": the local picture index searched by
// camera or group over at most one month, shown as thumbnails; save as,
// removal from the index (the files stay), printing, and a viewer on a
// double click.
#include <QPointer>

#include "BaseDisplayCtrl.h"

namespace Widgetry {
class CSnapShotDialog;
}

class CSnapShotDisplayPicture : public CBaseDisplayCtrl
{
    Q_OBJECT

public:
    CSnapShotDisplayPicture(const Ui::CExplorer &ui, QWidget *pParent);

    void InitDisplay() override;
    bool SaveAs() override;
    bool RemovePicture() override;
    bool SendEmail() override;
    void Search() override;

    Widgetry::CSnapShotDialog *GetSnapShotDialog() const;

public slots:
    void OnPrint();
    void OnLabelDbClicked(unsigned int nSerial);

private:
    QPointer<Widgetry::CSnapShotDialog> m_pSnapShotDialog;
};
