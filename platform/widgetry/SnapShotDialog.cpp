/*
 * Keeps the picture at its full size and scales a fresh copy into the label for each new file and
 * each resize, so a window made small and then large again loses no sharpness.
 */
#include "widgetry/SnapShotDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace Widgetry {

CSnapShotDialog::CSnapShotDialog(QWidget *pParent) : CBaseDialog(pParent)
{
    auto *layout = new QGridLayout(GetSetUpUiWidget());
    layout->setContentsMargins(4, 4, 4, 4);
    m_pPicture = new QLabel(GetSetUpUiWidget());
    m_pPicture->setObjectName(QStringLiteral("SnapShotDialogPicture"));
    m_pPicture->setAlignment(Qt::AlignCenter);
    // An explicit minimum replaces the label's own, which follows its pixmap and would keep the
    // window from shrinking.
    m_pPicture->setMinimumSize(160, 120);
    layout->addWidget(m_pPicture, 0, 0);
    resize(720, 600);
}

void CSnapShotDialog::SetSnapFile(const QString &strPath)
{
    m_strPath = strPath;
    m_pixmap = QPixmap(strPath);
    SetTitle(QFileInfo(strPath).fileName());
    ShowPicture();
}

void CSnapShotDialog::resizeEvent(QResizeEvent *pEvent)
{
    CBaseDialog::resizeEvent(pEvent);
    ShowPicture();
}

void CSnapShotDialog::ShowPicture()
{
    if (m_pixmap.isNull()) {
        m_pPicture->setPixmap(QPixmap());
        m_pPicture->setText(QFileInfo(m_strPath).fileName());
        return;
    }
    // A 1400 by 700 picture in a 700 by 560 label becomes 700 by 350.
    m_pPicture->setPixmap(m_pixmap.scaled(m_pPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace Widgetry
