#pragma once
// The wizard's cloud mode. Step 1 logs in to the cloud account and lists its
// devices; step 2 adds devices by cloud serial and verification code; step
// 3 (not for the Chinese client) resolves the account's devices through the
// cloud DDNS, writes their domains and port mapping back and tests a login
// to each, handing the devices that pass to the device plug-in. Works on the
// wizard's form; GUI thread only, apart from the task bodies that run under
// the wait dialog on copies of what they need.
#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include <QItemSelection>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include "BaseDeviceWizzard.h"
#include "DeviceManagerInterface.h"
#include "SkyvaneLogin.h"
#include "skyvane/SkyvaneBridge.h"
#include "viewbroker/SkyvaneAccountEvent.h"

class QStandardItemModel;
class QLineEdit;

namespace BrispCommDialog {
class CCheckedModel;
class COnlineDeviceSelectWidget;
} // namespace BrispCommDialog

namespace DeviceWizzard {

class CGuideStepWidget;
class CDeviceWizzardSkyvaneAccountObserver;
class CDeviceWizzardNorvlStep3LineEdit;

// One row's test result for its result cell.
struct ConnectResultRecord
{
    int nRow = -1;
    QModelIndex index; // (row, 5); made on the GUI thread after the test
    int nType = 0;     // 0 connected, 1 login failed, 2 address not resolved
    QString strError;
    int nModule = 0;   // the failure's error, turned into strError on the GUI thread
    int nCode = 0;
};

// A device whose test passed, for the device plug-in.
struct CloudDeviceHandOver
{
    int nRow = -1; // its row of the domain step
    std::string strKey;
    QString strAddress;
    int nPort = 0;
    bool bAutoMapping = true;
    std::string strUserName;
    std::string strPassword; // wiped once handed over
    std::string strDomain;
};

class CDeviceAddedByZoduLink : public CBaseDeviceWizzard
{
    Q_OBJECT

public:
    CDeviceAddedByZoduLink(Ui_DeviceWizzardClass *pUi, CDeviceWizzard *pWizzard);
    ~CDeviceAddedByZoduLink() override;

    void ResetPage() override;
    void UpdateStepLayout() override;
    void SetFontFamily(QString strFamily) override;
    void Init() override;
    void InitUi() override;
    void InitConnect() override;

    // Each time the cloud mode is opened.
    void OnPageOpened();

    // Test aids.
    BrispCommDialog::CCheckedModel *GetDomainModelForTest() const { return m_pDomainModel; }
    QStandardItemModel *GetAccountModelForTest() const { return m_pAccountModel; }
    CGuideStepWidget *GetStepsForTest() const { return m_pSteps; }
    BrispCommDialog::COnlineDeviceSelectWidget *GetOnlineDevicePopupForTest() const { return m_pOnlineDevicePopup; }
    int GetAddedCountForTest() const { return m_nAddedCount; }

signals:
    void SignalInsertIndexWidgetWithConnectResult(QModelIndex &index, int nType, QString str = QString());

public slots:
    void OnInsertIndexWidgetWithConnectResult(QModelIndex &index, int nType, QString str);
    void OnNLLogin();
    void OnNLOnlineDeviceBtnClicked();
    void OnSelectOnlieDevice(std::string strSerial);
    void OnBtnNextClicked();
    void OnBtnBackClicked();
    void OnBtnAddAndContinue();
    void OnAddResult(bool bState, QString strResult);
    void OnConnectDevice();
    void OnSelectionChangedBrisp(QItemSelection selected, QItemSelection deselected);
    void OnUPnPModeChanged();
    void OnSwitchAccountClicked();
    void OnNlLoginDone(talvix::IAbstractSkyvaneAccountObserver::State state);
    void OnNLSkyvaneAccountEvent(ViewBroker::CSkyvaneAccountEvent eventAccount);
    void OnStep3Reconnect(int nRow);
    // A hand-over the program refused: its row's cell, if it still shows
    // that test's success, tells "Connect Failed" with why.
    void OnZoduHandOverResult(bool bKept, QString strKey, QString strReason);

private:
    // What a test of one row needs, read from the table before the task.
    struct RowInput
    {
        int nRow = 0;
        std::string strSerial;
        std::string strDomain;
        std::string strPortText;
    };
    // What a test run needs and finds.
    struct ConnectRun
    {
        std::vector<RowInput> rows;
        bool bManual = false;
        std::string strUserName;
        std::string strPassword;
        std::vector<talvix::IAbstractDeviceManager::ChannelRecord> devices;
        std::vector<std::pair<int, int>> resolvedPorts; // (row, port) of passed automatic rows
    };

