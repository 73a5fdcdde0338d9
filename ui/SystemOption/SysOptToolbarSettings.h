#pragma once
// The "Toolbar" section: which buttons the live-view and playback toolbars
// of the video windows show, and in which order. A click on an icon shows
// or hides it; dragging within a strip reorders it.
#include <QVector>

#include "BaseSysOpt.h"

class QListWidgetItem;
class QPixmap;

namespace Talvix {

class CSysOptToolbarSettings : public CBaseSysOpt
{
    Q_OBJECT

public:
    CSysOptToolbarSettings(Ui::CSysOptWidget *pForm, QWidget *pOwner);

    bool LoadConfig() override;
    bool IsModified() override;
    bool SaveConfig(SysOptSaveResult &result) override;
    bool CheckValid() override { return true; }

    // The text and the picture of a tool in that state; empty above id 11.
    static QString ToolText(int nId);
    static QString ToolIconPath(int nId, bool bShown);

private slots:
    void OnModifyToolIcon(QListWidgetItem *pItem);

private:
    void RememberLoaded();

    QVector<int> m_previewIds;
    QVector<bool> m_previewShown;
    QVector<int> m_playbackIds;
    QVector<bool> m_playbackShown;
};

} // namespace Talvix
