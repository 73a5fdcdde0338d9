// The cloud page's domain step: the account's devices with their domains
// and ports as the cloud DDNS has them, the mapping written back, and a test
// login to each checked device.
#include "DeviceAddedByZoduLink.h"

#include <algorithm>
#include <cstring>

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>

#include "CheckedModel.h"
#include "DeviceManagerDelegate.h"
#include "DeviceWizzardConnectResultIndexWidget.h"
#include "DeviceWizzardNorvlStep3LineEdit.h"
#include "devlink/DevlinkSDK.h"
#include "endpointgate/EndpointGate.h"
#include "ui_DeviceWizzard.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/HeaderView.h"
#include "widgetry/RegExpKinds.h"
#include "widgetry/RegExpValidator.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Error.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace DeviceWizzard {

namespace {
const char kNoDevicePicture[] = ":/Talvix/DeviceWizzard/Images/System/DeviceWizzard/nodevice.png";
#define kSource "ui/DeviceWizzard/DeviceAddedByZoduLinkDomain"
// This code is paired with the program's own module when a row's address can't be found.
// RecordConnectResult compares against the same pair, so the two uses must stay in step.
const int kUnresolved = 119;
// These numbers are the model's column order. Column 1, the device name, has no constant. The
// header titles, the editors and the result cells are placed by these positions, so moving one
// means changing the title order in InitUiStep3 too.
const int kColumnCheck = 0;
const int kColumnSerial = 2;
const int kColumnDomain = 3;
const int kColumnPort = 4;
const int kColumnResult = 5;
const int kPasswordLength = 16;

Zezoz::CLog *Log()
{
    return Zezoz::CSingleton<Zezoz::CLog>::Instance();
}

// A port from 1 to 65535 as its text gives it; 0 for anything else.
uint16_t PortOf(const std::string &text)
{
    // toUInt clears ok for empty or non-numeric text. "70000" parses but is out of range, so it
    // gives 0 as well. Callers can therefore treat 0 as "no port".
    bool ok = false;
    const uint value = QString::fromStdString(text).toUInt(&ok);
    return ok && value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

void Wipe(std::string &text)
{
    // The characters are overwritten first because clear() alone resets the length and can leave
    // the old text in the buffer.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// Copies text into a zero-terminated field, cut to fit.
template <size_t N>
void PutField(char (&field)[N], const std::string &text)
{
    // Copying at most N - 1 bytes leaves the last zero of the memset in place. With a field of 8,
    // a text of 10 characters is cut to 7 and still ends in a zero.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}
} // namespace

// Builds the table's model, header and input limits. It has to run before ConnectStep3, which
// connects to the selection model that setModel installs here.
void CDeviceAddedByZoduLink::InitUiStep3()
{
    qDebug("initUiStep3");
    m_pDomainModel = new BrispCommDialog::CCheckedModel;
    QTableView *view = m_pUi->tableViewContentNorvlink_Step3;
    view->setModel(m_pDomainModel);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The columns must exist before the header data is set, since a standard item model refuses
    // header data for a section it doesn't have.
    m_pDomainModel->insertColumns(0, 6);
    m_pDomainModel->setHeaderData(kColumnCheck, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
    m_pDomainModel->setHeaderData(kColumnCheck, Qt::Horizontal, 1, Widgetry::CHeaderView::kCheckBoxRole);
    const QString headers[] = {tr("Device Name"), tr("Device Serial Num"), tr("Domain Name"), tr("Port"),
                               tr("Connect Result")};
    // The titles start at column 1 because column 0 shows a check box, so column 1 takes
    // headers[0], "Device Name", and column 5 takes headers[4], "Connect Result".
    for (int column = 1; column <= kColumnResult; ++column) {
        m_pDomainModel->setHeaderData(column, Qt::Horizontal, headers[column - 1]);
        m_pDomainModel->setHeaderData(column, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter),
                                      Qt::TextAlignmentRole);
    }
    if (auto *header = qobject_cast<Widgetry::CHeaderView *>(view->horizontalHeader())) {
        header->setModel(m_pDomainModel);
        header->SetAutoChangeCheckbox(true);
    }
    // Clicking a row doesn't select it; the rows to test are chosen by their check boxes.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setColumnWidth(kColumnCheck, 18);
    // The results' column takes the room the others leave.
    view->horizontalHeader()->setStretchLastSection(true);
    m_pUi->m_pEditNLUserName->setValidator(new Widgetry::CRegExpValidator(Widgetry::kRegExpKindName, this));
    m_pUi->m_pEditNLPassword->setMaxLength(kPasswordLength);
    m_pUi->labelContentNorvlkStep3_NodeviceLogo->setPixmap(QPixmap(QString::fromLatin1(kNoDevicePicture)));
}

void CDeviceAddedByZoduLink::ConnectStep3()
{
    connect(m_pUi->m_pRadioBtnNLAuto, SIGNAL(clicked()), this, SLOT(OnUPnPModeChanged()));
    connect(m_pUi->m_pRadioBtnNLManual, SIGNAL(clicked()), this, SLOT(OnUPnPModeChanged()));
    connect(m_pUi->BtnContentNorvlinkStep3_ConnectDevice, SIGNAL(clicked()), this, SLOT(OnConnectDevice()));
    connect(m_pUi->tableViewContentNorvlink_Step3->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDeviceAddedByZoduLink::OnSelectionChangedBrisp);
    // Sender and receiver are the same object, so an emit on the GUI thread runs the slot before
    // it returns. That keeps the index, which is passed by reference, valid throughout the slot.
    connect(this, &CDeviceAddedByZoduLink::SignalInsertIndexWidgetWithConnectResult, this,
            &CDeviceAddedByZoduLink::OnInsertIndexWidgetWithConnectResult);
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        connect(controller, &ViewBroker::CPublicClientController::SignalZoduHandOverResult, this,
                &CDeviceAddedByZoduLink::OnZoduHandOverResult);
}

// Gives null when the cell holds no widget or one of another type, and also for a row that doesn't
// exist, so callers test the result before using it.
CDeviceWizzardNorvlStep3LineEdit *CDeviceAddedByZoduLink::Editor(int nRow, int nColumn) const
{
    return dynamic_cast<CDeviceWizzardNorvlStep3LineEdit *>(
        m_pUi->tableViewContentNorvlink_Step3->indexWidget(m_pDomainModel->index(nRow, nColumn)));
}

QString CDeviceAddedByZoduLink::RowSerial(int nRow) const
{
    return m_pDomainModel->index(nRow, kColumnSerial).data().toString();
}

// Rebuilds the table from the account's devices, then fills in the domains and ports the cloud
// DDNS returns. Row number, position in m_listSerials and position in m_fetchResults are the same
// thing here, so the three must be filled in the same order.
void CDeviceAddedByZoduLink::EnterStep3()
{
    // setChecked doesn't emit clicked(), so OnUPnPModeChanged isn't triggered. The port column and
    // the hint text are therefore set by hand below.
    m_pUi->m_pRadioBtnNLAuto->setChecked(true);
    m_pUi->tableViewContentNorvlink_Step3->setColumnHidden(kColumnPort, true);
    // Each column at least as wide as its title in the font it is drawn in
    // ("Device Serial Num" is wider than a default section).
    QHeaderView *header = m_pUi->tableViewContentNorvlink_Step3->horizontalHeader();
    // A section is only widened: one of 100 with a title hint of 130 becomes 130, while one of 150
    // stays as it is.
    for (int column = kColumnCheck + 1; column <= kColumnResult; ++column)
        header->resizeSection(column, qMax(header->sectionSize(column), header->sectionSizeHint(column)));
    m_pUi->m_pEditNLUserName->setFocus();
    m_pUi->m_pLabelNLPort->setText(tr("Select auto mode as default, and the system gets the port "
                                      "number.from the device.If it fails, select manual mode."));
    talvix::IAbstractDeviceManager *manager = DeviceManager();
    // The cast also gives null for a null manager, so the call below has a real object to work on.
    if (dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(manager) == nullptr)
        return;
    std::vector<talvix::IAbstractDeviceManager::ChannelRecord> devices;
    manager->GetCloudDevices(devices);
    m_listSerials.clear();
    // Removing the rows also invalidates the persistent indexes kept in m_pendingHandOvers, so a
    // late answer for an old listing doesn't mark a new row.
    m_pDomainModel->removeRows(0, m_pDomainModel->rowCount());
    QTableView *view = m_pUi->tableViewContentNorvlink_Step3;
    for (const auto &record : devices) {
        // Records in another state get neither a row nor a serial. The row number is therefore
        // taken from the model and not from the record's place in devices.
        if (record.nState != 100)
            continue;
        const int row = m_pDomainModel->rowCount();
        m_pDomainModel->appendRow({new QStandardItem, new QStandardItem(QString::fromUtf8(record.strName.c_str())),
                                   new QStandardItem(QString::fromUtf8(record.strSerial.c_str()))});
        // A record without serials lists an empty serial.
        m_listSerials.append(QString::fromStdString(record.strSerial.empty() ? record.strFallbackSerial
                                                                               : record.strSerial));
        // The cell was created with strSerial, which may be empty. It now takes the listed serial,
        // so that RowSerial, which reads this cell, agrees with m_listSerials.
        m_pDomainModel->item(row, kColumnSerial)->setText(m_listSerials.back());
        // The view takes ownership of the editors. What is typed stays in them and isn't written
        // to the model, which is why domain and port are read through Editor.
        view->setIndexWidget(m_pDomainModel->index(row, kColumnDomain),
                             new CDeviceWizzardNorvlStep3LineEdit(CDeviceWizzardNorvlStep3LineEdit::kDomainMode));
        view->setIndexWidget(m_pDomainModel->index(row, kColumnPort),
                             new CDeviceWizzardNorvlStep3LineEdit(CDeviceWizzardNorvlStep3LineEdit::kPortMode));
    }
    if (m_pDomainModel->rowCount() == 0) {
        // No device at all, or none online with its cloud service on.
        m_pUi->stackedWidgetContentNorvlkStep3->setCurrentWidget(m_pUi->pageNoDevice);
    } else {
        m_pUi->stackedWidgetContentNorvlkStep3->setCurrentWidget(m_pUi->pageDeviceExist);
        for (int row = 0; row < m_pDomainModel->rowCount(); ++row) {
            m_pDomainModel->item(row, kColumnCheck)->setCheckable(true);
            for (int column = kColumnCheck; column <= kColumnSerial; ++column)
                m_pDomainModel->item(row, column)->setEditable(false);
        }
        // The task gets its own copy of the serials, so it needs neither the table nor its widgets
        // while it runs.
        m_fetchSerials.clear();
        for (const QString &serial : m_listSerials)
            m_fetchSerials.push_back(serial.toStdString());
        // The results are used right after this call, so it has to return only when the task has
        // finished.
        WaitFor(&CDeviceAddedByZoduLink::FetchDomainInfos);
        for (size_t i = 0; i < m_fetchResults.size(); ++i) {
            if (CDeviceWizzardNorvlStep3LineEdit *domain = Editor(static_cast<int>(i), kColumnDomain))
                domain->setText(Widgetry::ConvertToUnicode(m_fetchResults[i].strDomain));
            // A port of 0 is shown as "0", which CheckRowDomainAndPort refuses in manual mode
            // until a port from 1 to 65535 is typed.
            if (CDeviceWizzardNorvlStep3LineEdit *port = Editor(static_cast<int>(i), kColumnPort))
                port->setText(QString::number(m_fetchResults[i].wPort));
        }
    }
    m_pUi->BtnContentNorvlkNextBreakOrDone->setText(tr("Finished"));
    m_pUi->labelCommon_TitleAddedDeviceNum->hide();
}

// Pushes one record per serial whether or not its lookup succeeds. Skipping a failed one would
// shift the later results onto the wrong rows in EnterStep3.
void CDeviceAddedByZoduLink::FetchDomainInfos()
{
    m_fetchResults.clear();
    for (const std::string &serial : m_fetchSerials) {
        CSkyvaneDDNS::tagDeviceInfo record;
        record.strSerial = serial;
        CSkyvaneDDNS().GetDeviceInfo(record, std::string(), serial);
        m_fetchResults.push_back(record);
    }
}

// Reads the state of the automatic button instead of asking which button was clicked, so both
// buttons, and ShowSelectedDomainInfo, can share it.
void CDeviceAddedByZoduLink::OnUPnPModeChanged()
{
    const bool automatic = m_pUi->m_pRadioBtnNLAuto->isChecked();
    m_pUi->tableViewContentNorvlink_Step3->setColumnHidden(kColumnPort, automatic);
    m_pUi->m_pLabelNLPort->setText(automatic ? tr("Select auto mode as default, and the system gets the port "
                                                  "number.from the device.If it fails, select manual mode.")
                                             : tr("Select manual mode, and you should input the port No.from "
                                                  "the device.To get the port number.automatically, select auto "
                                                  "mode."));
}

void CDeviceAddedByZoduLink::OnSelectionChangedBrisp(QItemSelection selected, QItemSelection deselected)
{
    Q_UNUSED(selected);
    Q_UNUSED(deselected);
    m_listSelectedRows = m_pUi->tableViewContentNorvlink_Step3->selectionModel()->selectedRows(kColumnCheck);
    // One single row is needed: ShowSelectedDomainInfo takes the front of this list without
    // checking that it has one.
    if (m_listSelectedRows.size() != 1)
        return;
    // Starting from an empty record keeps values of the previously selected device from showing if
    // the lookup fills in nothing.
    m_lookupRecord = CSkyvaneDDNS::tagDeviceInfo();
    m_lookupRecord.strSerial = RowSerial(m_listSelectedRows.front().row()).toStdString();
    WaitFor(&CDeviceAddedByZoduLink::FetchSelectedDomainInfo);
    ShowSelectedDomainInfo();
}

void CDeviceAddedByZoduLink::FetchSelectedDomainInfo()
{
    // The serial is copied first, so the argument doesn't refer into the record that the call is
    // given to fill.
    const std::string serial = m_lookupRecord.strSerial;
    CSkyvaneDDNS().GetDeviceInfo(m_lookupRecord, std::string(), serial);
}

void CDeviceAddedByZoduLink::ShowSelectedDomainInfo()
{
    const int row = m_listSelectedRows.front().row();
    m_appliedRecord = m_lookupRecord;
    if (CDeviceWizzardNorvlStep3LineEdit *domain = Editor(row, kColumnDomain))
        domain->setText(Widgetry::ConvertToUnicode(m_lookupRecord.strDomain));
    if (m_lookupRecord.nManualMapping != 0)
        m_pUi->m_pRadioBtnNLManual->setChecked(true);
    else
        m_pUi->m_pRadioBtnNLAuto->setChecked(true);
    m_pUi->m_pRadioBtnNLAuto->setEnabled(true);
    m_pUi->m_pRadioBtnNLManual->setEnabled(true);
    // Called directly because setChecked above emits no clicked(); without it the port column and
    // the hint would still show the former mode.
    OnUPnPModeChanged();
    if (CDeviceWizzardNorvlStep3LineEdit *port = Editor(row, kColumnPort))
        port->setText(QString::number(m_lookupRecord.wPort));
}

// Checks one row and reports the first problem at the field it concerns. A missing editor also
// fails the check, but without a message.
bool CDeviceAddedByZoduLink::CheckRowDomainAndPort(int nRow)
{
    CDeviceWizzardNorvlStep3LineEdit *domainEditor = Editor(nRow, kColumnDomain);
    CDeviceWizzardNorvlStep3LineEdit *portEditor = Editor(nRow, kColumnPort);
    if (domainEditor == nullptr || portEditor == nullptr)
        return false;
    const QString domain = domainEditor->text().trimmed();
    const QString rule = tr("The domain name can only be lower-case letters (a-z), numbers (0-9) and "
                            "hyphens(-), and must start with (a-z), and must not end with (-), and ranges "
                            "from 6 to 32.");
    if (domain.isEmpty()) {
        ShowCheckFailure(domainEditor, tr("Device domain name cannot be empty."));
        return false;
    }
    // The length is tested before the serial exemption below, so it holds for a serial as well:
    // "cam-1" has 5 characters and is refused with the default minimum of 6.
    if (domain.size() < m_nMinDomainLength) {
        ShowCheckFailure(domainEditor, rule);
        return false;
    }
    // A domain equal to the row's own serial may start or end with characters the rule forbids.
    // "1camera" is refused for its leading digit unless it is that serial.
    if (domain != RowSerial(nRow)) {
        const QChar first = domain.at(0);
        if (domain.endsWith(QLatin1Char('-')) || first < QLatin1Char('a') || first > QLatin1Char('z')) {
            ShowCheckFailure(domainEditor, rule);
            return false;
        }
    }
    // A port that is no number from 1 to 65535 counts as none.
    if (!m_pUi->m_pRadioBtnNLAuto->isChecked() && PortOf(portEditor->text().trimmed().toStdString()) == 0) {
        ShowCheckFailure(portEditor, tr("Port number cannot be empty."));
        return false;
    }
    return true;
}

bool CDeviceAddedByZoduLink::CheckUserAndPassword()
{
    if (m_pUi->m_pEditNLUserName->text().isEmpty()) {
        ShowCheckFailure(m_pUi->m_pEditNLUserName, tr("User name cannot be empty."));
        return false;
    }
    if (m_pUi->m_pEditNLPassword->text().isEmpty()) {
        ShowCheckFailure(m_pUi->m_pEditNLPassword, tr("The password cannot be empty."));
        return false;
    }
    return true;
}

// Collects row numbers on the GUI thread, because the task must not go to the model for them.
QList<int> CDeviceAddedByZoduLink::CheckedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_pDomainModel->GetCheckedIndexes())
        rows.append(index.row());
    return rows;
}

// Stops at the first row that fails, so one message is shown at a time. With no row checked it
// would test just the user name and password, which is why OnConnectDevice rules out an empty list
// first.
bool CDeviceAddedByZoduLink::CheckCheckedRows()
{
    for (int row : CheckedRows())
        if (!CheckRowDomainAndPort(row))
            return false;
    return CheckUserAndPassword();
}

// Trims domain and port in the same way as CheckRowDomainAndPort, so the values used are the ones
// that were checked. Without an editor the field stays empty.
CDeviceAddedByZoduLink::RowInput CDeviceAddedByZoduLink::ReadRow(int nRow) const
{
    RowInput input;
    input.nRow = nRow;
    input.strSerial = RowSerial(nRow).toStdString();
    if (CDeviceWizzardNorvlStep3LineEdit *domain = Editor(nRow, kColumnDomain))
        input.strDomain = Widgetry::ConvertFromUnicode(domain->text().trimmed());
    if (CDeviceWizzardNorvlStep3LineEdit *port = Editor(nRow, kColumnPort))
        input.strPortText = port->text().trimmed().toStdString();
    return input;
}

// Copies everything the test needs out of the form and the device manager. It must run on the GUI
// thread before WaitFor, since the task works from m_run alone.
void CDeviceAddedByZoduLink::PrepareRun(const QList<int> &rows)
{
    // The old password is overwritten before the assignment below, which would otherwise drop it
    // without clearing its characters.
    Wipe(m_run.strPassword);
    m_run = ConnectRun();
    for (int row : rows)
        m_run.rows.push_back(ReadRow(row));
    m_run.bManual = !m_pUi->m_pRadioBtnNLAuto->isChecked();
    m_run.strUserName = m_pUi->m_pEditNLUserName->text().trimmed().toStdString();
    // Unlike the user name, the password isn't trimmed, because spaces may belong to it.
    m_run.strPassword = m_pUi->m_pEditNLPassword->text().toStdString();
    // With another kind of manager the list stays empty and the lookup of a device's key finds
    // nothing.
    if (dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(DeviceManager()) != nullptr)
        ReadCloudDevices(m_run.devices);
}

// Runs in a fixed order: check the input, copy it, write the mapping and test under the wait
// dialog, then show the results. The hand-over comes last because it remembers the result cell of
// each passed row, and that cell exists only after InsertConnectResults.
void CDeviceAddedByZoduLink::OnConnectDevice()
{
    const QList<int> rows = CheckedRows();
    if (rows.isEmpty() || !CheckCheckedRows())
        return;
    PrepareRun(rows);
    WaitFor(&CDeviceAddedByZoduLink::ConnectCheckedRowsTask);
    InsertConnectResults();
    HandOverConnectedDevices();
}

// Repeats the test for one row with what the form holds now, so a corrected domain, port, mode or
// password takes effect on the retry. Other rows keep their result cells.
void CDeviceAddedByZoduLink::OnStep3Reconnect(int nRow)
{
    m_nRowToReconnect = nRow;
    if (!CheckRowDomainAndPort(nRow) || !CheckUserAndPassword())
        return;
    PrepareRun({nRow});
    WaitFor(&CDeviceAddedByZoduLink::ReconnectRowTask);
    InsertConnectResults();
    HandOverConnectedDevices();
}

void CDeviceAddedByZoduLink::ConnectCheckedRowsTask()
{
    // All rows are written to the DDNS before the first one is tested.
    for (const RowInput &row : m_run.rows)
        ApplyDdnsForRow(row);
    RunConnectTask();
}

void CDeviceAddedByZoduLink::ReconnectRowTask()
{
    if (!m_run.rows.empty())
        ApplyDdnsForRow(m_run.rows.front());
    RunConnectTask();
}

// Drops the findings of the previous run, then tests row after row. A failed row doesn't stop the
// ones behind it: each leaves one result, and a passed one a hand-over too.
void CDeviceAddedByZoduLink::RunConnectTask()
{
    m_connectResults.clear();
    m_handOvers.clear();
    for (const RowInput &row : m_run.rows)
        TestRow(row);
}

void CDeviceAddedByZoduLink::ApplyDdnsForRow(const RowInput &row)
{
    CSkyvaneDDNS ddns;
    // The domain is written before the test because the test looks the device up by this same
    // text.
    ddns.SetDeviceDomain(row.strSerial, row.strDomain);
    // In manual mode the port can't be 0 here, since CheckRowDomainAndPort refused such a row
    // before the run was prepared.
    if (m_run.bManual)
        ddns.SetDeviceManualMapping(row.strSerial, PortOf(row.strPortText), 0);
    else
        ddns.SetDeviceAutoMapping(row.strSerial);
}

bool CDeviceAddedByZoduLink::TestRow(const RowInput &row)
{
    // Each row starts from a fresh record: no error of an earlier row shows.
    dal::DeviceLoginData data;
    const bool passed =
        LoginFromDevlinkSDKV40ByWizzard(row, data.strAddress, data.wPort, data.nErrorModule, data.nErrorCode);
    // The port found in automatic mode is kept until InsertConnectResults can put it into the
    // editor on the GUI thread. In manual mode the typed port stays as it is.
    if (passed && !m_run.bManual)
        m_run.resolvedPorts.emplace_back(row.nRow, data.wPort);
    RecordConnectResult(passed, row.nRow, data.nErrorModule, data.nErrorCode);
    return passed;
}

// Looks the row's device up in the cloud DDNS, makes sure it is the right one and logs in once. On
// success it queues a hand-over; on failure it leaves module and code for RecordConnectResult. Its
// exits wipe the local copy of the password.
bool CDeviceAddedByZoduLink::LoginFromDevlinkSDKV40ByWizzard(const RowInput &row, std::string &strAddress,
                                                             uint16_t &wPort, int &nErrorModule, int &nErrorCode)
{
#define kSignatureLogin                                                                                          \
    "bool DeviceWizzard::CDeviceAddedByZoduLink::LoginFromDevlinkSDKV40ByWizzard(int &, std::string &, "      \
    "unsigned short &, tagDLK_DEVICEINFO_V40 &, int &, int &, const talvix::LoginParam &)"
    talvix::LoginParam login;
    login.nLoginMode = 1;
    login.wPort = PortOf(row.strPortText);
    login.strUserName = m_run.strUserName;
    login.strPassword = m_run.strPassword;
    login.LoginServerID = row.strDomain;
    login.strSerial = row.strSerial;
    login.bLoginFlag = true;
    login.nManualMapping = m_run.bManual ? 1 : 0;

    strAddress.clear();
    wPort = 0;
    std::string key;
    // The key comes from the account record with the same serial. If several match, the last one
    // counts; if none does, the key stays empty.
    for (const auto &record : m_run.devices)
        if (record.strSerial == login.strSerial)
            key = record.strKey;

    // Sets the module and code that RecordConnectResult shows as an unresolved address. It returns
    // false so that a caller can log, wipe and leave in one statement.
    auto unresolved = [&]() {
        nErrorModule = Zezoz::Error::kModuleProgram;
        nErrorCode = kUnresolved;
        Log()->Warn("[dal]",
                    Zezoz::FormatLogText("Failed to resolve ip, loginMode : %d, LoginServerID : %s",
                                         login.nLoginMode, login.LoginServerID.c_str()),
                    ZEZOZ_LOCATION(kSource, kSignatureLogin));
        Wipe(login.strPassword);
        return false;
    };

    CSkyvaneDDNS ddns;
    CSkyvaneDDNS::tagDeviceInfo record;
    // The text is tried as a domain first and, only if that fails, as a serial. The second try
    // matters because a row may carry its own serial as its domain.
    if (!ddns.GetDeviceInfo(record, login.LoginServerID, std::string()) &&
        !ddns.GetDeviceInfo(record, std::string(), login.LoginServerID)) {
        // The error is read before anything is logged, so that it is still the one of the failed
        // lookup.
        const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
        Log()->Error("[SkyvaneBridge]",
                     Zezoz::FormatLogText("Failed to CSkyvaneDDNS::GetDeviceInfo! address : %s, Error Module:%d, "
                                          "Error Code:%d.",
                                          login.LoginServerID.c_str(), error.module, error.code),
                     ZEZOZ_LOCATION(kSource, kSignatureLogin));
        nErrorModule = error.module;
        nErrorCode = error.code;
        Wipe(login.strPassword);
        return false;
    }
    // Another device's domain or serial typed in: this row's device is not
    // the one that was found.
    if (record.strSerial != login.strSerial)
        return unresolved();
    strAddress = record.strAddress;
    // The login below uses this port from the DDNS, in manual mode too, and not the text typed
    // into the row.
    wPort = record.wPort;
    Log()->Info("[dal]",
                Zezoz::FormatLogText("CSkyvaneDDNS::GetDeviceInfo success. IP : %s, Port : %d, address : %s",
                                     strAddress.c_str(), static_cast<int>(wPort), login.LoginServerID.c_str()),
                ZEZOZ_LOCATION(kSource, kSignatureLogin));
    // A record can be found and still lack an address or a port. There is nothing to connect to
    // then, so it counts as unresolved and no login is tried.
    if (strAddress.empty() || wPort == 0)
        return unresolved();

    DLK_USER_LOGIN_INFO info;
    // Zeroing the whole structure gives the fields that aren't set below a defined value.
    std::memset(&info, 0, sizeof info);
    PutField(info.sDeviceAddress, strAddress);
    info.wPort = wPort;
    PutField(info.sUserName, login.strUserName);
    PutField(info.sPassword, login.strPassword);
    DLK_DEVICEINFO_V40 device;
    std::memset(&device, 0, sizeof device);
    const int handle = DLK_Login_V40(&info, &device);
    // Cleared right after the call, before the branches, so both success and failure leave no
    // password in the structure.
    std::memset(info.sPassword, 0, sizeof info.sPassword);
    if (handle == -1) {
        nErrorModule = Zezoz::Error::kModuleDevlinkSDK;
        // Read at once, because a later SDK call could replace the last error.
        nErrorCode = static_cast<int>(DLK_GetLastError());
        Log()->Warn("[dal]",
                    Zezoz::FormatLogText("Failed to DLK_Login_V40, error code: %d, address: %s", nErrorCode,
                                         strAddress.c_str()),
                    ZEZOZ_LOCATION(kSource, kSignatureLogin));
        Wipe(login.strPassword);
        return false;
    }
    CloudDeviceHandOver handOver;
    handOver.nRow = row.nRow;
    handOver.strKey = key;
    handOver.strAddress = QString::fromStdString(strAddress);
    handOver.nPort = wPort;
    handOver.bAutoMapping = !m_run.bManual;
    handOver.strUserName = login.strUserName;
    // This copy outlives the function. HandOverConnectedDevices wipes it after passing it on.
    handOver.strPassword = login.strPassword;
    handOver.strDomain = login.LoginServerID;
    m_handOvers.push_back(std::move(handOver));
    // The session served only as a test. The plug-in is given address and credentials, not this
    // handle, so the handle must be released here.
    DLK_Logout(handle);
    Wipe(login.strPassword);
    return true;
}

void CDeviceAddedByZoduLink::RecordConnectResult(bool bPassed, int nRow, int nModule, int nCode)
{
    ConnectResultRecord record;
    record.nRow = nRow;
    if (!bPassed) {
        // Module and code have to match together. Code 119 from the program's own module gives
        // kParseFailed, while 119 from the device SDK is an ordinary kConnectFailed.
        record.nType = nModule == Zezoz::Error::kModuleProgram && nCode == kUnresolved
                           ? CDeviceWizzardConnectResultIndexWidget::kParseFailed
                           : CDeviceWizzardConnectResultIndexWidget::kConnectFailed;
        record.nModule = nModule;
        record.nCode = nCode;
    }
    m_connectResults.push_back(record);
}

// Brings the findings of the task into the table. It touches widgets and the model, so it belongs
// on the GUI thread, after WaitFor.
void CDeviceAddedByZoduLink::InsertConnectResults()
{
    for (const auto &resolved : m_run.resolvedPorts)
        if (CDeviceWizzardNorvlStep3LineEdit *port = Editor(resolved.first, kColumnPort))
            port->setText(QString::number(resolved.second));
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    for (ConnectResultRecord &record : m_connectResults) {
        record.index = m_pDomainModel->index(record.nRow, kColumnResult);
        // A passed row needs no text. Without a controller a failed row still gets its cell, with
        // an empty reason.
        if (record.nType != CDeviceWizzardConnectResultIndexWidget::kConnected && controller != nullptr)
            record.strError = controller->GetErrorInfoByCode(record.nModule, record.nCode);
        emit SignalInsertIndexWidgetWithConnectResult(record.index, record.nType, record.strError);
    }
}

void CDeviceAddedByZoduLink::OnInsertIndexWidgetWithConnectResult(QModelIndex &index, int nType, QString str)
{
    QTableView *view = m_pUi->tableViewContentNorvlink_Step3;
    CDeviceWizzardConnectResultIndexWidget *cell = nullptr;
    if (nType == CDeviceWizzardConnectResultIndexWidget::kConnected) {
        // A success passes -1 in place of a row and isn't connected to the retry; the failure
        // cells below carry their row number for it.
        cell = new CDeviceWizzardConnectResultIndexWidget(nType, QString(), -1);
    } else if (nType == CDeviceWizzardConnectResultIndexWidget::kConnectFailed ||
               nType == CDeviceWizzardConnectResultIndexWidget::kParseFailed) {
        cell = new CDeviceWizzardConnectResultIndexWidget(nType, str, index.row());
        // Queued: the retry replaces this very cell.
        connect(cell, &CDeviceWizzardConnectResultIndexWidget::SignalReconnect, this,
                &CDeviceAddedByZoduLink::OnStep3Reconnect, Qt::QueuedConnection);
    }
    if (cell != nullptr) {
        // The view deletes the widget this one replaces. A pending hand-over that pointed to the
        // old cell then finds its pointer null.
        view->setIndexWidget(index, cell);
        // "Connect Succeed" and "Connect Failed" whole: the column is at
        // least as wide as its cell needs.
        QHeaderView *header = view->horizontalHeader();
        const int needed = cell->minimumSizeHint().width() + (view->showGrid() ? 1 : 0); // and its grid line
        // The column grows to fit and isn't narrowed: with a hint of 120 and the grid shown, 121
        // is needed, so a width of 100 becomes 121 and one of 200 stays.
        if (header->sectionSize(index.column()) < needed)
            header->resizeSection(index.column(), needed);
        // In sight without scrolling: the room comes from the domain column,
        // whose editor scrolls its text, down to its title's width.
        const int over = header->length() - view->viewport()->width();
        // With sections of 640 in a viewport of 600, 40 are over. A domain column of 150 shrinks
        // to 110, but one of 120 whose title needs 90 stops at 90, and the rest has to be
        // scrolled.
        if (over > 0)
            header->resizeSection(kColumnDomain, qMax(header->sectionSizeHint(kColumnDomain),
                                                      header->sectionSize(kColumnDomain) - over));
    }
    view->viewport()->update();
}

void CDeviceAddedByZoduLink::HandOverConnectedDevices()
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    for (CloudDeviceHandOver &handOver : m_handOvers) {
        if (controller != nullptr) {
            const QModelIndex cell = m_pDomainModel->index(handOver.nRow, kColumnResult);
            // The entry is queued before the call below, so that an answer arriving during that
            // call already finds it.
            m_pendingHandOvers.push_back(
                {QString::fromStdString(handOver.strKey), cell, m_pUi->tableViewContentNorvlink_Step3->indexWidget(cell)});
            controller->EmitZoduInfoFromWizzardToDevicePlugin(handOver.strKey, handOver.strAddress, handOver.nPort,
                                                              handOver.bAutoMapping, handOver.strDomain,
                                                              handOver.strUserName, handOver.strPassword);
        }
        // Wiped even when there is no controller to take the device.
        Wipe(handOver.strPassword);
    }
    m_handOvers.clear();
    // The run is over and a retry reads the password from the form again, so this copy is no
    // longer needed.
    Wipe(m_run.strPassword);
}