    // Set-up.
    void InitSteps();
    void InitUiStep1();
    void InitUiStep2();
    void InitUiStep3();
    void ConnectStep1();
    void ConnectStep2();
    void ConnectStep3();
    void LoadRegions();

    // Steps 1 and 2.
    void ResetStep1();
    void LoadAccountDevices();
    void EnterStep2();
    bool CheckSerialAndCode();
    void Finish();
    void UpdateLine();
    talvix::IAbstractDeviceManager *DeviceManager() const;
    bool ReadCloudDevices(std::vector<talvix::IAbstractDeviceManager::ChannelRecord> &devices) const;

    // Step 3.
    void EnterStep3();
    void FetchDomainInfos();
    void FetchSelectedDomainInfo();
    void ShowSelectedDomainInfo();
    bool CheckRowDomainAndPort(int nRow);
    bool CheckUserAndPassword();
    bool CheckCheckedRows();
    QList<int> CheckedRows() const;
    RowInput ReadRow(int nRow) const;
    void PrepareRun(const QList<int> &rows);
    void ConnectCheckedRowsTask();
    void ReconnectRowTask();
    void RunConnectTask();
    bool TestRow(const RowInput &row);
    bool LoginFromDevlinkSDKV40ByWizzard(const RowInput &row, std::string &strAddress, uint16_t &wPort,
                                         int &nErrorModule, int &nErrorCode);
    void RecordConnectResult(bool bPassed, int nRow, int nModule, int nCode);
    void ApplyDdnsForRow(const RowInput &row);
    void InsertConnectResults();
    void HandOverConnectedDevices();
    CDeviceWizzardNorvlStep3LineEdit *Editor(int nRow, int nColumn) const;
    QString RowSerial(int nRow) const;
    void ShowCheckFailure(QWidget *pField, const QString &strText);
    void WaitFor(void (CDeviceAddedByZoduLink::*pTask)());

    int m_nMinDomainLength = 6;
    int m_nMaxDomainLength = 32;
    Talvix::CAreaList m_areaList;
    bool m_bLoggedIn = false;
    std::string m_strAccountName;
    // A child of the wizard's frame; the wizard deletes its pages, and so
    // this, before its frame.
    BrispCommDialog::COnlineDeviceSelectWidget *m_pOnlineDevicePopup = nullptr;
    QStandardItemModel *m_pAccountModel = nullptr;
    BrispCommDialog::CCheckedModel *m_pDomainModel = nullptr;
    int m_nAddedCount = 0;
    QList<QModelIndex> m_listSelectedRows;
    CGuideStepWidget *m_pSteps = nullptr;
    std::string m_strPickedSerial;
    bool m_bNoDomainStep = false;
    CDeviceWizzardSkyvaneAccountObserver *m_pObserver = nullptr;
    CSkyvaneDDNS::tagDeviceInfo m_lookupRecord;
    CSkyvaneDDNS::tagDeviceInfo m_appliedRecord;
    std::atomic<bool> m_bDeviceListArrived{false};
    QList<QString> m_listSerials;
    int m_nRowToReconnect = -1;
    std::vector<ConnectResultRecord> m_connectResults;
    std::vector<CloudDeviceHandOver> m_handOvers;
    // The hand-overs whose outcome is still to come, in the order they went:
    // the key and the result cell that showed the test's success.
    struct PendingHandOver
    {
        QString strKey;
        QPersistentModelIndex index;
        QPointer<QWidget> pCell;
    };
    std::deque<PendingHandOver> m_pendingHandOvers;
    bool m_bRegionsLoaded = false;

    // Task inputs and findings.
    std::vector<std::string> m_fetchSerials;
    std::vector<CSkyvaneDDNS::tagDeviceInfo> m_fetchResults;
    ConnectRun m_run;
};

} // namespace DeviceWizzard
