/*
 * Handles the general options: login, network performance, maximising, time synchronisation and
 * the upgrade server's port. The constructor wires the controls once, and LoadConfig then fills
 * them from the settings. CheckValid has to pass before SaveConfig runs, because SaveConfig stores
 * the port without judging it. SaveConfig changes the settings in memory, writes them, and only
 * then applies the maximise mode, the network performance and the time check to the running
 * program.
 */
#include "SysOptSysInfo.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsView>

#include "CfgTopWidget.h"
#include "StartUpObject.h"
#include "SyncTimeSeam.h"
#include "SysOptWidgetForm.h"
#include "SystemConfig.h"
#include "SystemOptionWidget.h"
#include "UpgradeServerConfigHelper.h"
#include "InitLogical.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/IntValidator.h"
#include "widgetry/ToolTip.h"
#include "widgetry/WidgetMaximizeManager.h"

namespace Talvix {

namespace {
// Serves both for reading the stored time and for writing it. IsModified compares times as text,
// so the two directions must share one format.
const char kTimeFormat[] = "HH:mm:ss";
} // namespace

CSysOptSysInfo::CSysOptSysInfo(Ui::CSysOptWidget *pForm, CSystemOptionWidget *pOwner)
    : CBaseSysOpt(pForm, pOwner),
      m_pWindow(pOwner)
{
    m_pForm->labelMaximize->setText(QStringLiteral("%1%2").arg(tr("Application maximization"), QStringLiteral(":")));
    connect(m_pForm->m_pChkEnableDeviceAutoUpgrade, &QCheckBox::stateChanged, this,
            &CSysOptSysInfo::OnEnableDeviceAutoUpgradeCheckStateChanged);
    // The clicked signal comes from the user and not from setChecked, so LoadConfig has to enable
    // or disable the time field itself. The upgrade box above uses stateChanged, which setChecked
    // does trigger, but only when the state really changes; LoadConfig therefore sets the port
    // field as well.
    connect(m_pForm->m_pChkAutoSyncTime, &QCheckBox::clicked, this, &CSysOptSysInfo::OnEnableSyncTimeChanged);
    m_pForm->m_pLabelUpgradeServerPort->setText(tr("Upgrade Server Port") + QStringLiteral(":"));
    m_pPortValidator = new Widgetry::CIntValidator(1, 65535, this);
    m_pForm->m_pLineEditUpgradeServerPort->setValidator(m_pPortValidator);
    m_pForm->m_pLineEditUpgradeServerPort->setToolTip(tr("Port ranges from 1 to 65535."));
    // Hiding the port field also switches off its checks in CheckValid. Loading, comparing and
    // saving go on as before with the hidden controls.
    if (!ViewBroker::CDebuggingOptionMgrManager::IsEnableUpgradeServer()) {
        m_pForm->m_pChkEnableDeviceAutoUpgrade->hide();
        m_pForm->m_pLabelUpgradeServerPort->hide();
        m_pForm->m_pLineEditUpgradeServerPort->hide();
    }
}

void CSysOptSysInfo::OnEnableSyncTimeChanged()
{
    m_pForm->m_pEditSyncTime->setEnabled(m_pForm->m_pChkAutoSyncTime->isChecked());
}

void CSysOptSysInfo::OnEnableDeviceAutoUpgradeCheckStateChanged(int nState)
{
    m_pForm->m_pLineEditUpgradeServerPort->setEnabled(nState != 0);
}

void CSysOptSysInfo::SetAutoLogin(bool bEnable)
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return;
    // Box and settings are set together, so IsModified sees no difference in this option
    // afterwards.
    m_pForm->m_pChkAutoLogin->setChecked(bEnable);
    settings->SetEnableAutoLogin(bEnable);
}

unsigned short CSysOptSysInfo::PortFieldValue() const
{
    bool ok = false;
    // The conversion fails for empty text, for letters and for numbers above 65535, so "70000"
    // gives 0 just as a typed "0" does. CheckValid tests for empty text first in order to give
    // that case its own message.
    const ushort port = m_pForm->m_pLineEditUpgradeServerPort->text().toUShort(&ok, 10);
    return ok ? port : 0;
}

