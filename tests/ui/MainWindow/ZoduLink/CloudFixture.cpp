#include "CloudFixture.h"

#include <QCoreApplication>

#include "SkyvaneLogin.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "endpointgate/EndpointGateTest.h"
#include "skyvane/SkyvaneTest.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/UiSingleton.h"

namespace ZoduLinkTest {

namespace {
ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}
} // namespace

void CloudFixture::SetUp()
{
    // A failed assertion inside a called function ends only that function; the macro ends SetUp
    // too, so nothing is opened in a folder that was not made.
    ASSERT_NO_FATAL_FAILURE(m_folder.Make());
    SkyvaneTest::Reset();
    EndpointGateTest::Reset();
    ViewBroker::CInformationMgr::ClearShownNotices();
    ASSERT_TRUE(m_configDir.isValid());
    Config()->LoadConfigXml(m_configDir.filePath(QStringLiteral("Setup.xml")));
    Config()->SetVersionType(0);
    SetLanguage(0);
    m_manager = std::make_unique<DevicePlugin::CDeviceManager>();
    ASSERT_TRUE(m_manager->Open(m_folder.dir));
    m_manager->Start(0);
    ViewBroker::CPublicClientController::CreateInstance();
    ViewBroker::CPublicClientController::Instance()->InitManager(m_manager.get(), nullptr, nullptr);
    // The hook holds this fixture, so TearDown must clear it before the object goes. It reads
    // m_answer at each prompt, which lets a test change the answer between two prompts.
    Widgetry::CWarningDlg::SetAnswerHookForTest([this](const Widgetry::CWarningDlg::Message &message) {
        m_prompts.push_back(message);
        return m_answer;
    });
    // Comes last, so that the calls made by the setup do not show up in a test's list.
    CallRecorder::Clear();
}

void CloudFixture::TearDown()
{
    Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    // TearDown also runs after a SetUp that ended early, when the controller may not exist yet.
    if (ViewBroker::CPublicClientController::Instance()) {
        ViewBroker::CPublicClientController::Instance()->UnitManager();
        ViewBroker::CPublicClientController::DeleteInstance();
    }
    // The controller was given this raw pointer, so the manager may go only after UnitManager.
    m_manager.reset();
    Talvix::CDeviceListWait::SetLimitForTest(0);
    SkyvaneTest::Reset();
    EndpointGateTest::Reset();
    m_folder.Remove();
}

void CloudFixture::SetLanguage(int nLanguage)
{
    ASSERT_TRUE(Config()->SaveConfigXml(ViewBroker::CClientConfigManager::kKeyLanguage,
                                        QString::number(nLanguage), false));
}

std::vector<std::string> CloudFixture::CloudCalls()
{
    std::vector<std::string> calls;
    for (const CallRecorder::Call &call : CallRecorder::Calls())
        if (call.component == "SkyvaneBridge" || call.component == "EndpointGate" ||
            (call.component == "DevicePlugin" && call.operation == "CDeviceManager::SetCloudAccount"))
            calls.push_back(CallRecorder::ToText(call));
    return calls;
}

void CloudFixture::LogInDirectly()
{
    talvix::CloudAccountRecord record{"192.0.2.101", kAccount,
                                      DeviceSim::CDeviceNetwork::Instance().IssueCloudToken(kAccount)};
    // The token goes to the bridge before the account goes to the manager, the order a login
    // through the widgets keeps too.
    NetSkyvaneSetAccessToken(record.strAccessToken);
    ASSERT_TRUE(m_manager->SetCloudAccount(record));
    m_manager->WaitForReports();
}

std::vector<std::string> CloudFixture::Notices()
{
    std::vector<std::string> texts;
    for (const ViewBroker::CInformationMgr::Record &record : ViewBroker::CInformationMgr::GetRecords())
        texts.push_back(record.strText.toStdString());
    return texts;
}

} // namespace ZoduLinkTest
