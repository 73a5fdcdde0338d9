/*
 * Carries the display scale, play performance, hardware decoding and overlay choices between the
 * form's controls and the settings in memory. LoadConfig fills the controls, IsModified compares
 * them with the settings, and SaveConfig copies them into the settings before TrySave writes them
 * out. The page keeps no copy of its own, so the settings object is the baseline for what counts
 * as changed. All three give false when Settings() returns null.
 */
#include "SysOptImage.h"

#include "SysOptWidgetForm.h"
#include "SystemConfig.h"
#include "viewbroker/PublicClientController.h"
#include "zezoz/OSUtil.h"

namespace Talvix {

namespace {

// The range matches the three entries of the play performance box. An index of -1, which Qt uses
// for no selection, fails, and so does a stored 3.
bool IsPlayPerformance(int value)
{
    return value >= 0 && value <= 2;
}

// Hardware decoding is offered from version 6 on, but not on 10000.
bool HasHardDecode()
{
    const int major = Zezoz::OSUtil::GetWindowsOsMajorVersion();
    return major >= 6 && major != 10000;
}

} // namespace

void CSysOptImage::SetDisplayScale(int nIndex)
{
    m_pForm->m_pCmbDisplayScale->setCurrentIndex(nIndex);
}

bool CSysOptImage::LoadConfig()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    // Clearing first keeps a repeated load from adding the entries twice. The index in the list is
    // itself the stored number, 1 for 4:3 and 2 for 16:9, so reordering the entries would change
    // the meaning of saved settings.
    m_pForm->m_pCmbDisplayScale->clear();
    m_pForm->m_pCmbDisplayScale->addItems(
        {tr("Full Screen"), QStringLiteral("4:3"), QStringLiteral("16:9"), tr("Original Proportions")});
    m_pForm->m_pCmbDisplayScale->setCurrentIndex(settings->GetDisplayScale());
    if (HasHardDecode()) {
        m_pForm->m_pChkHardDecodeEnable->show();
        m_pForm->m_pChkHardDecodeEnable->setChecked(settings->IsEnableHardDecode());
    } else {
        m_pForm->m_pChkHardDecodeEnable->hide();
        // SaveConfig reads the box even while it is hidden, so a stored true becomes false with
        // the next save.
        m_pForm->m_pChkHardDecodeEnable->setChecked(false);
    }
    m_pForm->m_pCmbPlayPerformance->clear();
    m_pForm->m_pCmbPlayPerformance->addItems({tr("Shortest Delay"), tr("Balanced"), tr("Fluent")});
    // A stored value such as 5 selects nothing, and the box keeps the entry it has after addItems.
    // IsModified does not count that as a change, because it wants both numbers in range.
    if (IsPlayPerformance(settings->GetPlayPerformance()))
        m_pForm->m_pCmbPlayPerformance->setCurrentIndex(settings->GetPlayPerformance());
    m_pForm->m_pChkAutoChangeStreamType->setChecked(settings->IsEnableAutoChangeStreamType());
    m_pForm->m_pChkHighlightArea->setChecked(settings->IsEnableHighlightShow());
    m_pForm->m_pChkRule->setChecked(settings->IsEnableRuleShow());
    return true;
}

bool CSysOptImage::IsModified()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    const int performance = m_pForm->m_pCmbPlayPerformance->currentIndex();
    return m_pForm->m_pCmbDisplayScale->currentIndex() != settings->GetDisplayScale() ||
           m_pForm->m_pChkHardDecodeEnable->isChecked() != settings->IsEnableHardDecode() ||
           (IsPlayPerformance(performance) && IsPlayPerformance(settings->GetPlayPerformance()) &&
            performance != settings->GetPlayPerformance()) ||
           m_pForm->m_pChkAutoChangeStreamType->isChecked() != settings->IsEnableAutoChangeStreamType() ||
           m_pForm->m_pChkHighlightArea->isChecked() != settings->IsEnableHighlightShow() ||
           m_pForm->m_pChkRule->isChecked() != settings->IsEnableRuleShow();
}

bool CSysOptImage::SaveConfig(SysOptSaveResult &result)
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    const int scale = m_pForm->m_pCmbDisplayScale->currentIndex();
    settings->SetDisplayScale(scale);
    const int performance = m_pForm->m_pCmbPlayPerformance->currentIndex();
    if (IsPlayPerformance(performance) && performance != settings->GetPlayPerformance()) {
        settings->SetPlayPerformance(performance);
        result.playPerformanceChanged = true;
    }
    // Pairs each box with the stored value, read before any setter runs, and with the setter to
    // call. One differing row is enough to ask for a reconnect; a change of scale or play
    // performance alone does not.
    const struct {
        bool checked;
        bool stored;
        bool (talvix::CSystemConfig::*store)(bool);
    } switches[] = {
        {m_pForm->m_pChkAutoChangeStreamType->isChecked(), settings->IsEnableAutoChangeStreamType(),
         &talvix::CSystemConfig::SetEnableAutoChangeStreamType},
        {m_pForm->m_pChkHardDecodeEnable->isChecked(), settings->IsEnableHardDecode(),
         &talvix::CSystemConfig::SetEnableHardDecode},
        {m_pForm->m_pChkHighlightArea->isChecked(), settings->IsEnableHighlightShow(),
         &talvix::CSystemConfig::SetEnableHighlightShow},
        {m_pForm->m_pChkRule->isChecked(), settings->IsEnableRuleShow(), &talvix::CSystemConfig::SetEnableRuleShow},
    };
    for (const auto &s : switches)
        if (s.checked != s.stored) {
            (settings->*s.store)(s.checked);
            result.reconnectNeeded = true;
        }
    if (!settings->TrySave())
        return ReportWriteFailure(result);
    // The play windows follow only a scale that the next start reads too.
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        controller->SetPlayWindowScaleTypeFromOptImage(scale);
    result.status = 1;
    return true;
}

} // namespace Talvix
