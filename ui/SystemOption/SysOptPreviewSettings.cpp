/*
 * Moves the picture format, the download size and four live-view switches between the form and the
 * settings in memory. LoadConfig fills the controls, IsModified compares them with the settings,
 * and SaveConfig stores them and reports success only once TrySave has written them. No copy is
 * kept here, so a setter called early would hide a change from any later comparison.
 */
#include "SysOptPreviewSettings.h"

#include "SysOptWidgetForm.h"
#include "SystemConfig.h"

namespace Talvix {

bool CSysOptPreviewSettings::LoadConfig()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    m_pForm->m_pCmbPictureFmt->clear();
    // The position is the stored number, 0 for JPEG and 1 for BMP, so the order has to stay as it
    // is. The download sizes below work the same way, from 0 to 3.
    m_pForm->m_pCmbPictureFmt->addItems({QStringLiteral("JPEG"), QStringLiteral("BMP")});
    m_pForm->m_pCmbPictureFmt->setCurrentIndex(settings->GetSnapshotPicType());
    m_pForm->m_pCmbDownloadFileMode->clear();
    m_pForm->m_pCmbDownloadFileMode->addItems({tr("ZeroG"), tr("OneG"), tr("TwoG"), tr("FourG")});
    m_pForm->m_pCmbDownloadFileMode->setCurrentIndex(settings->GetDownloadFileMode());
    m_pForm->m_pChkEnableToolbar->setChecked(settings->IsEnableToolBar());
    m_pForm->m_pChkResumePreview->setChecked(settings->IsEnableResumePreview());
    m_pForm->m_pChkDisconnectMultiStreams->setChecked(settings->IsEnableDisconnectMultiStreams());
    m_pForm->m_pChkEnableWheelControlZoom->setChecked(settings->IsEnableWheelControlZoom());
    return true;
}

bool CSysOptPreviewSettings::IsModified()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    return m_pForm->m_pCmbPictureFmt->currentIndex() != settings->GetSnapshotPicType() ||
           m_pForm->m_pCmbDownloadFileMode->currentIndex() != settings->GetDownloadFileMode() ||
           m_pForm->m_pChkEnableToolbar->isChecked() != settings->IsEnableToolBar() ||
           m_pForm->m_pChkResumePreview->isChecked() != settings->IsEnableResumePreview() ||
           m_pForm->m_pChkDisconnectMultiStreams->isChecked() != settings->IsEnableDisconnectMultiStreams() ||
           m_pForm->m_pChkEnableWheelControlZoom->isChecked() != settings->IsEnableWheelControlZoom();
}

bool CSysOptPreviewSettings::SaveConfig(SysOptSaveResult &result)
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    settings->SetSnapshotPicType(m_pForm->m_pCmbPictureFmt->currentIndex());
    settings->SetDownloadFileMode(m_pForm->m_pCmbDownloadFileMode->currentIndex());
    settings->SetEnableToolBar(m_pForm->m_pChkEnableToolbar->isChecked());
    settings->SetEnableResumePreview(m_pForm->m_pChkResumePreview->isChecked());
    // The comparison has to come before the setter, since afterwards both sides would be equal and
    // the reconnect would not be asked for. Of the settings on this page, only this one asks for
    // it.
    if (m_pForm->m_pChkDisconnectMultiStreams->isChecked() != settings->IsEnableDisconnectMultiStreams()) {
        settings->SetEnableDisconnectMultiStreams(m_pForm->m_pChkDisconnectMultiStreams->isChecked());
        result.reconnectNeeded = true;
    }
    if (m_pForm->m_pChkEnableWheelControlZoom->isChecked() != settings->IsEnableWheelControlZoom())
        settings->SetEnableWheelControlZoom(m_pForm->m_pChkEnableWheelControlZoom->isChecked());
    // The status becomes 1 only past this point; a failed write returns what ReportWriteFailure
    // makes of the result.
    if (!settings->TrySave())
        return ReportWriteFailure(result);
    result.status = 1;
    return true;
}

} // namespace Talvix