int CSysOptSysInfo::SelectedNetworkPerformance() const
{
    const int segment = m_pForm->m_pRankBtnNetworkPerformance->GetCurrentIndex();
    // The segments run opposite to the stored numbers: segment 0, "Normal", is stored as 2, and
    // segment 2, "Best", as 0. LoadConfig applies the same subtraction the other way, so the two
    // must change together.
    return segment >= 0 && segment <= 2 ? 2 - segment : -1;
}

bool CSysOptSysInfo::LoadConfig()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    Widgetry::CSelfDrawnButton *rank = m_pForm->m_pRankBtnNetworkPerformance;
    rank->SetDrawType(1);
    rank->SetSegmentCount(3);
    rank->SetSegmentText(0, tr("Normal"));
    rank->SetSegmentText(1, tr("Better"));
    rank->SetSegmentText(2, tr("Best"));
    const int performance = settings->GetNetworkPerformance();
    // A stored number outside 0 to 2 has no segment, and the button's selection is then left
    // alone.
    if (performance >= 0 && performance <= 2)
        rank->SetCurrentIndex(2 - performance);

    m_pForm->m_pCmbMaximization->clear();
    m_pForm->m_pCmbMaximization->addItem(tr("maximization"));
    m_pForm->m_pCmbMaximization->addItem(tr("full screen"));
    // The index is the stored number, 0 for maximization and 1 for full screen; SaveConfig tests
    // for that 1 when it sets the maximise mode.
    m_pForm->m_pCmbMaximization->setCurrentIndex(settings->GetApplicationMaximizationType());

    m_pForm->m_pChkAutoLogin->setChecked(settings->IsEnableAutoLogin());
    m_pForm->m_pChkPromoteRisk->setChecked(settings->IsEnablePwdSafeTip());
    const bool sync = settings->IsEnableAutoSyncTime();
    m_pForm->m_pChkAutoSyncTime->setChecked(sync);
    m_pForm->m_pEditSyncTime->setEnabled(sync);
    m_pForm->m_pEditSyncTime->setTime(
        QTime::fromString(QString::fromLatin1(settings->GetSyncTime().c_str()), QLatin1String(kTimeFormat)));

    const bool upgrade = settings->IsEnableDeviceAutoUpgrade();
    m_pForm->m_pChkEnableDeviceAutoUpgrade->setChecked(upgrade);
    m_pForm->m_pLineEditUpgradeServerPort->setText(QString::number(settings->GetUpgradeServerPort()));
    m_pForm->m_pLineEditUpgradeServerPort->setEnabled(upgrade);
    return true;
}

bool CSysOptSysInfo::IsModified()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    const int performance = SelectedNetworkPerformance();
    // With no segment selected the value is -1, which counts as unchanged here and is not stored
    // by SaveConfig.
    if (performance >= 0 && performance != settings->GetNetworkPerformance())
        return true;
    if (m_pForm->m_pCmbMaximization->currentIndex() != settings->GetApplicationMaximizationType() ||
        m_pForm->m_pChkAutoLogin->isChecked() != settings->IsEnableAutoLogin() ||
        m_pForm->m_pChkPromoteRisk->isChecked() != settings->IsEnablePwdSafeTip() ||
        m_pForm->m_pChkAutoSyncTime->isChecked() != settings->IsEnableAutoSyncTime())
        return true;
    // The time counts only while the box is ticked, because SaveConfig stores it only then.
    // Otherwise a time edited before the box was cleared would still be reported as a change after
    // a save.
    if (m_pForm->m_pChkAutoSyncTime->isChecked() &&
        m_pForm->m_pEditSyncTime->time().toString(QLatin1String(kTimeFormat)).toLatin1().toStdString() !=
            settings->GetSyncTime())
        return true;
    // A port field without a readable number compares as 0, so emptying it while 7000 is stored
    // counts as a change.
    return m_pForm->m_pChkEnableDeviceAutoUpgrade->isChecked() != settings->IsEnableDeviceAutoUpgrade() ||
           PortFieldValue() != settings->GetUpgradeServerPort();
}

