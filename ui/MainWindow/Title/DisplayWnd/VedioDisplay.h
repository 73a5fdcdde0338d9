#pragma once
// The pane of "Browse Clip Files": the local clip index searched by camera
// or group over at most one month, each clip shown by its picture; save as,
// removal from the index (the files stay), and a double click plays the
// clip in the one player window, made on the first double click with the
// main window as parent, which owns it.
#include <QPointer>

#include "BaseDisplayCtrl.h"

class CBasePlayWnd;

class CVedioDisplay : public CBaseDisplayCtrl
{
    Q_OBJECT

public:
    CVedioDisplay(const Ui::CExplorer &ui, QWidget *pParent);

    void InitDisplay() override;
    bool SaveAs() override;
    bool RemovePicture() override;
    bool SendEmail() override;
    void Search() override;

    CBasePlayWnd *GetPlayWnd() const;
    // A clip's label picture: a final ".mp4" of the path becomes ".jpg";
    // and back.
    static QString PicturePathOf(const QString &strClipPath);
    static QString ClipPathOf(const QString &strPicturePath);

public slots:
    void OnLabelDbClicked(unsigned int nSerial);

private:
    // Owned by the main window; forgotten if it goes first.
    QPointer<CBasePlayWnd> m_pPlayWnd;
};
