#pragma once
// The discovery widgets on the shipped simulated network: discovery runs
// scans only when a test asks (BrispTest::Scan), and the reports reach the
// widgets when the test hands them over (Deliver).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include "FakeDeviceManager.h"
#include "OnlineDeviceWidget.h"
#include "brisp/BrispTest.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "endpointgate/EndpointGateTest.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"

namespace talvix {
namespace test {

// Serials of the shipped network, in its order.
constexpr const char *kFrontGate = "RUDIC-000000011";
constexpr const char *kLobby = "RUDIC-000000012";
constexpr const char *kWarehouse = "RUDEN-000000013";
constexpr const char *kMainRecorder = "RUDNV-000000020";
constexpr const char *kNewCamera = "RUDIC-000000030";
constexpr const char *kShippedPassword = "Simulated#2024";

class DiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BrispTest::Reset();
        BrispTest::SetScanInterval(std::chrono::milliseconds(0));
        EndpointGateTest::Reset();
        DevlinkTest::Reset();
        ASSERT_TRUE(DLK_Init());
        std::string error;
        ASSERT_TRUE(Network().LoadFile(DEVICESIM_SHIPPED_TABLE, &error)) << error;
        ViewBroker::CInformationMgr::ClearShownNotices();
        CallRecorder::Clear();
        m_pController = ViewBroker::CPublicClientController::CreateInstance();
    }
    void TearDown() override
    {
        BrispTest::Reset();
        if (ViewBroker::CPublicClientController::Instance())
            ViewBroker::CPublicClientController::Instance()->UnitManager();
        ViewBroker::CPublicClientController::DeleteInstance();
        DevlinkTest::Reset();
        EndpointGateTest::Reset();
        Network().ResetForTest();
        ViewBroker::CInformationMgr::ClearShownNotices();
        CallRecorder::Clear();
    }

    static DeviceSim::CDeviceNetwork &Network() { return DeviceSim::CDeviceNetwork::Instance(); }

    // Adds devices to the network after the shipped ones.
    static void AddDevices(const std::vector<DeviceSim::Device> &devices)
    {
        std::vector<DeviceSim::Device> all = Network().GetDevices();
        all.insert(all.end(), devices.begin(), devices.end());
        std::string error;
        ASSERT_TRUE(Network().SetDevices(all, &error)) << error;
    }
    // An inactive camera like the shipped new one.
    static DeviceSim::Device InactiveCamera(const std::string &serial, int last, bool cloudSupport)
    {
        DeviceSim::Device d;
        d.name = "Camera " + std::to_string(last);
        d.model = "TVX-IPC2041";
        d.firmware = "V5.6.3 build 240105";
        d.serial = serial;
        d.mac = "02:54:56:00:01:" + std::to_string(last);
        d.address = "192.0.2." + std::to_string(last);
        d.mask = "255.255.255.0";
        d.gateway = "192.0.2.1";
        d.port = 8000;
        d.typeCode = 31;
        d.cloudSupport = cloudSupport;
        d.startTime = "2024-05-03 10:00:00";
        return d;
    }

    // Runs a scan and hands its reports to the widgets.
    static void Deliver()
    {
        ASSERT_TRUE(BrispTest::Scan());
        QCoreApplication::sendPostedEvents();
    }

    // A column's display texts in item-model row order.
    static QStringList Column(const BrispCommDialog::COnlineDeviceWidget &w, int column,
                              int role = Qt::DisplayRole)
    {
        QStringList texts;
        const QAbstractItemModel *m = w.GetModel();
        for (int row = 0; row < m->rowCount(); ++row)
            texts << m->index(row, column).data(role).toString();
        return texts;
    }
    static int RowOf(const BrispCommDialog::COnlineDeviceWidget &w, const QString &serial)
    {
        return Column(w, BrispCommDialog::COnlineDeviceWidget::COL_SERIAL).indexOf(serial);
    }
    static void SetChecked(BrispCommDialog::COnlineDeviceWidget &w, int row, bool checked)
    {
        w.GetModel()->setData(w.GetModel()->index(row, 0), checked ? Qt::Checked : Qt::Unchecked,
                              Qt::CheckStateRole);
    }
    // The recorded calls of that component whose text holds what.
    static std::vector<std::string> Calls(const std::string &component, const std::string &what)
    {
        std::vector<std::string> found;
        for (const std::string &t : CallRecorder::Texts(component))
            if (t.find(what) != std::string::npos)
                found.push_back(t);
        return found;
    }
    // The texts of the notices at the lower right, oldest first.
    static QStringList Notices()
    {
        QStringList texts;
        for (const ViewBroker::CInformationMgr::Record &r : ViewBroker::CInformationMgr::GetRecords())
            if (r.strKind == "ShowInformationAtScreenRightBottom")
                texts << r.strText;
        return texts;
    }

    // Devices of the client's list (the controller's device model over them
    // once InitManager ran); outlives the controller's release.
    talvix::fakes::FakeDeviceManager m_devices;
    ViewBroker::CPublicClientController *m_pController = nullptr;
};

} // namespace test
} // namespace talvix