void CDeviceAddedByZoduLink::OnZoduHandOverResult(bool bKept, QString strKey, QString strReason)
{
    // An answer names the key it was handed over with, and goes to the
    // earliest hand-over of that key still waiting: the controller answers
    // in the order they went, so a key handed over twice is answered first
    // for its first. One that matches none is for an earlier run's page.
    auto pending = std::find_if(m_pendingHandOvers.begin(), m_pendingHandOvers.end(),
                                [&](const PendingHandOver &p) { return p.strKey == strKey; });
    // For keys handed over as A, B, A, the first answer for A takes the first entry and the second
    // answer for A takes the last.
    if (pending == m_pendingHandOvers.end())
        return;
    // Copied out because erase ends the life of the entry. It is removed whether the device was
    // kept or refused, so the next answer for the same key meets the next entry.
    const PendingHandOver handOver = *pending;
    m_pendingHandOvers.erase(pending);
    // A later test of the row, or a new listing, has its own result.
    QModelIndex index = handOver.index;
    // A kept device leaves its success cell alone. For a refused one the cell is replaced only if
    // the row still exists and still shows the widget noted at the hand-over.
    if (bKept || !index.isValid() || handOver.pCell.isNull() ||
        m_pUi->tableViewContentNorvlink_Step3->indexWidget(index) != handOver.pCell)
        return;
    // The replacement is a normal failure cell, so the refused device can be retried from its row.
    OnInsertIndexWidgetWithConnectResult(index, CDeviceWizzardConnectResultIndexWidget::kConnectFailed, strReason);
}

} // namespace DeviceWizzard
