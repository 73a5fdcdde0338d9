#pragma once
// The wizard's page for adding devices found on the local network, in four
// steps: pick devices in the embedded discovery table, activate the inactive
// ones, optionally change their network parameters, add them to the client.
// One pair of buttons drives every step; what a press does depends on the
// step and on the text the button shows. The discovery table, the activation
// form and the network-parameter fields are the discovery dialogs' own,
// placed on the wizard's form. GUI thread only: the table's worker and the
// controller's worker reach the slots through queued connections.
#include <QColor>
#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPersistentModelIndex>
#include <QString>

#include "BaseDeviceWizzard.h"
#include "StepButtonState.h"
#include "viewbroker/DeviceLoginParam.h"

class QStandardItemModel;

namespace BrispCommDialog {
class CBrispNetinfoDlg;
class COnlineDeviceWidget;
} // namespace BrispCommDialog

namespace DeviceWizzard {

class CGuideStepWidget;
class CPicWithTextWidget;

class CDeviceAddedByAutofind : public CBaseDeviceWizzard
{
    Q_OBJECT

public:
    CDeviceAddedByAutofind(Ui_DeviceWizzardClass *pUi, CDeviceWizzard *pWizzard);
    ~CDeviceAddedByAutofind() override;

    // Back to step 1 with nothing shown of earlier results; discovery goes
    // on (the wizard stops it when it goes home).
    void ResetPage() override;
    void UpdateStepLayout() override;
    void SetFontFamily(QString strFamily) override;
    void Init() override;
    void InitUi() override;
    void InitConnect() override;

    void StartSearch();
    void StopSearch();

    // The colour of a failure's line in the activation and add results:
    // the program's red, which reads on the light lists (5.5:1 on white).
    static QColor FailureColour();

    // Test aids.
    BrispCommDialog::COnlineDeviceWidget *GetOnlineDeviceWidgetForTest() const { return m_pOnlineDeviceWidget; }
    BrispCommDialog::CBrispNetinfoDlg *GetNetinfoDlgForTest() const { return m_pNetinfoDlg; }
    CGuideStepWidget *GetStepWidgetForTest() const { return m_pStepWidget; }
    QStandardItemModel *GetActivationResultModelForTest() const { return m_pActivationResultModel; }
    QStandardItemModel *GetAddResultModelForTest() const { return m_pAddResultModel; }
    QMap<QString, QString> GetPasswordMapForTest() const { return m_mapPassword; }
    QList<tagDeviceLoginParam> GetAddBatchForTest() const { return m_listAddBatch; }
    int GetActivationFailedCountForTest() const { return m_nActivationFailed; }
    int GetActivationReportedCountForTest() const { return m_nActivationReported; }

signals:
    void SignalGobacktoWizzardHome();

public slots:
    void OnChangeDeviceNum(int nCount);
    void OnBtnNext();
    void OnBtnNextEnable(int nChecked);
    void OnActivationResult(QString strAddress, bool bFailed, int nErrorCode, QString strPassword);
    void OnActivationDone();
    void OnBtnBack();
    void OnUpdateDeviceInfoFromIp(const QItemSelection &selected, const QItemSelection &deselected);
    void OnStep4AddResult(bool bState, QString strResult, QString strIp);
    void OnStep4FinalResult(int nTotal, int nFailed, QList<QPair<QString, int>> listFailed);
    void OnSaveNetInfo();
    void OnIpv6CheckStateChanged();
    void OnModifyNetInfoSucceed(QString strNewIp, QString strPassword);

private:
    void InitStep1();
    void InitStep2();
    void InitStep3();
    void InitStep4();
    void SaveStepState(int nStep);
    void RestoreStepState(const StepButtonState &state);
    void UpdateSeparatorLine();
    void UpdateOnlineCount(int nCount);
    void EnterActivationStep();
    // Starts the batch when the activation form accepts the password.
    void StartActivation();
    void FillNetDeviceList();
    void UpdateNetDeviceCountLabel();
    void ShowSelectedDeviceInfo();
    void ShowDeviceInfo(const QString &strAddress);
    // The address of the device whose parameters step 3 shows.
    QString ShownAddress() const;
    void EnterAddStep();
    // Shows step 4's input page with its button texts and the total.
    void ShowAddInputPage(const QString &strTotal);
    bool NoPasswordKnown() const;
    bool CheckAddInput();
    void ApplyPasswordToAll();
    void AddDevicesToClient(QString strNickName);
    // CheckAddInput, then ClearAddResults, ApplyPasswordToAll and
    // AddDevicesToClient.
    void RunAddSequence();
    // Step 4's results counted and listed afresh for the batch sent next.
    void ClearAddResults();

    BrispCommDialog::COnlineDeviceWidget *m_pOnlineDeviceWidget = nullptr;
    BrispCommDialog::CBrispNetinfoDlg *m_pNetinfoDlg = nullptr;
    CPicWithTextWidget *m_pRefreshTile = nullptr;
    QStandardItemModel *m_pActivationResultModel = nullptr;
    const QString m_strEmpty;
    int m_nActivationFailed = 0;
    int m_nActivationReported = 0;
    QStandardItemModel *m_pNetDeviceModel = nullptr;
    // Address of each device that step 3 lists to its row of the discovery
    // table's model; the row follows its device while others come and go.
    QMap<QString, QPersistentModelIndex> m_mapRow;
    QList<tagDeviceLoginParam> m_listAddBatch;
    int m_nAddResultCount = 0;
    int m_nAddFailedCount = 0;
    QStandardItemModel *m_pAddResultModel = nullptr;
    QList<StepButtonState> m_listStepState;
    CGuideStepWidget *m_pStepWidget = nullptr;
    bool m_bIpv6Shown = false;
    QMap<QString, QString> m_mapPassword;
    int m_nCheckedCount = 0;
    int m_nLastOnlineCount = 0;
};

} // namespace DeviceWizzard