bool CSysOptSysInfo::SaveConfig(SysOptSaveResult &result)
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    // Remembered because the setter makes the two values equal, while the new performance must
    // wait until the write has succeeded.
    bool performanceChanged = false;
    const int performance = SelectedNetworkPerformance();
    if (performance >= 0 && performance != settings->GetNetworkPerformance()) {
        settings->SetNetworkPerformance(performance);
        performanceChanged = true;
    }
    const int maximization = m_pForm->m_pCmbMaximization->currentIndex();
    settings->SetApplicationMaximizationType(maximization);
    settings->SetEnableAutoLogin(m_pForm->m_pChkAutoLogin->isChecked());
    settings->SetEnablePwdSafeTip(m_pForm->m_pChkPromoteRisk->isChecked());
    const bool sync = m_pForm->m_pChkAutoSyncTime->isChecked();
    if (sync != settings->IsEnableAutoSyncTime())
        settings->SetEnableAutoSyncTime(sync);
    if (sync)
        settings->SetSyncTime(m_pForm->m_pEditSyncTime->time().toString(QLatin1String(kTimeFormat)).toLatin1().toStdString());
    const bool upgrade = m_pForm->m_pChkEnableDeviceAutoUpgrade->isChecked();
    if (upgrade != settings->IsEnableDeviceAutoUpgrade())
        settings->SetEnableDeviceAutoUpgrade(upgrade);
    const unsigned short port = PortFieldValue();
    if (port != settings->GetUpgradeServerPort())
        settings->SetUpgradeServerPort(port);
    if (!settings->TrySave())
        return ReportWriteFailure(result);
    // Only what was written takes effect.
    Widgetry::CWidgetMaximizeManager::SetWidgetMaximizeMode(maximization == 1 ? 1 : 0);
    if (performanceChanged)
        talvix::ApplyNetworkPerformance(settings->GetNetworkPerformance());
    // Runs after every successful save, whether or not the box changed, so a save that only alters
    // the time also calls StartCheck.
    if (sync)
        SyncTimeSeam::StartCheck();
    else
        SyncTimeSeam::StopCheck();
    result.status = 1;
    result.networkPerformanceChanged = performanceChanged;
    return true;
}

bool CSysOptSysInfo::CheckValid()
{
    if (Settings() == nullptr)
        return false;
    QLineEdit *field = m_pForm->m_pLineEditUpgradeServerPort;
    // Hidden with the upgrade server unused: never checked then.
    const bool visible = !field->isHidden();
    if (visible && field->text().isEmpty()) {
        // Both views are moved to index 0 before the tip's place is worked out, since mapFromScene
        // depends on how the view is scrolled at that moment.
        m_pWindow->GetNavigator()->OnUpdate(0);
        m_pWindow->GetSectionView()->OnUpdate(0);
        QGraphicsView *view = m_pWindow->GetSectionView();
        // The field's position is shifted within the first section's item and then taken through
        // scene, viewport and screen coordinates. A field at (100, 60) gives the point (136, 200)
        // in the item.
        const QPointF scene = m_pWindow->GetFirstSectionItem()->mapToScene(QPointF(field->pos() + QPoint(36, 140)));
        Widgetry::CToolTip::ShowText(view->viewport()->mapToGlobal(view->mapFromScene(scene)),
                                     tr("The port number can not be empty."));
        field->setFocus();
        return false;
    }
    const unsigned short port = PortFieldValue();
    // Empty text has already returned, so 0 here means a typed zero or text that is no number up
    // to 65535.
    if (visible && port == 0) {
        Widgetry::CToolTip::ShowText(field->mapToGlobal(QPoint(0, 0)), tr("Port ranges from 1 to 65535."));
        field->setFocus();
        return false;
    }
    // The server's own port is busy with it: that one always passes.
    QString holder;
    if (visible && port != CUpgradeServerConfigHelper::GetWebSocketPort() &&
        CStartUpObject::IsPortOccupied(port, holder)) {
        ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(
            tr("Saving failed. Upgrade Server Port conflict, please reconfigure."), nullptr);
        field->setFocus();
        return false;
    }
    return true;
}

} // namespace Talvix
