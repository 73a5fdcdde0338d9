/*
 * Puts the snapshot pane into the base's window, whose form is already set up, and stores it where
 * the base's button handlers find it.
 */
#include "SnapShotExplorer.h"

#include "SnapShotDisplayPicture.h"

CSnapShotExplorer::CSnapShotExplorer(QWidget *pParent) : CExplorer(pParent)
{
    SetTitle(tr("Browse Snapshot Files"));
    auto *pane = new CSnapShotDisplayPicture(m_ui, this);
    m_pDisplayCtrl = pane;
    m_ui.m_pGridLayout->addWidget(pane);
    pane->InitDisplay();
    m_ui.m_pPrintBtn->show();
    connect(m_ui.m_pPrintBtn, &QPushButton::clicked, pane, &CSnapShotDisplayPicture::OnPrint);
}
