/*
 * Sets up the clip browser by placing a CVedioDisplay pane in the common explorer's grid and
 * hiding the print button.
 */
#include "VedioExplorer.h"

#include "VedioDisplay.h"

CVedioExplorer::CVedioExplorer(QWidget *pParent) : CExplorer(pParent)
{
    SetTitle(tr("Browse Clip Files"));
    auto *pane = new CVedioDisplay(m_ui, this);
    m_pDisplayCtrl = pane;
    m_ui.m_pGridLayout->addWidget(pane);
    pane->InitDisplay();
    m_ui.m_pPrintBtn->hide();
}
